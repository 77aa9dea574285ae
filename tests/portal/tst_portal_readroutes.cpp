// Where the emulator reads records and what large answers may hold: a small,
// quick read is answered on the server's thread without a trip to a reader
// thread; a wide or long one goes to the reader threads (at once while reads
// of its shape keep running past the bounds), and the answers built there
// hold at most their budget until their clients take them. A read beyond it
// is refused as busy (503), whole, and never cut; one read of the widest
// answer alone is always served whole. The routes are decided by a count of
// SQLite's steps and a clock the test sets, never by the machine's speed,
// but for one row that shows the real bound on the thread's running time.
#include "answer.h"
#include "emulatorfixture.h"
#include "goodsreads.h"
#include "overrunshapes.h"
#include "portalservice.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <memory>
#include <vector>

namespace {
using GoodsReads::addGoodsWithText;
using GoodsReads::fieldRead;
const QString PagePath = QStringLiteral("_vti_product/_vti_detail_onepage.asp");
const QString CountPath = QStringLiteral("_vti_product/_vti_detail_page.asp");
constexpr int TextBytes = 1024 * 1024;

QByteArray rawGet(const QString &pathAndQuery) {
    return "GET /" + pathAndQuery.toLatin1() + " HTTP/1.1\r\nHost: h\r\n\r\n";
}

// A client that asks once and takes its answer at a pace: at most `chunk`
// bytes every `everyMs`, never more than that waiting in its own buffer.
class PacedReader {
public:
    PacedReader(quint16 port, const QByteArray &request, qint64 chunk, int everyMs)
        : chunk_(chunk) {
        socket_.setReadBufferSize(chunk);
        QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { ended_ = true; });
        socket_.connectToHost(QHostAddress::LocalHost, port);
        socket_.write(request);
        QObject::connect(&timer_, &QTimer::timeout, [this] { take(); });
        timer_.start(everyMs);
    }
    bool headIn() const { return length_ >= 0; }
    int status() const { return status_; }
    qint64 length() const { return length_; }
    bool whole() const { return headIn() && got_ == length_; }
    // Done: the answer is whole, or the connection ended before.
    bool done() const { return whole() || ended_; }
    bool cut() const { return ended_ && !whole(); }
    // Takes nothing for a while (the server keeps what it has not sent).
    void pause() { timer_.stop(); }
    void resume() { timer_.start(); }

private:
    void take() {
        if (whole()) return timer_.stop();
        QByteArray in = socket_.read(chunk_);
        if (!headIn()) {
            head_ += in;
            const qsizetype end = head_.indexOf("\r\n\r\n");
            if (end < 0) return;
            status_ = head_.mid(9, 3).toInt();
            const qsizetype at = head_.indexOf("Content-Length: ");
            if (at < 0 || at > end) return;
            length_ = head_.mid(at + 16, head_.indexOf("\r\n", at) - at - 16).toLongLong();
            in = head_.mid(end + 4);
        }
        got_ += in.size();
    }

    QTcpSocket socket_;
    QTimer timer_;
    qint64 chunk_;
    QByteArray head_;
    int status_ = 0;
    qint64 length_ = -1;
    qint64 got_ = 0;
    bool ended_ = false;
};
} // namespace

class TestPortalReadRoutes : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EmulatorFixture> emu_;   // bounded by a count of steps
    std::unique_ptr<EmulatorFixture> timed_; // bounded by the thread's running time
    static constexpr int ManyGoods = 200000;
    static constexpr int SearchedGoods = 2000;
    static constexpr int SearchedNameBytes = 6000;
    static inline const QString SearchedTerm = QStringLiteral("精装图");

    static quint64 handedOver(const EmulatorFixture &emu) {
        return emu.emulator()->service().readsHandedOver();
    }
    static quint64 stoppedHere(const EmulatorFixture &emu) {
        return emu.emulator()->service().readsStoppedHere();
    }

    // The clock of the emulator's shapes of long reads: moved by the test
    // alone (the emulator's thread reads it).
    std::shared_ptr<std::atomic<qint64>> shapeMs_ = std::make_shared<std::atomic<qint64>>(0);
    void pass(std::chrono::milliseconds time) { *shapeMs_ += time.count(); }

    // A read on the server's thread is bounded by a count of the steps of
    // SQLite's machine here (20,000): the same route on any machine at any
    // load. A small read takes a few hundred, a count over many goods
    // hundreds of thousands.
    PortalEmulator::Options stepBound() const {
        PortalEmulator::Options o;
        o.seed = true;
        o.spotReadTime = std::chrono::milliseconds(2);
        o.readStepCharge = std::chrono::microseconds(10);
        o.shapeClock = [ms = shapeMs_] {
            return OverrunShapes::Clock::time_point(std::chrono::milliseconds(ms->load()));
        };
        return o;
    }
    // An emulator whose budget of answers in flight is the least there is:
    // the widest answer alone.
    static PortalEmulator::Options leastBudget() {
        PortalEmulator::Options o;
        o.seed = true;
        o.idleTimeoutMs = 60000;
        o.answerBudget = TableAnswer::MaxBytes;
        return o;
    }

