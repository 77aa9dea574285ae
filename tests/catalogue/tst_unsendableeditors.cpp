// The goods windows with a text the portal cannot keep (an emoji, ß, a rare
// CJK character): the save says which characters and in which box, sends
// nothing to the portal emulator and writes nothing into DATA.MDB; the local
// window keeps its row and refuses only the upload.
#include "base/config.h"
#include "base/session.h"
#include "base/settingsstore.h"
#include "catalogue/localcatalogueform.h"
#include "catalogue/portaleditors.h"
#include "emulatorfixture.h"
#include "localdb/getdata.h"
#include "modalboxes.h"
#include "net/gethtml.h"
#include "net/portalrequests.h"
#include "platform/forms.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <memory>

namespace {
const QString Emoji = QStringLiteral("😀");

QLineEdit *box(QWidget *w, int index) {
    return w->findChild<QLineEdit *>(QStringLiteral("txtFields_%1").arg(index));
}
QPlainTextEdit *longBox(QWidget *w, int index) {
    return w->findChild<QPlainTextEdit *>(QStringLiteral("txtFields_%1").arg(index));
}
QString status(QWidget *w) {
    return w->findChild<QStatusBar *>(QStringLiteral("StatusBar1"))->currentMessage();
}
QAction *key(QWidget *w, const char *name) {
    return w->findChild<QToolBar *>(QStringLiteral("Toolbar1"))
        ->findChild<QAction *>(QString::fromLatin1(name));
}
// Goods rows of DATA.MDB whose name contains text.
qint64 localGoodsNamed(const QString &text) {
    GetData db;
    auto rs = db.GetXIMU(QStringLiteral("SELECT * FROM XIMU WHERE XIMU LIKE ?"),
                         {QLatin1Char('%') + text + QLatin1Char('%')});
    qint64 n = 0;
    for (; !rs->eof(); rs->moveNext())
        ++n;
    return n;
}
} // namespace

class TstUnsendableEditors : public QObject {
    Q_OBJECT
    std::unique_ptr<EmulatorFixture> portal_;
    std::unique_ptr<TempProgramDir> program_;

    // The requests that wrote to the portal (record saves and text posts).
    QStringList writes() const {
        QStringList out;
        for (const RequestLogEntry &e : portal_->requests())
            if (e.page.contains(QStringLiteral("_vti_add")) ||
                e.page.contains(QStringLiteral("_vti_update")))
                out << e.line();
        return out;
    }

private slots:
    void initTestCase() { TestEnv::init(); }
    void init() {
        portal_ = std::make_unique<EmulatorFixture>();
        QVERIFY2(portal_->isRunning(), qPrintable(portal_->error()));
        TestEnv::resetState();
        SettingsStore::remove("DialupInterfaces");
        program_ = std::make_unique<TempProgramDir>(true, false);
        Config::WebRoot = portal_->webRoot();
        Config::AccessType = 1;
        Config::PageSize = 10;
        testSession().FetchMode = 2;
        // The member's portal session, opened as the login window opens it.
        GetHtml h;
        h.GetUrl(2, PortalRequest::loginAddress(EmulatorFixture::DemoNumber,
                                                EmulatorFixture::DemoPassword));
        testSession().OwnFirmId = EmulatorFixture::DemoId;
        testSession().OwnFirmName = QStringLiteral("凯瑞达演示书店");
        testSession().OwnTradeId = 3;
        testSession().OwnTradeName = QStringLiteral("图书出版");
        testSession().OwnLocalId = 7;
        testSession().MemberLevel = 1;
        testSession().LoginMode = 1;
        testSession().LoggedIn = true;
        portal_->clearRequests();
    }
    void cleanup() {
        TestEnv::unloadForms();
        program_.reset();
        portal_.reset();
    }

