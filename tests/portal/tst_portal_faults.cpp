// The emulator under faults and abuse: a full disk, a store locked by
// another process, oversized requests, idle connections, and the request
// log's honesty (statuses, reasons, no password anywhere, bounded memory).
#include "emulatorfixture.h"
#include "passwords.h"
#include "portalservice.h"
#include "testenv.h"

#include <QTcpSocket>
#include <QtTest>

namespace {
// Save page shared by the save requests and the log lookups below.
const QString Add = QStringLiteral("_vti_product/_vti_add.asp");

// Builds a save of one ximu record under the condition "id=0 and qiye_id=1"; a non-empty extraText
// adds a ZHKO value, which the full-disk test uses to make each record large.
QString saveAddress(const QString &name, const QString &extraText = QString()) {
    QList<QPair<QString, QString>> params{
        {"stable", "ximu"}, {"stother", "id=0 and qiye_id=1"}, {"XIMU", name}};
    if (!extraText.isEmpty()) params.append({"ZHKO", extraText});
    return Add + u'?' + EmulatorFixture::query(params);
}

// An answer with no parsed table or no rows gives an empty string, whose toLongLong is 0, so
// callers count it the same as a refused save.
QString firstCell(const EmulatorFixture::Reply &reply) {
    const auto rows = EmulatorFixture::table(reply.text());
    return rows && !rows->isEmpty() ? rows->first().value(0) : QString();
}

// Sends bytes on a connection of its own and reads what comes back until the
// server closes it or an answer has come (bounded by time).
QByteArray exchange(quint16 port, const QByteArray &bytes) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // An empty result on a failed connect makes the callers' startsWith checks fail.
    if (!socket.waitForConnected(5000)) return QByteArray();
    socket.write(bytes);
    QByteArray in;
    QElapsedTimer timer;
    timer.start();
    // The loop ends on close by the server, on a complete answer, or after 10 s.
    while (timer.elapsed() < 10000 && socket.state() == QAbstractSocket::ConnectedState) {
        // Waiting in 200 ms steps keeps the 10 s bound checked often while data trickles in.
        socket.waitForReadyRead(200);
        in += socket.readAll();
        const qsizetype headEnd = in.indexOf("\r\n\r\n");
        if (headEnd < 0) continue;
        // Searching the lowercased data matches the header name in any case; without a
        // Content-Length the loop keeps reading until the server closes or time runs out.
        const qsizetype lengthAt = in.toLower().indexOf("content-length:");
        if (lengthAt < 0) continue;
        // 15 is the length of "content-length:", so the value runs from there to the end of that
        // line; for "Content-Length: 12\r\n" it gives 12, and the answer is complete once the data
        // reaches headEnd + 4 + 12 bytes.
        const qsizetype length = in.mid(lengthAt + 15, in.indexOf("\r\n", lengthAt) - lengthAt - 15)
                                     .trimmed()
                                     .toLongLong();
        if (in.size() >= headEnd + 4 + length) break;
    }
    in += socket.readAll();
    return in;
}
} // namespace

// Most tests share one seeded emulator; tests that need other options start an EmulatorFixture of
// their own.
class TestPortalFaults : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<EmulatorFixture> emu_;

