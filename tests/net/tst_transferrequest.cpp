// A request's steps on connections whose bytes the test hands in: which
// connection carries a request, when a request goes once more on a new one,
// and which bytes make its answer, with no socket and no timing.
#include "base/httpconnectionpool.h"
#include "base/transferrequest.h"

#include <QCoreApplication>
#include <QEvent>
#include <QNetworkCookieJar>
#include <QPointer>
#include <QTest>

#include <cstring>
#include <memory>
#include <optional>

namespace {
using End = HttpTransport::End;

// A transport whose bytes come from the test. Bytes or an end "in the
// system" have come but the read notice has not run yet: quiet() sees them,
// the connection has not been told.
class ScriptedTransport : public QObject, public HttpTransport {
public:
    void open(const HttpRoute &route, Listener *listener) override {
        route_ = route;
        listener_ = listener;
        listener_->transportOpened();
    }
    void write(const QByteArray &bytes) override { written_.append(bytes); }
    qint64 bytesAvailable() const override { return in_.size(); }
    qint64 read(char *into, qint64 max) override {
        const qint64 n = std::min<qint64>(max, in_.size());
        std::memcpy(into, in_.constData(), size_t(n));
        in_.remove(0, n);
        return n;
    }
    bool quiet() override {
        return !over_ && in_.isEmpty() && inSystem_.isEmpty() && !endInSystem_;
    }
    void abort() override { over_ = true; }

    // Bytes come and the connection is told.
    void arrive(const QByteArray &bytes) {
        in_.append(bytes);
        listener_->transportReadable();
    }
    // Bytes, or the end, come without the connection being told yet.
    void arriveUnnoticed(const QByteArray &bytes) { inSystem_.append(bytes); }
    void endUnnoticed() { endInSystem_ = true; }
    // The read notice that was due runs.
    void notice() {
        if (over_) return;
        if (!inSystem_.isEmpty()) arrive(std::exchange(inSystem_, QByteArray()));
        if (endInSystem_ && !over_) end(End::Closed);
    }
    void end(End how, const QString &error = QString()) {
        over_ = true;
        listener_->transportEnded(how, error);
    }

    const QList<QByteArray> &written() const { return written_; }
    const HttpRoute &route() const { return route_; }

private:
    HttpRoute route_;
    Listener *listener_ = nullptr;
    QList<QByteArray> written_;
    QByteArray in_;
    QByteArray inSystem_;
    bool endInSystem_ = false;
    bool over_ = false;
};

QByteArray answer(const QByteArray &body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
           body;
}

using Outcome = std::shared_ptr<std::optional<TransferResult>>;

// The pool and cookies of one worker, on transports the test drives.
class Wire {
public:
    Wire() {
        context_.pool = &pool_;
        context_.cookies = &cookies_;
        context_.routeFor = [](const QUrl &url) {
            HttpRoute route;
            route.secure = url.scheme() == QLatin1String("https");
            route.host = url.host();
            route.port = quint16(url.port(route.secure ? 443 : 80));
            return route;
        };
    }
    ~Wire() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    Outcome start(const QString &url, bool post = false) {
        auto outcome = std::make_shared<std::optional<TransferResult>>();
        TransferAsk ask;
        ask.url = QUrl(url);
        ask.post = post;
        ask.body = post ? "a=1" : "";
        auto *request = new TransferRequest(
            context_, std::move(ask),
            [outcome](TransferRequest *, TransferResult result) { *outcome = std::move(result); });
        request->start();
        return outcome;
    }
    // Runs the connections' read notices that were due, then lets go of what
    // was closed.
    void notices() {
        for (const QPointer<ScriptedTransport> &t : transports_)
            if (t) t->notice();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    qsizetype count() const { return transports_.size(); }
    ScriptedTransport *at(qsizetype i) const { return transports_.at(i); }
    ScriptedTransport *last() const { return transports_.last(); }

private:
    QList<QPointer<ScriptedTransport>> transports_;
    HttpConnectionPool pool_{[this] {
        auto transport = std::make_unique<ScriptedTransport>();
        transports_.append(transport.get());
        return transport;
    }};
    QNetworkCookieJar cookies_;
    TransferContext context_;
};
} // namespace

class TestTransferRequest : public QObject {
    Q_OBJECT
private slots:
    // What a kept connection got after its answer, before the next request
    // was given to it, makes it useless: the request goes on a new
    // connection and reads that one's answer. With nothing there, the kept
    // connection carries it.
    void waitingBytesBeforeTheNextRequest_data() {
        QTest::addColumn<QByteArray>("surplus");
        QTest::addColumn<bool>("closed");
        QTest::newRow("an answer nobody asked for") << answer("EVIL") << false;
        QTest::newRow("three stray bytes") << QByteArray("xyz") << false;
        QTest::newRow("closed by the server") << QByteArray() << true;
        QTest::newRow("nothing") << QByteArray() << false;
    }
    void waitingBytesBeforeTheNextRequest() {
        QFETCH(QByteArray, surplus);
        QFETCH(bool, closed);
        const bool reusable = surplus.isEmpty() && !closed;
        Wire wire;
        const Outcome first = wire.start("http://portal.test/first");
        QCOMPARE(wire.count(), 1);
        QPointer<ScriptedTransport> kept = wire.at(0);
        kept->arrive(answer("one"));
        QVERIFY(first->has_value());
        QVERIFY2(first->value().ok, qPrintable(first->value().error));
        if (!surplus.isEmpty()) kept->arriveUnnoticed(surplus);
        if (closed) kept->endUnnoticed();

        const Outcome next = wire.start("http://portal.test/next");
        // The kept connection was not given the request when it held anything.
        QCOMPARE(kept->written().size(), reusable ? 2 : 1);
        wire.notices();
        QVERIFY(!next->has_value());
        QCOMPARE(wire.count(), reusable ? 1 : 2);
        QCOMPARE(kept.isNull(), !reusable);
        ScriptedTransport *carrier = wire.last();
        QCOMPARE(carrier->written().size(), reusable ? 2 : 1);
        QVERIFY(carrier->written().last().startsWith("GET /next HTTP/1.1\r\n"));
        carrier->arrive(answer("two"));
        QVERIFY(next->has_value());
        QVERIFY2(next->value().ok, qPrintable(next->value().error));
        QCOMPARE(next->value().body, QByteArray("two"));
    }