    // 保存 on a new goods record whose name or introduction holds an emoji:
    // the status bar names the box and the character, the portal gets no
    // request and DATA.MDB no row; the record stays changed. Closing asks
    // (a real box, answered Yes by a timer): the same message, the window
    // stays open. With the text mended the save goes through.
    void portalGoodsWindowRefusesTheSave_data() {
        QTest::addColumn<int>("boxIndex");
        QTest::addColumn<QString>("message");
        QTest::newRow("name") << 2 << QStringLiteral("名称中的字符不能保存到网站：") + Emoji;
        QTest::newRow("introduction")
            << 8 << QStringLiteral("介绍中的字符不能保存到网站：") + Emoji;
    }
    void portalGoodsWindowRefusesTheSave() {
        QFETCH(int, boxIndex);
        QFETCH(QString, message);
        auto *w = qobject_cast<RecordEditor *>(Forms::load(QStringLiteral("FrmXIMU_WEB")));
        QVERIFY(w);
        w->Toolbar1_ButtonClick(key(w, "Add"));
        const QString name = QStringLiteral("表情书");
        box(w, 2)->setText(name);
        if (boxIndex == 8)
            longBox(w, 8)->setPlainText(QStringLiteral("好书") + Emoji);
        else
            box(w, boxIndex)->setText(name + Emoji);
        portal_->clearRequests();

        w->Toolbar1_ButtonClick(key(w, "Update"));
        QCOMPARE(status(w), message);
        QVERIFY(w->isDirty());
        QCOMPARE(writes(), QStringList());
        QCOMPARE(localGoodsNamed(name), 0);
        QCOMPARE(portal_->countRows(QStringLiteral("ximu"), QStringLiteral("ximu LIKE '表情书%'")),
                 0);

        {
            ModalBoxes boxes({QMessageBox::Yes});
            QVERIFY(!w->close());
            QCOMPARE(boxes.seen(), QStringList{QStringLiteral("数据尚未保存，是否保存")});
        }
        QVERIFY(Forms::isLoaded(QStringLiteral("FrmXIMU_WEB")));
        QCOMPARE(status(w), message);
        QCOMPARE(writes(), QStringList());
        QCOMPARE(localGoodsNamed(name), 0);

        if (boxIndex == 8)
            longBox(w, 8)->setPlainText(QStringLiteral("好书"));
        else
            box(w, boxIndex)->setText(name);
        w->Toolbar1_ButtonClick(key(w, "Update"));
        QCOMPARE(status(w), QStringLiteral("保存成功！！！"));
        QCOMPARE(localGoodsNamed(name), 1);
        QCOMPARE(portal_->countRows(QStringLiteral("ximu"), QStringLiteral("ximu='表情书'")), 1);
    }

    // The local goods window keeps the row as typed ("本地保存成功！！！") and
    // refuses its upload with the message: no portal id, no request.
    void localGoodsWindowKeepsTheRowRefusesTheUpload() {
        auto *w = qobject_cast<LocalCatalogueForm *>(Forms::load(QStringLiteral("FrmXIMU")));
        QVERIFY(w);
        w->Toolbar1_ButtonClick(QStringLiteral("Add"));
        const QString name = QStringLiteral("本地表情书") + Emoji;
        box(w, 2)->setText(name);
        w->Toolbar1_ButtonClick(QStringLiteral("Save"));
        // A new item saves only after a click on it made the save key ready.
        auto *list = w->findChild<QTreeWidget *>(QStringLiteral("ListView1"));
        w->ListView1_ItemClick(list->currentItem());
        box(w, 2)->setText(name);
        box(w, 1)->setText(QStringLiteral("NO-9"));
        portal_->clearRequests();
        w->Toolbar1_ButtonClick(QStringLiteral("Save"));
        QCOMPARE(status(w), QStringLiteral("名称中的字符不能保存到网站：") + Emoji);
        QCOMPARE(writes(), QStringList());
        GetData db;
        auto rs = db.GetXIMU(QStringLiteral("SELECT * FROM XIMU WHERE XIMU=?"), {name});
        QVERIFY(!rs->eof());
        QCOMPARE(rs->value("R_ID").toLongLong(), 0);
    }
};

QTEST_MAIN(TstUnsendableEditors)
#include "tst_unsendableeditors.moc"
