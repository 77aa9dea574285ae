// The order statistics over 1,000, 10,000 and 100,000 local order lines (20 lines an
// order, 50 suppliers, 40 goods each, 20 categories, one line in 25 a return), by category
// and by partner. Printed per size and report:
//
//   time: building the shaped record set and paginating the report ÷ bare SQL aggregates of
//     the same sums (per goods, per outer group and in all) read row by row. Ratio of medians
//     of paired, interleaved runs in thread CPU time. Pagination places the sections of each
//     row as references to their rows; the texts of those are made when the pages are read
//     (drawn, printed, dumped), which this row does not count.
//   peak memory: the first report of a process, made in a child process of this program:
//     the most resident memory it held while building the shaped set and paginating, above
//     what it held before (VmHWM after resetting it, less VmRSS) ÷ the shaped data (the rows
//     of every level of the shaped command: texts at 2 bytes a character, numbers at 8,
//     nulls nothing).
#include "base/apppaths.h"
#include "gateways/statcommands.h"
#include "localdb/getdata.h"
#include "localdb/reportsource.h"
#include "orders/statreports.h"
#include "pairedtiming.h"
#include "platform/filedialogs.h"
#include "platform/msgbox.h"
#include "platform/reportpages.h"
#include "platform/reportpaginator.h"
#include "testenv.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QProcess>

#include <cstdio>
#include <memory>
#include <vector>

namespace {
constexpr int kLinesPerOrder = 20;
constexpr int kSuppliers = 50;
constexpr int kGoodsPerSupplier = 40;
constexpr int kCategories = 20;
volatile int benchSink = 0;

// Each size is the orders of an own member of its own: the member's id is the number of lines.
int ownerOf(int lines) {
    return lines;
}

// Orders of the member from 50 suppliers over the twelve months of 2003; every supplier
// sells its own 40 goods; one line in 25 is a return.
void seed(GetData &db, int lines, int &orderId) {
    const int orders = lines / kLinesPerOrder;
    int line = 0;
    for (int o = 1; o <= orders; ++o) {
        const int id = ++orderId;
        const int supplier = o % kSuppliers;
        const QString date = QDate(2003, 1 + o % 12, 1 + o % 28).toString(Qt::ISODate);
        db.DBExec(QStringLiteral("INSERT INTO GOHU (id, R_ID, gosh_id, gosh, kehu_id, kehu, "
                                 "GOHU_NO, GHRQ) VALUES (?, ?, ?, ?, ?, '本公司', ?, ?)"),
                  {id, id, 1000 + supplier, QStringLiteral("供应商%1").arg(supplier),
                   ownerOf(lines), QStringLiteral("G-%1").arg(id), date});
        for (int l = 0; l < kLinesPerOrder; ++l, ++line) {
            const int goods = (o * 7 + l) % kGoodsPerSupplier;
            const int ximuId = (1000 + supplier) * 100 + goods;
            const int shli = line % 25 == 0 ? -2 : 1 + line % 9;
            const double price = 1.5 + goods;
            db.DBExec(QStringLiteral("INSERT INTO GOKU (R_ID, GOHU_ID, XIMU_ID, XIMU, LEBI, SHLI, "
                                     "JIGE, JINE, YNSH) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {id, id, ximuId, QStringLiteral("商品%1").arg(ximuId),
                       QStringLiteral("类别%1").arg(goods % kCategories), shli, price, shli * price,
                       shli * price * 0.9});
        }
    }
}

Stats::Filters yearFilters() {
    Stats::Filters f;
    f.order += Stats::dateFrom(QDate(2003, 1, 1));
    f.order += Stats::dateTo(QDate(2003, 12, 31));
    return f;
}

LocalDb::ShapeCommand commandFor(Stats::Kind kind, int lines) {
    return Stats::command(kind, Stats::Direction::Purchase, ownerOf(lines), yearFilters());
}

Report::Layout layoutFor(Stats::Kind kind) {
    return kind == Stats::Kind::ByCategory ? Stats::rptGOKU_LEBI() : Stats::rptGOKU_DAWE();
}

// The report as the statistics window makes it: the shaped set, then its pages.
int report(GetData &db, const Report::Layout &layout, Stats::Kind kind, int lines) {
    const LocalDb::ShapedRecordSetPtr records = db.GetCmdGoku(commandFor(kind, lines));
    const Report::Pages pages =
        Report::paginate(layout, LocalDb::reportData(records), QDate(2004, 1, 1));
    return pages.count();
}

// The same sums as the report's goods groups, outer groups and total, as bare aggregates;
// every row is read.
double bareAggregate(GetData &db, Stats::Kind kind, int lines) {
    const QString returns =
        QStringLiteral("total(goku.shli), total(goku.jine), total(goku.ynsh), "
                       "total(CASE WHEN goku.shli < 0 THEN goku.shli ELSE 0 END), "
                       "total(CASE WHEN goku.shli < 0 THEN goku.jine ELSE 0 END), "
                       "total(CASE WHEN goku.shli < 0 THEN goku.ynsh ELSE 0 END)");
    const QString outer = kind == Stats::Kind::ByCategory ? QStringLiteral("goku.lebi")
                                                          : QStringLiteral("gohu.gosh_id");
    const QString from = QStringLiteral(" FROM gohu JOIN goku ON gohu.id = goku.gohu_id "
                                        "WHERE gohu.kehu_id = ? AND gohu.ghrq >= ? AND "
                                        "gohu.ghrq <= ?");
    const QVariantList params = {ownerOf(lines), QStringLiteral("2003-01-01"),
                                 QStringLiteral("2003-12-31")};
    const QStringList queries = {
        QStringLiteral("SELECT %1, gohu.gosh_id, goku.ximu_id, goku.ximu, ").arg(outer) + returns +
            from + QStringLiteral(" GROUP BY %1, gohu.gosh_id, goku.ximu_id, goku.ximu").arg(outer),
        QStringLiteral("SELECT %1, ").arg(outer) + returns + from +
            QStringLiteral(" GROUP BY %1").arg(outer),
        QStringLiteral("SELECT ") + returns + from};
    double check = 0;
    for (const QString &sql : queries) {
        const LocalDb::RecordSetPtr rs = db.GetGOKU(sql, params);
        for (; !rs->eof(); rs->moveNext())
            check += rs->value(rs->fieldCount() - 5).toDouble();
    }
    return check;
}

// The rows' own data of every level of the command, read with bare queries.
qsizetype ownData(GetData &db, const LocalDb::ShapeCommand &command) {
    qsizetype bytes = 0;
    const LocalDb::RecordSetPtr rs = db.GetGOKU(command.sql, command.params);
    for (; !rs->eof(); rs->moveNext()) {
        for (int c = 0; c < rs->fieldCount(); ++c) {
            const QVariant v = rs->value(c);
            if (v.isNull()) continue;
            bytes += v.typeId() == QMetaType::QString ? 2 * v.toString().size() : 8;
        }
    }
    for (const LocalDb::ShapeCommand &child : command.children)
        bytes += ownData(db, child);
    return bytes;
}

// A figure of /proc/self/status in bytes ("VmRSS", "VmHWM").
qsizetype statusBytes(const char *name) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray prefix = QByteArray(name) + ':';
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(prefix))
            return qsizetype(line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong()) *
                   1024;
    return -1;
}

