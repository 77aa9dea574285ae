// Writes through record sets on a full disk: every failure is reported, no id is handed out
// for a row that was not stored, and the edit can be stored once there is room again.
#include "localdb/dbconnection.h"
#include "diskfull.h"
#include "localdb/getdata.h"
#include "localdb/programend.h"
#include "testenv.h"

#include <QTest>

#include <optional>

using namespace LocalDb;
Q_DECLARE_METATYPE(DiskFull::Files)

namespace {
const QString kOwnGoods = QStringLiteral("SELECT * FROM XIMU WHERE QIYE_ID=?");

// The goods rows as a fresh query sees them: id -> name.
QMap<qlonglong, QString> goodsInTable(GetData &db) {
    QMap<qlonglong, QString> out;
    auto rs = db.GetXIMU(QStringLiteral("SELECT id, XIMU FROM XIMU"));
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        out.insert(rs->value(0).toLongLong(), rs->text(QStringLiteral("ximu")));
    return out;
}

// Runs `write`, which must fail for the full disk.
bool refused(const std::function<void()> &write) {
    try {
        write();
    } catch (const DbError &e) {
        // SQLITE_FULL, or the I/O error SQLite reports when it cannot even roll back.
        return e.number() == 13 || e.number() == 10;
    }
    return false;
}
} // namespace

class TestDiskFull : public QObject {
    Q_OBJECT
    std::optional<TempProgramDir> dir_;

private slots:
    void initTestCase() {
        TestEnv::init();
        DiskFull::install();
        ProgramEnd::setHook([](int) { QFAIL("the program was ended"); });
    }
    void init() {
        TestEnv::resetState();
        dir_.emplace();
    }
    void cleanup() {
        DiskFull::set(DiskFull::Files::None);
        dir_.reset();
    }

    void writes_data() {
        QTest::addColumn<DiskFull::Files>("full");
        QTest::addColumn<QString>("write");
        for (const auto &[files, name] :
             {std::pair{DiskFull::Files::All, "every file"},
              std::pair{DiskFull::Files::DatabaseOnly, "while committing"}}) {
            for (const char *write : {"add", "update", "delete"})
                QTest::addRow("%s, %s", write, name) << files << QString::fromLatin1(write);
        }
    }
    void writes() {
        QFETCH(DiskFull::Files, full);
        QFETCH(QString, write);
        GetData db;
        auto rs = db.GetXIMU(kOwnGoods, {4});
        qlonglong id = 0;
        if (write != QLatin1String("add")) {
            rs->addNew();
            rs->setValue(QStringLiteral("QIYE_ID"), 4);
            rs->setValue(QStringLiteral("XIMU"), QStringLiteral("原"));
            rs->update();
            id = rs->value(QStringLiteral("id")).toLongLong();
        }
        const QMap<qlonglong, QString> before = goodsInTable(db);

        if (write == QLatin1String("add")) {
            rs->addNew();
            rs->setValue(QStringLiteral("QIYE_ID"), 4);
            rs->setValue(QStringLiteral("XIMU"), QStringLiteral("新"));
        } else if (write == QLatin1String("update")) {
            rs->setValue(QStringLiteral("XIMU"), QStringLiteral("改"));
        }
        DiskFull::set(full);
        const auto store = [&] {
            if (write == QLatin1String("delete"))
                rs->deleteRecord();
            else
                rs->update();
        };
        QVERIFY(refused(store));
        if (write == QLatin1String("add"))
            QVERIFY(rs->value(QStringLiteral("id")).isNull()); // no id for a row not stored
        DiskFull::set(DiskFull::Files::None);
        QCOMPARE(goodsInTable(db), before);

        // With room again the pending edit goes through.
        store();
        const QMap<qlonglong, QString> after = goodsInTable(db);
        if (write == QLatin1String("add")) {
            id = rs->value(QStringLiteral("id")).toLongLong();
            QCOMPARE(after.value(id), QStringLiteral("新"));
        } else if (write == QLatin1String("update")) {
            QCOMPARE(after.value(id), QStringLiteral("改"));
        } else {
            QVERIFY(!after.contains(id));
        }
    }
};

QTEST_MAIN(TestDiskFull)
#include "tst_diskfull.moc"