    // A kept connection that ends before any byte of its answer came (the
    // server closed it while it was idle) carries the request once more on a
    // new connection, a POST with its body too; not once a byte of the
    // answer came, not a second time, and not when the connection was new.
    void sentOnceMore_data() {
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("post");
        QTest::addColumn<QByteArray>("before"); // answer bytes before the end
        QTest::addColumn<int>("end");
        QTest::addColumn<QByteArray>("second"); // the new connection's bytes; empty: it ends too
        QTest::addColumn<int>("sends");
        const int closed = int(End::Closed);
        const int failed = int(End::Failed);
        const int withoutTls = int(End::ClosedWithoutTlsClose);
        const QByteArray fresh = answer("fresh");
        QTest::newRow("kept, closed before a byte")
            << true << false << QByteArray() << closed << fresh << 2;
        QTest::newRow("kept, reset before a byte")
            << true << false << QByteArray() << failed << fresh << 2;
        QTest::newRow("kept, TLS cut before a byte")
            << true << false << QByteArray() << withoutTls << fresh << 2;
        QTest::newRow("kept POST, closed before a byte")
            << true << true << QByteArray() << closed << fresh << 2;
        QTest::newRow("kept, closed within the head")
            << true << false << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << closed << fresh << 1;
        QTest::newRow("kept, closed within the body")
            << true << false << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nfre")
            << closed << fresh << 1;
        QTest::newRow("kept POST, reset after a byte")
            << true << true << QByteArray("H") << failed << fresh << 1;
        QTest::newRow("kept, and the new one closed before a byte too")
            << true << false << QByteArray() << closed << QByteArray() << 2;
        QTest::newRow("new, closed before a byte")
            << false << false << QByteArray() << closed << fresh << 1;
    }
    void sentOnceMore() {
        QFETCH(bool, kept);
        QFETCH(bool, post);
        QFETCH(QByteArray, before);
        QFETCH(int, end);
        QFETCH(QByteArray, second);
        QFETCH(int, sends);
        Wire wire;
        if (kept) {
            const Outcome warm = wire.start("http://portal.test/warm");
            wire.at(0)->arrive(answer("warm"));
            QVERIFY(warm->has_value() && warm->value().ok);
        }
        const Outcome outcome = wire.start("http://portal.test/page", post);
        QCOMPARE(wire.count(), 1);
        QPointer<ScriptedTransport> first = wire.at(0);
        const QByteArray request = first->written().last();
        QVERIFY(request.startsWith(post ? "POST /page " : "GET /page "));
        if (!before.isEmpty()) first->arrive(before);
        first->end(End(end), End(end) == End::Failed ? QStringLiteral("reset") : QString());
        QCOMPARE(wire.count(), sends);
        if (sends == 2) {
            ScriptedTransport *again = wire.at(1);
            QCOMPARE(again->written(), QList<QByteArray>{request});
            if (second.isEmpty())
                again->end(End::Closed);
            else
                again->arrive(second);
        }
        QCOMPARE(wire.count(), sends);
        QVERIFY(outcome->has_value());
        const bool ok = sends == 2 && !second.isEmpty();
        QVERIFY2(outcome->value().ok == ok, qPrintable(outcome->value().error));
        if (ok) QCOMPARE(outcome->value().body, QByteArray("fresh"));
    }

    // A request sent once more is not sent a third time, when a redirect
    // after the second try takes it to a kept connection that ends too.
    void notSentAThirdTime() {
        Wire wire;
        const Outcome warm = wire.start("http://portal.test/warm");
        wire.at(0)->arrive(answer("warm"));
        QVERIFY(warm->has_value() && warm->value().ok);
        const Outcome outcome = wire.start("http://portal.test/page");
        wire.at(0)->end(End::Closed);
        QCOMPARE(wire.count(), 2);
        ScriptedTransport *again = wire.at(1);
        again->arrive("HTTP/1.1 302 Found\r\nLocation: /moved\r\nContent-Length: 0\r\n\r\n");
        QCOMPARE(again->written().size(), 2);
        QVERIFY(again->written().last().startsWith("GET /moved "));
        again->end(End::Closed);
        QCOMPARE(wire.count(), 2);
        QVERIFY(outcome->has_value());
        QVERIFY(!outcome->value().ok);
    }
};

QTEST_GUILESS_MAIN(TestTransferRequest)
#include "tst_transferrequest.moc"
