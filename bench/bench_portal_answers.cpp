// The emulator's side of the answer speed, as ratios printed in one run:
// a goods search "like '%...%'" with its page count at 1,000,000 goods, a
// rare term and a term nearly every row holds, each paired with a plain LIKE
// scan; and an answer of 100,000 rows next
// to the same SELECT read by SQLite's own C interface (time, peak memory
// against the answer's size, memory left resident afterwards).
#include "condition.h"
#include "portalstore.h"
#include "querytext.h"
#include "readpages.h"
#include "tabledef.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {
// The field list in the client's own form, ending in a comma; it is given both to
// QueryText::fieldList and, as STRDATA, to the read page, so the bare SELECT below names the same
// eight columns.
const QString Fields = QStringLiteral("id,ximu_no,ximu,jigex,zhko,qiye,chye,qiye_id,");

// Inserts goods rows with ids 1..goods in one transaction, then runs ANALYZE so the planner has
// statistics before any timing. rare must lie between 1 and goods, or goods / rare is zero and the
// modulo below divides by zero.
void fill(PortalStore &store, int goods, int rare) {
    QSqlDatabase db = store.db();
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO ximu (id, qiye_id, qiye, lebi_id, lebi, chye_id, chye, "
                             "ximu_no, ximu, shxi, jigex, zhko, noth) "
                             "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (int i = 1; i <= goods; ++i) {
        q.addBindValue(i);
        q.addBindValue(i % 100);
        q.addBindValue(QStringLiteral("企业%1").arg(i % 100));
        q.addBindValue(i % 40);
        q.addBindValue(QStringLiteral("类别%1").arg(i % 40));
        q.addBindValue(i % 25);
        q.addBindValue(QStringLiteral("品牌%1").arg(i % 25));
        q.addBindValue(QStringLiteral("NO-%1").arg(i));
        // Every (goods / rare)-th row gets the rare name: with 1,000,000 goods and rare 10 that is
        // every 100,000th row, so 10 rows hold 稀有珍品 and the other 999,990 hold 普通商品.
        q.addBindValue(i % (goods / rare) == 0 ? QStringLiteral("稀有珍品%1").arg(i)
                                               : QStringLiteral("普通商品%1号").arg(i));
        q.addBindValue(QStringLiteral("红色,大号,"));
        q.addBindValue(10.0 + i % 50);
        q.addBindValue(QStringLiteral("件"));
        // noth is 0 on every seventh row, so about six rows in seven pass the noth = 1 condition.
        q.addBindValue(i % 7 != 0 ? 1 : 0);
        q.exec();
    }
    db.commit();
    QSqlQuery(db).exec(QStringLiteral("ANALYZE"));
}

// Takes the vector by value, so sorting leaves the caller's copy in its order; for nine values it
// returns the fifth. The vector must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Returns the number after a "Field:" line of /proc/self/status, in kB (for "VmRSS:   51200 kB" it
// returns 51200), or 0 when the file or line is missing.
qint64 statusKb(const char *field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ')[0].toLongLong();
    }
    return 0;
}

// Writing 5 to clear_refs resets the kernel's peak resident size, so the next VmHWM reading counts
// only what follows.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

void searchAtOneMillion() {
    QTemporaryDir dir;
    PortalStore store(dir.path());
    if (!store.open()) qFatal("cannot open the store");
    QElapsedTimer t;
    t.start();
    fill(store, 1000000, 10);
    std::printf("1,000,000 goods stored and indexed in %.1f s\n", double(t.elapsed()) / 1000);
    const TableDef &goods = *PortalTables::find(u"_vti_product", u"XIMU");
    const auto fields = QueryText::fieldList(Fields, goods);
    const auto order = QueryText::ordering(u"NOTH,ID", goods);
    // Each search as the read pages run it (the route picks index or scan),
    // paired with the plain LIKE, in turns.
    auto search = [&](const QString &term) {
        // The condition is parsed with the store's substring route, so the store may answer the
        // LIKE through its own route instead of a scan.
        const auto where =
            Condition::parse(QStringLiteral("noth=true and ximu like '%%1%'").arg(term), goods,
                             store.substringRoute(goods));
        TableAnswer answer;
        store.selectInto(answer, goods, *fields, *where, *order, 20, 0);
        // Gives the page count; -1 when count returns no value.
        return store.count(goods, *where).value_or(-1);
    };
    // The same two steps as search (count, then a first page of 20 in NOTH,ID order, i.e. noth
    // DESC, id) as plain SQL with a leading-and-trailing % LIKE; the page rows are read and thrown
    // away.
    auto plain = [&](const QString &term) {
        QSqlQuery scan(store.db());
        scan.prepare(QStringLiteral("SELECT COUNT(*) FROM ximu WHERE noth = 1 AND ximu LIKE ?"));
        scan.addBindValue(QStringLiteral("%%1%").arg(term));
        scan.exec();
        scan.next();
        const qint64 n = scan.value(0).toLongLong();
        scan.prepare(QStringLiteral("SELECT id FROM ximu WHERE noth = 1 AND ximu LIKE ? "
                                    "ORDER BY noth DESC, id LIMIT 20"));
        scan.addBindValue(QStringLiteral("%%1%").arg(term));
        scan.exec();
        while (scan.next()) {
        }
        return n;
    };
    for (const QString &term : {QStringLiteral("稀有珍品"), QStringLiteral("普通商品")}) {
        std::vector<double> routed, scans, ratios;
        qint64 found = 0;
        for (int i = 0; i < 9; ++i) {
            QElapsedTimer one;
            double a = 0, b = 0;
            // Odd runs time the routed search first, even runs the plain scan first, so neither
            // side always finds the cache warmed by the other.
            if (i % 2) {
                one.start();
                found = search(term);
                a = double(one.nsecsElapsed()) / 1e6;
                one.start();
                plain(term);
                b = double(one.nsecsElapsed()) / 1e6;
            } else {
                one.start();
                plain(term);
                b = double(one.nsecsElapsed()) / 1e6;
                one.start();
                found = search(term);
                a = double(one.nsecsElapsed()) / 1e6;
            }
            routed.push_back(a);
            scans.push_back(b);
            // Each run gives its own ratio, and the median of these nine ratios is reported, not
            // the ratio of the two medians.
            ratios.push_back(a / b);
        }
        const bool rare = term.startsWith(u'稀');
        const double ratio = median(ratios);
        // Both terms must be no slower than the plain scan; the rare term must also have a median
        // of at most 5 ms.
        const bool met = ratio <= 1.0 && (!rare || median(routed) <= 5.0);
        std::printf("goods search + page count, %s term (%lld found), 1M goods: p50 %.2f ms "
                    "(range %.2f-%.2f), plain LIKE %.1f ms, ratio %.3fx (goal <= 1.0x%s: %s)\n",
                    rare ? "rare" : "common", found, median(routed),
                    *std::min_element(routed.begin(), routed.end()),
                    *std::max_element(routed.begin(), routed.end()), median(scans), ratio,
                    rare ? ", <= 5 ms" : "", met ? "met" : "NOT met");
    }
}

