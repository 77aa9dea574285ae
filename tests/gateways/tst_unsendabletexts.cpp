// Texts the portal cannot keep: every writer of the record families refuses a
// text with characters that have no GBK form before it sends anything (the
// emulator's request log shows no request) and names the value and the
// characters; texts that have a GBK form still go as they are.
#include "cataloguetest.h"
#include "gateways/cataloguegateway.h"
#include "gateways/forumgateway.h"
#include "gateways/goodsimportgateway.h"
#include "gateways/localcataloguegateway.h"
#include "gateways/membergateway.h"
#include "gateways/newsgateway.h"
#include "gateways/ordergateway.h"
#include "gateways/portaltext.h"
#include "gateways/surveygateway.h"
#include "localdb/getdata.h"
#include "net/internet.h"

#include <QTest>

#include <functional>

using namespace CatalogueTest;
using Gateway::Failure;
using Gateway::Status;
using OrderRecords::OrderSide;

using Writer = std::function<Status()>;
Q_DECLARE_METATYPE(Writer)

namespace {
const QString Emoji = QStringLiteral("😀");
const QString ExtB = QStringLiteral("𠀀");  // outside the Basic Multilingual Plane
const QString SharpS = QStringLiteral("ß"); // Latin, no GBK form
const QString CapitalSharpS = QStringLiteral("ẞ");

// A goods record as the portal goods window fills it, every box a text GBK
// carries.
CatalogueGateway::Fields goods() {
    CatalogueGateway::Fields f;
    for (int i = 0; i <= 10; ++i)
        f.insert(i, {QString(), QString()});
    f[0].text = QStringLiteral("图书出版");
    f[1].text = QStringLiteral("NO-1");
    f[2].text = QStringLiteral("新书");
    f[3].text = QStringLiteral("12.5");
    f[4].text = QStringLiteral("1");
    f[5].text = QStringLiteral("6");
    f[6] = {QStringLiteral("文学"), QStringLiteral("2")};
    f[7] = {QStringLiteral("中华书局"), QStringLiteral("3")};
    f[8].text = QStringLiteral("介绍");
    f[9].text = QStringLiteral("精装,");
    f[10].text = QStringLiteral("留言");
    return f;
}

CatalogueGateway::Fields goodsWith(int box, const QString &text) {
    CatalogueGateway::Fields f = goods();
    f[box].text = text;
    return f;
}

OrderRecords::HeaderValues purchase(const QString &number = QStringLiteral("G2026-1")) {
    OrderRecords::HeaderValues h;
    h.orderId = QStringLiteral("0");
    h.number = number;
    h.supplierId = QStringLiteral("2");
    h.supplierName = QStringLiteral("BookWorld 音像城");
    h.customerId = QString::number(EmulatorFixture::DemoId);
    h.customerName = kFirm;
    h.orderDate = h.shipDate = QDate(2026, 1, 5);
    h.otherCosts = QStringLiteral("0");
    h.totals = {"1", "25", "1", "25", "25", "3.25"};
    return h;
}

OrderRecords::LineValues line(const QString &goodsName) {
    OrderRecords::LineValues l;
    l.text = goodsName;
    l.cells = {"M001", "1", "25", "25", "1", "25", "0", "1", "37", "", "50", "CD-0001", "流行音乐"};
    return l;
}

MemberGateway::Save member(int registrationBox, const QString &text) {
    MemberGateway::Save s;
    s.registration = {"13900000000", "demo123", kFirm, "北京市海淀区", "100080", "010-1234"};
    s.registration[registrationBox] = text;
    s.pickedTags = {"1", "1", "4", "3"};
    s.picked = {"中国", "北京市", "海淀区", "图书出版"};
    for (int i = 0; i < 10; ++i)
        s.basic << QStringLiteral("x");
    return s;
}
} // namespace

class TstUnsendableTexts : public QObject {
    Q_OBJECT
    Setup setup_;

    // The pages of the requests that reached the portal since the start, in
    // order. A read first (a GET waits for a text post still running), so
    // that a post sent without waiting is in the log too.
    QStringList pagesReached() const {
        CatalogueGateway(CatalogueGateway::Family::Goods).pageCount(10);
        QStringList pages;
        for (const RequestLogEntry &e : setup_.portal->requests())
            pages << e.method + QLatin1Char(' ') + e.page;
        return pages;
    }

private slots:
    void init() { QVERIFY(setup_.start()); }
    void cleanup() { setup_.stop(); }

