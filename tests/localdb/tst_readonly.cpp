// A write-protected DATA.MDB in a write-protected folder: it opens for reading without side
// files, and every write reports the read-only error.
#include "dbconnection.h"
#include "filedialogs.h"
#include "getdata.h"
#include "msgbox.h"
#include "programend.h"
#include "testenv.h"

#include "apppaths.h"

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
constexpr int kSqliteReadOnly = 8;
constexpr uid_t kNobody = 65534;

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
    QString folder_;
    QList<int> ends_;

private slots:
    void initTestCase() {
        TestEnv::init();
        ProgramEnd::setHook([this](int code) { ends_ << code; });
        QVERIFY(base_.isValid());
        folder_ = QDir(base_.path()).filePath(QStringLiteral("program"));
        QVERIFY(QDir().mkpath(folder_));
        const QString path = QDir(folder_).filePath(QStringLiteral("DATA.MDB"));
        QVERIFY(QFile::copy(TestEnv::databaseTemplate(), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "fill");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("INSERT INTO XIMU (XIMU, QIYE_ID) VALUES ('只读', 3)")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fill"));
        QVERIFY(::chmod(path.toLocal8Bit().constData(), 0444) == 0);
        QVERIFY(::chmod(folder_.toLocal8Bit().constData(), 0555) == 0);
        if (::geteuid() == 0) {
            // Permissions do not bind the super-user: carry on as an ordinary user, who may
            // remove the folders at the end.
            QVERIFY(::chmod(base_.path().toLocal8Bit().constData(), 0755) == 0);
            QVERIFY(::chown(base_.path().toLocal8Bit().constData(), kNobody, kNobody) == 0);
            QVERIFY(::chown(folder_.toLocal8Bit().constData(), kNobody, kNobody) == 0);
            QVERIFY(::setgroups(0, nullptr) == 0);
            QVERIFY(::setgid(kNobody) == 0);
            QVERIFY(::setuid(kNobody) == 0);
        }
        AppInfo::setProgramDir(folder_);
    }
    void cleanupTestCase() {
        ::chmod(folder_.toLocal8Bit().constData(), 0755);
        AppInfo::setProgramDir(QString());
        ProgramEnd::setHook({});
    }

    void opensForReading() {
        GetData db;
        QVERIFY2(MsgBox::log().isEmpty(), qPrintable(MsgBox::log().value(0).text));
        QVERIFY(FileDialogs::log().isEmpty());
        QVERIFY(ends_.isEmpty());
        auto rs = db.GetXIMU(QStringLiteral("SELECT * FROM XIMU"));
        QCOMPARE(rs->recordCount(), 1);
        QCOMPARE(rs->text(QStringLiteral("XIMU")), QStringLiteral("只读"));
    }

    void everyWriteReportsReadOnly_data() {
        QTest::addColumn<QString>("write");
        QTest::newRow("add") << "add";
        QTest::newRow("update") << "update";
        QTest::newRow("delete") << "delete";
        QTest::newRow("statement") << "statement";
    }
    void everyWriteReportsReadOnly() {
        QFETCH(QString, write);
        GetData db;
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
        QCOMPARE(number & 0xff, kSqliteReadOnly);
        auto again = db.GetXIMU(QStringLiteral("SELECT * FROM XIMU"));
        QCOMPARE(again->recordCount(), 1);
        QCOMPARE(again->text(QStringLiteral("XIMU")), QStringLiteral("只读"));
        // Nothing was written beside the file either.
        QCOMPARE(QDir(folder_).entryList(QDir::Files), QStringList{QStringLiteral("DATA.MDB")});
    }
};

QTEST_MAIN(TestReadOnly)
#include "tst_readonly.moc"
