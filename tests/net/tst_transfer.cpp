// The web data client against a local HTTP server: fetch modes, relay pages,
// POSTs and their outcome, failures and time-outs, proxy, logout.
#include "base/config.h"
#include "base/gbk.h"
#include "base/session.h"
#include "base/transfercontrol.h"
#include "httptestserver.h"
#include "net/gethtml.h"
#include "net/internet.h"
#include "net/logout.h"
#include "net/portalread.h"
#include "net/portalrequests.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QHash>
#include <QScopeGuard>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

using namespace PortalRequest;
using Rows = QList<QStringList>;
Q_DECLARE_METATYPE(Rows)

namespace {
QString decoded(const QByteArray &raw) {
    return Gbk::decode(QByteArray::fromPercentEncoding(raw));
}

QByteArray answerPage(const QString &rows) {
    return Gbk::encode(QStringLiteral("<html><body>start_pos<table>") + rows +
                       QStringLiteral("</table></body></html>"));
}

const QString kRows =
    QStringLiteral("<tr><td>1</td><td>凯瑞达<br>二</td></tr><tr><td>2</td><td>b</td></tr>");
const Rows kExpected{{"1", QStringLiteral("凯瑞达\r\n二")}, {"2", "b"}};

// An answer of some hundred kilobytes, so it arrives in many pieces: GBK
// text, tags, entities and line breaks in cells, rows of uneven length.
QByteArray largeAnswer() {
    static const QByteArray answer = [] {
        QByteArray body = "<html><body>start_pos<table>\r\n";
        for (int r = 0; r < 6000; ++r) {
            body += "<tr><td>" + QByteArray::number(r) + "</td>";
            body += Gbk::encode(QStringLiteral("<td><b>凯瑞达</b> %1 &lt;x&gt;</td>").arg(r));
            body += r % 7 == 0 ? "<td>a<br>b</TD>" : "<td align=right>  12.50 </td>";
            if (r % 11 == 0) body += "<td>" + QByteArray(3000, 'z') + "</td>";
            body += "</tr>\r\n";
        }
        return body + "</table></body></html>";
    }();
    return answer;
}

// A table of some hundred kilobytes, small enough to fetch many times over.
QByteArray tableAnswer() {
    static const QByteArray answer = [] {
        QByteArray body = "<html><body>start_pos<table>\r\n";
        for (int r = 0; r < 4000; ++r)
            body += Gbk::encode(
                QStringLiteral("<tr><td>%1</td><td>凯瑞达 %1</td><td>12.50</td></tr>\r\n").arg(r));
        return body + "</table></body></html>";
    }();
    return answer;
}

// A certificate for 127.0.0.1, valid from 2000 to 2199, and its key.
const char kCertificate[] = "-----BEGIN CERTIFICATE-----\n"
                            "MIIBUDCB9qADAgECAhQBSj/AEuGeHK+WvpijdKowBvSC1TAKBggqhkjOPQQDAjAU\n"
                            "MRIwEAYDVQQDDAkxMjcuMC4wLjEwIBcNMDAwMTAxMDAwMDAwWhgPMjE5OTEyMzEw\n"
                            "MDAwMDBaMBQxEjAQBgNVBAMMCTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49\n"
                            "AwEHA0IABPUlHvR4uycVTK5Tw57XUcNv/dLCEO9JN+aR9H/eWVvukVWYls+WeryQ\n"
                            "DGdhEnX/SrYZ0Tr8EAZrnSZsnQvuxVijJDAiMA8GA1UdEQQIMAaHBH8AAAEwDwYD\n"
                            "VR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNJADBGAiEA681kP2PSzH3l7OWSTA74\n"
                            "tJp/dEQCNsuCS5mYFiMEjc0CIQDgpGrPOTQjPlWCU6ZmQHzYcPdQCqrKAuDVGdPR\n"
                            "DtTGUg==\n"
                            "-----END CERTIFICATE-----\n";
const char kKey[] = "-----BEGIN PRIVATE KEY-----\n"
                    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgRounw84QqJB5YeiL\n"
                    "Qgr1VACGZkRdjF/79urnASvV5WOhRANCAAT1JR70eLsnFUyuU8Oe11HDb/3SwhDv\n"
                    "STfmkfR/3llb7pFVmJbPlnq8kAxnYRJ1/0q2GdE6/BAGa50mbJ0L7sVY\n"
                    "-----END PRIVATE KEY-----\n";

// The test certificate and key, for a server.
QSslConfiguration serverTls() {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(QByteArray(kCertificate)));
    tls.setPrivateKey(QSslKey(QByteArray(kKey), QSsl::Ec));
    return tls;
}

// The test certificate trusted by every TLS connection while it lives.
class TrustedTestCertificate {
public:
    TrustedTestCertificate() : saved_(QSslConfiguration::defaultConfiguration()) {
        QSslConfiguration trusting = saved_;
        trusting.addCaCertificate(QSslCertificate(QByteArray(kCertificate)));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    ~TrustedTestCertificate() { QSslConfiguration::setDefaultConfiguration(saved_); }
    TrustedTestCertificate(const TrustedTestCertificate &) = delete;
    TrustedTestCertificate &operator=(const TrustedTestCertificate &) = delete;

private:
    QSslConfiguration saved_;
};

Rows readRows(GetHtml &html, int cols) {
    Rows rows;
    while (html.GetRow()) {
        QStringList cells;
        for (int i = 0; i < cols; ++i) {
            bool ok = false;
            cells << html.GetRowItem(&ok);
            if (!ok) return rows;
        }
        rows << cells;
    }
    return rows;
}

HttpTestResponse page(const QByteArray &body) {
    HttpTestResponse r;
    r.body = body;
    return r;
}

// A few portal pages and some misbehaving ones.
struct MiniPortal {
    QHash<QString, QString> registered; // close relay: url_no -> address
    QSet<int> served;                   // connections that carried an answer
    quint16 port = 0;

