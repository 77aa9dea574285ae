// Record sets against the fastest honest bare query on the same rows, at 1,000, 10,000 and
// 100,000 goods rows. Printed as ratios of medians of paired, interleaved runs:
//
//   open + walk: GetXIMU of one owner's goods, then every row visited with three fields read
//     by name, as the windows do ÷ one forward-only QSqlQuery, prepared once, executed and
//     stepped through with the same three columns read by index.
//   memory: heap held by the open record set ÷ the rows' own data (texts at 2 bytes a
//     character as the program holds them, numbers at 8 bytes, nulls nothing).
//   deletes: every other row of the set deleted through the record set, going forward from
//     the first (each delete in the middle of what is left) ÷ the same rows deleted by key
//     with one prepared bare statement (both in a transaction that is rolled back, so the
//     rows stay). Time per row must not grow with the set.
#include "localdb/dbconnection.h"
#include "localdb/getdata.h"
#include "localdb/rowstore.h"
#include "pairedtiming.h"
#include "platform/filedialogs.h"
#include "platform/msgbox.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include <malloc.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {
const QString kGoods = QStringLiteral("SELECT * FROM XIMU WHERE QIYE_ID=?");
TempProgramDir *g_dir = nullptr;

// One owner per size, so each size is one indexed query.
int ownerOf(int rows) {
    return rows;
}

QSqlDatabase bareConnection() {
    const QString name = QStringLiteral("bare");
    if (QSqlDatabase::contains(name)) return QSqlDatabase::database(name);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(g_dir->databasePath());
    db.open();
    QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    return db;
}

void seed(const std::vector<int> &sizes) {
    GetData db;
    LocalDb::Transaction tx(db);
    for (int rows : sizes)
        for (int i = 0; i < rows; ++i)
            db.DBExec(
                QStringLiteral("INSERT INTO XIMU (QIYE_ID, XIMU_NO, XIMU, JIGEX, ZHKO, GESH, "
                               "LEBI, CHYE, JISH, NOTH) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {ownerOf(rows), QStringLiteral("NO%1").arg(i), QStringLiteral("商品%1").arg(i),
                 i * 0.5, QStringLiteral("说明"), 12, QStringLiteral("类别"),
                 QStringLiteral("品牌"), QStringLiteral("介绍文字").repeated(8), i % 2});
    tx.commit();
}

// The bare query, prepared once per size.
struct BareWalk {
    QSqlQuery query{bareConnection()};
    int price = -1;
    int name = -1;
    int flag = -1;
    int owner;

    explicit BareWalk(int rows) : owner(ownerOf(rows)) {
        query.setForwardOnly(true);
        query.prepare(kGoods);
        query.addBindValue(owner);
        query.exec();
        const QSqlRecord rec = query.record();
        price = rec.indexOf(QStringLiteral("JIGEX"));
        name = rec.indexOf(QStringLiteral("XIMU"));
        flag = rec.indexOf(QStringLiteral("NOTH"));
        query.finish();
    }

    double run() {
        query.bindValue(0, owner);
        query.exec();
        double sum = 0;
        while (query.next()) {
            sum += query.value(price).toDouble();
            sum += double(query.value(name).toString().size());
            sum += query.value(flag).toInt();
        }
        query.finish();
        return sum;
    }

    // The rows' own data, as defined above.
    qsizetype ownData() {
        query.bindValue(0, owner);
        query.exec();
        qsizetype bytes = 0;
        const int cols = query.record().count();
        while (query.next()) {
            for (int c = 0; c < cols; ++c) {
                const QVariant v = query.value(c);
                if (v.isNull()) continue;
                if (v.typeId() == QMetaType::QString)
                    bytes += 2 * v.toString().size();
                else if (v.typeId() == QMetaType::QByteArray)
                    bytes += v.toByteArray().size();
                else
                    bytes += 8;
            }
        }
        query.finish();
        return bytes;
    }
};

