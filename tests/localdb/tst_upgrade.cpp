// DATA.MDB of an earlier version: upgraded in place by the numbered schema scripts after a
// backup, or left as it was and reported; the build never replaces an existing file.
#include "localdb/dbconnection.h"
#include "platform/filedialogs.h"
#include "localdb/getdata.h"
#include "platform/msgbox.h"
#include "localdb/programend.h"
#include "localdb/schemaupgrade.h"
#include "testenv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTest>

#include <optional>

using namespace LocalDb;

namespace {
// Statements on a file through a connection of the test's own.
class Direct {
public:
    // Registers a SQLite connection under the fixed name kName, so only one Direct should be alive
    // at a time; the tests scope each one in a block so the file is closed before GetData opens
    // it. The open result is not checked, so a failed open shows up as failing statements.
    explicit Direct(const QString &path) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(path);
        db.open();
    }
    // Closing and removing the named connection releases the file, which the next program
    // connection or the next Direct needs.
    ~Direct() {
        QSqlDatabase::database(kName).close();
        QSqlDatabase::removeDatabase(kName);
    }
    // Returns the first column of the first row, or a null QVariant when the statement fails or
    // yields no row; toInt then gives 0 and toString an empty string.
    QVariant scalar(const QString &sql) {
        QSqlQuery q(QSqlDatabase::database(kName));
        if (!q.exec(sql) || !q.next()) return QVariant();
        return q.value(0);
    }
    bool exec(const QString &sql) { return QSqlQuery(QSqlDatabase::database(kName)).exec(sql); }

private:
    static inline const QString kName = QStringLiteral("direct");
};

// SHA-256 of the whole file, or an empty array when it cannot be opened; comparing digests before
// and after shows the file is unchanged byte for byte.
QByteArray digest(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Fields go in SchemaScript's order: version number, file name, SQL text.
SchemaScript script(int number, const char *name, const char *sql) {
    return {number, QString::fromLatin1(name), QByteArray(sql)};
}

// A table and a column as a later change would add them.
const SchemaScript kAddTable =
    script(2, "002_test_notes.sql",
           "-- notes\nCREATE TABLE NOTE (id INTEGER PRIMARY KEY AUTOINCREMENT, text TEXT);\n"
           "CREATE INDEX NOTE_text ON NOTE (text);\n"
           "ALTER TABLE GOHU ADD COLUMN BEZH TEXT;\n");
} // namespace

// Each test gets a fresh program folder in dir_, and ends_ records every code handed to the
// ProgramEnd hook.
class TestUpgrade : public QObject {
    Q_OBJECT
    std::optional<TempProgramDir> dir_;
    QList<int> ends_;

private slots:
    void initTestCase() {
        TestEnv::init();
        // The hook is set once for the whole case and captures this, so cleanupTestCase clears it
        // before the object goes away.
        ProgramEnd::setHook([this](int code) { ends_ << code; });
    }
    void init() {
        TestEnv::resetState();
        ends_.clear();
        dir_.emplace();
    }
    void cleanup() {
        // Empties the script list a test installed, so the next test does not inherit kAddTable or
        // the broken script.
        SchemaUpgrade::setScripts({});
        dir_.reset();
    }
    void cleanupTestCase() { ProgramEnd::setHook({}); }

    // The program carries the scripts the build applies, and a fresh file is up to date.
    void programCarriesTheBuildsScripts() {
        // The names must match the .sql files under data/db in name order, so builtInScripts lists
        // its scripts sorted by file name.
        const QStringList files =
            QDir(TestEnv::sourceDir() + QStringLiteral("/data/db"))
                .entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
        QStringList carried;
        for (const SchemaScript &s : SchemaUpgrade::builtInScripts())
            carried << s.name;
        QCOMPARE(carried, files);
        // The folder's own file must already stand at the latest version and use the delete
        // journal.
        Direct file(dir_->databasePath());
        QCOMPARE(file.scalar(QStringLiteral("PRAGMA user_version")).toInt(),
                 SchemaUpgrade::latestVersion());
        QCOMPARE(file.scalar(QStringLiteral("PRAGMA journal_mode")).toString(),
                 QStringLiteral("delete"));
    }