private slots:
    void initTestCase() {
        TestEnv::init();
        emu_ = std::make_unique<EmulatorFixture>(stepBound());
        QVERIFY2(emu_->isRunning(), qPrintable(emu_->error()));
        // Firm 7's many goods: a read over all of them is long work however
        // small its answer; and three goods with large texts.
        QVERIFY(emu_->exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < ?) INSERT INTO ximu (id, qiye_id, jigex, noth) "
                           "SELECT 500000 + i, 7, i % 50, i % 2 FROM n"),
            {ManyGoods - 1}));
        QVERIFY(addGoodsWithText(*emu_, QStringLiteral("宽"), 3, TextBytes, 90000));
        QVERIFY(addGoodsWithText(*emu_, QStringLiteral("变"), 8, TextBytes, 95000));
        // The real bound on the thread's running time (2 ms), and goods found
        // through the search index: few, each a short step of SQLite's
        // machine, but each checked over a long name, far past the bound in
        // any build.
        PortalEmulator::Options timed;
        timed.seed = true;
        timed_ = std::make_unique<EmulatorFixture>(timed);
        QVERIFY2(timed_->isRunning(), qPrintable(timed_->error()));
        QVERIFY(timed_->exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < ?) INSERT INTO ximu (id, qiye_id, ximu, noth) "
                           "SELECT 800000 + i, 8, printf('%.*c', ?, '-') || ? || i, 1 FROM n"),
            {SearchedGoods - 1, SearchedNameBytes, SearchedTerm}));
    }
    void cleanupTestCase() {
        emu_.reset();
        timed_.reset();
    }

    // A read whose answer is small and quick is answered on the server's
    // thread; a wide answer or a long read goes to the reader threads. Either
    // way the answer is whole and right.
    void readsGoWhereTheyBelong_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("timed"); // on the emulator bounded by the thread's time
        QTest::addColumn<bool>("toReaders");
        QTest::addColumn<QString>("where"); // the rows answered, in the store's terms
        QTest::addColumn<int>("limit");     // the page size, 0 for all rows
        const auto page = [](const QString &fields, const QString &condition, int size) {
            return PagePath + u'?' +
                   EmulatorFixture::query({{"STABLE", "XIMU"},
                                           {"STRDATA", fields},
                                           {"STOTHER", condition},
                                           {"STPAGE", "1"},
                                           {"STPAGESIZE", QString::number(size)},
                                           {"STORDER", "ID"}});
        };
        const auto count = [](const QString &condition) {
            return CountPath + u'?' +
                   EmulatorFixture::query(
                       {{"STABLE", "XIMU"}, {"STOTHER", condition}, {"STPAGESIZE", "1"}});
        };
        QTest::newRow("a page of goods")
            << page("id,ximu,jigex,", "QIYE_ID=2", 3) << false << false << "qiye_id = 2" << 3;
        QTest::newRow("a page count") << count("QIYE_ID=2") << false << false << QString() << 1;
        QTest::newRow("all goods of a firm")
            << fieldRead("id,ximu,", "QIYE_ID=2") << false << false << "qiye_id = 2" << 0;
        QTest::newRow("one large text")
            << fieldRead("id,jish,", "id=90000") << false << true << "id = 90000" << 0;
        QTest::newRow("a page of large texts")
            << page("id,jish,", "ximu='宽'", 2) << false << true << "ximu = '宽'" << 2;
        QTest::newRow("a count over many goods")
            << count("noth=true") << false << true << QString() << 1;
        // A search through the index spends its time inside the index and
        // the name check, in few instructions: the bound on the thread's
        // running time stops it all the same.
        const QString search = "noth=true and ximu like '%" + SearchedTerm + "%'";
        QTest::newRow("a page of a long search") << page("id,jigex,", search, 20) << true << true
                                                 << "ximu LIKE '%" + SearchedTerm + "%'" << 20;
        QTest::newRow("the count of a long search")
            << count(search) << true << true << QString() << 1;
    }
    void readsGoWhereTheyBelong() {
        QFETCH(QString, request);
        QFETCH(bool, timed);
        QFETCH(bool, toReaders);
        QFETCH(QString, where);
        QFETCH(int, limit);
        const EmulatorFixture &emu = timed ? *timed_ : *emu_;
        const quint64 before = handedOver(emu);
        const auto reply = emu.get(request);
        QCOMPARE(reply.status, 200);
        const auto table = EmulatorFixture::table(reply.text());
        QVERIFY(table);
        QCOMPARE(handedOver(emu) - before, quint64(toReaders ? 1 : 0));
        if (where.isEmpty()) {
            QCOMPARE(table->size(), limit);
            return;
        }
        QList<QString> ids;
        for (const QVariantList &r :
             emu.rows("SELECT id FROM ximu WHERE " + where + " ORDER BY id" +
                      (limit > 0 ? QStringLiteral(" LIMIT %1").arg(limit) : QString())))
            ids << r.value(0).toString();
        QVERIFY(!ids.isEmpty());
        QList<QString> answered;
        for (const QStringList &r : *table) {
            answered << r.value(0);
            if (request.contains(u"jish")) QCOMPARE(r.value(1).size(), TextBytes);
        }
        std::sort(answered.begin(), answered.end());
        std::sort(ids.begin(), ids.end());
        QCOMPARE(answered, ids);
    }

    // The count read on a reader's thread is the count of the rows.
    void countReadElsewhereIsRight() {
        const auto reply = emu_->get(
            CountPath + u'?' +
            EmulatorFixture::query(
                {{"STABLE", "XIMU"}, {"STOTHER", "noth=true and jigex=3"}, {"STPAGESIZE", "1"}}));
        const auto table = EmulatorFixture::table(reply.text());
        QVERIFY(table && table->size() == 1);
        QCOMPARE(table->first().value(0).toLongLong(),
                 emu_->countRows("ximu", "noth = 1 AND jigex = 3"));
    }

    // A read that ran past the bounds here, and again on a reader, sends the
    // next reads of its shape (another page of it) straight to the reader
    // threads, with no attempt here first, while its reads there keep
    // running past them; once none has for the memory's expiry it is tried
    // here again, and a read that became cheap is answered here again.
    void aLongReadsShapeGoesStraightToTheReaders_data() {
        QTest::addColumn<QString>("request"); // but for the page
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("cheapen"); // a change that makes the read cheap
        QTest::addColumn<QString>("undo");
        QTest::newRow("a long read") << PagePath + u'?' +
                                            EmulatorFixture::query({{"STABLE", "XIMU"},
                                                                    {"STRDATA", "id,jigex,"},
                                                                    {"STOTHER", "QIYE_ID=7"},
                                                                    {"STPAGESIZE", "10"},
                                                                    {"STORDER", "JIGEX,ID"}})
                                     << 10 << "CREATE INDEX cheap ON ximu (qiye_id, jigex, id)"
                                     << "DROP INDEX cheap";
        QTest::newRow("a wide answer")
            << PagePath + u'?' +
                   EmulatorFixture::query({{"STABLE", "XIMU"},
                                           {"STRDATA", "id,jish,"},
                                           {"STOTHER", "ximu='变'"},
                                           {"STPAGESIZE", "1"}})
            << 1 << "UPDATE ximu SET jish = 'x' WHERE ximu = '变'" << QString();
    }
    void aLongReadsShapeGoesStraightToTheReaders() {
        QFETCH(QString, request);
        QFETCH(int, rows);
        QFETCH(QString, cheapen);
        QFETCH(QString, undo);
        constexpr auto Expiry = OverrunShapes::Expiry;
        pass(Expiry); // shapes met before are forgotten
        int page = 0;
        // Where the next page went: to the readers, and whether it was
        // stopped here first.
        const auto next = [&](bool toReaders, bool triedHere) {
            const quint64 handed = handedOver(*emu_);
            const quint64 stopped = stoppedHere(*emu_);
            const auto reply = emu_->get(request + QStringLiteral("&STPAGE=%1").arg(++page));
            QCOMPARE(reply.status, 200);
            const auto table = EmulatorFixture::table(reply.text());
            QVERIFY(table);
            QCOMPARE(table->size(), rows);
            QCOMPARE(handedOver(*emu_) - handed, quint64(toReaders ? 1 : 0));
            QCOMPARE(stoppedHere(*emu_) - stopped, quint64(triedHere ? 1 : 0));
        };
        next(true, true);
        QVERIFY(!QTest::currentTestFailed());
        pass(Expiry * 6 / 10);
        next(true, false);
        QVERIFY(!QTest::currentTestFailed());
        // Past the expiry of the first, not of the read on a reader since.
        pass(Expiry * 6 / 10);
        next(true, false);
        QVERIFY(!QTest::currentTestFailed());
        pass(Expiry);
        next(true, true);
        QVERIFY(!QTest::currentTestFailed());

        // Cheap now: its read on a reader does not keep the shape, which
        // expires as the last read past the bounds does.
        QVERIFY(emu_->exec(cheapen));
        pass(Expiry - std::chrono::milliseconds(1));
        next(true, false);
        QVERIFY(!QTest::currentTestFailed());
        pass(std::chrono::milliseconds(1));
        next(false, false);
        QVERIFY(!QTest::currentTestFailed());
        next(false, false);
        if (!undo.isEmpty()) QVERIFY(emu_->exec(undo));
    }

    // The memory of shapes holds a bounded number: past it, one expired is
    // forgotten first, else the one longest without a read past the bounds.
    // A shape is the read without its page and page size.
    void theShapesKeptAreBounded() {
        using namespace std::chrono_literals;
        OverrunShapes::Clock::time_point now{};
        OverrunShapes shapes([&] { return now; }, 1000ms, 3);
        for (const char *shape : {"a", "b", "c", "a"}) {
            shapes.ranPast(QString::fromLatin1(shape));
            now += 10ms;
        }
        QCOMPARE(shapes.size(), 3);
        shapes.ranPast(QStringLiteral("d")); // b is the oldest
        QCOMPARE(shapes.size(), 3);
        QVERIFY(!shapes.recent(QStringLiteral("b")));
        QVERIFY(shapes.recent(QStringLiteral("a")) && shapes.recent(QStringLiteral("c")) &&
                shapes.recent(QStringLiteral("d")));
        // At its expiry to the millisecond c is forgotten, a and d are not.
        now = OverrunShapes::Clock::time_point(1020ms);
        QVERIFY(!shapes.recent(QStringLiteral("c")));
        QVERIFY(shapes.recent(QStringLiteral("a")));
        shapes.ranPast(QStringLiteral("e"));
        QCOMPARE(shapes.size(), 3);
        QVERIFY(shapes.recent(QStringLiteral("a")) && shapes.recent(QStringLiteral("d")) &&
                shapes.recent(QStringLiteral("e")));
        now = OverrunShapes::Clock::time_point(1029ms);
        QVERIFY(shapes.recent(QStringLiteral("a")));
        now = OverrunShapes::Clock::time_point(1030ms);
        QVERIFY(!shapes.recent(QStringLiteral("a")));

        const auto read = [](const QString &firm, const QString &page, const QString &size) {
            return OverrunShapes::shapeOf(PagePath, {{"STABLE", "XIMU"},
                                                     {"STRDATA", "id,ximu,"},
                                                     {"STOTHER", "QIYE_ID=" + firm},
                                                     {"STPAGE", page},
                                                     {"stpagesize", size}});
        };
        QCOMPARE(read("7", "1", "10"), read("7", "9", "20"));
        QVERIFY(read("7", "1", "10") != read("8", "1", "10"));
    }

    // The widest answer the pages give, just under its bound, fills the whole
    // budget: read alone it is served whole; a second wide read while the
    // first answer is on its way is refused as busy at once, a small read is
    // answered meanwhile, and once the first answer is taken the wide read is
    // served again.
    void widestReadAloneFillsTheBudget() {
        EmulatorFixture emu(leastBudget());
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        const int fit = int(TableAnswer::MaxBytes / (TextBytes + 64)) - 1;
        QVERIFY(addGoodsWithText(emu, QStringLiteral("大"), fit, TextBytes, 90000));
        const QString wide = fieldRead("id,jish,", QStringLiteral("ximu='大'"));

        PacedReader first(emu.port(), rawGet(wide), 512 * 1024, 20);
        QTRY_VERIFY_WITH_TIMEOUT(first.headIn() || first.done(), 60000);
        QCOMPARE(first.status(), 200);
        QVERIFY(first.length() > TableAnswer::MaxBytes - 2 * TextBytes);
        // While the first answer is on its way (its client waits a moment):
        first.pause();
        const auto second = emu.get(wide);
        QCOMPARE(second.status, 503);
        QVERIFY(!second.body.contains("start_pos"));
        QVERIFY(second.body.size() < 4096);
        const auto small = emu.get(fieldRead("id,ximu,", QStringLiteral("id=1")));
        QCOMPARE(small.status, 200);
        QCOMPARE(EmulatorFixture::table(small.text())->size(), 1);
        first.resume();

        QTRY_VERIFY_WITH_TIMEOUT(first.done(), 120000);
        QVERIFY(first.whole());
        const auto again = emu.get(wide);
        QCOMPARE(again.status, 200);
        const auto rows = EmulatorFixture::table(again.text());
        QVERIFY(rows);
        QCOMPARE(rows->size(), fit);
        QCOMPARE(rows->last().value(1).size(), TextBytes);
    }

    // Slow but steady readers of wide answers all at once: as many as the
    // budget holds get their answers whole, the others a busy refusal at
    // once; no answer is cut, a small read is answered meanwhile and, once
    // they are done, the budget is whole again.
    void slowReadersBeyondTheBudgetAreBusy() {
        EmulatorFixture emu(leastBudget());
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        QVERIFY(addGoodsWithText(emu, QStringLiteral("宽"), 10, TextBytes, 90000));
        const QString wide = fieldRead("id,jish,", QStringLiteral("ximu='宽'"));
        const qint64 answerBytes = emu.get(wide).body.size();
        QVERIFY(answerBytes > 10 * TextBytes);
        emu.clearRequests();

        constexpr int Readers = 6;
        std::vector<std::unique_ptr<PacedReader>> readers;
        for (int i = 0; i < Readers; ++i)
            readers.push_back(
                std::make_unique<PacedReader>(emu.port(), rawGet(wide), 64 * 1024, 40));
        auto all = [&](auto &&is) {
            for (const auto &r : readers) {
                if (!is(*r)) return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(all([](const PacedReader &r) { return r.headIn() || r.done(); }),
                                 60000);
        // Every answer was decided while those served were still being taken.
        const bool overlapped =
            all([](const PacedReader &r) { return r.status() != 200 || !r.done(); });
        const auto small = emu.get(fieldRead("id,ximu,", QStringLiteral("id=1")));
        QCOMPARE(small.status, 200);
        QCOMPARE(EmulatorFixture::table(small.text())->size(), 1);

        QTRY_VERIFY_WITH_TIMEOUT(all([](const PacedReader &r) { return r.done(); }), 120000);
        int whole = 0;
        int busy = 0;
        for (const auto &r : readers) {
            QVERIFY(!r->cut());
            QVERIFY(r->status() == 200 || r->status() == 503);
            whole += r->status() == 200;
            busy += r->status() == 503;
        }
        QVERIFY(whole >= 1);
        if (overlapped)
            QVERIFY(whole <= TableAnswer::MaxBytes / answerBytes);
        else
            qWarning("a reader was done before every answer was decided");
        QCOMPARE(whole + busy, Readers);
        int refusedBusy = 0;
        for (const RequestLogEntry &e : emu.requests())
            refusedBusy += e.status == 503;
        QCOMPARE(refusedBusy, busy);

        QTRY_COMPARE_WITH_TIMEOUT(emu.emulator()->service().answerBytesHeld(), qsizetype(0), 5000);
        QCOMPARE(emu.get(wide).status, 200);
    }
};

QTEST_MAIN(TestPortalReadRoutes)
#include "tst_portal_readroutes.moc"