double recordSetWalk(GetData &db, int rows) {
    auto rs = db.GetXIMU(kGoods, {ownerOf(rows)});
    double sum = 0;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
        sum += rs->value(QStringLiteral("JIGEX")).toDouble();
        sum += double(rs->value(QStringLiteral("XIMU")).toString().size());
        sum += rs->value(QStringLiteral("NOTH")).toInt();
    }
    return sum;
}

qsizetype heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return qsizetype(info.uordblks + info.hblkhd);
}

void deleteThroughRecordSet(GetData &db, int rows) {
    auto rs = db.GetXIMU(kGoods, {ownerOf(rows)});
    LocalDb::Transaction tx(db);
    for (rs->moveFirst(); !rs->eof();) {
        rs->deleteRecord();
        if (!rs->eof()) rs->moveNext();
    }
    tx.rollback();
}

void deleteBare(int rows) {
    QSqlDatabase conn = bareConnection();
    std::vector<qlonglong> ids;
    QSqlQuery list(conn);
    list.setForwardOnly(true);
    list.prepare(QStringLiteral("SELECT id FROM XIMU WHERE QIYE_ID=? ORDER BY id"));
    list.addBindValue(ownerOf(rows));
    list.exec();
    for (int i = 0; list.next(); ++i)
        if (i % 2 == 0) ids.push_back(list.value(0).toLongLong());
    list.finish();
    conn.transaction();
    QSqlQuery del(conn);
    del.prepare(QStringLiteral("DELETE FROM XIMU WHERE id=?"));
    for (qlonglong id : ids) {
        del.bindValue(0, id);
        del.exec();
    }
    del.finish();
    conn.rollback();
}
} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    MsgBox::setScripted(true);
    FileDialogs::setScripted(true);
    auto dir = std::make_unique<TempProgramDir>(true, false);
    g_dir = dir.get();
    const std::vector<int> sizes = {1000, 10000, 100000};
    seed(sizes);
    {
        GetData db;
        std::printf("%-46s %12s  %12s  %12s  %7s\n", "what", "size", "subject", "baseline",
                    "ratio");
        for (int rows : sizes) {
            BareWalk bare(rows);
            double sink = 0;
            const PairedResult walk = timePaired(
                Clock::ThreadCpu, roundsFor(rows), [&] { sink += bare.run(); },
                [&] { sink += recordSetWalk(db, rows); });
            printRatio("record set open + walk / bare query", rows, walk, 1.3);

            const qsizetype own = bare.ownData();
            qsizetype held = 0;
            {
                // A GetData of its own: db still holds the set its walk opened last.
                GetData probe;
                // Blocks kept for stores to come would serve the set without a new byte.
                LocalDb::RowStore::releasePooledBlocks();
                malloc_trim(0);
                const qsizetype before = heapInUse();
                auto rs = probe.GetXIMU(kGoods, {ownerOf(rows)});
                held = heapInUse() - before;
            }
            std::printf("%-46s %7d rows  %9.2f MB  %9.2f MB  %6.2fx  (goal <= 2.0x: %s)\n",
                        "record set memory / rows' own data", rows, double(held) / 1e6,
                        double(own) / 1e6, double(held) / double(own),
                        double(held) <= 2.0 * double(own) ? "met" : "NOT met");

            const int deleteRounds = rows >= 100000 ? 3 : rows >= 10000 ? 5 : 11;
            const PairedResult del = timePaired(
                Clock::ThreadCpu, deleteRounds, [&] { deleteBare(rows); },
                [&] { deleteThroughRecordSet(db, rows); });
            std::printf("%-46s %7d rows  %9.3f ms  %9.3f ms  %6.2fx  (%.2f us a row)\n",
                        "record set deletes / bare deletes", rows, del.subjectMs, del.baselineMs,
                        del.ratio, del.subjectMs * 1000.0 / ((rows + 1) / 2));
            if (sink == 0) std::printf("(nothing read)\n");
            std::fflush(stdout);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bare"));
    return 0;
}