    // Both rows end at version 2 with the delete journal: a version 1 file, and a version 0 file
    // left in WAL mode that must be switched back.
    void olderFileUpgradedInPlace_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("journal");
        QTest::newRow("numbered file") << 1 << "delete";
        QTest::newRow("file from before the numbering, WAL journal") << 0 << "wal";
    }
    void olderFileUpgradedInPlace() {
        QFETCH(int, version);
        QFETCH(QString, journal);
        const QString path = dir_->databasePath();
        {
            Direct file(path);
            // The row inserted here is the user's data that must survive the upgrade and also
            // appear in the backup.
            QVERIFY(file.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)));
            QVERIFY(file.exec(QStringLiteral("PRAGMA journal_mode = %1").arg(journal)));
            QVERIFY(
                file.exec(QStringLiteral("INSERT INTO XIMU (XIMU, QIYE_ID) VALUES ('旧货', 7)")));
        }
        // kAddTable is number 2, so either starting version has at least that script to run.
        SchemaUpgrade::setScripts(SchemaUpgrade::builtInScripts() << kAddTable);
        {
            // Constructing GetData opens the file and upgrades it; an empty message log means
            // nothing was reported, and on failure QVERIFY2 prints the first message.
            GetData db;
            QVERIFY2(MsgBox::log().isEmpty(), qPrintable(MsgBox::log().value(0).text));
            QVERIFY(DbConn()->isOpen());
            // The user's rows stay; the new table and column take rows.
            auto goods = db.GetXIMU(QStringLiteral("SELECT * FROM XIMU"));
            QCOMPARE(goods->recordCount(), 1);
            QCOMPARE(goods->text(QStringLiteral("XIMU")), QStringLiteral("旧货"));
            // NOTE exists only through kAddTable; after addNew and update the AUTOINCREMENT id is
            // read back as a positive number.
            auto notes = db.GetXIMU(QStringLiteral("SELECT * FROM NOTE"));
            notes->addNew();
            notes->setValue(QStringLiteral("text"), QStringLiteral("新表"));
            notes->update();
            QVERIFY(notes->value(QStringLiteral("id")).toInt() > 0);
            auto orders = db.GetGOHU(QStringLiteral("SELECT * FROM GOHU"));
            // BEZH comes from the ALTER TABLE in kAddTable.
            QVERIFY(orders->hasField(QStringLiteral("BEZH")));
        }
        // Reopened after GetData's block has ended, the file carries kAddTable's number as its
        // user_version and the delete journal, even in the WAL row.
        Direct file(path);
        QCOMPARE(file.scalar(QStringLiteral("PRAGMA user_version")).toInt(), 2);
        QCOMPARE(file.scalar(QStringLiteral("PRAGMA journal_mode")).toString(),
                 QStringLiteral("delete"));
        // The copy beside it is the file as it was.
        const QString backup = path + QStringLiteral(".v1.bak");
        // Both rows expect the same backup name, .v1.bak, even the version 0 row.
        QVERIFY(QFile::exists(backup));
        Direct old(backup);
        QCOMPARE(old.scalar(QStringLiteral("SELECT XIMU FROM XIMU")).toString(),
                 QStringLiteral("旧货"));
        // The backup has no NOTE table, so it was copied before any script ran.
        QVERIFY(
            !old.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'NOTE'"))
                 .toBool());
    }

    // A script that fails, or a file of a newer program: reported, the file stays as it was
    // and is not used.
    void failedUpgradeLeavesFileAsItWas_data() {
        // A version 1 file runs scripts 2 and 3, and the report must name 003_broken.sql; version
        // 9 is above every installed script, and the report must contain that row's text.
        QTest::addColumn<int>("fileVersion");
        QTest::addColumn<QString>("reported");
        QTest::newRow("second script fails") << 1 << QStringLiteral("003_broken.sql");
        QTest::newRow("newer file") << 9 << QStringLiteral("较新");
    }
    void failedUpgradeLeavesFileAsItWas() {
        QFETCH(int, fileVersion);
        QFETCH(QString, reported);
        const QString path = dir_->databasePath();
        {
            Direct file(path);
            QVERIFY(file.exec(QStringLiteral("PRAGMA user_version = %1").arg(fileVersion)));
            QVERIFY(file.exec(QStringLiteral("INSERT INTO XIMU (XIMU) VALUES ('旧货')")));
        }
        const QByteArray before = digest(path);
        // Script 3's second statement is the one expected to fail. Script 2 and the first CREATE
        // TABLE would already have changed the file, so an unchanged digest shows that none of
        // their changes remained.
        SchemaUpgrade::setScripts(
            SchemaUpgrade::builtInScripts()
            << kAddTable
            << script(3, "003_broken.sql", "CREATE TABLE OTHER (a);\nCREATE TABLE QYXX (a);\n"));
        GetData db;
        // After the failure the connection is left closed, a message is shown, no file dialog is
        // opened, and any query throws DbError.
        QVERIFY(!DbConn()->isOpen());
        QVERIFY(!MsgBox::log().isEmpty());
        QVERIFY2(MsgBox::log().first().text.contains(reported),
                 qPrintable(MsgBox::log().first().text));
        QVERIFY(FileDialogs::log().isEmpty());
        QVERIFY_THROWS_EXCEPTION(DbError, db.GetXIMU(QStringLiteral("SELECT * FROM XIMU")));
        QCOMPARE(digest(path), before);
        // No rollback journal may be left beside the file.
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    }

    // The build copies its fresh file into the program's folder only where none exists.
    void buildKeepsAnExistingFile() {
        // With no cmake on PATH the test fails instead of being skipped.
        const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
        QVERIFY(!cmake.isEmpty());
        const QString script = TestEnv::sourceDir() + QStringLiteral("/data/install_db.cmake");
        // Runs install_db.cmake in script mode with TEMPLATE and OUT, and succeeds only on a
        // normal exit with code 0 within 60 seconds.
        auto install = [&](const QString &out) {
            QProcess p;
            p.start(cmake, {QStringLiteral("-DTEMPLATE=") + TestEnv::databaseTemplate(),
                            QStringLiteral("-DOUT=") + out, QStringLiteral("-P"), script});
            return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit &&
                   p.exitCode() == 0;
        };
        // A path where no file exists yet; the copy made there must equal the template byte for
        // byte.
        const QString fresh = QDir(dir_->path()).filePath(QStringLiteral("new/DATA.MDB"));
        QVERIFY(install(fresh));
        QCOMPARE(digest(fresh), digest(TestEnv::databaseTemplate()));

        const QString path = dir_->databasePath();
        {
            Direct file(path);
            // The added row makes the existing file differ from the template, so an overwrite
            // would change its digest.
            QVERIFY(file.exec(QStringLiteral("INSERT INTO XIXI (content) VALUES ('留言')")));
        }
        const QByteArray before = digest(path);
        QVERIFY(install(path));
        QCOMPARE(digest(path), before);
    }
};

QTEST_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
