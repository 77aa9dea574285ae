// The open read pages keep their answers while the store does not change:
// a repeated read gives the very same bytes, a write (through a write page or
// through any other connection) is seen by the next read, and an answer that
// depends on the caller's session is never handed to another caller.
#include "answercache.h"
#include "emulatorfixture.h"
#include "tabledef.h"
#include "testenv.h"

#include <QtTest>

namespace {
using Params = QList<QPair<QString, QString>>;
const QString PagePath = QStringLiteral("_vti_product/_vti_detail_onepage.asp");
const QString CountPath = QStringLiteral("_vti_product/_vti_detail_page.asp");
const QString FieldPath = QStringLiteral("_vti_product/_vti_detail_field_s.asp");
} // namespace

// All slots share one emulator, created in initTestCase and dropped in cleanupTestCase, so answers
// kept by one test are still there when the next one runs.
class TestPortalAnswerCache : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EmulatorFixture> emu_;
    // Session tokens captured after each login, switched with setSession so reads can be made as
    // either member.
    QByteArray member1_;
    QByteArray member2_;

    EmulatorFixture::Reply get(const QString &path, const Params &params) const {
        return emu_->get(path + u'?' + EmulatorFixture::query(params));
    }
    // When the reply is not a table, a single "<no table>" row comes back instead, so any
    // comparison with real rows fails and shows why.
    QList<QStringList> rowsOf(const QString &path, const Params &params) const {
        return EmulatorFixture::table(get(path, params).text())
            .value_or(QList<QStringList>{{"<no table>"}});
    }
    // The firm's goods as the three reads of a goods list ask for them: the
    // newest page, the page count (one row a page) and every record.
    QList<QList<QStringList>> firmGoods() const {
        // The page read asks for page 1, three rows ordered by ID DESC: the three newest records.
        // The count read uses a page size of 1, so its page count equals the record count.
        return {
            rowsOf(PagePath, {{"STABLE", "XIMU"},
                              {"STRDATA", "id,ximu,"},
                              {"STOTHER", "QIYE_ID=1"},
                              {"STPAGE", "1"},
                              {"STPAGESIZE", "3"},
                              {"STORDER", "ID DESC"}}),
            rowsOf(CountPath, {{"STABLE", "XIMU"}, {"STOTHER", "QIYE_ID=1"}, {"STPAGESIZE", "1"}}),
            rowsOf(FieldPath,
                   {{"STABLE", "XIMU"}, {"STRDATA", "id,ximu,"}, {"STOTHER", "QIYE_ID=1"}})};
    }
    // The same, read through the fixture's own connection.
    QList<QList<QStringList>> storedGoods() const {
        // Builds the same three answers from SQL so the page answers can be compared with the
        // store. For example, ids 1..7 give the newest page 7,6,5, a count row of "7" and all
        // seven rows.
        QList<QStringList> all;
        for (const QVariantList &r : emu_->rows("SELECT id, ximu FROM ximu WHERE qiye_id = 1 "
                                                "ORDER BY id"))
            all << QStringList{r.value(0).toString(), r.value(1).toString()};
        QList<QStringList> newest;
        for (qsizetype i = all.size() - 1; i >= 0 && newest.size() < 3; --i)
            newest << all.at(i);
        return {newest, {{QString::number(all.size())}}, all};
    }
    // The highest id of firm 1 is the record that is renamed or deleted; a direct insert uses it
    // plus 1000, which is above every id of firm 1.
    QString newestId() const {
        return emu_->scalar("SELECT MAX(id) FROM ximu WHERE qiye_id = 1").toString();
    }
    QString save(const QString &condition, const Params &fields) const {
        const auto rows =
            EmulatorFixture::table(get(QStringLiteral("_vti_product/_vti_add.asp"),
                                       Params{{"stable", "ximu"}, {"stother", condition}} + fields)
                                       .text());
        return rows && !rows->isEmpty() ? rows->first().value(0) : QStringLiteral("<none>");
    }