void answerOfHundredThousand() {
    QTemporaryDir dir;
    PortalStore store(dir.path());
    if (!store.open()) qFatal("cannot open the store");
    fill(store, 100000, 10);
    ReadPages reads(store);
    const ParamList params{{QStringLiteral("STABLE"), QStringLiteral("XIMU")},
                           {QStringLiteral("STRDATA"), Fields}};
    const QByteArray sql = "SELECT \"id\", \"ximu_no\", \"ximu\", \"jigex\", \"zhko\", \"qiye\", "
                           "\"chye\", \"qiye_id\" FROM \"ximu\" ORDER BY \"id\"";
    // The QSQLITE driver's handle wraps a sqlite3 pointer, so the bare C interface runs on the
    // store's own connection and data.
    sqlite3 *handle = *static_cast<sqlite3 *const *>(store.db().driver()->handle().data());
    std::vector<double> answers, selects;
    qsizetype answerBytes = 0;
    qint64 peakKb = 0, baseKb = 0, leftKb = 0;
    // Seven runs; memory is sampled only in the first, while timings come from all seven.
    for (int i = 0; i < 7; ++i) {
        // The bare SELECT: every column read as text, as sqlite3 prints it.
        QElapsedTimer bare;
        bare.start();
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &stmt, nullptr);
        qint64 bytes = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < 8; ++c) {
                // Asking for the text forces each value into text, and sqlite3_column_bytes then
                // gives that text's length.
                sqlite3_column_text(stmt, c);
                bytes += sqlite3_column_bytes(stmt, c);
            }
        }
        sqlite3_finalize(stmt);
        selects.push_back(double(bare.nsecsElapsed()) / 1e6);

        // The peak is reset and the baseline taken just before the first answer, so the peak
        // counts only the answer's building.
        if (i == 0) {
            resetPeak();
            baseKb = statusKb("VmRSS:");
        }
        QElapsedTimer full;
        full.start();
        {
            const PortalResponse answer = reads.fieldQuery(QStringLiteral("_vti_product"), params);
            answers.push_back(double(full.nsecsElapsed()) / 1e6);
            answerBytes = answer.body.size();
            if (i == 0) peakKb = statusKb("VmHWM:");
        }
        if (i == 0) leftKb = statusKb("VmRSS:") - baseKb;
        if (bytes == 0) qFatal("no rows");
    }
    const double ratio = median(answers) / median(selects);
    std::printf("answer of 100,000 rows: %.1f ms, bare SELECT %.1f ms, ratio %.2fx "
                "(goal <= 1.5x: %s)\n",
                median(answers), median(selects), ratio, ratio <= 1.5 ? "met" : "NOT met");
    // kB / 1000 is shown as MB; peak kB * 1000 / answer bytes gives the ratio, e.g. 30,000 kB
    // above the start for a 15,000,000-byte answer prints 2.00.
    std::printf("answer %.1f MB, peak %.1f MB above the start (%.2f x the answer, goal <= 2), "
                "left resident %.1f MB\n",
                double(answerBytes) / 1e6, double(peakKb - baseKb) / 1000,
                double(peakKb - baseKb) * 1000 / double(answerBytes), double(leftKb) / 1000);
}
} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    answerOfHundredThousand();
    // Setting ANSWERS_ONLY skips the one-million-row search, whose fill alone takes a long time.
    if (!qEnvironmentVariableIsSet("ANSWERS_ONLY")) searchAtOneMillion();
    return 0;
}
