#include "net/ras.h"

#include "base/config.h"
#include "base/settings.h"

#include <QHostAddress>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace {
// What the look at the system's connections found.
struct ConnectionProbe {
    bool enumerated = false; // the system listed its network interfaces
    bool connected = false;  // one of the connections looked at is up
};

// The host the requests go to: the address built at start, or the stored
// server before that.
QString serverHost() {
    QString root = Config::WebRoot;
    if (root.isEmpty()) root = Settings::storedPortalRoot();
    return QUrl(root).host();
}

// A server on this machine is reached over loopback, which is always up.
bool serverOnLoopback() {
    const QString host = serverHost();
    if (host.isEmpty()) return false;
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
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

// The system's own view of the network where a backend for it loads; nothing
// when none loads or it does not know.
std::optional<bool> systemReachability() {
    static bool tried = false;
    if (!tried) {
        tried = true;
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    }
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info) return std::nullopt;
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Online:
    case QNetworkInformation::Reachability::Site:
        return true;
    case QNetworkInformation::Reachability::Disconnected:
    case QNetworkInformation::Reachability::Local:
        return false;
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return std::nullopt;
}

ConnectionProbe probeConnections() {
    const QStringList names =
        Settings::value(Settings::Keys::DialupInterfaces).split(u' ', Qt::SkipEmptyParts);
    if (serverOnLoopback()) return {true, true};
    if (names.isEmpty()) {
        if (const std::optional<bool> reachable = systemReachability()) return {true, *reachable};
    }
    return probeInterfaces(names);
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
