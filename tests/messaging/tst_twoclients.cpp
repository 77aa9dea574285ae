// Two copies of the client on one machine: this test process (its message
// window on 127.0.0.2) and a second program (on 127.0.0.3), both on the same
// peer port, exchanging messages directly; the portal emulator tells them
// where the other one is.
#include "base/config.h"
#include "base/session.h"
#include "emulatorfixture.h"
#include "gateways/peerprotocol.h"
#include "messaging/frmpeer.h"
#include "messagingtest.h"
#include "platform/forms.h"
#include "platform/msgbox.h"
#include "testenv.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <memory>

using namespace MessagingTest;

namespace {
// The second copy of the client, driven line by line.
class PeerClient {
public:
    bool start(const QStringList &args) {
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            buffer_ += process_.readAllStandardOutput();
            qsizetype eol;
            while ((eol = buffer_.indexOf('\n')) >= 0) {
                lines_ << QString::fromUtf8(buffer_.left(eol));
                buffer_.remove(0, eol + 1);
            }
        });
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(TestEnv::binDir() + QStringLiteral("/messaging_peerclient"), args);
        return process_.waitForStarted(60000);
    }
    ~PeerClient() {
        if (process_.state() != QProcess::NotRunning) {
            process_.closeWriteChannel();
            if (!process_.waitForFinished(5000)) process_.kill();
            process_.waitForFinished(5000);
        }
    }
    void send(const QString &line) { process_.write(line.toUtf8() + '\n'); }
    // Lines up to and including the first one that starts with `last`; what
    // came when the client ended first. The bound only guards a hang: a
    // sanitized client on a loaded machine takes many seconds to start.
    QStringList answer(const QString &last) {
        QStringList out;
        QDeadlineTimer deadline(120000);
        while (!deadline.hasExpired()) {
            while (!lines_.isEmpty()) {
                const QString line = lines_.takeFirst();
                out << line;
                if (line.startsWith(last) || line.startsWith(u"error")) return out;
            }
            if (process_.state() == QProcess::NotRunning) {
                out << QStringLiteral("(the client ended)");
                return out;
            }
            QTest::qWait(10);
        }
        return out;
    }
    QStringList command(const QString &line, const QString &last = QStringLiteral("ok")) {
        send(line);
        return answer(last);
    }
    // The XIXI rows as "QYXX_ID|QYXX|USER_ID|USERNAME|content".
    QStringList rows() {
        QStringList out;
        for (const QString &line : command(QStringLiteral("rows"), QStringLiteral("end"))) {
            QStringList cells = line.split(u'\t');
            if (cells.takeFirst() == u"row") out << cells.join(u'|');
        }
        return out;
    }
    // The number of XIXI rows; -1 when it cannot be read.
    int count() {
        const QStringList out = command(QStringLiteral("count"), QStringLiteral("count"));
        return out.isEmpty() || !out.last().startsWith(u"count ") ? -1 : out.last().mid(6).toInt();
    }
    // Member list entries as "k|id|name|state".
    QStringList peers() {
        QStringList out;
        for (const QString &line : command(QStringLiteral("peers"), QStringLiteral("end"))) {
            QStringList cells = line.split(u'\t');
            if (cells.takeFirst() == u"peer") out << cells.join(u'|');
        }
        return out;
    }
    QProcess &process() { return process_; }

private:
    QProcess process_;
    QByteArray buffer_;
    QStringList lines_;
};
} // namespace

class TestTwoClients : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramDir> program_;

