// Direct messages during a flood of strangers, at the engine's real limits:
// the message window (its own DATA.MDB) listens on 127.0.0.2; a member it has
// not looked up writes first from 127.0.0.3, one text every 10 s, while N
// other addresses (127.0.1.x) each open a connection and send a text on it
// every 0.1 s, leaving it open. Each phase runs two minutes (twelve texts of
// the member); the phases follow one another on the same window, as a flood
// that grows. Prints per phase how many of the member's texts the window took,
// what the strangers got through, the notes, the resident memory and the
// growth of DATA.MDB.
//   bench_peerflood PORT [ADDRESSES...]     (default 4 8 64; never 8088)
#include "base/session.h"
#include "gateways/peerprotocol.h"
#include "messaging/frmpeer.h"
#include "messaging/messagingforms.h"
#include "platform/forms.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

namespace {
const QHostAddress Window(QStringLiteral("127.0.0.2"));
const QHostAddress MemberAddress(QStringLiteral("127.0.0.3"));
constexpr int MemberId = 57; // as the texts below give it
constexpr int MemberTexts = 12;
constexpr int MemberEveryMs = 10000;
constexpr int FloodEveryMs = 100;
// Connections a flooding address keeps open from its side at most; the
// window closes its own end long before.
constexpr size_t FloodOpenEach = 40;

qint64 statusKb(const char *field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ')[0].toLongLong();
    return -1;
}

void wait(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

struct Flooder {
    QHostAddress from;
    std::deque<std::unique_ptr<QTcpSocket>> open;
    int sent = 0;

    void shoot(quint16 port, int index) {
        while (open.size() >= FloodOpenEach ||
               (!open.empty() && open.front()->state() == QAbstractSocket::UnconnectedState))
            open.pop_front();
        auto socket = std::make_unique<QTcpSocket>();
        if (!socket->bind(from, 0)) return;
        const QByteArray text = "9" + QByteArray::number(index) + "@flood" +
                                QByteArray::number(index) + ",text " + QByteArray::number(++sent);
        QTcpSocket *s = socket.get();
        QObject::connect(s, &QTcpSocket::connected, s, [s, text] { s->write(text); });
        QObject::connect(s, &QTcpSocket::errorOccurred, s, [s] { s->abort(); });
        s->connectToHost(Window, port);
        open.push_back(std::move(socket));
    }
};
} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const quint16 port = args.size() > 1 ? quint16(args[1].toUInt()) : 0;
    if (port == 0 || port == 8088) {
        std::fprintf(stderr, "usage: bench_peerflood PORT [ADDRESSES...]\n");
        return 2;
    }
    QList<int> phases;
    for (qsizetype i = 2; i < args.size(); ++i)
        phases << args[i].toInt();
    if (phases.isEmpty()) phases = {4, 8, 64};

    TestEnv::init();
    TempProgramDir program;
    testSession().OwnFirmId = 12;
    testSession().OwnFirmName = QStringLiteral("甲");
    testSession().LoggedIn = true;
    testSession().LoginMode = 1;
    registerMessagingForms(PeerEndpoint{Window, port});
    Forms::load(QStringLiteral("frmPeer"));
    auto *w = Forms::get<frmPeer>(QStringLiteral("frmPeer"));
    if (!w || w->TcpPeer->state(PeerProtocol::Listener) != PeerProtocol::Listening) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    int memberTaken = 0;
    int strangersTaken = 0;
    QObject::connect(w->TcpPeer, &PeerProtocol::textArrived, [&](int, const PeerText &text) {
        if (text.content == PeerWire::Link || text.content == PeerWire::Unlink) return;
        if (text.senderId == MemberId)
            ++memberTaken;
        else
            ++strangersTaken;
    });
    const auto dbSize = [&] {
        return QFileInfo(program.databasePath()).size() +
               QFileInfo(program.databasePath() + QStringLiteral("-journal")).size();
    };
    std::printf("addresses  member  strangers  dropped  member-reconnects  RSS-MB  peak-MB  "
                "DATA.MDB+KB\n");
    std::fflush(stdout);

    std::unique_ptr<QTcpSocket> member;
    int reconnects = 0;
    const auto memberSocket = [&]() -> QTcpSocket * {
        if (member && member->state() == QAbstractSocket::ConnectedState) return member.get();
        if (member) ++reconnects;
        member = std::make_unique<QTcpSocket>();
        if (!member->bind(MemberAddress, 0)) return nullptr;
        member->connectToHost(Window, port);
        QElapsedTimer t;
        t.start();
        while (member->state() != QAbstractSocket::ConnectedState && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (member->state() != QAbstractSocket::ConnectedState) return nullptr;
        member->write("57@\xd2\xd2,LINK"); // "乙" in GBK
        wait(300);
        return member.get();
    };

    int memberNumber = 0;
    for (const int addresses : phases) {
        std::vector<Flooder> flood(static_cast<size_t>(addresses));
        for (int i = 0; i < addresses; ++i)
            flood[size_t(i)].from = QHostAddress(QStringLiteral("127.0.1.%1").arg(i + 1));
        QTimer shots;
        shots.setInterval(FloodEveryMs);
        QObject::connect(&shots, &QTimer::timeout, [&] {
            for (int i = 0; i < addresses; ++i)
                flood[size_t(i)].shoot(port, i);
        });
        const int memberBefore = memberTaken, strangersBefore = strangersTaken;
        const int droppedBefore = w->TcpPeer->droppedTexts(), reconnectsBefore = reconnects;
        const qint64 dbBefore = dbSize();
        shots.start();
        wait(1000);
        for (int t = 0; t < MemberTexts; ++t) {
            if (QTcpSocket *s = memberSocket()) {
                // A GBK text: "报价" and a number.
                s->write(QByteArray("57@\xd2\xd2,\xb1\xa8\xbc\xdb ") +
                         QByteArray::number(++memberNumber));
                s->flush();
            }
            wait(MemberEveryMs);
        }
        shots.stop();
        wait(2000);
        std::printf("%9d  %3d/%-2d  %9d  %7d  %17d  %6.1f  %7.1f  %11.1f\n", addresses,
                    memberTaken - memberBefore, MemberTexts, strangersTaken - strangersBefore,
                    w->TcpPeer->droppedTexts() - droppedBefore, reconnects - reconnectsBefore,
                    double(statusKb("VmRSS:")) / 1024, double(statusKb("VmHWM:")) / 1024,
                    double(dbSize() - dbBefore) / 1024);
        std::fflush(stdout);
        flood.clear();
        wait(1500);
    }
    Forms::unload(QStringLiteral("frmPeer"));
    return 0;
}
