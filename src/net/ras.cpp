#include "net/ras.h"

#include "base/config.h"
#include "base/settings.h"
#include "net/hostreach.h"

#include <QNetworkInterface>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace {
// What the look at the system's connections found.
struct ConnectionProbe {
    bool enumerated = false; // the system listed its network interfaces
    bool connected = false;  // one of the connections looked at is up
};

// The address the requests go to: the one built at start, or the stored
// server before that.
QUrl serverRoot() {
    QString root = Config::WebRoot;
    if (root.isEmpty()) root = Settings::storedPortalRoot();
    return QUrl(root);
}

bool interfaceUp(const QNetworkInterface &iface) {
    const auto flags = iface.flags();
    return flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning);
}

// The interfaces named in "DialupInterfaces" (any kind, loopback included),
// or every interface but loopback when names is empty.
ConnectionProbe probeInterfaces(const QStringList &names) {
    ConnectionProbe probe;
    const QList<QNetworkInterface> all = QNetworkInterface::allInterfaces();
    probe.enumerated = !all.isEmpty();
    for (const QNetworkInterface &iface : all) {
        const bool considered = names.isEmpty()
                                    ? !iface.flags().testFlag(QNetworkInterface::IsLoopBack)
                                    : names.contains(iface.name());
        if (considered && interfaceUp(iface)) {
            probe.connected = true;
            break;
        }
    }
    return probe;
}

// A connection works when the portal's host takes one: whatever route leads
// there (the local network, loopback, a default route). Named dial-up
// interfaces that are all down mean no line, without trying. Before a server
// is configured only the interfaces can tell.
ConnectionProbe probeConnections() {
    const QStringList names =
        Settings::value(Settings::Keys::DialupInterfaces).split(u' ', Qt::SkipEmptyParts);
    const QUrl root = serverRoot();
    ConnectionProbe probe = probeInterfaces(names);
    if (!probe.enumerated || root.host().isEmpty()) return probe;
    if (!names.isEmpty() && !probe.connected) return probe;
    // Access type 0 follows the system's proxy settings, as the requests do.
    probe.connected = HostReach::reachable(root, Config::AccessType == 0);
    return probe;
}

ConnectionView &view() {
    static ConnectionView v;
    return v;
}

void show(ConnectionView::State state) {
    if (view().state) view().state(state);
}
} // namespace

bool CheckConnection() {
    switch (Config::AccessType) {
    case 0:
    case 1: {
        const ConnectionProbe probe = probeConnections();
        if (!probe.enumerated) {
            // The caller goes on as if online.
            show(ConnectionView::Offline);
            if (view().listFailed) view().listFailed();
            return true;
        }
        if (probe.connected) {
            show(ConnectionView::Online);
            return true;
        }
        if (Config::AutoDial == 1) {
            if (view().dialling) view().dialling();
            StartDialup(GetDefaultDialup());
        }
        show(ConnectionView::Offline);
        return false;
    }
    case 2:
        // A local network with a proxy counts as always online.
        show(ConnectionView::Online);
        return true;
    default:
        return false;
    }
}

void ForgetConnectionCheck() {
    HostReach::forget();
}

void setConnectionView(ConnectionView v) {
    view() = std::move(v);
}

QString GetDefaultDialup() {
    return Settings::value(Settings::Keys::DefaultDialup);
}

void StartDialup(const QString &entry) {
    const QString command = Settings::value(Settings::Keys::DialCommand);
    QStringList arguments = QProcess::splitCommand(command);
    if (arguments.isEmpty()) return;
    const QString program = arguments.takeFirst();
    arguments << entry;
    // The dialler runs on its own; the program does not wait for it.
    QProcess::startDetached(program, arguments);
}