private slots:
    void initTestCase() {
        TestEnv::init();
        emu_ = std::make_unique<EmulatorFixture>();
        QVERIFY2(emu_->isRunning(), qPrintable(emu_->error()));
        QVERIFY(emu_->exec("INSERT INTO xixi (id, qyxx_id, user_id, content) VALUES "
                           "(9001, 1, 3, 'to firm 1'), (9002, 2, 3, 'to firm 2')"));
        // Member 2 logs in first so that the fixture's session ends on the demo member; each
        // session() call captures the token of the login just made.
        QCOMPARE(emu_->login("10002", "test456"), qint64(2));
        member2_ = emu_->session();
        QCOMPARE(emu_->login(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword),
                 qint64(EmulatorFixture::DemoId));
        member1_ = emu_->session();
    }
    void cleanupTestCase() { emu_.reset(); }

    // A kept answer goes out byte for byte as the first one, head included.
    void repeatedReadSameBytes_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Params>("params");
        QTest::newRow("page") << PagePath
                              << Params{
                                     {"STABLE", "XIMU"},       {"STRDATA", "id,ximu,jigex,noth,"},
                                     {"STOTHER", "QIYE_ID=1"}, {"STPAGE", "2"},
                                     {"STPAGESIZE", "5"},      {"STORDER", "NOTH,ID"}};
        QTest::newRow("count") << CountPath
                               << Params{{"STABLE", "XIMU"},
                                         {"STOTHER", "QIYE_ID=1"},
                                         {"STPAGESIZE", "5"}};
        QTest::newRow("records, substring search")
            << FieldPath
            << Params{
                   {"STABLE", "XIMU"}, {"STRDATA", "id,ximu,"}, {"STOTHER", "ximu like '%红楼%'"}};
        QTest::newRow("maker under the other folder")
            << QStringLiteral("_vti_login/_vti_detail_onepage.asp")
            << Params{{"STABLE", "CYXX"}, {"STRDATA", "id,qiye,"}, {"STPAGESIZE", "4"}};
    }
    void repeatedReadSameBytes() {
        QFETCH(QString, path);
        QFETCH(Params, params);
        // The first read may fill the cache; each of the two repeats must then match it in status,
        // content type and body.
        const EmulatorFixture::Reply first = get(path, params);
        QVERIFY(EmulatorFixture::table(first.text()).has_value());
        for (int i = 0; i < 2; ++i) {
            const EmulatorFixture::Reply again = get(path, params);
            QCOMPARE(again.status, first.status);
            QCOMPARE(again.contentType, first.contentType);
            QCOMPARE(again.body, first.body);
        }
    }

    // Each write is followed at once by reads that were kept before it.
    void writeSeenByNextRead_data() {
        QTest::addColumn<QString>("write");
        QTest::newRow("new record through the save page") << "insert";
        QTest::newRow("renamed through the save page") << "rename";
        QTest::newRow("deleted through the delete page") << "delete";
        QTest::newRow("new record through another connection") << "direct insert";
        QTest::newRow("renamed through another connection") << "direct rename";
        QTest::newRow("deleted through another connection") << "direct delete";
    }
    void writeSeenByNextRead() {
        QFETCH(QString, write);
        // Reads are made as member 1 whatever session an earlier test left in place.
        emu_->setSession(member1_);
        const auto before = firmGoods();
        // The first comparison ties the page answers to the store; reading them a second time
        // ensures they are kept before the write.
        QCOMPARE(before, storedGoods());
        QCOMPARE(firmGoods(), before);
        const QString id = newestId();
        const Params fields{{"QIYE_ID", "1"}, {"XIMU", "缓存后新添"}, {"NOTH", "True"}};
        if (write == u"insert") {
            QVERIFY(save("id=0 and qiye_id=1", fields).toInt() > 0);
        } else if (write == u"rename") {
            // A rename through the save page answers with the id of the record it changed.
            QCOMPARE(save("id=" + id + " and qiye_id=1", {{"XIMU", "缓存后改名"}}), id);
        } else if (write == u"delete") {
            // The delete page answers with a single cell, "0".
            QCOMPARE(rowsOf(QStringLiteral("_vti_product/_vti_delete.asp"),
                            {{"stable", "ximu"}, {"stother", "id=" + id}}),
                     (QList<QStringList>{{"0"}}));
        } else if (write == u"direct insert") {
            // These writes go to the store directly, not through any page, so only a cache that
            // notices the store changed will show them.
            QVERIFY(emu_->exec("INSERT INTO ximu (id, qiye_id, ximu, noth) VALUES (?, 1, ?, 1)",
                               {id.toInt() + 1000, QStringLiteral("直接新添")}));
        } else if (write == u"direct rename") {
            QVERIFY(emu_->exec("UPDATE ximu SET ximu = ? WHERE id = ?",
                               {QStringLiteral("直接改名"), id}));
        } else {
            QVERIFY(emu_->exec("DELETE FROM ximu WHERE id = ?", {id}));
        }
        const auto after = storedGoods();
        // Confirms the write really changed the store; otherwise stale kept answers would still
        // pass the final comparison.
        QVERIFY(after != before);
        QCOMPARE(firmGoods(), after);
    }

    // Messages (private rows) and where a member is online (member-only
    // columns) are answered per caller, whoever read the same page before.
    void sessionAnswersNotShared() {
        const QString messages =
            FieldPath + u'?' +
            EmulatorFixture::query({{"STABLE", "XIXI"}, {"STRDATA", "id,content,"}});
        const QString online =
            QStringLiteral("_vti_login/_vti_detail_field_s.asp?") +
            EmulatorFixture::query({{"STABLE", "QYXX"}, {"STRDATA", "id,online,"}});
        auto rows = [&](const QByteArray &session, const QString &address) {
            emu_->setSession(session);
            return EmulatorFixture::table(emu_->get(address).text());
        };
        // A second pass runs after both members and the empty session have read each page, so any
        // answer kept and handed to the wrong caller would show here.
        for (int i = 0; i < 2; ++i) {
            const auto first = rows(member1_, messages);
            QVERIFY(first && first->contains(QStringList{"9001", "to firm 1"}));
            QVERIFY(!first->contains(QStringList{"9002", "to firm 2"}));
            const auto second = rows(member2_, messages);
            QVERIFY(second && second->contains(QStringList{"9002", "to firm 2"}));
            QVERIFY(!second->contains(QStringList{"9001", "to firm 1"}));
            QVERIFY(!rows(QByteArray(), messages).has_value());

            QVERIFY(rows(member1_, online).has_value());
            QVERIFY(!rows(QByteArray(), online).has_value());
        }
        // Leaves the session on member 1 for the tests that follow.
        emu_->setSession(member1_);
    }

    // Requests for the same answer share a key; a difference in what the
    // page reads never does, and no value can pass for the end of another.
    void keys_data() {
        QTest::addColumn<Params>("a");
        QTest::addColumn<Params>("b");
        QTest::addColumn<bool>("same");
        const Params page{{"STABLE", "XIMU"}, {"STRDATA", "id,"}, {"STPAGE", "2"}};
        QTest::newRow("names in any case")
            << page << Params{{"stable", "XIMU"}, {"strdata", "id,"}, {"StPage", "2"}} << true;
        QTest::newRow("other order, unread names")
            << page << Params{{"STPAGE", "2"}, {"X", "1"}, {"STRDATA", "id,"}, {"STABLE", "XIMU"}}
            << true;
        QTest::newRow("the first of a name counts")
            << page << page + Params{{"STPAGE", "3"}} << true;
        QTest::newRow("another page")
            << page << Params{{"STABLE", "XIMU"}, {"STRDATA", "id,"}, {"STPAGE", "3"}} << false;
        QTest::newRow("a value holding the next one")
            << Params{{"STABLE", "XIMU"}, {"STRDATA", "id,|2:id"}}
            << Params{{"STABLE", "XIMU"}, {"STRDATA", "id,"}, {"STOTHER", "id"}} << false;
        QTest::newRow("empty against missing")
            << Params{{"STABLE", "XIMU"}, {"STOTHER", ""}} << Params{{"STABLE", "XIMU"}} << false;
    }
    void keys() {
        QFETCH(Params, a);
        QFETCH(Params, b);
        QFETCH(bool, same);
        const TableDef *goods = PortalTables::find(u"_vti_product", u"XIMU");
        const QString ka = AnswerCache::keyOf(PagePath, goods, a);
        const QString kb = AnswerCache::keyOf(PagePath, goods, b);
        QVERIFY(!ka.isEmpty());
        QCOMPARE(ka == kb, same);
        // The same parameters on the count page must give a different key, so page and count
        // answers are never mixed.
        QVERIFY(AnswerCache::keyOf(CountPath, goods, a) != ka);
    }

    // An empty key means the answer is not kept. A null table, the XIXI messages and the QYXX
    // table, whose answers depend on the caller, get none, while CYXX gets a key.
    void callerDependentTablesHaveNoKey() {
        const Params any{{"STABLE", "X"}, {"STRDATA", "id,"}};
        QVERIFY(AnswerCache::keyOf(FieldPath, nullptr, any).isEmpty());
        QVERIFY(AnswerCache::keyOf(FieldPath, PortalTables::find(u"_vti_product", u"XIXI"), any)
                    .isEmpty());
        QVERIFY(AnswerCache::keyOf(FieldPath, PortalTables::find(u"_vti_login", u"QYXX"), any)
                    .isEmpty());
        QVERIFY(!AnswerCache::keyOf(FieldPath, PortalTables::find(u"_vti_login", u"CYXX"), any)
                     .isEmpty());
    }
};

// Only network reads and the cache are exercised, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestPortalAnswerCache)
#include "tst_portal_answercache.moc"