// The child: one report in a fresh process; prints the peak above the start in bytes.
int firstReport(const QString &programDir, Stats::Kind kind, int lines) {
    AppInfo::setProgramDir(programDir);
    GetData db;
    db.GetGOKU(QStringLiteral("SELECT count(*) FROM goku"), {}); // the file open and read
    // The font database, loaded by the program's first window long before any report.
    benchSink = QFontMetrics(QFont()).height();
    {
        // Resets VmHWM to the resident memory now.
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1) return 2;
    }
    const Report::Layout layout = layoutFor(kind);
    const qsizetype before = statusBytes("VmRSS");
    const int pages = report(db, layout, kind, lines);
    const qsizetype peak = statusBytes("VmHWM");
    std::printf("%lld %d\n", static_cast<long long>(peak - before), pages);
    return before < 0 || peak < 0 ? 2 : 0;
}

qsizetype peakOfFirstReport(const QString &programDir, Stats::Kind kind, int lines) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--first-report"), programDir, QString::number(int(kind)),
                 QString::number(lines)});
    if (!child.waitForFinished(-1) || child.exitCode() != 0) return -1;
    return qsizetype(child.readAllStandardOutput().split(' ').value(0).toLongLong());
}
} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv); // fonts need the GUI application
    MsgBox::setScripted(true);
    FileDialogs::setScripted(true);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("--first-report"))
        return firstReport(args.at(2), Stats::Kind(args.at(3).toInt()), args.at(4).toInt());

    auto dir = std::make_unique<TempProgramDir>(true, false);
    const std::vector<int> sizes = {1000, 10000, 100000};
    {
        GetData db;
        LocalDb::Transaction tx(db);
        int orderId = 0;
        for (int lines : sizes)
            seed(db, lines, orderId);
        tx.commit();
    }
    const std::vector<std::pair<Stats::Kind, const char *>> kinds = {
        {Stats::Kind::ByCategory, "by category"}, {Stats::Kind::ByPartner, "by partner"}};
    std::printf("%-46s %12s  %12s  %12s  %7s\n", "what", "size", "subject", "baseline", "ratio");
    GetData db;
    for (int lines : sizes) {
        for (const auto &[kind, name] : kinds) {
            const Report::Layout layout = layoutFor(kind);
            double sink = 0;
            const int rounds = lines >= 100000 ? 11 : lines >= 10000 ? 21 : 61;
            const PairedResult time = timePaired(
                Clock::ThreadCpu, rounds, [&] { sink += bareAggregate(db, kind, lines); },
                [&] { sink += report(db, layout, kind, lines); });
            const QByteArray what =
                QByteArrayLiteral("statistics ") + name + " / bare SQL aggregates";
            std::printf("%-46s %7d rows  %9.3f ms  %9.3f ms  %6.2fx  (goal <= 2.0x: %s)\n",
                        what.constData(), lines, time.subjectMs, time.baselineMs, time.ratio,
                        time.ratio <= 2.0 ? "met" : "NOT met");

            const qsizetype own = ownData(db, commandFor(kind, lines));
            const qsizetype peak = peakOfFirstReport(dir->path(), kind, lines);
            const QByteArray memory =
                QByteArrayLiteral("first report ") + name + " peak / shaped data";
            if (peak < 0)
                std::printf("%-46s %7d rows  (the child process failed)  NOT met\n",
                            memory.constData(), lines);
            else
                std::printf("%-46s %7d rows  %9.2f MB  %9.2f MB  %6.2fx  (goal <= 4.0x: %s)\n",
                            memory.constData(), lines, double(peak) / 1e6, double(own) / 1e6,
                            double(peak) / double(own),
                            double(peak) <= 4.0 * double(own) ? "met" : "NOT met");
            if (sink == 0) std::printf("(nothing read)\n");
            std::fflush(stdout);
        }
    }
    return 0;
}
