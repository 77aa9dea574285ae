// A second connection to a DATA.MDB that another connection of the process checked: the checks
// are left out only while the file is the very one checked, unchanged; a file changed in
// between, in any way, is checked in full again and refused when it is no longer sound.
#include "localdb/dbconnection.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace LocalDb;

namespace {
enum class Change { None, RowAdded, ViewDropped, PageOverwritten, DamagedCopyMovedIn, JustWritten };

// Runs statements on the file through a connection of its own, outside DbConnection.
bool runOn(const QString &path, const QStringList &statements) {
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("x"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            ok = true;
            for (const QString &sql : statements)
                ok = ok && q.exec(sql);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("x"));
    return ok;
}

bool copyTemplate(const QString &path) {
    return QDir().mkpath(QFileInfo(path).path()) &&
           QFile::copy(TestEnv::databaseTemplate(), path) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}
} // namespace

class TestReopen : public QObject {
    Q_OBJECT
    QTemporaryDir base_;

    QString fileOf(const char *row) const {
        return QDir(base_.path()).filePath(QString::fromLatin1(row) + QStringLiteral("/DATA.MDB"));
    }

private slots:
    void initTestCase() {
        TestEnv::init();
        QVERIFY(base_.isValid());
        // Files last written a while ago, as a user's DATA.MDB is; a file written moments
        // before is never taken as unchanged (its time stamps may not have moved yet).
        for (const char *row : {"unchanged", "row added", "view dropped", "page overwritten",
                                "damaged copy moved in"})
            QVERIFY(copyTemplate(fileOf(row)));
        QTest::qWait(2100);
    }

    void changedFileIsCheckedAgain_data() {
        QTest::addColumn<int>("change");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("checked");
        const int open = int(DbConnection::OpenStatus::Open);
        const int unusable = int(DbConnection::OpenStatus::Unusable);
        QTest::newRow("unchanged") << int(Change::None) << open << false;
        // A commit raises the change counter in the file's header.
        QTest::newRow("row added") << int(Change::RowAdded) << open << true;
        QTest::newRow("view dropped") << int(Change::ViewDropped) << unusable << true;
        // Raw writes leave the header and the size alone: the time stamps tell.
        QTest::newRow("page overwritten") << int(Change::PageOverwritten) << unusable << true;
        QTest::newRow("damaged copy moved in")
            << int(Change::DamagedCopyMovedIn) << unusable << true;
        QTest::newRow("just written") << int(Change::JustWritten) << open << true;
    }
    void changedFileIsCheckedAgain() {
        QFETCH(int, change);
        QFETCH(int, status);
        QFETCH(bool, checked);
        const QString path = fileOf(QTest::currentDataTag());
        if (Change(change) == Change::JustWritten) QVERIFY(copyTemplate(path));

        DbConnection first(QStringLiteral("first"));
        QCOMPARE(first.open(path), DbConnection::OpenStatus::Open);
        QVERIFY(first.fullyChecked());

        switch (Change(change)) {
        case Change::None:
        case Change::JustWritten:
            break;
        case Change::RowAdded:
            QVERIFY(runOn(path, {QStringLiteral("INSERT INTO XIMU (XIMU, QIYE_ID) VALUES "
                                                "('新增', 3)")}));
            break;
        case Change::ViewDropped:
            QVERIFY(runOn(path, {QStringLiteral("DROP VIEW VXIMU")}));
            break;
        case Change::PageOverwritten: {
            const QByteArray damaged = TestEnv::withDamagedIndex(path);
            QVERIFY(!damaged.isEmpty());
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QCOMPARE(file.write(damaged), qint64(damaged.size()));
            break;
        }
        case Change::DamagedCopyMovedIn: {
            const QByteArray damaged = TestEnv::withDamagedIndex(path);
            QVERIFY(!damaged.isEmpty());
            const QString copy = path + QStringLiteral(".new");
            QFile file(copy);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(damaged), qint64(damaged.size()));
            file.close();
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::rename(copy, path));
            break;
        }
        }

        DbConnection second(QStringLiteral("second"));
        QCOMPARE(int(second.open(path)), status);
        if (status != int(DbConnection::OpenStatus::Open)) return;
        QCOMPARE(second.fullyChecked(), checked);
        // Either way the connection reads the file as it is now.
        const RowData rows = second.select(
            QStringLiteral("SELECT count(*) FROM XIMU WHERE XIMU = ?"), {QStringLiteral("新增")});
        QCOMPARE(rows.cells.value(0).toInt(), Change(change) == Change::RowAdded ? 1 : 0);
    }
};

QTEST_MAIN(TestReopen)
#include "tst_reopen.moc"
