// Record sets of GetData: reading, moving, finding, adding, updating and deleting rows.
#include "localdb/dbconnection.h"
#include "localdb/getdata.h"
#include "platform/dberrorbox.h"
#include "platform/msgbox.h"
#include "localdb/programend.h"
#include "testenv.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <sodium.h>

#include <optional>

using namespace LocalDb;

namespace {
// Goods of one owner; the single ? is bound to the QIYE_ID passed with the query.
const QString kOwnGoods = QStringLiteral("SELECT * FROM XIMU WHERE QIYE_ID=?");

// Adds a goods row through a record set and returns its new id.
qlonglong addGoods(RecordSet &rs, int owner, const QString &name, const QVariant &price = 1) {
    // addNew starts an unsaved row in the set; update stores it, after which the id the row was
    // given can be read from the set.
    rs.addNew();
    rs.setValue(QStringLiteral("QIYE_ID"), owner);
    rs.setValue(QStringLiteral("XIMU"), name);
    rs.setValue(QStringLiteral("JIGEX"), price);
    rs.setValue(QStringLiteral("NOTH"), true);
    rs.update();
    return rs.value(QStringLiteral("id")).toLongLong();
}

// The table as a fresh query sees it: id -> name.
QMap<qlonglong, QString> goodsInTable(GetData &db) {
    // QMap keeps the ids sorted, so two maps compare equal whatever order the rows came in.
    QMap<qlonglong, QString> out;
    auto rs = db.GetXIMU(QStringLiteral("SELECT id, XIMU FROM XIMU"));
    // Column 0 is id; the name is looked up in lower case, so field lookup does not depend on
    // letter case.
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        out.insert(rs->value(0).toLongLong(), rs->text(QStringLiteral("ximu")));
    return out;
}
} // namespace

class TestRecordSet : public QObject {
    Q_OBJECT
    std::optional<TempProgramDir> dir_;

private slots:
    void initTestCase() {
        TestEnv::init();
        // Any call that would end the program fails the test that made it.
        ProgramEnd::setHook([](int) { QFAIL("the program was ended"); });
        // sodium_init returns 1 when already initialised and -1 on failure, hence the >= 0;
        // crypto_pwhash_str below needs it.
        QVERIFY(sodium_init() >= 0);
    }
    void init() {
        TestEnv::resetState();
        DbConnection::setBusyTimeout(5000);
        // Each test gets its own folder and file, so rows from one test never reach another.
        dir_.emplace(); // a fresh DATA.MDB; connections are renewed by the next GetData
    }
    void cleanup() { dir_.reset(); }