    void aWriterSendsNothing_data() {
        QTest::addColumn<Writer>("write");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("characters");
        using F = CatalogueGateway::Family;
        using T = CatalogueGateway::Text;
        QTest::newRow("goods name") << Writer([] {
            return CatalogueGateway(F::Goods).save(0, goodsWith(2, "新书" + Emoji), true).status();
        }) << "2" << Emoji;
        // The introduction goes by a post after the save: the save checks it
        // first, so the record is not stored without it.
        QTest::newRow("goods introduction, checked by the save") << Writer([] {
            return CatalogueGateway(F::Goods)
                .save(0, goodsWith(8, "Stra" + SharpS + "e " + CapitalSharpS), true)
                .status();
        }) << "8" << SharpS + CapitalSharpS;
        QTest::newRow("brand attributes") << Writer([] {
            return CatalogueGateway(F::Brands).save(0, goodsWith(9, ExtB + "字,"), true).status();
        }) << "9" << ExtB;
        QTest::newRow("picture message, first of two boxes") << Writer([] {
            CatalogueGateway::Fields f = goodsWith(10, Emoji);
            f[1].text = SharpS; // the picture's name box
            return CatalogueGateway(F::Pictures).save(0, f, true).status();
        }) << "1" << SharpS;
        QTest::newRow("service message") << Writer([] {
            return CatalogueGateway(F::Services).save(0, goodsWith(10, Emoji), true).status();
        }) << "10" << Emoji;
        QTest::newRow("goods introduction post") << Writer([] {
            return CatalogueGateway(F::Goods).postText(1, T::Introduction, "好" + Emoji);
        }) << "JISH" << Emoji;
        QTest::newRow("purchase order number") << Writer([] {
            return OrderGateway::saveHeader(OrderSide::Buyer, purchase("G" + Emoji)).status();
        }) << "GOHU_NO" << Emoji;
        QTest::newRow("consumer order shipping") << Writer([] {
            OrderRecords::HeaderValues h = purchase();
            h.shipMethod = "快件" + ExtB;
            return OrderGateway::saveHeader(OrderSide::Consumer, h).status();
        }) << "FHFS" << ExtB;
        QTest::newRow("order line")
            << Writer([] { return OrderGateway::saveLine("501", line("月亮" + Emoji)).status(); })
            << "XIMU" << Emoji;
        // The order window checks header and lines before the header goes.
        QTest::newRow("whole order, a line") << Writer([] {
            return OrderGateway::checkTexts(OrderSide::Seller, purchase(),
                                            {line("月亮"), line("星星" + SharpS)});
        }) << "XIMU" << SharpS;
        QTest::newRow("goods import") << Writer([] {
            QStringList record(13);
            record[1] = "导入" + Emoji;
            return GoodsImportGateway::importRecord(record, EmulatorFixture::DemoId, kFirm);
        }) << "XIMU" << Emoji;
        QTest::newRow("news title") << Writer([] {
            return NewsGateway(NewsGateway::Family::News)
                .save(0, 0, "新闻" + Emoji, true, [](const QString &) { return true; });
        }) << "DOCU_NO" << Emoji;
        QTest::newRow("document body post") << Writer([] {
            return NewsGateway(NewsGateway::Family::Documents).postBody(1, "正文" + ExtB);
        }) << "DOCU" << ExtB;
        QTest::newRow("news body, checked before the title goes")
            << Writer([] { return NewsGateway::checkTexts("新闻", "第一行\r\n" + Emoji); })
            << "DOCU" << Emoji;
        QTest::newRow("forum board") << Writer([] {
            return ForumGateway::saveBoard(0, "论坛" + SharpS, true,
                                           [](const QString &) { return true; });
        }) << "FORUM_NAME" << SharpS;
        QTest::newRow("survey answer") << Writer([] {
            return SurveyGateway::save(0, {QString(), "NO", "调查", "谢谢" + Emoji}, true,
                                       [](const QString &) { return true; });
        }) << "ANSW" << Emoji;
        // The member save answers only accepted or not: the check names the
        // box; the log shows that the failed save sent nothing.
        QTest::newRow("member save") << Writer([] {
            const MemberGateway::Save s = member(2, kFirm + Emoji);
            if (MemberGateway::saveRecord(s) != MemberAnswer::Outcome::Failed) return Status();
            return MemberGateway::checkTexts(s, QString(), QString());
        }) << "QIYE" << Emoji;
        QTest::newRow("member introduction") << Writer([] {
            MemberGateway::uploadIntroduction("介绍" + ExtB);
            return MemberGateway::checkTexts(member(2, kFirm), "介绍" + ExtB, QString());
        }) << "JISH" << ExtB;
        QTest::newRow("member message") << Writer([] {
            MemberGateway::uploadMessage(Emoji);
            return MemberGateway::checkTexts(member(2, kFirm), QString(), Emoji);
        }) << "YHLY" << Emoji;
    }
    void aWriterSendsNothing() {
        QFETCH(Writer, write);
        QFETCH(QString, field);
        QFETCH(QString, characters);
        const Status refused = write();
        QCOMPARE(refused.failure(), Failure::Unsendable);
        QCOMPARE(refused.field(), field);
        QCOMPARE(refused.detail(), characters);
        QCOMPARE(pagesReached(), QStringList{"GET _vti_product/_vti_detail_page.asp"});
    }

