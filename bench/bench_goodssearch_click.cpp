// A click on the goods search key of the real goods search window (offscreen)
// against the emulator, until its 1,000 rows are listed (the page count and
// the page, two requests), against filling a bare list of the same columns
// with the same 1,000 rows' texts. Runs in turns; prints the median ratio,
// then the time of a click that follows a change of the goods (the emulator's
// kept answers are dropped and both are read afresh).
#include "emulatorfixture.h"
#include "pairedtiming.h"

#include "base/config.h"
#include "base/session.h"
#include "lookup/frmselect.h"
#include "lookup/goodslist.h"
#include "onlineclient.h"
#include "platform/forms.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTreeWidget>

#include <cstdio>
#include <pthread.h>
#include <time.h>

namespace {
constexpr int Rows = 1000;
constexpr int Goods = 20000;
constexpr int Rounds = 21;

void fillGoods(const EmulatorFixture &emu) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
    db.setDatabaseName(emu.dataDir() + QStringLiteral("/portal.sqlite"));
    db.open();
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO ximu (id, qiye_id, qiye, chye_id, chye, ximu_no, ximu, "
                             "jigex, zhko, noth, lebi, shxi) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (int i = 1; i <= Goods; ++i) {
        q.addBindValue(100000 + i);
        q.addBindValue(1000 + i % 100);
        q.addBindValue(QStringLiteral("企业%1").arg(i % 100));
        q.addBindValue(i % 25);
        q.addBindValue(QStringLiteral("品牌%1").arg(i % 25));
        q.addBindValue(QStringLiteral("NO-%1").arg(i));
        // One goods in ten holds the searched word.
        q.addBindValue(i % 10 == 0 ? QStringLiteral("特选茶具%1号").arg(i)
                                   : QStringLiteral("普通商品%1号").arg(i));
        q.addBindValue(10.0 + i % 50);
        q.addBindValue(QStringLiteral("0.85"));
        q.addBindValue(1);
        q.addBindValue(QStringLiteral("日用"));
        q.addBindValue(QStringLiteral("红色,"));
        q.exec();
    }
    db.commit();
    QSqlQuery(db).exec(QStringLiteral("ANALYZE"));
    db.close();
}

double cpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

QList<QStringList> shownRows(const QTreeWidget *list) {
    QList<QStringList> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c)
            cells << list->topLevelItem(i)->text(c);
        out << cells;
    }
    return out;
}
} // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestEnv::init();
    EmulatorFixture emu;
    if (!emu.isRunning()) {
        std::fprintf(stderr, "emulator: %s\n", qPrintable(emu.error()));
        return 1;
    }
    fillGoods(emu);
    TestEnv::resetState();
    OnlineClient::connect(emu);
    Config::PageSize = Rows;
    testSession().OwnTradeId = 3;
    testSession().OwnFirmId = EmulatorFixture::DemoId;

    auto *w = qobject_cast<FrmSelect *>(Forms::load("FrmSelect"));
    if (!w) {
        std::fprintf(stderr, "no goods search window\n");
        return 1;
    }
    w->show();
    w->TxtField1.at(0)->setText(QStringLiteral("特选茶具"));
    w->Command1->click();
    const QList<QStringList> rows = shownRows(w->ListView1);
    if (rows.size() != Rows) {
        std::fprintf(stderr, "the search listed %lld rows, not %d\n", qlonglong(rows.size()), Rows);
        return 1;
    }

    QTreeWidget bare;
    GoodsList(&bare).setupColumns();
    bare.resize(w->ListView1->size());
    bare.show();

    // The emulator's share of a click: the CPU time of its thread.
    clockid_t emuClock{};
    QMetaObject::invokeMethod(
        emu.emulator(), [&] { pthread_getcpuclockid(pthread_self(), &emuClock); },
        Qt::BlockingQueuedConnection);
    std::vector<double> emuMs;
    const PairedResult r = timePaired(
        Clock::Wall, Rounds,
        [&] {
            bare.clear();
            QList<QTreeWidgetItem *> items;
            items.reserve(rows.size());
            for (const QStringList &cells : rows)
                items << new QTreeWidgetItem(cells);
            bare.addTopLevelItems(items);
            QCoreApplication::processEvents();
        },
        [&] {
            const double c0 = cpuMs(emuClock);
            w->Command1->click();
            QCoreApplication::processEvents();
            emuMs.push_back(cpuMs(emuClock) - c0);
        });
    const bool same = shownRows(w->ListView1) == rows && shownRows(&bare) == rows;
    std::printf("goods search click -> %d rows listed (%d goods, two requests): %.2f ms, bare "
                "list fill %.2f ms, ratio %.2fx (goal <= 1.5x: %s)%s\n",
                Rows, Goods, r.subjectMs, r.baselineMs, r.ratio, r.ratio <= 1.5 ? "met" : "NOT met",
                same ? "" : "  LISTS DIFFER");
    std::printf("  of which the emulator's thread (CPU) %.2f ms per click\n", medianOf(emuMs));

    // Clicks that follow a change of a goods (through another connection;
    // one outside the listing): the emulator reads both answers afresh.
    QSqlDatabase touch =
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("touch"));
    touch.setDatabaseName(emu.dataDir() + QStringLiteral("/portal.sqlite"));
    touch.open();
    std::vector<double> freshMs, freshEmuMs;
    for (int i = 0; i < 7; ++i) {
        QSqlQuery q(touch);
        if (!q.exec(QStringLiteral("UPDATE ximu SET jigex = %1 WHERE id = 100001").arg(20 + i)))
            std::fprintf(stderr, "touch: %s\n", qPrintable(q.lastError().text()));
        const double c0 = cpuMs(emuClock);
        freshMs.push_back(timeMs(Clock::Wall, [&] {
            w->Command1->click();
            QCoreApplication::processEvents();
        }));
        freshEmuMs.push_back(cpuMs(emuClock) - c0);
    }
    touch.close();
    std::printf("  a click after a write (answers read afresh): %.2f ms, of which the emulator's "
                "thread (CPU) %.2f ms\n",
                medianOf(freshMs), medianOf(freshEmuMs));
    TestEnv::unloadForms();
    return same ? 0 : 1;
}