    void addUpdateFindDeleteChangeExactlyTheRowsMeant() {
        GetData db;
        // A set without rows is at bof and eof at once.
        auto own = db.GetXIMU(kOwnGoods, {7});
        QCOMPARE(own->recordCount(), 0);
        QVERIFY(own->bof() && own->eof());
        const qlonglong a = addGoods(*own, 7, QStringLiteral("甲"));
        const qlonglong b = addGoods(*own, 7, QStringLiteral("乙"), QStringLiteral("12.5"));
        const qlonglong c = addGoods(*own, 7, QStringLiteral("丙"));
        auto other = db.GetXIMU(kOwnGoods, {8});
        const qlonglong d = addGoods(*other, 8, QStringLiteral("丁"));
        QVERIFY(a > 0 && b > a && c > b && d > c);
        // d went through the set filtered on owner 8, so own still counts only its own three rows.
        QCOMPARE(own->recordCount(), 3);
        // The stored row came back: defaults and converted values included.
        QCOMPARE(own->value(QStringLiteral("r_id")).toInt(), 0);
        // After adding c the current row is c, the last one, so searching forward cannot reach b
        // and ends at eof.
        QVERIFY(!own->find(QStringLiteral("ID"), b)); // find searches forward from the current row
        QVERIFY(own->eof());
        own->moveFirst();
        QVERIFY(own->find(QStringLiteral("ID"), b));
        // The price given as the text "12.5" comes back as a number.
        QCOMPARE(own->value(QStringLiteral("JIGEX")).toDouble(), 12.5);
        QCOMPARE(own->value(QStringLiteral("noth")).toInt(), 1);

        // Update b, found from the first row.
        own->moveFirst();
        // The id is given as text and still matches the stored integer.
        QVERIFY(own->find(QStringLiteral("id"), QString::number(b)));
        own->setValue(QStringLiteral("XIMU"), QStringLiteral("乙改"));
        own->setValue(QStringLiteral("R_ID"), 301);
        own->update();
        // Positions count from 1; b is the second row and the update leaves it current.
        QCOMPARE(own->absolutePosition(), 2);

        // Delete c; the record set and the table lose exactly that row.
        own->moveFirst();
        QVERIFY(own->find(QStringLiteral("id"), c));
        own->deleteRecord();
        // c was the last row, so after its deletion no row follows and the set is at eof.
        QVERIFY(own->eof());
        QCOMPARE(own->recordCount(), 2);

        // The table holds exactly a, the edited b and d: the delete removed c only and the other
        // owner's row was untouched.
        QCOMPARE(goodsInTable(db), (QMap<qlonglong, QString>{{a, QStringLiteral("甲")},
                                                             {b, QStringLiteral("乙改")},
                                                             {d, QStringLiteral("丁")}}));
        // The new R_ID finds b by a separate query, so the update reached the table.
        auto reread = db.GetXIMU(QStringLiteral("SELECT * FROM XIMU WHERE R_ID=?"), {301});
        QCOMPARE(reread->recordCount(), 1);
        QCOMPARE(reread->value(QStringLiteral("id")).toLongLong(), b);

        own->moveFirst();
        // A find that fails also leaves the set at eof.
        QVERIFY(!own->find(QStringLiteral("id"), 9999));
        QVERIFY(own->eof());
    }

    void movesAndPositions() {
        GetData db;
        auto rs = db.GetXIMU(kOwnGoods, {1});
        for (const char *n : {"a", "b", "c"})
            addGoods(*rs, 1, QString::fromLatin1(n));
        // Reopened with ORDER BY id so that positions follow the order of insertion.
        rs = db.GetXIMU(QStringLiteral("SELECT * FROM XIMU WHERE QIYE_ID=? ORDER BY id"), {1});
        QCOMPARE(rs->recordCount(), 3);
        // A fresh set with rows starts on its first row.
        QCOMPARE(rs->absolutePosition(), 1);
        rs->moveLast();
        QCOMPARE(rs->text(QStringLiteral("XiMu")), QStringLiteral("c"));
        rs->moveNext();
        QVERIFY(rs->eof());
        // Past the last row the position reads 0.
        QCOMPARE(rs->absolutePosition(), 0);
        // Moving on from eof or reading a field there throws instead of returning a value.
        QVERIFY_THROWS_EXCEPTION(DbError, rs->moveNext());
        QVERIFY_THROWS_EXCEPTION(DbError, rs->value(QStringLiteral("XIMU")));
        rs->moveFirst();
        rs->movePrevious();
        QVERIFY(rs->bof());
        // Position 2 is the second of a, b, c, so "b".
        rs->setAbsolutePosition(2);
        QCOMPARE(rs->text(QStringLiteral("ximu")), QStringLiteral("b"));
        try {
            rs->value(QStringLiteral("NO_SUCH"));
            QFAIL("unknown field read");
        } catch (const DbError &e) {
            QCOMPARE(e.number(), int(DbError::FieldNotFound));
        }
    }

