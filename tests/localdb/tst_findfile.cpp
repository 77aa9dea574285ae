// Opening DATA.MDB: the program folder, the kept path, the search dialog and its failures.
#include "base/settingsstore.h"
#include "databaselock.h"
#include "localdb/dbconnection.h"
#include "localdb/getdata.h"
#include "localdb/programend.h"
#include "platform/filedialogs.h"
#include "platform/msgbox.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <unistd.h>

using namespace LocalDb;

namespace {
QStringList texts() {
    QStringList out;
    for (const auto &r : MsgBox::log())
        out << r.text;
    return out;
}

// A copy of the built database at `path` (folders made as needed).
void copyDatabase(const QString &path) {
    QDir().mkpath(QFileInfo(path).path());
    QVERIFY(QFile::copy(TestEnv::databaseTemplate(), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

int ximuCount(GetData &db) {
    return db.GetXIMU(QStringLiteral("SELECT count(*) AS n FROM XIMU"))->value("n").toInt();
}
} // namespace

class TestFindFile : public QObject {
    Q_OBJECT
    QList<int> ends_;

private slots:
    void initTestCase() {
        TestEnv::init();
        ProgramEnd::setHook([this](int code) { ends_ << code; });
    }
    void init() {
        TestEnv::resetState();
        ends_.clear();
        DbConnection::setBusyTimeout(5000);
    }
    void cleanupTestCase() { ProgramEnd::setHook({}); }

    // Must run first: no database has been opened yet in this process.
    void cancelAtFirstUseEndsTheProgram() {
        TempProgramDir dir(false);
        GetData db; // the dialog is cancelled: no answer queued
        QCOMPARE(FileDialogs::log().size(), 1);
        QCOMPARE(ends_.size(), 1);
        QVERIFY(!MsgBox::log().isEmpty());
        const auto &box = MsgBox::log().last();
        QCOMPARE(box.title, QStringLiteral("服务器启动错误"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY(box.text.endsWith(QStringLiteral(" - %1").arg(int(DbError::Cancelled))));
        // The hook returned (a test): the object exists, every query fails in its caller.
        try {
            db.GetXIMU(QStringLiteral("SELECT * FROM XIMU"));
            QFAIL("query on a closed database succeeded");
        } catch (const DbError &e) {
            QCOMPARE(e.number(), int(DbError::NotOpen));
        }
    }

    void fileInProgramFolderOpensSilently() {
        TempProgramDir dir;
        GetData db;
        QVERIFY(FileDialogs::log().isEmpty());
        QVERIFY(MsgBox::log().isEmpty());
        QVERIFY(DbConn()->isOpen());
        QVERIFY(DbShapeConn()->isOpen());
        QCOMPARE(DbConn()->path(), dir.databasePath());
        QCOMPARE(DbRefCount(), 1);
        QCOMPARE(ximuCount(db), 0);
        QVERIFY(SettingsStore::get(QStringLiteral("dbAddress")).isEmpty());
    }

    // A missing file opens the dialog; names that do not end in DATA.MDB are refused, one that
    // does (any letter case, other letters before it) is accepted, shown and kept.
    void searchAcceptsOnlyMatchingNames() {
        TempProgramDir dir(false);
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("备份 #1"));
        const QString chosen = QDir(folder).filePath(QStringLiteral("olddata.mdb"));
        copyDatabase(chosen);
        FileDialogs::queueAnswer(QDir(folder).filePath(QStringLiteral("DATA.MDB.bak")));
        FileDialogs::queueAnswer(QStringLiteral("  ") + chosen + QStringLiteral(" "));

        GetData db;
        QVERIFY(ends_.isEmpty());
        QCOMPARE(FileDialogs::log().size(), 2); // one search for both connections
        for (const auto &r : FileDialogs::log()) {
            QCOMPARE(r.title, QStringLiteral("请查找DATA.MDB"));
            QCOMPARE(r.folder, dir.path());
            QCOMPARE(r.fileName, QStringLiteral("DATA.MDB"));
            QVERIFY(r.filter.contains(QStringLiteral("*.mdb")));
            QVERIFY(r.filter.contains(QStringLiteral("*.MDB")));
        }
        QCOMPARE(texts(), QStringList({QStringLiteral("不存在与 DATA.MDB 符合的文件名"), chosen}));
        QCOMPARE(SettingsStore::get(QStringLiteral("dbAddress")), chosen);
        QCOMPARE(DbConn()->path(), chosen);
        QCOMPARE(DbShapeConn()->path(), chosen);
        QCOMPARE(ximuCount(db), 0);
    }

    // The kept path serves when the program folder has no file, without a dialog.
    void keptAddressUsedBeforeTheDialog() {
        TempProgramDir dir(false);
        const QString kept = QDir(dir.path()).filePath(QStringLiteral("elsewhere/DATA.MDB"));
        copyDatabase(kept);
        SettingsStore::set(QStringLiteral("dbAddress"), kept);
        GetData db;
        QVERIFY(FileDialogs::log().isEmpty());
        QVERIFY(MsgBox::log().isEmpty());
        QCOMPARE(DbConn()->path(), kept);
        QCOMPARE(ximuCount(db), 0);
    }

    // A kept path whose file has gone is dropped and the dialog asks.
    void staleKeptAddressFallsBackToDialog() {
        TempProgramDir dir(false);
        SettingsStore::set(QStringLiteral("dbAddress"),
                           QDir(dir.path()).filePath(QStringLiteral("gone/DATA.MDB")));
        const QString chosen = QDir(dir.path()).filePath(QStringLiteral("new/DATA.MDB"));
        copyDatabase(chosen);
        FileDialogs::queueAnswer(chosen);
        GetData db;
        QCOMPARE(FileDialogs::log().size(), 1);
        QCOMPARE(texts(), QStringList({chosen}));
        QCOMPARE(SettingsStore::get(QStringLiteral("dbAddress")), chosen);
        QCOMPARE(DbConn()->path(), chosen);
    }

    // A DATA.MDB that is not a database of this program is reported, left untouched, and the
    // search goes on.
    void unusableFileIsReportedAndSearched_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("otherSchema");
        QTest::newRow("empty") << QByteArray() << false;
        QByteArray noise;
        for (int i = 0; i < 8192; ++i)
            noise.append(char((i * 7919 + 13) % 251));
        QTest::newRow("random bytes") << noise << false;
        QTest::newRow("old jet file") << QByteArray("\x00\x01\x00\x00Standard Jet DB", 19) << false;
        QTest::newRow("another schema") << QByteArray() << true;
        const QByteArray damaged = TestEnv::withDamagedIndex(TestEnv::databaseTemplate());
        QVERIFY(!damaged.isEmpty());
        QTest::newRow("damaged index page") << damaged << false;
    }
    void unusableFileIsReportedAndSearched() {
        QFETCH(QByteArray, content);
        QFETCH(bool, otherSchema);
        TempProgramDir dir(false);
        const QString bad = dir.databasePath();
        if (otherSchema) {
            {
                QSqlDatabase other =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
                other.setDatabaseName(bad);
                QVERIFY(other.open());
                QSqlQuery q(other);
                QVERIFY(q.exec(QStringLiteral("CREATE TABLE XIMU (id INTEGER PRIMARY KEY)")));
                other.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
        } else {
            QFile f(bad);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QFile before(bad);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray original = before.readAll();
        before.close();

        const QString good = QDir(dir.path()).filePath(QStringLiteral("good/data.mdb"));
        copyDatabase(good);
        FileDialogs::queueAnswer(good);
        GetData db;
        QVERIFY(ends_.isEmpty());
        QCOMPARE(FileDialogs::log().size(), 1);
        const QStringList shown = texts();
        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown.at(0).contains(QRegularExpression(QStringLiteral("^\\d+: "))),
                 qPrintable(shown.at(0)));
        QCOMPARE(shown.at(1), good);
        QCOMPARE(DbConn()->path(), good);
        QFile after(bad);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), original);
    }

    // A file that another connection holds exclusively: the error is shown, no dialog, the
    // database stays closed and queries fail in their callers.
    void lockedFileIsReported() {
        TempProgramDir dir;
        DbConnection::setBusyTimeout(100);
        DatabaseLock lock(dir.databasePath());
        QVERIFY(lock.isHeld());
        GetData db;
        QVERIFY(FileDialogs::log().isEmpty());
        QVERIFY(ends_.isEmpty());
        QCOMPARE(MsgBox::log().size(), 1);
        QVERIFY2(MsgBox::log().first().text.startsWith(QStringLiteral("5: ")),
                 qPrintable(MsgBox::log().first().text));
        QVERIFY(!DbConn()->isOpen());
        QVERIFY_THROWS_EXCEPTION(DbError, db.GetXIMU(QStringLiteral("SELECT * FROM XIMU")));
    }

    void readOnlyFileRefusesWrites() {
        if (geteuid() == 0) QSKIP("file permissions do not bind the super-user");
        TempProgramDir dir;
        QFile::setPermissions(dir.databasePath(), QFile::ReadOwner);
        GetData db;
        QVERIFY(FileDialogs::log().isEmpty());
        auto rs = db.GetXIMU(QStringLiteral("SELECT * FROM XIMU"));
        rs->addNew();
        rs->setValue(QStringLiteral("XIMU"), QStringLiteral("x"));
        QVERIFY_THROWS_EXCEPTION(DbError, rs->update());
    }

    // After the process had a database, cancelling a later search fails only that action.
    void cancelLaterFailsOnlyTheAction() {
        {
            TempProgramDir dir;
            GetData first; // a database was open in this process
        }
        TempProgramDir empty(false);
        GetData db;
        QVERIFY(ends_.isEmpty());
        QCOMPARE(MsgBox::log().size(), 1);
        QCOMPARE(MsgBox::log().first().title, QStringLiteral("服务器启动错误"));
        QVERIFY_THROWS_EXCEPTION(DbError, db.GetXIMU(QStringLiteral("SELECT * FROM XIMU")));
    }

    // Objects alive at once share the connections; once all are gone the next one opens new
    // connections, and searches again when the file is not in the program folder.
    void connectionsAreSharedAndRenewed() {
        TempProgramDir dir;
        std::shared_ptr<DbConnection> shared;
        {
            GetData a;
            GetData b;
            QCOMPARE(DbRefCount(), 2);
            QCOMPARE(a.connection(), b.connection());
            shared = a.connection();
        }
        QCOMPARE(DbRefCount(), 0);
        QFile::remove(dir.databasePath());
        const QString moved = QDir(dir.path()).filePath(QStringLiteral("moved/DATA.MDB"));
        copyDatabase(moved);
        FileDialogs::queueAnswer(moved);
        GetData c;
        QVERIFY(c.connection() != shared);
        QCOMPARE(FileDialogs::log().size(), 1);
        QCOMPARE(DbConn()->path(), moved);
    }
};

QTEST_MAIN(TestFindFile)
#include "tst_findfile.moc"
