// Opening DATA.MDB without any window: a failure comes back as a value, what the user would be
// shown or asked goes to the view the program installs, and without a view nothing is shown.
#include "base/settingsstore.h"
#include "databaselock.h"
#include "localdb/databasesearch.h"
#include "localdb/dbconnection.h"
#include "localdb/getdata.h"
#include "localdb/programend.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace LocalDb;

class TestLocalDbGateway : public QObject {
    Q_OBJECT
    QList<int> ends_;
    QStringList said_;
    QStringList asked_;
    QStringList failures_;
    QStringList answers_; // paths the file dialog "chooses", in order

    void installView() {
        DatabaseSearch::View view;
        view.say = [this](const QString &text) { said_ << text; };
        view.chooseFile = [this](const QString &title, const QString &, const QString &,
                                 const QString &) {
            asked_ << title;
            return answers_.isEmpty() ? QString() : answers_.takeFirst();
        };
        view.openFailed = [this](const QString &text, const QString &title) {
            failures_ << title + u'|' + text;
        };
        DatabaseSearch::setView(std::move(view));
    }

private slots:
    void initTestCase() {
        TestEnv::init();
        ProgramEnd::setHook([this](int code) { ends_ << code; });
    }
    void init() {
        TestEnv::resetState();
        ends_.clear();
        said_.clear();
        asked_.clear();
        failures_.clear();
        answers_.clear();
        DbConnection::setBusyTimeout(5000);
    }
    void cleanup() { DatabaseSearch::setView({}); }
    void cleanupTestCase() { ProgramEnd::setHook({}); }

    // Must run first: no database has been opened yet in this process. Without a view the
    // search counts as cancelled, the start-up failure ends the program (the hook here) and
    // is kept as a value.
    void noViewCancelsSilently() {
        TempProgramDir dir(false);
        GetData db;
        QCOMPARE(ends_, QList<int>{1});
        const std::optional<DbError> error = DbOpenError();
        QVERIFY(error.has_value());
        QCOMPARE(error->number(), int(DbError::Cancelled));
        QVERIFY(!DbConn()->isOpen());
        QVERIFY_THROWS_EXCEPTION(DbError, db.GetXIMU(QStringLiteral("SELECT * FROM XIMU")));
    }

    void fileInProgramFolderLeavesNoError() {
        TempProgramDir dir;
        installView();
        GetData db;
        QVERIFY(!DbOpenError().has_value());
        QVERIFY(said_.isEmpty());
        QVERIFY(asked_.isEmpty());
        QCOMPARE(DbConn()->path(), dir.databasePath());
    }

    // An unusable file is said and the dialog asked; the chosen file opens and is kept.
    void unusableFileAsksForAnother() {
        TempProgramDir dir(false);
        {
            QFile f(dir.databasePath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
        }
        const QString good = QDir(dir.path()).filePath(QStringLiteral("copy/DATA.MDB"));
        QVERIFY(QDir().mkpath(QFileInfo(good).path()));
        QVERIFY(QFile::copy(TestEnv::databaseTemplate(), good));
        QFile::setPermissions(good, QFile::ReadOwner | QFile::WriteOwner);
        installView();
        answers_ << good;

        GetData db;
        QVERIFY(!DbOpenError().has_value());
        QCOMPARE(asked_, QStringList{QStringLiteral("请查找DATA.MDB")});
        QCOMPARE(said_.size(), 2);
        QCOMPARE(said_.at(0).section(u':', 0, 0), QString::number(int(DbError::NotDatabase)));
        QCOMPARE(said_.at(1), good);
        QCOMPARE(SettingsStore::get(QStringLiteral("dbAddress")), good);
        QVERIFY(failures_.isEmpty());
        QVERIFY(ends_.isEmpty());
    }

    // A file another connection holds: no dialog, the error is said once and kept as a value,
    // the connection stays closed.
    void lockedFileIsAValue() {
        TempProgramDir dir;
        DbConnection::setBusyTimeout(100);
        installView();
        {
            DatabaseLock lock(dir.databasePath());
            QVERIFY(lock.isHeld());
            GetData db;
            const std::optional<DbError> error = DbOpenError();
            QVERIFY(error.has_value());
            QCOMPARE(error->number(), 5);
            QCOMPARE(said_, QStringList{error->text()});
            QVERIFY(asked_.isEmpty());
            QVERIFY(!DbConn()->isOpen());
        }
        // The next first object opens afresh: the error of the last one is gone.
        GetData again;
        QVERIFY(!DbOpenError().has_value());
    }

    // Once the process had a database, a cancelled search fails only the action: the view
    // gets the start-up failure text, the program goes on.
    void laterCancelReportsThroughTheView() {
        {
            TempProgramDir dir;
            GetData first;
        }
        TempProgramDir empty(false);
        installView();
        GetData db;
        QVERIFY(ends_.isEmpty());
        QCOMPARE(asked_.size(), 1);
        QCOMPARE(failures_, QStringList{QStringLiteral("服务器启动错误|已取消查找数据库文件 - %1")
                                            .arg(int(DbError::Cancelled))});
        QCOMPARE(DbOpenError()->number(), int(DbError::Cancelled));
    }
};

QTEST_GUILESS_MAIN(TestLocalDbGateway)
#include "tst_localdbgateway.moc"