    // Typed text goes through parameters: quotes, percent signs and Chinese stay literal.
    void typedTextThroughParameters_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("apostrophe") << QStringLiteral("O'Brien's");
        QTest::newRow("percent") << QStringLiteral("100% 棉_");
        // Text shaped like a second statement; the table must still hold both rows afterwards.
        QTest::newRow("injection") << QStringLiteral("x'; DELETE FROM XIMU; --");
        QTest::newRow("quotes and chinese") << QStringLiteral("“中文”\"引号\"'单'");
    }
    void typedTextThroughParameters() {
        QFETCH(QString, text);
        GetData db;
        auto rs = db.GetXIMU(kOwnGoods, {5});
        addGoods(*rs, 5, QStringLiteral("keep"));
        const qlonglong id = addGoods(*rs, 5, text);
        auto found = db.GetXIMU(QStringLiteral("SELECT * FROM XIMU WHERE XIMU=?"), {text});
        QCOMPARE(found->recordCount(), 1);
        QCOMPARE(found->value(QStringLiteral("id")).toLongLong(), id);
        QCOMPARE(found->text(QStringLiteral("XIMU")), text);
        // Here the pattern is "keep%", whose % is a wildcard, so it matches only the "keep" row
        // and none of the typed texts.
        auto like = db.GetXIMU(QStringLiteral("SELECT * FROM XIMU WHERE XIMU LIKE ? ESCAPE '\\'"),
                               {QStringLiteral("keep%")});
        QCOMPARE(like->recordCount(), 1);
        // Two rows: the typed text was stored as one value and ran no statement.
        QCOMPARE(goodsInTable(db).size(), 2);
    }

    // Values a column cannot take are refused; the stored row stays as it was.
    void refusedValuesLeaveTheRowAsItWas_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("text price") << QStringLiteral("JIGEX") << QVariant(QStringLiteral("abc"));
        QTest::newRow("empty price") << QStringLiteral("JIGEX") << QVariant(QString(""));
        QTest::newRow("text units") << QStringLiteral("GESH") << QVariant(QStringLiteral("1箱"));
        QTest::newRow("flag 2") << QStringLiteral("NOTH") << QVariant(2);
        QTest::newRow("fraction id") << QStringLiteral("LEBI_ID") << QVariant(1.5);
    }
    void refusedValuesLeaveTheRowAsItWas() {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        GetData db;
        auto rs = db.GetXIMU(kOwnGoods, {3});
        const qlonglong id = addGoods(*rs, 3, QStringLiteral("原"));
        // The name change is pending together with the refused value; the failing update must
        // store neither.
        rs->setValue(QStringLiteral("XIMU"), QStringLiteral("改"));
        rs->setValue(field, value);
        try {
            rs->update();
            QFAIL("a refused value was stored");
        } catch (const DbError &e) {
            QCOMPARE(e.number() & 0xff, 19); // a constraint (extended code)
            QVERIFY(!e.description().isEmpty());
        }
        // The table still has the first name, so the rejected update wrote no column.
        QCOMPARE(goodsInTable(db).value(id), QStringLiteral("原"));
        // cancelUpdate drops the pending values and the set shows the stored row again.
        rs->cancelUpdate();
        QCOMPARE(rs->text(QStringLiteral("XIMU")), QStringLiteral("原"));

        // A refused new row is not stored and disappears on cancel.
        rs->addNew();
        rs->setValue(field, value);
        // The same value makes a new row fail too.
        QVERIFY_THROWS_EXCEPTION(DbError, rs->update());
        rs->cancelUpdate();
        // After cancel the unsaved row is gone from the set: only the row added above remains, in
        // the set and in the table.
        QCOMPARE(rs->recordCount(), 1);
        QCOMPARE(goodsInTable(db).size(), 1);
    }

    void numbersDatesAndDefaults() {
        GetData db;
        auto head = db.GetGOHU(QStringLiteral("SELECT * FROM GOHU WHERE R_ID=?"), {77});
        head->addNew();
        head->setValue(QStringLiteral("R_ID"), QStringLiteral("77"));
        head->setValue(QStringLiteral("GHRQ"), QDate(2003, 5, 9));
        // Text with spaces around a number is read back as the number 3.
        head->setValue(QStringLiteral("SHLI"), QStringLiteral(" 3 "));
        head->setValue(QStringLiteral("JHHS"), true);
        head->update();
        // The date is stored as yyyy-MM-dd text, which also converts back to a QDate.
        QCOMPARE(head->value(QStringLiteral("GHRQ")).toString(), QStringLiteral("2003-05-09"));
        QCOMPARE(head->value(QStringLiteral("GHRQ")).toDate(), QDate(2003, 5, 9));
        QCOMPARE(head->value(QStringLiteral("SHLI")).toInt(), 3);
        QCOMPARE(head->value(QStringLiteral("JHHS")).toInt(), 1);
        // FEYO was never set, so it reads as its column default.
        QCOMPARE(head->value(QStringLiteral("FEYO")).toInt(), 0);
        // A date in another form is refused on update.
        head->setValue(QStringLiteral("GHRQ"), QStringLiteral("5/9/2003"));
        QVERIFY_THROWS_EXCEPTION(DbError, head->update());
        head->cancelUpdate();

        // dtime is not set, yet after update it holds a time within two minutes of now.
        auto xixi = db.GetXIXI(QStringLiteral("SELECT * FROM XIXI"));
        xixi->addNew();
        xixi->setValue(QStringLiteral("qyxx_id"), 57);
        xixi->setValue(QStringLiteral("UserName"), QStringLiteral("M"));
        xixi->setValue(QStringLiteral("content"), QStringLiteral("你好"));
        xixi->update();
        const QDateTime stamp = QDateTime::fromString(xixi->text(QStringLiteral("dtime")),
                                                      QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY(stamp.isValid());
        QVERIFY(qAbs(stamp.secsTo(QDateTime::currentDateTime())) < 120);

        // A password hash of the login's form fits the account table.
        char hash[crypto_pwhash_STRBYTES];
        // crypto_pwhash_str writes a NUL-terminated string into the buffer; 6 is the length of
        // "secret", and the minimum limits keep the test fast.
        QVERIFY(crypto_pwhash_str(hash, "secret", 6, crypto_pwhash_OPSLIMIT_MIN,
                                  crypto_pwhash_MEMLIMIT_MIN) == 0);
        auto acc = db.GetQYXX(QStringLiteral("SELECT * FROM QYXX WHERE user_no=?"), {"101"});
        acc->addNew();
        acc->setValue(QStringLiteral("user_no"), QStringLiteral("101"));
        acc->setValue(QStringLiteral("user_pass"), QString::fromLatin1(hash));
        acc->update();
        QVERIFY(acc->value(QStringLiteral("ID")).toInt() > 0);
        // The hash is stored and returned unchanged, however the field name is cased.
        QCOMPARE(acc->text(QStringLiteral("USER_PASS")), QString::fromLatin1(hash));
    }

    // Rows of views, joins and computed columns can be read but not written.
    void readOnlySets_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("field");
        QTest::newRow("view") << QStringLiteral("SELECT * FROM vgskh") << QStringLiteral("gosh");
        QTest::newRow("distinct") << QStringLiteral("SELECT DISTINCT id, XIMU FROM XIMU")
                                  << QStringLiteral("XIMU");
        QTest::newRow("renamed") << QStringLiteral("SELECT id, XIMU AS ZHKO FROM XIMU")
                                 << QStringLiteral("ZHKO");
        QTest::newRow("join") << QStringLiteral("SELECT GOHU.* FROM GOHU, GOKU")
                              << QStringLiteral("gosh");
        // Without the key column, a row of the set cannot be matched to a row of the table.
        QTest::newRow("without key")
            << QStringLiteral("SELECT XIMU FROM XIMU") << QStringLiteral("XIMU");
    }
    void readOnlySets() {
        QFETCH(QString, sql);
        QFETCH(QString, field);
        GetData db;
        // These rows make every query of the data rows return at least one row.
        db.DBExec(QStringLiteral("INSERT INTO GOHU (gosh, kehu_id) VALUES (?, ?)"),
                  {QStringLiteral("A"), 1});
        db.DBExec(QStringLiteral("INSERT INTO GOKU (GOHU_ID) VALUES (1)"));
        db.DBExec(QStringLiteral("INSERT INTO XIMU (XIMU) VALUES ('x')"));
        auto rs = db.GetXIMU(sql);
        QVERIFY(rs->recordCount() > 0);
        // Each case is read-only: a view, DISTINCT, a renamed column, a join, or a missing key.
        QVERIFY(!rs->isUpdatable());
        try {
            rs->setValue(field, QStringLiteral("y"));
            QFAIL("a read-only record set took a value");
        } catch (const DbError &e) {
            // setValue is refused at once with NotUpdatable, before any write is tried.
            QCOMPARE(e.number(), int(DbError::NotUpdatable));
        }
        QVERIFY_THROWS_EXCEPTION(DbError, rs->addNew());
    }

    // Another window changed the row since it was read: the later edit of that column fails.
    void optimisticLockingRefusesAStaleEdit() {
        GetData db;
        auto first = db.GetXIMU(kOwnGoods, {9});
        const qlonglong id = addGoods(*first, 9, QStringLiteral("原"));
        // GetFUWU runs the XIMU query: the operation's name does not limit which table it reads.
        auto second = db.GetFUWU(kOwnGoods, {9}); // any operation serves any table
        QVERIFY(second->find(QStringLiteral("id"), id));
        first->setValue(QStringLiteral("XIMU"), QStringLiteral("第一"));
        // first changes XIMU in the table while second still holds the value read before.
        first->update();
        second->setValue(QStringLiteral("XIMU"), QStringLiteral("第二"));
        try {
            // second's edit is of the same column that changed since it read the row, so it is
            // refused.
            second->update();
            QFAIL("a stale edit overwrote another one");
        } catch (const DbError &e) {
            QCOMPARE(e.number(), int(DbError::RowChanged));
        }
        QCOMPARE(goodsInTable(db).value(id), QStringLiteral("第一"));
        // An edit of another column still goes through.
        second->cancelUpdate();
        second->setValue(QStringLiteral("ZHKO"), QStringLiteral("说明"));
        second->update();
    }

    // A write while another connection holds the write lock fails with "busy" after the
    // time-out and stores nothing.
    void lockedDatabaseRefusesWrites() {
        // A short busy time-out, so the write waiting for the lock gives up quickly.
        DbConnection::setBusyTimeout(100);
        GetData db;
        auto rs = db.GetXIMU(kOwnGoods, {4});
        const qlonglong id = addGoods(*rs, 4, QStringLiteral("原"));
        {
            QSqlDatabase other =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
            other.setDatabaseName(dir_->databasePath());
            QVERIFY(other.open());
            QSqlQuery q(other);
            // BEGIN IMMEDIATE takes the write lock at once and holds it on "writer" until the
            // ROLLBACK.
            QVERIFY(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
            rs->setValue(QStringLiteral("XIMU"), QStringLiteral("改"));
            try {
                rs->update();
                QFAIL("wrote through another connection's lock");
            } catch (const DbError &e) {
                QCOMPARE(e.number() & 0xff, 5); // SQLITE_BUSY
            }
            // The lock is released before the retry below.
            QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
            other.close();
        }
        // Removed only after the block ended, when no QSqlDatabase object refers to "writer" any
        // more.
        QSqlDatabase::removeDatabase(QStringLiteral("writer"));
        QCOMPARE(goodsInTable(db).value(id), QStringLiteral("原"));
        rs->update(); // the edit is still pending and now goes through
        QCOMPARE(goodsInTable(db).value(id), QStringLiteral("改"));
    }

    // Every value of a record set is the value, type and nullness the driver gives for the same
    // row: integers, reals, texts (empty, Chinese, long), nulls of every column type.
    void valuesAsTheDriverGivesThem() {
        GetData db;
        // Row one mixes NULLs, an empty string, a long text of 80000 characters and a character
        // outside the Basic Multilingual Plane, each of which must reach the set unchanged.
        db.DBExec(
            QStringLiteral("INSERT INTO XIMU (QIYE_ID, qiye, XIMU_NO, XIMU, JIGEX, ZHKO, GESH, "
                           "LEBI_ID, JISH, NOTH) VALUES (5, NULL, '', ?, 2.5, ?, NULL, NULL, "
                           "?, 1)"),
            {QStringLiteral("凯瑞达商品"), QStringLiteral("说明").repeated(40000),
             QStringLiteral("a\u00e9\U0001F600")});
        // Row two leaves most columns unset, so their defaults and NULLs are compared too.
        db.DBExec(QStringLiteral("INSERT INTO XIMU (QIYE_ID, XIMU, JIGEX) VALUES (5, 'x', 7)"));
        auto rs = db.GetXIMU(QStringLiteral("SELECT * FROM XIMU WHERE QIYE_ID=5 ORDER BY id"));
        // A plain driver connection on the same file gives the expected values.
        QSqlDatabase bare =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare"));
        {
            bare.setDatabaseName(dir_->databasePath());
            QVERIFY(bare.open());
            QSqlQuery q(bare);
            q.setForwardOnly(true);
            QVERIFY(q.exec(QStringLiteral("SELECT * FROM XIMU WHERE QIYE_ID=5 ORDER BY id")));
            int rows = 0;
            // Set and query move in step; rows counts the rows the query gave.
            for (rs->moveFirst(); q.next(); rs->moveNext(), ++rows) {
                QVERIFY(!rs->eof());
                for (int f = 0; f < rs->fieldCount(); ++f) {
                    const QVariant want = q.value(f);
                    const QVariant got = rs->value(f);
                    // Type and nullness are compared as well as value, so a NULL cannot pass as an
                    // empty string or 0.
                    QCOMPARE(got.typeId(), want.typeId());
                    QCOMPARE(got.isNull(), want.isNull());
                    QCOMPARE(got, want);
                }
            }
            QCOMPARE(rows, 2);
            QVERIFY(rs->eof());
            bare.close();
        }
        // The handle is dropped before removeDatabase so that no object still uses the connection.
        bare = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("bare"));
    }

    // Deleting many rows, first to last, every other one going forward, and from the end:
    // each time the row after the deleted one is current and the set and the table agree.
    void manyDeletes_data() {
        QTest::addColumn<int>("step"); // delete one row, then move on step - 1 rows
        QTest::addColumn<bool>("fromEnd");
        QTest::newRow("every row, first to last") << 1 << false;
        QTest::newRow("every other row") << 2 << false;
        QTest::newRow("every third row") << 3 << false;
        QTest::newRow("every row, last to first") << 1 << true;
    }
    void manyDeletes() {
        QFETCH(int, step);
        QFETCH(bool, fromEnd);
        // Names are 商品0 to 商品599 in id order, so a row's name gives its original position.
        constexpr int kRows = 600;
        GetData db;
        {
            // All inserts run in one transaction.
            Transaction tx(db);
            for (int i = 0; i < kRows; ++i)
                db.DBExec(QStringLiteral("INSERT INTO XIMU (QIYE_ID, XIMU) VALUES (6, ?)"),
                          {QStringLiteral("商品%1").arg(i)});
            tx.commit();
        }
        auto rs = db.GetXIMU(QStringLiteral("SELECT * FROM XIMU WHERE QIYE_ID=6 ORDER BY id"));
        QCOMPARE(rs->recordCount(), kRows);
        QStringList kept;
        if (fromEnd) {
            // Deleting the last row leaves no row after it, so moveLast is called again after each
            // delete; nothing is kept in this case.
            for (rs->moveLast(); !rs->bof() && rs->recordCount() > 0;) {
                rs->deleteRecord();
                if (rs->recordCount() > 0) rs->moveLast();
            }
        } else {
            rs->moveFirst();
            // i counts original rows: a delete makes the next row current without moving. With
            // step 2, 商品0 is deleted, 商品1 kept, 商品2 deleted, so the odd names stay.
            for (int i = 0; !rs->eof(); ++i) {
                if (i % step == 0) {
                    // Before the delete, the current row has a successor only if its position is
                    // below the count; its name is then 商品 followed by i + 1.
                    const QString next = rs->absolutePosition() < rs->recordCount()
                                             ? QStringLiteral("商品%1").arg(i + 1)
                                             : QString();
                    rs->deleteRecord();
                    // After a delete the row that followed the deleted one is current.
                    if (!next.isEmpty()) QCOMPARE(rs->text(QStringLiteral("XIMU")), next);
                } else {
                    kept << rs->text(QStringLiteral("XIMU"));
                    rs->moveNext();
                }
            }
        }
        // The set keeps exactly the rows not deleted, in the same order as the table.
        QCOMPARE(rs->recordCount(), int(kept.size()));
        QStringList inSet;
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            inSet << rs->text(QStringLiteral("XIMU"));
        QCOMPARE(inSet, kept);
        auto fresh =
            db.GetXIMU(QStringLiteral("SELECT XIMU FROM XIMU WHERE QIYE_ID=6 ORDER BY id"));
        QStringList inTable;
        for (fresh->moveFirst(); !fresh->eof(); fresh->moveNext())
            inTable << fresh->text(QStringLiteral("XIMU"));
        QCOMPARE(inTable, kept);
    }

    // A header and its lines written in one transaction: a refused line leaves nothing.
    void multiRowWriteIsAllOrNothing() {
        GetData db;
        try {
            // The transaction is left uncommitted when the exception passes out of the try block,
            // and the check below shows that the stored header was undone as well.
            Transaction tx(db);
            auto head = db.GetGOHU(QStringLiteral("SELECT * FROM GOHU WHERE R_ID=?"), {5});
            head->addNew();
            head->setValue(QStringLiteral("R_ID"), 5);
            head->update();
            auto lines = db.GetGOKU(QStringLiteral("SELECT * FROM GOKU WHERE R_ID=?"), {5});
            // The second line's price "三元" is refused, which throws out of the loop.
            for (const QVariant &price : {QVariant(3), QVariant(QStringLiteral("三元"))}) {
                lines->addNew();
                lines->setValue(QStringLiteral("R_ID"), 5);
                // Each line takes the id its header got when stored.
                lines->setValue(QStringLiteral("GOHU_ID"), head->value(QStringLiteral("id")));
                lines->setValue(QStringLiteral("JIGE"), price);
                lines->update();
            }
            tx.commit();
            QFAIL("the refused line was stored");
        } catch (const DbError &e) {
            QCOMPARE(e.number() & 0xff, 19);
        }
        QCOMPARE(db.GetGOHU(QStringLiteral("SELECT * FROM GOHU"))->recordCount(), 0);
        QCOMPARE(db.GetGOKU(QStringLiteral("SELECT * FROM GOKU"))->recordCount(), 0);

        {
            // A committed transaction keeps its row.
            Transaction tx(db);
            db.DBExec(QStringLiteral("INSERT INTO GOHU (R_ID) VALUES (?)"), {6});
            tx.commit();
        }
        QCOMPARE(db.GetGOHU(QStringLiteral("SELECT * FROM GOHU"))->recordCount(), 1);
        // A statement on an unknown table throws.
        QVERIFY_THROWS_EXCEPTION(DbError, db.DBExec(QStringLiteral("INSERT INTO NOPE VALUES (1)")));
    }

    // The operation keeps its last record set; the object hands out the one of GetDBUSER as
    // its data member "User".
    void operationsKeepTheirLastRecordSet() {
        GetData db;
        auto users = db.GetDBUSER(QStringLiteral("SELECT * FROM QYXX"));
        // The "User" member is the set most recently returned by GetDBUSER, the same object.
        QCOMPARE(db.dataMember(QStringLiteral("User")), users);
        // An unknown member name gives a null pointer.
        QVERIFY(db.dataMember(QStringLiteral("Group")) == nullptr);
        QVERIFY_THROWS_EXCEPTION(DbError, db.GetXIMU(QStringLiteral("SELECT * FROM NO_TABLE")));
    }

    void errorHelperShowsTheTwoBoxes() {
        // Without a text the fixed lock message comes first; with one, that text does. In both
        // cases a box with "number: description" follows.
        showDbError(DbError(19, QStringLiteral("CHECK constraint failed")));
        showDbError(DbError(5, QStringLiteral("database is locked")), QStringLiteral("无此记录！"));
        const auto &log = MsgBox::log();
        // Two boxes per call.
        QCOMPARE(log.size(), 4);
        QCOMPARE(log.at(0).text, QStringLiteral("网络锁定失败，操作无效"));
        QCOMPARE(log.at(1).text, QStringLiteral("19: CHECK constraint failed"));
        QCOMPARE(log.at(2).text, QStringLiteral("无此记录！"));
        QCOMPARE(log.at(3).text, QStringLiteral("5: database is locked"));
        for (const auto &r : log) {
            // Each box has only an OK button and the same title.
            QCOMPARE(r.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            QCOMPARE(r.title, QStringLiteral("凯瑞达电子商务"));
        }
    }
};

QTEST_MAIN(TestRecordSet)
#include "tst_recordset.moc"