    HttpTestResponse operator()(const HttpTestRequest &request) {
        HttpTestResponse r = answer(request);
        served.insert(request.connection);
        return r;
    }

    HttpTestResponse answer(const HttpTestRequest &request) {
        const QByteArray path = request.path();
        if (path.endsWith("_vti_detail_field_s.asp") || path == "/_vti_comm/review.asp")
            return page(answerPage(kRows));
        if (path == "/_vti_login/_vti_logout2.asp") return page(answerPage(QString()));
        if (path == "/_vti_comm/close.asp") {
            if (request.method == "POST") {
                registered.insert(decoded(HttpTestRequest::param(request.body, "url_no")),
                                  decoded(HttpTestRequest::param(request.body, "review")));
                return page("ok");
            }
            const QString key = decoded(HttpTestRequest::param(request.query(), "url_no"));
            return page(registered.contains(key) ? answerPage(kRows) : QByteArray("none"));
        }
        if (path == "/slow") {
            HttpTestResponse r = page("done");
            r.delayMs = 800;
            return r;
        }
        if (path == "/trickle") {
            // Bytes keep coming, each well within the time-out, for far longer than it.
            HttpTestResponse r = page(answerPage(kRows));
            r.trickleMs = 100;
            return r;
        }
        if (path == "/never") {
            HttpTestResponse r;
            r.kind = HttpTestResponse::NeverAnswer;
            return r;
        }
        if (path == "/close") {
            HttpTestResponse r;
            r.kind = HttpTestResponse::CloseConnection;
            return r;
        }
        if (path == "/truncated") {
            HttpTestResponse r;
            r.raw = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nstart_pos<table><tr><td>1</td>";
            return r;
        }
        if (path == "/error") {
            HttpTestResponse r = page(answerPage(kRows));
            r.status = 500;
            return r;
        }
        if (path == "/redirect-same" || path == "/redirect-other") {
            HttpTestResponse r;
            r.status = 302;
            const QByteArray host = path == "/redirect-same" ? "127.0.0.1" : "localhost";
            r.headers.append({"Location", "http://" + host + ":" + QByteArray::number(port) +
                                              "/_vti_login/_vti_detail_field_s.asp"});
            return r;
        }
        if (path == "/big") {
            QByteArray body = "start_pos<table><tr><td>";
            body.append(QByteArray(50 * 1024 * 1024, 'x'));
            body.append("</td></tr></table>");
            return page(body);
        }
        if (path == "/flood" || path == "/flood-declared") {
            // A hostile answer of 400 MB, with or without announcing its size.
            HttpTestResponse r;
            r.floodBytes = qint64(400) * 1024 * 1024;
            if (path == "/flood-declared")
                r.headers.append({"Content-Length", QByteArray::number(r.floodBytes)});
            return r;
        }
        if (path == "/large") return page(largeAnswer());
        if (path == "/large-unsized" || path == "/large-cut") {
            // Without a length, read until the connection ends; or cut off
            // far before the length announced.
            HttpTestResponse r;
            r.raw = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
            if (path == "/large-cut")
                r.raw +=
                    "Content-Length: " + QByteArray::number(largeAnswer().size() + 100000) + "\r\n";
            r.raw += "\r\n" + largeAnswer();
            return r;
        }
        if (path.startsWith("/table-")) return tablePage(request);
        if (path == "/idle-closed" || path == "/reused-head-cut" || path == "/reused-body-cut") {
            // On a connection that already carried an answer: closed at once,
            // or after part of the answer's head or body.
            HttpTestResponse r = page("fresh");
            if (!served.contains(request.connection)) return r;
            if (path == "/idle-closed")
                r.kind = HttpTestResponse::CloseConnection;
            else
                r.raw = path == "/reused-head-cut"
                            ? QByteArray("HTTP/1.1 200 OK\r\nContent-Le")
                            : QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nfre");
            return r;
        }
        if (path == "/redirect-post") {
            // Redirected by the status in the query to the page that echoes.
            HttpTestResponse r;
            r.status = HttpTestRequest::param(request.query(), "status").toInt();
            r.headers.append({QByteArray("Location"), QByteArray("/echo")});
            r.keepAlive = true;
            return r;
        }
        if (path == "/echo") return page(request.method + " " + request.body);
        if (path == "/redirect-loop") {
            HttpTestResponse r;
            r.status = 302;
            r.headers.append({QByteArray("Location"), QByteArray("/redirect-loop")});
            return r;
        }
        if (path == "/garbage") {
            QByteArray body = "start_pos<table><tr><td>";
            for (int i = 0; i < 4096; ++i)
                body.append(char((i * 151 + 7) % 256));
            body.append("</td></tr></table>");
            return page(body);
        }
        HttpTestResponse r;
        r.status = 404;
        return r;
    }