    // The local catalogue keeps the text as typed; its upload refuses it, and
    // the row keeps no portal id, nor is its introduction posted.
    void aLocalRowKeepsItsTextButIsNotUploaded() {
        LocalCatalogueGateway local(LocalCatalogueGateway::Family::Goods);
        QVERIFY(local.load());
        CatalogueGateway::Fields f = goods();
        f[2].text = "本地" + Emoji;
        f[8].text = "介绍" + ExtB;
        const Gateway::Result<QString> id = local.saveLocal(0, f, true);
        QVERIFY(id);
        const Gateway::Result<qint64> uploaded = local.upload(f, true);
        QCOMPARE(uploaded.failure(), Failure::Unsendable);
        QCOMPARE(uploaded.status().field(), QStringLiteral("2"));
        QCOMPARE(uploaded.status().detail(), Emoji);
        QCOMPARE(local.uploadIntroduction(f[8].text.value()).failure(), Failure::Unsendable);
        QCOMPARE(pagesReached(), QStringList{"GET _vti_product/_vti_detail_page.asp"});
        GetData db;
        auto rs = db.GetXIMU(QStringLiteral("SELECT * FROM XIMU WHERE id=?"), {id.value().toInt()});
        QVERIFY(!rs->eof());
        QCOMPARE(rs->value("XIMU").toString(), f[2].text.value());
        QCOMPARE(rs->value("R_ID").toLongLong(), 0);

        // Once the text is mended the same row goes up.
        f[2].text = QStringLiteral("本地");
        f[8].text = QStringLiteral("介绍");
        QVERIFY(local.saveLocal(id.value().toInt(), f, true));
        const Gateway::Result<qint64> stored = local.upload(f, true);
        QVERIFY(stored);
        QCOMPARE(setup_.portal
                     ->scalar(QStringLiteral("SELECT ximu FROM ximu WHERE id=?"), {stored.value()})
                     .toString(),
                 QStringLiteral("本地"));
    }

    // Texts GBK carries go as they are: quotes, markup characters, line
    // breaks and long texts are no reason to refuse.
    void sendableTextsStillGo_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain Chinese") << QStringLiteral("凯瑞达电子商务，书店（北京）");
        QTest::newRow("quotes") << QStringLiteral("O'Neil \"引号\" “书名” 「注」");
        QTest::newRow("markup characters") << QStringLiteral("<b>&amp; a<b & c>d");
        QTest::newRow("GBK symbols") << QStringLiteral("① ㈱ ×÷ ─ ← ￥ ㈠ №");
        QTest::newRow("2000 characters") << QString(2000, QChar(0x4E66));
    }
    void sendableTextsStillGo() {
        QFETCH(QString, text);
        QVERIFY(PortalText::check({{QStringLiteral("XIMU"), text}}));
        const CatalogueGateway gateway(CatalogueGateway::Family::Goods);
        const Gateway::Result<qint64> id = gateway.save(0, goodsWith(8, text), true);
        QVERIFY(id);
        QVERIFY(gateway.postText(id.value(), CatalogueGateway::Text::Introduction, text));
        // The portal keeps the text in its stored form ("<" as "&lt;").
        QCOMPARE(
            setup_.portal->scalar(QStringLiteral("SELECT jish FROM ximu WHERE id=?"), {id.value()})
                .toString(),
            Internet::escapeForPortal(text));
    }

    void theMessageNamesWhereWhenKnown() {
        QCOMPARE(PortalText::message(QStringLiteral("名    称"), Emoji),
                 QStringLiteral("名称中的字符不能保存到网站：") + Emoji);
        QCOMPARE(PortalText::message(QString(), SharpS + ExtB),
                 QStringLiteral("以下字符不能保存到网站：") + SharpS + ExtB);
    }
};

QTEST_MAIN(TstUnsendableTexts)
#include "tst_unsendabletexts.moc"