private slots:
    void initTestCase() { TestEnv::init(); }
    void init() {
        TestEnv::resetState();
        program_ = std::make_unique<TempProgramDir>();
        startAsClientA();
    }
    void cleanup() {
        TestEnv::unloadForms();
        program_.reset();
    }

    void exchangeBothWaysAndUnlinkOnClose() {
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        Config::WebRoot = portal.webRoot();
        const int a = int(portal.addMember("20001", "pa", "甲方书店"));
        const int b = int(portal.addMember("20002", "pb", "乙方音像"));

        // B logs in from its own address, which the portal keeps for it.
        QVERIFY(loginFrom(portal, AddressB, "20002", "pb"));
        QCOMPARE(portal.scalar("SELECT ipurl FROM qyxx WHERE id = ?", {b}).toString(),
                 QStringLiteral("127.0.0.3"));
        PeerClient other;
        QVERIFY(other.start({portal.webRoot(), AddressB.toString(), QString::number(PeerPort),
                             QString::number(b), QStringLiteral("乙方音像")}));
        const QStringList ready = other.answer(QStringLiteral("ready"));
        QVERIFY2(ready.contains(QStringLiteral("ready")),
                 qPrintable(QStringLiteral("the second client did not start (peer port on "
                                           "127.0.0.3 taken?): ") +
                            ready.join(u' ')));

        // A logs in through the client and opens the message window on B.
        QVERIFY(clientLogin("20001", "pa"));
        QCOMPARE(session().OwnFirmId, a);
        auto *w = qobject_cast<frmPeer *>(Forms::load("frmPeer"));
        QVERIFY(w);
        QVERIFY2(w->TcpPeer->state(PeerProtocol::Listener) == PeerProtocol::Listening,
                 qPrintable("cannot listen on 127.0.0.2: " + w->TcpPeer->listenError()));
        PartnerWindows::showMessageWindow(b);
        QTRY_VERIFY(portal.requestsTo("_vti_login/_vti_detail_field_s.asp").size() == 1);
        const auto lookup = portal.requestsTo("_vti_login/_vti_detail_field_s.asp").first();
        QCOMPARE(lookup.value(u"STABLE").value_or(QString()), QStringLiteral("QYXX"));
        QCOMPARE(lookup.value(u"STRDATA").value_or(QString()),
                 QStringLiteral("qiye,ipurl,online,"));
        QCOMPARE(lookup.value(u"STOTHER").value_or(QString()), QStringLiteral("ID=%1").arg(b));
        QCOMPARE(w->TcpPeer->peer(0).qiye, QStringLiteral("乙方音像"));
        QCOMPARE(w->TcpPeer->peer(0).ipurl, QStringLiteral("127.0.0.3"));
        QCOMPARE(portal.scalar("SELECT online FROM qyxx WHERE id = ?", {b}).toInt(), 1);

        // The watchdog sees the connection and announces it once.
        QTRY_VERIFY(!w->Timer1->isActive());
        QCOMPARE(w->TcpPeer->state(0), int(PeerProtocol::Connected));
        QTRY_VERIFY(other.peers().contains(
            QStringLiteral("2|%1|甲方书店|%2").arg(a).arg(int(PeerProtocol::Connected))));

        // A to B, directly.
        w->txtSend->setPlainText(QStringLiteral("你好，乙方\n第二行"));
        w->Command1->click();
        QVERIFY(w->txtSend->toPlainText().isEmpty());
        QVERIFY(w->txtReceive.at(0)->toPlainText().startsWith(QStringLiteral("发送：乙方音像\n")));
        QVERIFY(w->txtReceive.at(0)->toPlainText().contains(
            QStringLiteral("\n你好，乙方\n第二行\n\n")));
        QVERIFY(!w->txtReceive.at(0)->toPlainText().contains(QStringLiteral("（由服务器中转）")));
        const QString sentRow =
            QStringLiteral("%1|乙方音像|%2|甲方书店|你好，乙方\\r\\n第二行").arg(b).arg(a);
        QTRY_VERIFY(other.rows().contains(sentRow));

        // B answers on the connection A made.
        QCOMPARE(other.command(QStringLiteral("send 收到，谢谢")).last(), QStringLiteral("ok"));
        QTRY_VERIFY(
            w->txtReceive.at(0)->toPlainText().startsWith(QStringLiteral("接收：乙方音像\n")));
        QVERIFY(w->txtReceive.at(0)->toPlainText().contains(QStringLiteral("\n收到，谢谢\n\n")));
        QVERIFY(w->isVisible());

        // Both sides recorded both texts, once.
        const auto mine = xixiRows(program_->databasePath());
        QCOMPARE(mine.size(), 2);
        QCOMPARE(mine[0][0].toInt(), b);
        QCOMPARE(mine[0][2].toInt(), a);
        QCOMPARE(mine[0][5].toString(), QStringLiteral("你好，乙方\r\n第二行"));
        QCOMPARE(mine[1][0].toInt(), a);
        QCOMPARE(mine[1][1].toString(), QStringLiteral("甲方书店"));
        QCOMPARE(mine[1][2].toInt(), b);
        QCOMPARE(mine[1][3].toString(), QStringLiteral("乙方音像"));
        QCOMPARE(mine[1][5].toString(), QStringLiteral("收到，谢谢"));
        QVERIFY(!mine[1][4].toString().isEmpty()); // the table's default time
        const QStringList theirs = other.rows();
        QCOMPARE(
            theirs,
            QStringList(
                {QStringLiteral("%1|乙方音像|%2|甲方书店|你好，乙方\\r\\n第二行").arg(b).arg(a),
                 QStringLiteral("%1|甲方书店|%2|乙方音像|收到，谢谢").arg(a).arg(b)}));

        // Closing A's window says UNLINK: B closes that element, keeps its entry.
        Forms::unload("frmPeer");
        QTRY_VERIFY(other.peers().contains(
            QStringLiteral("2|%1|甲方书店|%2").arg(a).arg(int(PeerProtocol::Closed))));
        QVERIFY(MsgBox::log().isEmpty());
        QCOMPARE(other.command(QStringLiteral("quit"), QStringLiteral("bye")).last(),
                 QStringLiteral("bye"));
        QTRY_COMPARE_WITH_TIMEOUT(other.process().state(), QProcess::NotRunning, 60000);
        QCOMPARE(other.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(other.process().exitCode(), 0);
    }
    // Texts of the largest sizes, one after another on one connection: the
    // other copy shows and stores each whole (20,000, 30,000 and 32,000
    // Chinese characters, about 40, 60 and 64 KB in GBK).
    void longTextsInARowArriveWhole() {
        EmulatorFixture portal;
        QVERIFY2(portal.isRunning(), qPrintable(portal.error()));
        Config::WebRoot = portal.webRoot();
        const int a = int(portal.addMember("21001", "pa", "甲方书店"));
        const int b = int(portal.addMember("21002", "pb", "乙方音像"));
        QVERIFY(loginFrom(portal, AddressB, "21002", "pb"));
        PeerClient other;
        QVERIFY(other.start({portal.webRoot(), AddressB.toString(), QString::number(PeerPort),
                             QString::number(b), QStringLiteral("乙方音像")}));
        QVERIFY2(other.answer(QStringLiteral("ready")).contains(QStringLiteral("ready")),
                 "the second client did not start");
        QVERIFY(clientLogin("21001", "pa"));
        auto *w = qobject_cast<frmPeer *>(Forms::load("frmPeer"));
        QVERIFY(w);
        QVERIFY2(w->TcpPeer->state(PeerProtocol::Listener) == PeerProtocol::Listening,
                 qPrintable("cannot listen on 127.0.0.2: " + w->TcpPeer->listenError()));
        PartnerWindows::showMessageWindow(b);
        QTRY_COMPARE(w->TcpPeer->peer(0).ipurl, QStringLiteral("127.0.0.3"));
        QTRY_COMPARE(w->TcpPeer->state(PeerProtocol::Target), int(PeerProtocol::Connected));
        QTRY_VERIFY(!w->Timer1->isActive()); // LINK said

        QStringList sent;
        for (const int length : {20000, 30000, 32000}) {
            // A text of its own characters, so that a text cut or joined shows.
            QString text;
            text.reserve(length);
            for (int i = 0; i < length; ++i)
                text += QChar(char16_t(u'一' + (i * 7 + int(sent.size()) * 13) % 20000));
            QVERIFY(Gbk::encode(text).size() < PeerProtocol::MaxTextBytes);
            sent << QStringLiteral("%1|乙方音像|%2|甲方书店|").arg(b).arg(a) + text;
            w->txtSend->setPlainText(text);
            w->Command1->click();
            QVERIFY(w->txtSend->toPlainText().isEmpty());
            // Each is taken before the next is written (the wire has no framing).
            QTRY_COMPARE_WITH_TIMEOUT(other.count(), int(sent.size()), 30000);
        }
        QCOMPARE(other.rows(), sent);
        QVERIFY(!w->TcpPeer->peer(0).qiye.isEmpty());
        QCOMPARE(xixiRows(program_->databasePath()).size(), 3);
    }
};

QTEST_MAIN(TestTwoClients)
#include "tst_twoclients.moc"