    // The table answer whole, cut short, or with nothing, in the framings a
    // server may choose; "missing" in the query is how many announced bytes
    // never come.
    static HttpTestResponse tablePage(const HttpTestRequest &request) {
        const QByteArray path = request.path();
        const QByteArray table = tableAnswer();
        const qsizetype missing = HttpTestRequest::param(request.query(), "missing").toLongLong();
        HttpTestResponse r;
        if (path == "/table-kept") {
            r.body = table;
            r.keepAlive = true;
            return r;
        }
        r.raw = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
        if (path == "/table-empty") {
            r.raw += "Content-Length: 0\r\nConnection: keep-alive\r\n\r\n";
            r.keepAlive = true;
        } else if (path == "/table-sized") {
            r.raw += "Content-Length: " + QByteArray::number(table.size() + missing) +
                     "\r\nConnection: close\r\n\r\n" + table;
        } else if (path == "/table-half") {
            r.raw += "Content-Length: " + QByteArray::number(table.size()) +
                     "\r\nConnection: close\r\n\r\n" + table.left(table.size() / 2);
        } else if (path == "/table-offered" || path == "/table-offered-half") {
            // Compressed when the client says it takes that; the length
            // announced is then the compressed one.
            QByteArray body = table;
            if (request.header("Accept-Encoding").contains("deflate")) {
                body = qCompress(table).mid(4); // the zlib stream without Qt's size prefix
                r.raw += "Content-Encoding: deflate\r\n";
            }
            r.raw += "Content-Length: " + QByteArray::number(body.size()) +
                     "\r\nConnection: close\r\n\r\n";
            r.raw += path == "/table-offered" ? body : body.left(body.size() / 2);
        } else if (path == "/table-unsized") {
            r.raw += "Connection: close\r\n\r\n" + table;
        } else if (path == "/table-chunked-cut") {
            // Every chunk of the table but not the last (zero-size) one, or
            // cut off within a chunk, then closed.
            const QByteArray chunks = HttpTestServer::chunked(table, 16 * 1024);
            r.raw += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
                     chunks.left(chunks.size() - 5 - missing);
            // A pause before the close (milliseconds in the query), so the
            // chunks may have been read when it comes.
            r.closeAfterMs = HttpTestRequest::param(request.query(), "pause").toInt();
        } else if (path == "/table-chunked-ext") {
            // Small chunks with extensions and a trailer, kept alive: the
            // reads split sizes, data and line ends anywhere.
            r.raw += "Transfer-Encoding: chunked\r\n\r\n";
            for (qsizetype at = 0; at < table.size(); at += 1000) {
                const QByteArray piece = table.mid(at, 1000);
                r.raw += QByteArray::number(piece.size(), 16) + ";n=" + QByteArray::number(at % 7) +
                         "\r\n" + piece + "\r\n";
            }
            r.raw += "0;end\r\nX-Sum: " + QByteArray::number(table.size()) + "\r\n\r\n";
            r.keepAlive = true;
        } else if (path == "/table-overlong") {
            // Bytes beyond the announced length on a kept connection.
            r.raw += "Content-Length: " + QByteArray::number(table.size()) + "\r\n\r\n" + table +
                     "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\njunk";
            r.keepAlive = true;
        } else if (path == "/table-none") {
            r.raw = "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n";
            r.keepAlive = true;
        } else if (path == "/table-chunked" || path == "/table-chunked-kept") {
            const bool kept = path == "/table-chunked-kept";
            r.raw += "Transfer-Encoding: chunked\r\nConnection: ";
            r.raw += kept ? "keep-alive\r\n\r\n" : "close\r\n\r\n";
            r.raw += HttpTestServer::chunked(table, 16 * 1024);
            r.keepAlive = kept;
        } else {
            r.raw.clear();
            r.status = 404;
        }
        return r;
    }
};
} // namespace

class TestTransfer : public QObject {
    Q_OBJECT
private:
    // The deadline for answers of tens of megabytes: on a loaded machine
    // they take longer than the usual 30 s, and their size is what is
    // tested, not the deadline.
    static constexpr int kLongAnswerMs = 150000;

    std::unique_ptr<HttpTestServer> server_;
    std::shared_ptr<MiniPortal> portal_ = std::make_shared<MiniPortal>();

    QString direct() const { return fieldQuery(Folder::Login, "SHEN", "id,shen,"); }

private slots:
    void initTestCase() {
        TestEnv::init();
        auto portal = portal_;
        server_ = std::make_unique<HttpTestServer>(
            [portal](const HttpTestRequest &r) { return (*portal)(r); });
        portal_->port = server_->port();
    }
    void init() {
        TestEnv::resetState();
        Config::WebRoot = server_->baseUrl();
        TransferControl::instance().setAccessType(1);
        TransferControl::instance().setTimeout(30000);
        server_->clearRequests();
    }
    void cleanupTestCase() { server_.reset(); }

