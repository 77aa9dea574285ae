// A second copy of the client for the messaging tests: its own DATA.MDB, its
// message window bound to the address given, driven line by line on stdin.
//   peerclient WEBROOT BIND-ADDRESS PORT FIRM-ID FIRM-NAME
// The member was logged in on the portal by the test, from BIND-ADDRESS.
// Commands: "login NUMBER PASSWORD" (a portal session of its own), "select
// ID" (partner, then the window is shown), "send TEXT",
// "rows" (the XIXI table), "count" (its rows), "peers" (the member list's
// entries), "quit".
// Texts travel with "\n", "\r", "\t" and "\\" escaped.
#include "base/config.h"
#include "base/session.h"
#include "gateways/peerprotocol.h"
#include "localdb/getdata.h"
#include "messaging/frmpeer.h"
#include "messaging/messagingforms.h"
#include "net/portalread.h"
#include "net/portalrequests.h"
#include "platform/forms.h"
#include "sessionwriter.h"
#include "testenv.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {
// The backslash is doubled before the other replacements, so the backslashes they add are not
// doubled again: a newline becomes the two characters "\n", while a literal "\n" typed as text
// becomes "\\n".
QString escaped(QString s) {
    s.replace(u'\\', QStringLiteral("\\\\"));
    s.replace(u'\n', QStringLiteral("\\n"));
    s.replace(u'\r', QStringLiteral("\\r"));
    s.replace(u'\t', QStringLiteral("\\t"));
    return s;
}

// Reverses escaped: a backslash followed by n, r or t gives that control character, and any other
// following character stands for itself, so "\\" gives one backslash. A lone backslash at the very
// end is kept as it is.
QString unescaped(const QString &s) {
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != u'\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const QChar c = s[++i];
        out += c == u'n' ? QChar(u'\n') : c == u'r' ? QChar(u'\r') : c == u't' ? QChar(u'\t') : c;
    }
    return out;
}

// Flushing after each line matters because stdout to a pipe is buffered, and the driving test
// waits for each answer line before it goes on.
void say(const QString &line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

frmPeer *window() {
    return Forms::get<frmPeer>(QStringLiteral("frmPeer"));
}

// Every command answers with one line, except "rows" and "peers", which give any number of lines
// closed by "end". When window() gives null, "select", "send" and "peers" fall through to the
// "unknown" answer.
void run(const QString &line) {
    const qsizetype blank = line.indexOf(u' ');
    const QString command = blank < 0 ? line : line.left(blank);
    // The whole rest of the line is unescaped first, so "login" splits its number and password on
    // the unescaped text.
    const QString argument = blank < 0 ? QString() : unescaped(line.mid(blank + 1));
    frmPeer *w = window();
    if (command == u"select" && w) {
        PartnerWindows::showMessageWindow(argument.toInt());
        say(QStringLiteral("ok"));
    } else if (command == u"send" && w) {
        w->txtSend->setPlainText(argument);
        w->Command1->click();
        say(QStringLiteral("ok"));
    } else if (command == u"rows") {
        try {
            GetData db;
            auto rs = db.GetXIXI(QStringLiteral("SELECT * FROM XIXI ORDER BY id"));
            // The record count is checked before eof, so an empty table prints just "end".
            for (; rs->recordCount() > 0 && !rs->eof(); rs->moveNext()) {
                QStringList cells{QStringLiteral("row")};
                // dtime is left out of the listing. Each cell is escaped so that a tab or newline
                // in a text cannot break the tab-joined line.
                for (const char *f : {"QYXX_ID", "QYXX", "USER_ID", "USERNAME", "content"})
                    cells << escaped(rs->text(QString::fromLatin1(f)));
                say(cells.join(u'\t'));
            }
        } catch (const LocalDb::DbError &e) {
            say(QStringLiteral("error ") + e.text());
        }
        say(QStringLiteral("end"));
    } else if (command == u"login") {
        // A portal session of its own, for the partner's look-up and relays.
        const QStringList parts = argument.split(u' ');
        bool loggedIn = false;
        // With other than exactly two words no request is sent and the answer is "error login".
        // Otherwise success means a nonzero first cell in the answer.
        if (parts.size() == 2)
            PortalRead::rows(
                PortalRequest::loginAddress(parts[0], parts[1]), 7,
                [&](const QStringList &cells) { loggedIn = cells.at(0).toInt() != 0; });
        say(loggedIn ? QStringLiteral("ok") : QStringLiteral("error login"));
    } else if (command == u"count") {
        try {
            GetData db;
            auto rs = db.GetXIXI(QStringLiteral("SELECT id FROM XIXI"));
            say(QStringLiteral("count %1").arg(rs->recordCount()));
        } catch (const LocalDb::DbError &e) {
            say(QStringLiteral("error ") + e.text());
        }
    } else if (command == u"peers" && w) {
        // Bounded by both counts, so an element without an entry, or an entry without an element,
        // is never listed.
        for (int k = 0; k < w->TcpPeer->elementCount() && k < w->TcpPeer->peerCount(); ++k)
            say(QStringLiteral("peer\t%1\t%2\t%3\t%4")
                    .arg(k)
                    .arg(w->TcpPeer->peer(k).id)
                    .arg(escaped(w->TcpPeer->peer(k).qiye))
                    .arg(w->TcpPeer->state(k)));
        say(QStringLiteral("end"));
    } else if (command == u"quit") {
        // The window is unloaded before the loop ends, so it closes its connections first. The
        // quit is queued, so "bye" is written and the current handler returns before exec() stops.
        Forms::unload(QStringLiteral("frmPeer"));
        say(QStringLiteral("bye"));
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    } else {
        say(QStringLiteral("unknown ") + line);
    }
}
} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Five arguments after the program name are needed. Exit code 2 means bad usage and 1 means no
    // listener.
    if (args.size() < 6) {
        say(QStringLiteral("error usage: peerclient WEBROOT BIND PORT FIRM-ID FIRM-NAME"));
        return 2;
    }
    TestEnv::init();
    // The program folder lives until exec() returns, so every command works on the same DATA.MDB.
    TempProgramDir program;
    Config::WebRoot = args[1];
    Config::AccessType = 2;
    testSession().FetchMode = 2;
    testSession().OwnFirmId = args[4].toInt();
    testSession().OwnFirmName = args[5];
    testSession().LoggedIn = true;
    testSession().LoginMode = 1;
    registerMessagingForms(PeerEndpoint{QHostAddress(args[2]), quint16(args[3].toUInt())});

    Forms::load(QStringLiteral("frmPeer"));
    frmPeer *w = window();
    // "ready" is only written once the listener holds the given address and port, so the test can
    // wait for it before connecting.
    if (!w || w->TcpPeer->state(PeerProtocol::Listener) != PeerProtocol::Listening) {
        say(QStringLiteral("error cannot listen: ") + (w ? w->TcpPeer->listenError() : QString()));
        return 1;
    }
    QByteArray pending;
    // stdin is read in chunks as it becomes readable, and a partial line stays in pending until
    // its newline arrives. Each line is decoded only when whole, so a UTF-8 character split
    // between two reads arrives intact. End of input or a read error runs "quit".
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            run(QStringLiteral("quit"));
            return;
        }
        pending.append(buffer, n);
        qsizetype eol;
        while ((eol = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(eol));
            pending.remove(0, eol + 1);
            run(line);
        }
    });
    say(QStringLiteral("ready"));
    return app.exec();
}
