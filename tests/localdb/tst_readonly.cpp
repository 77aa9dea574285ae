// A write-protected DATA.MDB in a write-protected folder: it opens for reading without side
// files, and every write reports the read-only error.
#include "localdb/dbconnection.h"
#include "platform/filedialogs.h"
#include "localdb/getdata.h"
#include "platform/msgbox.h"
#include "localdb/programend.h"
#include "localdb/schemaupgrade.h"
#include "testenv.h"

#include "base/apppaths.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace LocalDb;

namespace {
// The value SQLite reports when writing to a read-only database; tests compare it with the low
// byte of a DbError number, because SQLite's extended result codes keep the primary code in bits 0
// to 7.
constexpr int kSqliteReadOnly = 8;
// User and group id that a root run switches to, so that the permission bits set by prepare apply
// to the test.
constexpr uid_t kNobody = 65534;

// A copy of the built file with one goods row in `folder`, in the journal mode given, at the
// schema version given; then the file and the folder are write-protected.
bool prepare(const QString &folder, const QString &journal, int version) {
    const QString path = QDir(folder).filePath(QStringLiteral("DATA.MDB"));
    // QFile::copy does not overwrite an existing file, so a second prepare into the same folder
    // returns false here.
    if (!QDir().mkpath(folder) || !QFile::copy(TestEnv::databaseTemplate(), path)) return false;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    bool ok = false;
    {
        // A named connection, so the default connection and the ones LocalDb opens are not
        // touched; it is removed by that name below.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "fill");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            // The three statements run in order and stop at the first failure, so ok is true only
            // if all of them succeeded; the inserted row is the one the tests later read back.
            ok = q.exec(QStringLiteral("INSERT INTO XIMU (XIMU, QIYE_ID) VALUES ('只读', 3)")) &&
                 q.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)) &&
                 q.exec(QStringLiteral("PRAGMA journal_mode = %1").arg(journal));
        }
        // Closed inside the inner block so that no QSqlDatabase object still refers to "fill" when
        // removeDatabase runs.
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    // A 0444 file in a 0555 folder leaves no way to write the file or create journal, WAL or
    // shared-memory files beside it; false is returned if any step failed.
    return ok && ::chmod(path.toLocal8Bit().constData(), 0444) == 0 &&
           ::chmod(folder.toLocal8Bit().constData(), 0555) == 0;
}

// Runs one write and returns the number of the DbError it threw, or 0 if it threw nothing;
// exceptions of other types are not caught.
int numberOf(const std::function<void()> &write) {
    try {
        write();
    } catch (const DbError &e) {
        return e.number();
    }
    return 0;
}
} // namespace

class TestReadOnly : public QObject {
    Q_OBJECT
    QTemporaryDir base_;
    // Full paths of "current" and "old", in that order; initTestCase prepares them by index 0 and
    // 1.
    QStringList folders_;
    QList<int> ends_;

    // The next GetData looks for DATA.MDB in this subfolder of base_, so each test picks which
    // prepared file it opens.
    void useFolder(const QString &name) {
        AppInfo::setProgramDir(QDir(base_.path()).filePath(name));
    }

private slots:
    void initTestCase() {
        TestEnv::init();
        ProgramEnd::setHook([this](int code) { ends_ << code; });
        QVERIFY(base_.isValid());
        for (const QString &name : {QStringLiteral("current"), QStringLiteral("old")})
            folders_ << QDir(base_.path()).filePath(name);
        // The current file uses the rollback journal in delete mode and the latest schema version.
        QVERIFY(prepare(folders_.at(0), QStringLiteral("delete"), SchemaUpgrade::latestVersion()));
        // From before the numbering, when files were kept in WAL mode.
        QVERIFY(prepare(folders_.at(1), QStringLiteral("wal"), 0));
        if (::geteuid() == 0) {
            // Permissions do not bind the super-user: carry on as an ordinary user, who may
            // remove the folders at the end.
            QVERIFY(::chmod(base_.path().toLocal8Bit().constData(), 0755) == 0);
            // The base folder and both subfolders are handed to that user, so after the switch the
            // user can restore permissions in cleanupTestCase and the temporary folder can be
            // removed.
            QVERIFY(::chown(base_.path().toLocal8Bit().constData(), kNobody, kNobody) == 0);
            for (const QString &folder : std::as_const(folders_))
                QVERIFY(::chown(folder.toLocal8Bit().constData(), kNobody, kNobody) == 0);
            // setgroups and setgid must come before setuid: once the user id is no longer root,
            // groups can no longer be changed.
            QVERIFY(::setgroups(0, nullptr) == 0);
            QVERIFY(::setgid(kNobody) == 0);
            QVERIFY(::setuid(kNobody) == 0);
        }
    }
    void cleanupTestCase() {
        // The folders get write permission back so that QTemporaryDir can delete their files when
        // the test object is destroyed.
        for (const QString &folder : std::as_const(folders_))
            ::chmod(folder.toLocal8Bit().constData(), 0755);
        AppInfo::setProgramDir(QString());
        ProgramEnd::setHook({});
    }

    void opensForReading_data() {
        QTest::addColumn<QString>("folder");
        QTest::newRow("current file") << "current";
        QTest::newRow("file of an earlier version in WAL mode") << "old";
    }
    void opensForReading() {
        QFETCH(QString, folder);
        useFolder(folder);
        GetData db;
        // If a box was shown, its text is printed with the failure.
        QVERIFY2(MsgBox::log().isEmpty(), qPrintable(MsgBox::log().value(0).text));
        QVERIFY(FileDialogs::log().isEmpty());
        QVERIFY(ends_.isEmpty());
        auto rs = db.GetXIMU(QStringLiteral("SELECT * FROM XIMU"));
        QCOMPARE(rs->recordCount(), 1);
        QCOMPARE(rs->text(QStringLiteral("XIMU")), QStringLiteral("只读"));
    }

    void everyWriteReportsReadOnly_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("write");
        // Two folders times four kinds of write give eight rows.
        for (const char *folder : {"current", "old"})
            for (const char *write : {"add", "update", "delete", "statement"})
                QTest::addRow("%s file, %s", folder, write) << folder << write;
    }
    void everyWriteReportsReadOnly() {
        QFETCH(QString, folder);
        QFETCH(QString, write);
        useFolder(folder);
        GetData db;
        QVERIFY(MsgBox::log().isEmpty());
        auto rs = db.GetXIMU(QStringLiteral("SELECT * FROM XIMU"));
        const int number = numberOf([&] {
            if (write == "add") {
                rs->addNew();
                rs->setValue(QStringLiteral("XIMU"), QStringLiteral("新"));
                rs->update();
            } else if (write == "update") {
                rs->setValue(QStringLiteral("XIMU"), QStringLiteral("改"));
                rs->update();
            } else if (write == "delete") {
                rs->deleteRecord();
            } else {
                db.DBExec(QStringLiteral("DELETE FROM XIMU"));
            }
        });
        // Only the primary code is compared, so any extended read-only code passes.
        QCOMPARE(number & 0xff, kSqliteReadOnly);
        // A fresh read shows that the failed write changed nothing in the file.
        auto again = db.GetXIMU(QStringLiteral("SELECT * FROM XIMU"));
        QCOMPARE(again->recordCount(), 1);
        QCOMPARE(again->text(QStringLiteral("XIMU")), QStringLiteral("只读"));
        // Nothing was written beside the file either.
        QCOMPARE(QDir(AppInfo::programDir()).entryList(QDir::Files),
                 QStringList{QStringLiteral("DATA.MDB")});
    }
};

QTEST_MAIN(TestReadOnly)
#include "tst_readonly.moc"