    void fetchModes_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("direct") << 2 << QByteArray("/_vti_login/_vti_detail_field_s.asp");
        QTest::newRow("relay") << 1 << QByteArray("/_vti_comm/review.asp");
        QTest::newRow("none") << 0 << QByteArray();
    }
    void fetchModes() {
        QFETCH(int, mode);
        QFETCH(QByteArray, path);
        testSession().FetchMode = mode;
        Rows rows;
        QCOMPARE(PortalRead::allRows(direct(), 2, rows), !path.isEmpty());
        const QList<HttpTestRequest> requests = server_->requests();
        if (path.isEmpty()) {
            QVERIFY(requests.isEmpty());
            QVERIFY(rows.isEmpty());
            return;
        }
        QCOMPARE(rows, kExpected);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).method, QByteArray("GET"));
        QCOMPARE(requests.at(0).path(), path);
        if (mode == 1) {
            QCOMPARE(decoded(HttpTestRequest::param(requests.at(0).query(), "review")), direct());
        } else {
            QCOMPARE(decoded(HttpTestRequest::param(requests.at(0).query(), "STABLE")),
                     QStringLiteral("SHEN"));
            QCOMPARE(decoded(HttpTestRequest::param(requests.at(0).query(), "STRDATA")),
                     QStringLiteral("id,shen,"));
        }
    }

    void oneRecordAndNumber() {
        testSession().FetchMode = 2;
        QStringList last{"kept"};
        QVERIFY(PortalRead::lastRow(direct(), 2, last));
        QCOMPARE(last, kExpected.last());
        qint64 number = -1;
        QVERIFY(PortalRead::firstCellNumber(direct(), number));
        QCOMPARE(number, qint64(2));
    }

    // Fetch mode 0: the address is registered by POST, the relay page read twice.
    void closeRelay() {
        testSession().FetchMode = 0;
        Rows rows;
        QVERIFY(PortalRead::rowsThroughCloseRelay(
            direct(), 2, [&rows](const QStringList &cells) { rows << cells; }));
        QCOMPARE(rows, kExpected);
        const QList<HttpTestRequest> requests = server_->requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests.at(0).method, QByteArray("POST"));
        QCOMPARE(requests.at(0).path(), QByteArray("/_vti_comm/close.asp"));
        QCOMPARE(requests.at(0).header("Content-Type"),
                 QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(decoded(HttpTestRequest::param(requests.at(0).body, "review")), direct());
        for (int i = 1; i < 3; ++i) {
            QCOMPARE(requests.at(i).method, QByteArray("GET"));
            QCOMPARE(requests.at(i).target, QByteArray("/_vti_comm/close.asp?url_no=login_qy"));
        }
    }

    // A GET issued while a POST runs waits for it and then gets its page.
    void getAfterRunningPost() {
        testSession().FetchMode = 2;
        GetHtml poster;
        const PostHandle post =
            poster.post(server_->baseUrl() + "slow", QStringLiteral("JISH=a b"));
        QCOMPARE(post, poster.lastPost());
        QVERIFY(TransferControl::instance().stillExecuting());
        Rows rows;
        QVERIFY(PortalRead::allRows(direct(), 2, rows));
        QCOMPARE(rows, kExpected);
        QVERIFY(post->finished());
        QVERIFY(post->succeeded());
        QVERIFY(!TransferControl::instance().stillExecuting());
        const QList<HttpTestRequest> requests = server_->requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).method, QByteArray("POST"));
        QCOMPARE(requests.at(0).body, QByteArray("JISH=a b"));
    }

    // A second POST yields to the event loop while the first one runs.
    void postYieldsWhileBusy() {
        GetHtml html;
        const PostHandle first = html.post(server_->baseUrl() + "slow", "a=1");
        QVERIFY(first);
        QCOMPARE(first, html.lastPost());
        bool timerRan = false;
        QTimer::singleShot(50, [&timerRan] { timerRan = true; });
        html.post(server_->baseUrl() + "slow", "a=2");
        QVERIFY(timerRan);
        QVERIFY(first->finished());
        QVERIFY(html.lastPost()->wait());
    }

    void postOutcome_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("succeeded");
        QTest::newRow("answered") << "slow" << true;
        QTest::newRow("server error") << "error" << false;
        QTest::newRow("connection closed") << "close" << false;
        QTest::newRow("unknown page") << "nothing-here" << false;
    }
    void postOutcome() {
        QFETCH(QString, page);
        QFETCH(bool, succeeded);
        const PostHandle post = PortalRead::post({server_->baseUrl() + page, "x=1"});
        QCOMPARE(post->wait(), succeeded);
        QCOMPARE(post->state(), succeeded ? PostOutcome::Succeeded : PostOutcome::Failed);
    }

    void cancelEndsPost() {
        const PostHandle post = PortalRead::post({server_->baseUrl() + "never", "x=1"});
        QVERIFY(TransferControl::instance().stillExecuting());
        TransferControl::instance().cancel();
        QVERIFY(!post->wait());
        QVERIFY(!TransferControl::instance().stillExecuting());
    }

    void failures_data() {
        QTest::addColumn<QString>("page");
        QTest::newRow("never answers") << "never";
        QTest::newRow("connection closed") << "close";
        QTest::newRow("truncated") << "truncated";
        QTest::newRow("server error") << "error";
        QTest::newRow("redirect to another host") << "redirect-other";
    }
    void failures() {
        QFETCH(QString, page);
        TransferControl::instance().setTimeout(300);
        testSession().FetchMode = 2;
        QElapsedTimer clock;
        clock.start();
        GetHtml html;
        QCOMPARE(html.GetUrl(2, server_->baseUrl() + page), QString());
        QVERIFY(html.failed());
        Rows rows;
        QVERIFY(!PortalRead::allRows(server_->baseUrl() + page, 1, rows));
        QVERIFY(rows.isEmpty());
        // Far below the default 30 s: the configured time-out applies.
        QVERIFY(clock.elapsed() < 10000);
    }

    // The time-out is a deadline for the whole request, not a limit on silence.
    void tricklingAnswerEndsAtTheDeadline() {
        TransferControl::instance().setTimeout(700);
        QElapsedTimer clock;
        clock.start();
        const TransferResult result =
            TransferControl::instance().get(server_->baseUrl() + "trickle");
        const qint64 took = clock.elapsed();
        QVERIFY(!result.ok);
        QVERIFY(result.body.isEmpty());
        // The whole answer would take more than ten seconds at that pace.
        QVERIFY2(took < 5000, qPrintable(QString::number(took)));
        QVERIFY2(took >= 650, qPrintable(QString::number(took)));

        GetHtml html;
        QCOMPARE(html.GetUrl(2, server_->baseUrl() + "trickle"), QString());
        QVERIFY(html.failed());
    }

    void nobodyListening() {
        quint16 port = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        GetHtml html;
        QCOMPARE(html.GetUrl(2, QStringLiteral("http://127.0.0.1:%1/x").arg(port)), QString());
        QVERIFY(html.failed());
    }

    void redirectOnSameHost() {
        GetHtml html;
        QVERIFY(html.fetchTable(2, server_->baseUrl() + "redirect-same"));
        QCOMPARE(html.GetARRAY(2).at(2, 2), QStringLiteral("b"));
    }

    void answersOfAnyContent() {
        testSession().FetchMode = 2;
        TransferControl::instance().setTimeout(kLongAnswerMs);
        QStringList cell;
        QVERIFY(PortalRead::lastRow(server_->baseUrl() + "big", 1, cell));
        QCOMPARE(cell.value(0).size(), 50 * 1024 * 1024);
        QVERIFY(PortalRead::lastRow(server_->baseUrl() + "garbage", 1, cell));
        QVERIFY(!cell.value(0).isEmpty());
    }

    // Large answers are cut while they arrive and read as the same bytes
    // cut when read; cells not bounded by rows read on as well.
    void largeAnswers_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("cols");
        QTest::newRow("length announced") << "large" << 3;
        QTest::newRow("length not announced") << "large-unsized" << 3;
        QTest::newRow("rows read short") << "large" << 2;
        QTest::newRow("rows read long") << "large-unsized" << 4;
    }
    void largeAnswers() {
        QFETCH(QString, page);
        QFETCH(int, cols);
        GetHtml read;
        QVERIFY(read.setRawAnswer(largeAnswer()));
        const Rows want = readRows(read, cols);
        QVERIFY(want.size() > 1000);

        GetHtml html;
        QVERIFY(html.fetchTable(2, server_->baseUrl() + page));
        QCOMPARE(readRows(html, cols), want);
        QCOMPARE(html.failed(), read.failed());
        testSession().FetchMode = 2;
        Rows rows;
        QCOMPARE(PortalRead::allRows(server_->baseUrl() + page, cols, rows), !read.failed());
        QCOMPARE(rows, want);
    }

    // A reader that stops after a row, its answer still being cut, and one
    // that reads nothing: the next answers read whole.
    void largeAnswerLeftEarly() {
        for (int round = 0; round < 3; ++round) {
            GetHtml html;
            QVERIFY(html.fetchTable(2, server_->baseUrl() + "large"));
            if (round == 1) continue;
            QVERIFY(html.GetRow());
            QCOMPARE(html.GetRowItem(), QStringLiteral("0"));
        }
        GetHtml read;
        QVERIFY(read.setRawAnswer(largeAnswer()));
        GetHtml html;
        QVERIFY(html.fetchTable(2, server_->baseUrl() + "large"));
        QCOMPARE(readRows(html, 3), readRows(read, 3));
    }

    // An answer broken off after much of it came leaves nothing to read.
    void largeAnswerBrokenOff() {
        GetHtml html;
        QVERIFY(!html.fetchTable(2, server_->baseUrl() + "large-cut"));
        QVERIFY(html.failed());
        QVERIFY(!html.GetRow());
        QCOMPARE(html.HtmlCursor(), QString());
        QVERIFY(html.fetchTable(2, server_->baseUrl() + "large"));
        QVERIFY(!html.failed());
        QVERIFY(html.GetRow());
        QCOMPARE(html.GetRowItem(), QStringLiteral("0"));
    }

    // An answer that ends before its announced length, or before its last
    // chunk, fails as a broken transfer every time, however the end falls
    // against the reads; the reader gets no rows of it.
    void shortAnswersFail_data() {
        QTest::addColumn<QString>("page");
        QTest::newRow("closed in the middle of the table") << "table-half";
        QTest::newRow("last byte missing") << "table-sized?missing=1";
        QTest::newRow("last 100000 bytes missing") << "table-sized?missing=100000";
        QTest::newRow("compressed if offered, closed in the middle") << "table-offered-half";
        QTest::newRow("chunked, closed before the last chunk") << "table-chunked-cut";
        QTest::newRow("chunked, closed within a chunk") << "table-chunked-cut?missing=1000";
    }
    void shortAnswersFail() {
        QFETCH(QString, page);
        QElapsedTimer clock;
        clock.start();
        int takenWhole = 0;
        int rounds = 0;
        // The cut races the reads differently each time: many rounds, bounded
        // in time for a loaded machine, the close after pauses of 0 to 20 ms.
        for (; rounds < 200 && clock.elapsed() < 30000; ++rounds) {
            const QString url = server_->baseUrl() + page + (page.contains('?') ? "&" : "?") +
                                QStringLiteral("pause=%1").arg(rounds % 5 * 5);
            if (rounds % 2 == 0) {
                const TransferResult result = TransferControl::instance().get(url);
                if (result.ok || !result.body.isEmpty()) ++takenWhole;
            } else {
                GetHtml html;
                if (html.fetchTable(2, url) || !html.failed() || html.GetRow()) ++takenWhole;
            }
        }
        QVERIFY2(
            takenWhole == 0,
            qPrintable(
                QStringLiteral("%1 of %2 short answers taken whole").arg(takenWhole).arg(rounds)));
        // The next answer reads whole.
        const TransferResult whole =
            TransferControl::instance().get(server_->baseUrl() + "table-sized");
        QVERIFY2(whole.ok, qPrintable(whole.error));
        QCOMPARE(whole.body, tableAnswer());
    }

    // The ordinary answers beside those cuts: exactly their length, empty
    // with a length of 0, chunked to the last chunk, and without a length,
    // ended by the close.
    void wholeAnswersRead_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("empty");
        QTest::newRow("exactly the announced length") << "table-sized" << false;
        QTest::newRow("Content-Length: 0") << "table-empty" << true;
        QTest::newRow("chunked, then closed") << "table-chunked" << false;
        QTest::newRow("chunked, kept alive") << "table-chunked-kept" << false;
        QTest::newRow("chunked, extensions and trailer") << "table-chunked-ext" << false;
        QTest::newRow("204, a length beside it") << "table-none" << true;
        QTest::newRow("no length, ended by the close") << "table-unsized" << false;
        QTest::newRow("compressed if offered") << "table-offered" << false;
    }
    void wholeAnswersRead() {
        QFETCH(QString, page);
        QFETCH(bool, empty);
        const QString url = server_->baseUrl() + page;
        GetHtml read;
        QVERIFY(read.setRawAnswer(tableAnswer()));
        const Rows want = readRows(read, 3);
        QVERIFY(want.size() == 4000);
        for (int round = 0; round < 3; ++round) {
            const TransferResult result = TransferControl::instance().get(url);
            QVERIFY2(result.ok, qPrintable(result.error));
            QCOMPARE(result.body, empty ? QByteArray() : tableAnswer());
            GetHtml html;
            if (empty) {
                QCOMPARE(html.GetUrl(2, url), QString());
            } else {
                QVERIFY(html.fetchTable(2, url));
                QCOMPARE(readRows(html, 3), want);
            }
            QVERIFY(!html.failed());
        }
    }

    // A connection kept alive after a whole answer carries the next request,
    // whose answer reads whole too; a cut after it still fails.
    void keepAliveReuse() {
        const QString kept = server_->baseUrl() + "table-kept";
        for (int round = 0; round < 3; ++round) {
            const TransferResult result = TransferControl::instance().get(kept);
            QVERIFY2(result.ok, qPrintable(result.error));
            QCOMPARE(result.body, tableAnswer());
        }
        QVERIFY(TransferControl::instance().get(server_->baseUrl() + "table-empty").ok);
        QVERIFY(!TransferControl::instance().get(server_->baseUrl() + "table-half").ok);
        // The four whole answers came on one connection; the cut one was
        // asked for once: bytes of its answer came before the close.
        const QList<HttpTestRequest> requests = server_->requests();
        QCOMPARE(requests.size(), 5);
        for (int i = 0; i < requests.size(); ++i) {
            QCOMPARE(requests.at(i).path() == "/table-half", i >= 4);
            if (i < 4) QCOMPARE(requests.at(i).connection, requests.at(0).connection);
        }
    }

    // An answer followed by bytes beyond its length reads whole, and its
    // connection carries no further request: those bytes are no answer to it.
    void bytesBeyondTheAnswer() {
        TransferControl &control = TransferControl::instance();
        for (int round = 0; round < 2; ++round) {
            const TransferResult result = control.get(server_->baseUrl() + "table-overlong");
            QVERIFY2(result.ok, qPrintable(result.error));
            QCOMPARE(result.body, tableAnswer());
        }
        const TransferResult next = control.get(server_->baseUrl() + "table-kept");
        QVERIFY2(next.ok, qPrintable(next.error));
        QCOMPARE(next.body, tableAnswer());
        const QList<HttpTestRequest> requests = server_->requests();
        QCOMPARE(requests.size(), 3);
        QVERIFY(requests.at(1).connection != requests.at(0).connection);
        QVERIFY(requests.at(2).connection != requests.at(1).connection);
    }

    // A server that sends bytes nobody asked for 0 to 3 ms after each answer
    // on a kept connection, while the next request is on its way: no answer
    // is made of bytes that were there before the request was asked for, and
    // no request fails for them; the connection holding them is left for a
    // new one. (Bytes that leave the server after the client looked and
    // before its request arrived are indistinguishable from an answer for
    // any client; they are counted apart.)
    void surplusAfterEachAnswer_data() {
        QTest::addColumn<QByteArray>("surplus");
        QTest::newRow("a second answer")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nEVIL");
        QTest::newRow("three stray bytes") << QByteArray("xyz");
    }
    void surplusAfterEachAnswer() {
        using Clock = std::chrono::steady_clock;
        QFETCH(QByteArray, surplus);
        auto answers = std::make_shared<std::atomic<int>>(0);
        HttpTestServer server([surplus, answers](const HttpTestRequest &) {
            HttpTestResponse r = page("good");
            r.keepAlive = true;
            r.surplus = surplus;
            // Spread evenly over 0 to 3 ms from one answer to the next.
            r.surplusAfterUs = answers->fetch_add(1) * 1009 % 3001;
            return r;
        });
        struct Round {
            Clock::time_point asked, answered;
            QString wrong; // what was taken or why it failed
        };
        QList<Round> wrong;
        int rounds = 0;
        QElapsedTimer clock;
        clock.start();
        for (; rounds < 300 && clock.elapsed() < 60000; ++rounds) {
            Round round;
            round.asked = Clock::now();
            const TransferResult result = TransferControl::instance().get(server.baseUrl() + "p");
            round.answered = Clock::now();
            if (!result.ok || result.body != "good") {
                round.wrong = result.ok ? QString::fromLatin1(result.body) : result.error;
                wrong.append(round);
            }
        }
        const QList<Clock::time_point> sent = server.surplusTimes();
        QStringList before;
        int onTheirWay = 0;
        for (const Round &round : wrong) {
            const bool meanwhile = std::any_of(sent.begin(), sent.end(), [&](auto at) {
                return at >= round.asked && at <= round.answered;
            });
            if (meanwhile)
                ++onTheirWay;
            else
                before << round.wrong;
        }
        QVERIFY2(before.isEmpty(),
                 qPrintable(QStringLiteral("of %1 requests %2 took bytes there before they were "
                                           "asked for as their answer or failed for them: %3")
                                .arg(rounds)
                                .arg(before.size())
                                .arg(before.join(QStringLiteral("; ")))));
        qInfo("%d of %d requests met bytes that left the server while they were on their way",
              onTheirWay, rounds);
    }

    // A kept connection that the server closed while it was idle, before a
    // byte of the answer came, carries the request once more on a new one,
    // POST and GET alike.
    void retryAfterIdleClose_data() {
        QTest::addColumn<bool>("post");
        QTest::newRow("GET") << false;
        QTest::newRow("POST") << true;
    }
    void retryAfterIdleClose() {
        QFETCH(bool, post);
        TransferControl &control = TransferControl::instance();
        QVERIFY(control.get(server_->baseUrl() + "table-kept").ok);
        const QString url = server_->baseUrl() + "idle-closed";
        if (post) {
            QVERIFY(control.post(url, "x=1")->wait());
        } else {
            const TransferResult result = control.get(url);
            QVERIFY2(result.ok, qPrintable(result.error));
            QCOMPARE(result.body, QByteArray("fresh"));
        }
        const QList<HttpTestRequest> requests = server_->requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests.at(1).connection, requests.at(0).connection);
        QVERIFY(requests.at(2).connection != requests.at(0).connection);
        QCOMPARE(requests.at(2).method, QByteArray(post ? "POST" : "GET"));
        QCOMPARE(requests.at(2).body, QByteArray(post ? "x=1" : ""));
    }

    // Once any byte of the answer came, a close is final: the request is
    // not sent again.
    void noRetryAfterAnswerBytes_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("post");
        QTest::newRow("GET, head cut") << "reused-head-cut" << false;
        QTest::newRow("GET, body cut") << "reused-body-cut" << false;
        QTest::newRow("POST, head cut") << "reused-head-cut" << true;
    }
    void noRetryAfterAnswerBytes() {
        QFETCH(QString, page);
        QFETCH(bool, post);
        TransferControl &control = TransferControl::instance();
        QVERIFY(control.get(server_->baseUrl() + "table-kept").ok);
        const QString url = server_->baseUrl() + page;
        if (post) {
            QVERIFY(!control.post(url, "x=1")->wait());
        } else {
            const TransferResult result = control.get(url);
            QVERIFY(!result.ok);
            QVERIFY(result.body.isEmpty());
        }
        const QList<HttpTestRequest> requests = server_->requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(1).connection, requests.at(0).connection);
    }

    // A redirect of a POST is followed by a GET, as browsers do, except
    // 307 and 308, which keep the POST and its body; a redirect loop ends.
    void postRedirects_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("echo");
        QTest::newRow("301") << 301 << QByteArray("GET ");
        QTest::newRow("302") << 302 << QByteArray("GET ");
        QTest::newRow("303") << 303 << QByteArray("GET ");
        QTest::newRow("307") << 307 << QByteArray("POST a=1");
        QTest::newRow("308") << 308 << QByteArray("POST a=1");
    }
    void postRedirects() {
        QFETCH(int, status);
        QFETCH(QByteArray, echo);
        const QString url =
            server_->baseUrl() + QStringLiteral("redirect-post?status=%1").arg(status);
        QVERIFY(TransferControl::instance().post(url, "a=1")->wait());
        const QList<HttpTestRequest> requests = server_->requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(1).method + " " + requests.at(1).body, echo);
        QCOMPARE(requests.at(1).header("Content-Type").isEmpty(), echo.startsWith("GET"));
        const TransferResult got = TransferControl::instance().get(url);
        QVERIFY2(got.ok, qPrintable(got.error));
        QCOMPARE(got.body, QByteArray("GET "));

        const TransferResult loop =
            TransferControl::instance().get(server_->baseUrl() + "redirect-loop");
        QVERIFY(!loop.ok);
        QVERIFY(server_->requests().size() < 40);
    }

    // An answer beyond the bound fails as a transfer failure, well before
    // all of it has come in, and the next request works as usual.
    void answerTooLarge_data() {
        QTest::addColumn<QString>("page");
        QTest::newRow("size announced") << "flood-declared";
        QTest::newRow("size not announced") << "flood";
    }
    void answerTooLarge() {
        QFETCH(QString, page);
        testSession().FetchMode = 2;
        TransferControl::instance().setTimeout(kLongAnswerMs);
        const TransferResult result = TransferControl::instance().get(server_->baseUrl() + page);
        QVERIFY(!result.ok);
        QVERIFY(result.body.isEmpty());
        QVERIFY2(result.error.contains(QString::number(TransferControl::kMaxAnswerBytes)),
                 qPrintable(result.error));

        GetHtml html;
        QVERIFY(!html.fetchTable(2, server_->baseUrl() + page));
        QVERIFY(html.failed());
        QVERIFY(html.fetchTable(2, direct()));
        QVERIFY(!html.failed());
        QCOMPARE(html.GetARRAY(2).at(2, 2), QStringLiteral("b"));
    }

    void proxyAccess() {
        HttpTestServer proxy([](const HttpTestRequest &) { return page(answerPage(kRows)); });
        TransferControl &control = TransferControl::instance();
        control.setProxy(QStringLiteral("HTTP=127.0.0.1:%1 HTTP=127.0.0.1:1").arg(proxy.port()));
        control.setAccessType(2);
        GetHtml html;
        QVERIFY(html.fetchTable(
            2, "http://portal.invalid/_vti_login/_vti_detail_field_s.asp?STABLE=x"));
        QCOMPARE(proxy.requests().size(), 1);
        QVERIFY(proxy.requests().at(0).target.startsWith("http://portal.invalid/"));
        QVERIFY(server_->requests().isEmpty());

        control.setAccessType(1);
        QVERIFY(html.fetchTable(2, direct()));
        QCOMPARE(proxy.requests().size(), 1);
        QCOMPARE(server_->requests().size(), 1);
        control.setProxy(QString());

        // The system's proxy, here from the environment.
        const QByteArray savedProxy = qgetenv("http_proxy");
        const QByteArray savedNoProxy = qgetenv("no_proxy");
        const auto restore = qScopeGuard([&] {
            qputenv("http_proxy", savedProxy);
            qputenv("no_proxy", savedNoProxy);
            control.setAccessType(1);
        });
        qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(proxy.port()));
        qunsetenv("no_proxy");
        control.setAccessType(0);
        QVERIFY(html.fetchTable(2, "http://portal.invalid:8080/_vti_login/x.asp?STABLE=y"));
        QCOMPARE(proxy.requests().size(), 2);
        QCOMPARE(proxy.requests().at(1).target,
                 QByteArray("http://portal.invalid:8080/_vti_login/x.asp?STABLE=y"));
        QCOMPARE(proxy.requests().at(1).header("Host"), QByteArray("portal.invalid:8080"));
    }

    // An https address: refused while its certificate is not trusted, then
    // read whole, chunked, twice on one kept connection.
    void httpsAnswers() {
        const QSslConfiguration tls = serverTls();
        QVERIFY(!tls.localCertificate().isNull() && !tls.privateKey().isNull());
        HttpTestServer server(
            [](const HttpTestRequest &) {
                HttpTestResponse r;
                r.raw = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                        HttpTestServer::chunked(tableAnswer(), 16 * 1024);
                r.keepAlive = true;
                return r;
            },
            tls);
        TransferControl &control = TransferControl::instance();
        const QString url = server.baseUrl() + "table";
        QVERIFY(url.startsWith("https://"));
        const TransferResult untrusted = control.get(url);
        QVERIFY(!untrusted.ok);
        QVERIFY(!untrusted.error.isEmpty());
        QVERIFY(server.requests().isEmpty());

        const TrustedTestCertificate trusted;
        for (int round = 0; round < 2; ++round) {
            const TransferResult result = control.get(url);
            QVERIFY2(result.ok, qPrintable(result.error));
            QCOMPARE(result.body, tableAnswer());
        }
        const QList<HttpTestRequest> requests = server.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(1).connection, requests.at(0).connection);
        QCOMPARE(requests.at(0).target, QByteArray("/table"));
    }

    // An https answer that only the close ends is whole when the TLS close
    // came before the TCP close, and broken when the TCP connection closed
    // without it, whether the body came whole or not; an answer whose
    // announced length came whole does not need it.
    void httpsAnswerEndedByTheClose_data() {
        QTest::addColumn<bool>("sized");
        QTest::addColumn<bool>("half");
        QTest::addColumn<bool>("tlsClose");
        QTest::addColumn<bool>("ok");
        QTest::newRow("no length, TLS close") << false << false << true << true;
        QTest::newRow("no length, TCP close alone") << false << false << false << false;
        QTest::newRow("no length, half, TCP close alone") << false << true << false << false;
        QTest::newRow("length, TCP close alone") << true << false << false << true;
    }
    void httpsAnswerEndedByTheClose() {
        QFETCH(bool, sized);
        QFETCH(bool, half);
        QFETCH(bool, tlsClose);
        QFETCH(bool, ok);
        const QByteArray table = tableAnswer();
        HttpTestServer server(
            [&](const HttpTestRequest &) {
                HttpTestResponse r;
                r.raw = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
                if (sized) r.raw += "Content-Length: " + QByteArray::number(table.size()) + "\r\n";
                r.raw += "\r\n" + (half ? table.left(table.size() / 2) : table);
                r.tlsClose = tlsClose;
                return r;
            },
            serverTls());
        const TrustedTestCertificate trusted;
        for (int round = 0; round < 3; ++round) {
            const TransferResult result = TransferControl::instance().get(server.baseUrl() + "t");
            QVERIFY2(result.ok == ok, qPrintable(result.error));
            QCOMPARE(result.body, ok ? table : QByteArray());
        }
    }

    // A redirect from https is followed on the same host over https, and
    // refused to an address in the clear: the next request and the
    // member's cookie would travel unprotected.
    void httpsRedirects_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("followed");
        QTest::newRow("to http on the same host") << "to-http" << false;
        QTest::newRow("to https on the same host") << "to-https" << true;
    }
    void httpsRedirects() {
        QFETCH(QString, target);
        QFETCH(bool, followed);
        const QByteArray plain =
            "http://127.0.0.1:" + QByteArray::number(server_->port()) + "/secret";
        HttpTestServer server(
            [plain](const HttpTestRequest &request) {
                if (request.path() == "/secret") return page("secure page");
                HttpTestResponse r;
                r.status = 302;
                r.headers.append(
                    {"Location", request.path() == "/to-http" ? plain : QByteArray("/secret")});
                r.keepAlive = true;
                return r;
            },
            serverTls());
        const TrustedTestCertificate trusted;
        const TransferResult result = TransferControl::instance().get(server.baseUrl() + target);
        QVERIFY2(result.ok == followed, qPrintable(result.error));
        QCOMPARE(result.body, followed ? QByteArray("secure page") : QByteArray());
        QCOMPARE(server.requests().size(), followed ? 2 : 1);
        QVERIFY(server_->requests().isEmpty());
    }

    void logout_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("userNo");
        QTest::newRow("member") << 2 << QStringLiteral("张三 1");
        QTest::newRow("nobody logged in") << 2 << QString();
        QTest::newRow("through the relay") << 1 << QStringLiteral("u1");
        QTest::newRow("no fetching") << 0 << QStringLiteral("u1");
    }
    void logout() {
        QFETCH(int, mode);
        QFETCH(QString, userNo);
        testSession().FetchMode = mode;
        testSession().OwnUserNo = userNo;
        sendLogout();
        const QList<HttpTestRequest> requests = server_->requests();
        if (mode == 0) {
            QVERIFY(requests.isEmpty());
            return;
        }
        QCOMPARE(requests.size(), 1);
        HttpTestRequest request = requests.at(0);
        if (mode == 1) {
            const QByteArray inner =
                Gbk::encode(decoded(HttpTestRequest::param(request.query(), "review")));
            request.target = inner.mid(inner.indexOf('/', 7));
        }
        QCOMPARE(request.path(), QByteArray("/_vti_login/_vti_logout2.asp"));
        QVERIFY(request.query().startsWith("USER_NO="));
        QCOMPARE(decoded(HttpTestRequest::param(request.query(), "USER_NO")), userNo);
    }

    void logoutServerDown() {
        testSession().FetchMode = 2;
        Config::WebRoot = QStringLiteral("http://127.0.0.1:1/");
        sendLogout(); // must simply return
        Config::WebRoot.clear();
        sendLogout();
        QVERIFY(server_->requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTransfer)
#include "tst_transfer.moc"