private slots:
    void initTestCase() {
        TestEnv::init();
        emu_ = std::make_unique<EmulatorFixture>();
        QVERIFY2(emu_->isRunning(), qPrintable(emu_->error()));
    }
    void cleanupTestCase() { emu_.reset(); }

    // SQLite's size limit stands in for a full disk: every answered id is a
    // stored record, and a save that could not be stored answers 0 with the
    // reason in the log.
    void fullDiskAnswersHonestly() {
        PortalEmulator::Options options;
        // A cap of 80 pages keeps the store small; with 3000 characters of ZHKO in each record,
        // the test needs it to be reached within the 400 saves.
        options.maxPageCount = 80;
        EmulatorFixture emu(options);
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        emu.addMember("700", "pw", "满盘公司");
        QVERIFY(emu.login("700", "pw") > 0);
        const QString text(3000, u'字');
        QSet<qint64> answered;
        int refused = 0;
        // Stopping after five refusals shows that they persist rather than being one-off failures;
        // the 400 bounds the loop.
        for (int i = 0; i < 400 && refused < 5; ++i) {
            const qint64 id =
                firstCell(emu.get(saveAddress(QString::number(i), text))).toLongLong();
            if (id == 0) {
                ++refused;
                continue;
            }
            // Two saves answered with the same id would mean one stored record was reported twice.
            QVERIFY2(!answered.contains(id), "an id was answered twice");
            answered.insert(id);
        }
        QVERIFY(!answered.isEmpty());
        QCOMPARE(refused, 5);
        QSet<qint64> stored;
        for (const auto &row : emu.rows("SELECT id FROM ximu"))
            stored.insert(row.value(0).toLongLong());
        // Equal sets mean every answered id is stored and no stored row went unanswered.
        QCOMPARE(stored, answered);
        const auto log = emu.requestsTo(Add);
        // The last save logged was a refusal, so its note must give the full store as the reason.
        QVERIFY(log.last().note.contains(QStringLiteral("full"), Qt::CaseInsensitive));
    }

    // A write waits for a lock held by another process, on the writer, while
    // reads go on; once the lock is gone it is stored.
    void writeWaitsForLockWhileReadsGoOn_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("check"); // SQL giving 1 once the write is done
        QTest::newRow("save") << saveAddress("locked save")
                              << "SELECT COUNT(*) FROM ximu WHERE ximu = 'locked save'";
        QTest::newRow("delete") << QStringLiteral("_vti_product/_vti_delete.asp?") +
                                       EmulatorFixture::query(
                                           {{"stable", "ximu"}, {"stother", "id=2"}})
                                << "SELECT COUNT(*) = 0 FROM ximu WHERE id = 2";
    }
    void writeWaitsForLockWhileReadsGoOn() {
        QFETCH(QString, request);
        QFETCH(QString, check);
        // Logging in sets the session cookie that the raw request below carries.
        QVERIFY(emu_->login(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword) > 0);
        emu_->clearRequests();
        // BEGIN IMMEDIATE on the fixture's own connection takes SQLite's write lock outside the
        // server, so the server's write has to wait.
        QVERIFY(emu_->exec("BEGIN IMMEDIATE"));
        QNetworkAccessManager nam;
        // QNetworkAccessManager sends the write without waiting for it, so the test can go on
        // while it is pending.
        QNetworkRequest r(QUrl::fromEncoded((emu_->webRoot() + request).toLatin1()));
        r.setRawHeader("Cookie", emu_->session());
        QNetworkReply *write = nam.get(r);
        // Waiting until the request shows in the log means the server has taken it before the read
        // is sent.
        QTRY_VERIFY_WITH_TIMEOUT(!emu_->requests().isEmpty(), 5000);
        const auto rows = EmulatorFixture::table(
            emu_->get("_vti_login/_vti_detail_field_s.asp?STABLE=HAYE&STRDATA=id,").text());
        QVERIFY(rows.has_value());
        // HAYE holds 6 rows in the seeded store; the read must return all of them while the lock
        // is still held.
        QCOMPARE(rows->size(), 6);
        // The write must still be waiting, which shows that it and the read did not share one
        // queue.
        QVERIFY(!write->isFinished());
        QVERIFY(emu_->exec("COMMIT"));
        QSignalSpy done(write, &QNetworkReply::finished);
        // isFinished is checked first because finished may have been emitted before the spy
        // existed.
        QVERIFY(write->isFinished() || done.wait(10000));
        write->deleteLater();
        // The check query gives 1 only if the write went through once the lock was released.
        QCOMPARE(emu_->scalar(check).toInt(), 1);
    }

    // A lock held past the busy time-out: the save answers 0, says why, and
    // changes nothing.
    void writePastBusyTimeoutRefused() {
        PortalEmulator::Options options;
        options.seed = true;
        // A 200 ms busy time-out is short enough for the lock taken below to outlast it.
        options.busyTimeoutMs = 200;
        EmulatorFixture emu(options);
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        QVERIFY(emu.login(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword) > 0);
        const qint64 before = emu.countRows("ximu");
        QVERIFY(emu.exec("BEGIN IMMEDIATE"));
        // The fixture's get comes back while the lock is still held, answering 0 once the time-out
        // has passed.
        QCOMPARE(firstCell(emu.get(saveAddress("too late"))), QStringLiteral("0"));
        QVERIFY(emu.exec("COMMIT"));
        // An unchanged count after the commit shows the refused save was not stored later.
        QCOMPARE(emu.countRows("ximu"), before);
        QVERIFY(emu.requestsTo(Add).last().note.contains(QStringLiteral("locked")));
    }

    // Parts past their limits are refused as soon as they pass them: the
    // answer comes before the rest is sent.
    void oversizedRefusedEarly_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        // 52428800 is 50 × 1024 × 1024; no body follows, so a 413 can come only from the announced
        // length.
        QTest::newRow("50 MB body announced, none sent")
            << QByteArray("POST /_vti_product/_vti_add.asp HTTP/1.1\r\nHost: x\r\n"
                          "Content-Length: 52428800\r\n\r\n")
            << 413;
        // 4194305 is 4 × 1024 × 1024 + 1, one byte over the body limit, while only 11 body bytes
        // are sent.
        QTest::newRow("4 MB and one byte")
            << QByteArray("POST /_vti_product/_vti_add.asp HTTP/1.1\r\nHost: x\r\n"
                          "Content-Length: 4194305\r\n\r\nstable=ximu")
            << 413;
        // 20 KB in one header with no line end, so the refusal must come before the head is
        // complete.
        QTest::newRow("header line past 16 KB, unfinished")
            << QByteArray("GET /link/help.asp HTTP/1.1\r\nX-Big: ") + QByteArray(20 * 1024, 'a')
            << 431;
        // 400 short lines of about 60 bytes each are each within bounds, but together they pass 16
        // KB.
        QTest::newRow("many header lines past 16 KB")
            << QByteArray("GET /link/help.asp HTTP/1.1\r\n") +
                   QByteArray("X-Line: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n")
                       .repeated(400) +
                   "\r\n"
            << 431;
        // The 300 KB request line is never ended, so the 414 has to come while it is still
        // arriving.
        QTest::newRow("request line past its limit, unfinished")
            << QByteArray("GET /link/help.asp?a=") + QByteArray(300 * 1024, 'b') << 414;
        // Bytes that open no request line must be refused with 400 rather than waited on.
        QTest::newRow("a TLS hello, not a request")
            << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) << 400;
        QTest::newRow("a space before bytes that are no method")
            << QByteArray(" \x9d\xdb\x90\x94te!GET /a HTTP/1.1\r\n\r\n") << 400;
        // A leading space leaves the method empty, which is refused even though a valid request
        // follows.
        QTest::newRow("an empty method")
            << QByteArray(" GET /link/help.asp HTTP/1.1\r\n\r\n") << 400;
        // A chunked body is refused as unsupported with 501, not read as having no length.
        QTest::newRow("chunked body") << QByteArray("POST /_vti_product/_vti_add.asp HTTP/1.1\r\n"
                                                    "Transfer-Encoding: chunked\r\n\r\n")
                                      << 501;
    }
    void oversizedRefusedEarly() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        const QByteArray answer = exchange(emu_->port(), bytes);
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '),
                 answer.left(80).constData());
        // Refusals carry the same gb2312 HTML content type as pages do.
        QVERIFY(answer.contains("Content-Type: text/html; charset=gb2312\r\n"));
        // Still serving.
        QCOMPARE(emu_->get("link/help.asp").status, 200);
    }

    // Every line of a head ends in CR LF: a bare LF (which a peer in front
    // might take for a line's or the head's end) or a lone CR is refused at
    // once; a body's own line breaks are no part of the head.
    void mixedLineEndsRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");
        QTest::newRow("bare LF between header lines")
            << QByteArray("GET /link/help.asp HTTP/1.1\r\nHost: x\nContent-Length: 0\r\n\r\n")
            << 400;
        QTest::newRow("bare LF ending the request line")
            << QByteArray("GET /link/help.asp HTTP/1.1\nHost: x\r\n\r\n") << 400;
        // If a bare LF pair ended the head, the text behind it would be taken as a second request;
        // the count check below allows one answer only.
        QTest::newRow("head ended by LF LF, request behind it")
            << QByteArray("GET /link/help.asp HTTP/1.1\r\nHost: x\n\nGET /link/help.asp HTTP/1.1"
                          "\r\nHost: x\r\n\r\n")
            << 400;
        QTest::newRow("head ended by CR LF LF, unfinished")
            << QByteArray("GET /link/help.asp HTTP/1.1\r\nHost: x\r\n\n") << 400;
        QTest::newRow("lone CR inside a header")
            << QByteArray("GET /link/help.asp HTTP/1.1\r\nHost: x\rX-Other: y\r\n\r\n") << 400;
        // The Content-Length of 13 matches "url_no=a\n\nb\n\n" exactly: 8 bytes, two LF, b and two
        // LF. Bare LF in the body must not be refused.
        QTest::newRow("line feeds in the body only")
            << QByteArray("POST /_vti_comm/close.asp HTTP/1.1\r\nHost: x\r\nContent-Length: "
                          "13\r\n\r\nurl_no=a\n\nb\n\n")
            << 200;
    }
    void mixedLineEndsRefused() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        const QByteArray answer = exchange(emu_->port(), bytes);
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '),
                 answer.left(80).constData());
        // One answer only: nothing behind a refused head is taken as a request.
        QCOMPARE(answer.count("HTTP/1.1 "), 1);
        // Still serving after the refused connection.
        QCOMPARE(emu_->get("link/help.asp").status, 200);
    }

    // A request may carry a bounded number of parameters (empty ones count):
    // past it, it is refused before any is decoded, and the refusal is
    // logged without them.
    void parameterCountBounded_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // key holds two parameters, url_no and review.
        const QByteArray key = "url_no=k&review=" + EmulatorFixture::encode("http://x/").toLatin1();
        // padded(n) adds n − 2 copies of "&p=1" to key, for n parameters in all; padded(MaxParams
        // + 1) is one over the bound.
        const auto padded = [&](qsizetype params) {
            return key + QByteArray("&p=1").repeated(params - 2);
        };
        QTest::newRow("at the bound") << padded(PortalService::MaxParams) << 200;
        QTest::newRow("one past the bound") << padded(PortalService::MaxParams + 1) << 400;
        // MaxParams bare separators after key's two parameters each count as an empty parameter,
        // so the total passes the bound.
        QTest::newRow("empty parameters past the bound")
            << key + QByteArray("&").repeated(PortalService::MaxParams) << 400;
        // 2 × 1024 × 1024 copies of "=&" fill 4 MB with empty pairs, testing that the count stops
        // before any decoding.
        QTest::newRow("2 M empty parameters in 4 MB")
            << QByteArray("=&").repeated(2 * 1024 * 1024) << 400;
    }
    void parameterCountBounded() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        emu_->clearRequests();
        const auto reply = emu_->post("_vti_comm/close.asp", body);
        QCOMPARE(reply.status, status);
        const auto log = emu_->requestsTo("_vti_comm/close.asp");
        // A refused request still leaves exactly one log entry.
        QCOMPARE(log.size(), 1);
        if (status == 400) {
            QCOMPARE(log.first().note, QStringLiteral("too many parameters"));
            QVERIFY(log.first().params.isEmpty());
        } else {
            // At the bound, every parameter is kept in the entry.
            QCOMPARE(log.first().params.size(), PortalService::MaxParams);
        }
    }

    // What one request adds to the log file is bounded whatever it sends:
    // many long values make one line of a few KB that notes what was left
    // out; a normal save's line is whole.
    void logLineBounded() {
        QTemporaryDir dir;
        PortalEmulator::Options options;
        options.seed = true;
        options.logFile = dir.filePath("requests.log");
        EmulatorFixture emu(options);
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        // 4 MB of GBK text in 500 values, each under the value's own bound.
        const QByteArray value = EmulatorFixture::encode(QString(2000, u'中')).toLatin1();
        QByteArray body = "url_no=k";
        // "&a=" adds 3 bytes, hence the + 3; count('&') + 2 is the parameter count once one more
        // is added, url_no included, so the body stays under both MaxBodyBytes and MaxParams.
        while (body.size() + value.size() + 3 < PortalService::MaxBodyBytes &&
               body.count('&') + 2 < PortalService::MaxParams)
            body += "&a=" + value;
        QCOMPARE(emu.post("_vti_comm/close.asp", body).status, 200);
        QVERIFY(emu.login(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword) > 0);
        const QString save = Add + u'?' +
                             EmulatorFixture::query({{"stable", "ximu"},
                                                     {"structn", "18"},
                                                     {"stother", "id=1 and qiye_id=1"},
                                                     {"XIMU", QStringLiteral("红楼梦")},
                                                     {"JIGEX", "12.5"}});
        QCOMPARE(emu.get(save).status, 200);
        // Three entries are expected, the flood, the login and the save, and the last must have
        // its status, i.e. its answer is out.
        QTRY_VERIFY_WITH_TIMEOUT(emu.requests().size() == 3 && emu.requests().last().status == 200,
                                 10000);
        QFile file(options.logFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        // The trailing line feed leaves an empty fourth piece after the three lines.
        QCOMPARE(lines.size(), 4); // three lines and the end
        const QByteArray &flood = lines[0];
        // The flood line may pass MaxWrittenLine by at most 64 bytes, room for the note on what
        // was left out.
        QVERIFY2(flood.size() <= RequestLog::MaxWrittenLine + 64,
                 qPrintable(QString::number(flood.size())));
        QVERIFY(flood.startsWith("POST _vti_comm/close.asp status=200\turl_no=k\ta="));
        QVERIFY2(flood.contains("more parameters"), flood.right(120).constData());
        // lines[1] is the login; lines[2], the save, must be written whole with its decoded
        // values.
        QCOMPARE(lines[2], QStringLiteral("GET _vti_product/_vti_add.asp status=200\tstable=ximu"
                                          "\tstructn=18\tstother=id=1 and qiye_id=1\tXIMU=红楼梦"
                                          "\tJIGEX=12.5")
                               .toUtf8());
    }

    // Idle connections are closed after the idle time, and a full house
    // makes room for a newcomer.
    void idleConnectionsGiveWay() {
        PortalEmulator::Options options;
        options.seed = true;
        // Four slots, all taken below by sockets that connect and send nothing.
        options.maxConnections = 4;
        options.idleTimeoutMs = 400;
        EmulatorFixture emu(options);
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        std::vector<std::unique_ptr<QTcpSocket>> idle;
        for (int i = 0; i < 4; ++i) {
            idle.push_back(std::make_unique<QTcpSocket>());
            idle.back()->connectToHost(QHostAddress::LocalHost, emu.port());
            QVERIFY(idle.back()->waitForConnected(5000));
        }
        // The newcomer must be served even though the four idle connections fill the house.
        QCOMPARE(emu.get("link/help.asp").status, 200);
        // Each idle socket must end up closed, either already or within 5 s.
        for (auto &s : idle) {
            QVERIFY(s->state() == QAbstractSocket::UnconnectedState ||
                    s->waitForDisconnected(5000));
        }
        QCOMPARE(emu.get("link/help.asp").status, 200);
    }

    // Password hashing runs beside the server: a read that comes in behind a
    // queue of logins is answered before they are.
    void readsNotHeldUpByLogins() {
        // The fixture stores its members' passwords at the least cost; this
        // check needs checks that take their real time.
        QVERIFY(emu_->exec(QStringLiteral("UPDATE qyxx SET user_pass = ? WHERE user_no = ?"),
                           {Passwords::hash(QStringLiteral("demo123")),
                            QString::fromLatin1(EmulatorFixture::DemoNumber)}));
        // Clearing the log first lets the count below match the logins alone.
        emu_->clearRequests();
        // A wrong password makes each login compare against the real hash set above, so every
        // login costs a full check.
        const QByteArray login = "GET /_vti_login/_vti_login2.asp?" +
                                 EmulatorFixture::query({{"USER_NO", EmulatorFixture::DemoNumber},
                                                         {"USER_PASS", "wrong"},
                                                         {"SOFT_VER", "3.0"}})
                                     .toLatin1() +
                                 " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        constexpr int Logins = 8;
        std::vector<std::unique_ptr<QTcpSocket>> logins;
        for (int i = 0; i < Logins; ++i) {
            logins.push_back(std::make_unique<QTcpSocket>());
            logins.back()->connectToHost(QHostAddress::LocalHost, emu_->port());
            QVERIFY(logins.back()->waitForConnected(5000));
            logins.back()->write(login);
            QVERIFY(logins.back()->waitForBytesWritten(5000));
        }
        // All eight logins must be logged, i.e. queued at the server, before the read is sent.
        QTRY_COMPARE_WITH_TIMEOUT(emu_->requests().size(), Logins, 5000);
        const auto rows = EmulatorFixture::table(
            emu_->get("_vti_login/_vti_detail_field_s.asp?STABLE=HAYE&STRDATA=id,").text());
        QVERIFY(rows.has_value());
        int answered = 0;
        for (auto &s : logins)
            answered += s->bytesAvailable() > 0 ? 1 : 0;
        // If at least one login is still unanswered when the read returns, the read did not wait
        // behind them.
        QVERIFY2(answered < Logins, "the read waited for every login");
        for (auto &s : logins)
            QVERIFY(s->bytesAvailable() > 0 || s->waitForReadyRead(20000));
    }

    void passwordsRedactedEverywhere_data() {
        // kind picks how the password reaches the server: through the relay, through a registered
        // login, through a relay of the relay, or as a member's saved field.
        QTest::addColumn<int>("kind");
        QTest::newRow("relayed login") << 0;
        QTest::newRow("registered login") << 1;
        QTest::newRow("relay of a relayed login") << 2;
        QTest::newRow("member save") << 3;
    }
    void passwordsRedactedEverywhere() {
        QFETCH(int, kind);
        QTemporaryDir dir;
        PortalEmulator::Options options;
        options.seed = true;
        options.logFile = dir.filePath("requests.log");
        EmulatorFixture emu(options);
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        const QString login = emu.webRoot() + "_vti_login/_vti_login2.asp?" +
                              EmulatorFixture::query({{"USER_NO", EmulatorFixture::DemoNumber},
                                                      {"USER_PASS", EmulatorFixture::DemoPassword},
                                                      {"SOFT_VER", "3.0"}});
        // The relay address carries the login address percent-encoded, so the password appears in
        // it once encoded.
        const QString review = "_vti_comm/review.asp?review=" + EmulatorFixture::encode(login);
        switch (kind) {
        case 0:
            emu.get(review);
            // The relayed login still signs in: the redaction is the log's alone.
            QVERIFY(!emu.session().isEmpty());
            break;
        case 1:
            // url_no=login_qy on close.asp carries the login address in its review value.
            emu.post("_vti_comm/close.asp",
                     ("url_no=login_qy&review=" + EmulatorFixture::encode(login)).toLatin1());
            break;
        case 2:
            // Relaying the relay page encodes the password twice.
            emu.get("_vti_comm/review.asp?review=" +
                    EmulatorFixture::encode(emu.webRoot() + review));
            break;
        default:
            emu.get("_vti_login/_vti_add_login.asp?" +
                    EmulatorFixture::query({{"stable", "qyxx"},
                                            {"stid", "id=0"},
                                            {"QIYE", "x"},
                                            {"USER_PASS", EmulatorFixture::DemoPassword}}));
            break;
        }
        QString memory;
        // The in-memory entries are joined line by line, so they can be checked the same way as
        // the file.
        for (const auto &e : emu.requests())
            memory += e.line() + u'\n';
        QFile file(options.logFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(file.readAll());
        const QString password = QString::fromLatin1(EmulatorFixture::DemoPassword);
        // Both memory and file are checked for the plain, once-encoded and twice-encoded forms;
        // "***" and the USER_PASS name must still appear, showing the field was kept but masked.
        for (const QString &text : {memory, written}) {
            QVERIFY2(!text.contains(password, Qt::CaseInsensitive), qPrintable(text));
            QVERIFY2(!text.contains(EmulatorFixture::encode(password)), qPrintable(text));
            QVERIFY2(!text.contains(EmulatorFixture::encode(EmulatorFixture::encode(password))),
                     qPrintable(text));
            QVERIFY(text.contains(QStringLiteral("***")));
            QVERIFY(text.contains(QStringLiteral("USER_PASS")));
        }
    }

    // Statuses are logged once the answer is out; the file and the memory
    // keep long values shortened, with their length.
    void logStatusesAndBounds() {
        QTemporaryDir dir;
        PortalEmulator::Options options;
        options.seed = true;
        options.logFile = dir.filePath("requests.log");
        EmulatorFixture emu(options);
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        QVERIFY(emu.login(EmulatorFixture::DemoNumber, EmulatorFixture::DemoPassword) > 0);
        emu.clearRequests();
        // An unknown page gives 404; a POST to this page is expected to give 405.
        QCOMPARE(emu.get("link/nothing.asp").status, 404);
        QCOMPARE(emu.post("_vti_product/_vti_detail_field_s.asp", "STABLE=XIMU").status, 405);
        // 2 × 1024 × 1024 ASCII characters, so toLatin1 keeps them byte for byte.
        const QString text(2 * 1024 * 1024, u'x');
        const auto posted =
            emu.post(Add, ("stable=ximu&stother=" + EmulatorFixture::encode("id=1 and qiye_id=1") +
                           "&JISH=" + text)
                              .toLatin1());
        QCOMPARE(posted.status, 200);
        // The stored value keeps its full length: shortening applies to the log only.
        QCOMPARE(emu.scalar("SELECT length(jish) FROM ximu WHERE id = 1").toInt(), text.size());
        const auto log = emu.requests();
        QCOMPARE(log.size(), 3);
        QCOMPARE(log[0].status, 404);
        QCOMPARE(log[1].status, 405);
        QCOMPARE(log[2].status, 200);
        // The entry in memory keeps at most MaxKeptValue characters plus up to 64 for the length
        // note.
        QVERIFY(log[2].value(u"JISH")->size() <= RequestLog::MaxKeptValue + 64);
        QFile file(options.logFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QVERIFY(written.contains("GET link/nothing.asp status=404"));
        QVERIFY(written.contains("POST _vti_product/_vti_detail_field_s.asp status=405"));
        // In the file, the value is cut to its first MaxWrittenValue characters, then "...(", its
        // full length, " characters)" and the line end.
        const QByteArray shortened = "JISH=" + text.left(RequestLog::MaxWrittenValue).toLatin1() +
                                     "...(" + QByteArray::number(text.size()) + " characters)\n";
        QVERIFY(written.contains(shortened));
        // Despite the 2 MB value, the whole file stays under 64 KB.
        QVERIFY(written.size() < 64 * 1024);
    }

    // Whatever a caller puts in the method, page, names, values or what comes
    // back as a note, each request stays one line of the file.
    void logLinesCannotBeForged_data() {
        QTest::addColumn<QByteArray>("request");
        // Each row smuggles a percent-encoded control character into one part of the request,
        // which, if written raw, would start a second line that looks like a logged request.
        QTest::newRow("line feed in the page")
            << QByteArray("GET /x%0AFORGED-LINE%20status=200 HTTP/1.1\r\nHost: h\r\n\r\n");
        QTest::newRow("carriage return in the page")
            << QByteArray("GET /x%0DFORGED-LINE%20status=200 HTTP/1.1\r\nHost: h\r\n\r\n");
        QTest::newRow("line feed in a parameter name")
            << QByteArray("GET /link/help.asp?a%0AFORGED-LINE=1 HTTP/1.1\r\nHost: h\r\n\r\n");
        QTest::newRow("line feed in a value") << QByteArray(
            "GET /link/help.asp?a=%0AFORGED-LINE%20status=200 HTTP/1.1\r\nHost: h\r\n\r\n");
        QTest::newRow("vertical tab and escape in the page")
            << QByteArray("GET /x%0B%1BFORGED-LINE HTTP/1.1\r\nHost: h\r\n\r\n");
    }
    void logLinesCannotBeForged() {
        QFETCH(QByteArray, request);
        QTemporaryDir dir;
        PortalEmulator::Options options;
        options.seed = true;
        options.logFile = dir.filePath("requests.log");
        EmulatorFixture emu(options);
        QVERIFY2(emu.isRunning(), qPrintable(emu.error()));
        // A non-empty answer shows the server replied to the request.
        QVERIFY(!exchange(emu.port(), request).isEmpty());
        // A status other than 0 means the answer is out and the line has been written.
        QTRY_VERIFY_WITH_TIMEOUT(!emu.requests().isEmpty() && emu.requests().last().status != 0,
                                 5000);
        QFile file(options.logFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(file.readAll());
        // Empty pieces are skipped, so the single trailing line feed leaves exactly one line.
        const QStringList lines = written.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        // The injected text must still be there, so the request was logged in some form rather
        // than dropped.
        QVERIFY2(written.contains(QStringLiteral("FORGED-LINE")), qPrintable(written));
        // Each character must be a tab or printable, at or above 0x20 and not DEL (0x7F).
        for (const QChar c : lines.first())
            QVERIFY2(c == u'\t' || (c.unicode() >= 0x20 && c.unicode() != 0x7F),
                     qPrintable(lines.first()));
    }
};

// QTEST_MAIN runs every private slot; the moc include is needed for the Q_OBJECT class declared
// here.
QTEST_MAIN(TestPortalFaults)
#include "tst_portal_faults.moc"
