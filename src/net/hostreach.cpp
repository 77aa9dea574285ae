#include "net/hostreach.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long an answer stands: under a second, so that any check made a second
// after a line went away notices it, while the checks of one click share one
// connection.
constexpr milliseconds kFresh{750};
// How long a caller waits for an attempt: a connection on a working line opens
// well within it.
constexpr milliseconds kWait{1500};

struct Hop {
    std::string host;
    quint16 port = 0;
};

// What is known of one address; entries are never removed, so a helper
// thread finds its own after any forget().
struct Entry {
    bool running = false;
    bool known = false;
    bool reached = false;
    Clock::time_point at;
    quint64 finished = 0; // attempts finished so far
};

struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::map<std::string, Entry> entries;
};

// Helper threads may outlive the program's static objects: this is never
// destroyed.
Shared &shared() {
    static Shared *s = new Shared;
    return *s;
}

quint16 defaultPort(const QUrl &root) {
    return root.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

// The first hop of a request to root: with the system's settings, the proxy
// they name for it, if any.
Hop firstHop(const QUrl &root, bool systemProxy) {
    Hop direct{root.host().toStdString(), quint16(root.port(defaultPort(root)))};
    if (!systemProxy) return direct;
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(root));
    for (const QNetworkProxy &proxy : proxies) {
        if (proxy.type() == QNetworkProxy::NoProxy || proxy.type() == QNetworkProxy::DefaultProxy)
            return direct;
        if (!proxy.hostName().isEmpty() && proxy.port() != 0)
            return {proxy.hostName().toStdString(), proxy.port()};
    }
    return direct;
}

bool connectedWithin(int fd, Clock::time_point deadline) {
    pollfd p{fd, POLLOUT, 0};
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        const int n = ::poll(&p, 1, int(left));
        if (n < 0 && errno == EINTR) continue;
        if (n != 1) return false;
        int error = 0;
        socklen_t length = sizeof error;
        return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
}

// A connection to any address of the hop, opened before deadline and closed
// at once.
bool connectOnce(const Hop &hop, Clock::time_point deadline) {
    if (hop.host.empty() || hop.port == 0) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    if (::getaddrinfo(hop.host.c_str(), std::to_string(hop.port).c_str(), &hints, &list) != 0)
        return false;
    bool reached = false;
    for (const addrinfo *a = list; a && !reached && Clock::now() < deadline; a = a->ai_next) {
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0)
            reached = true;
        else if (errno == EINPROGRESS)
            reached = connectedWithin(fd, deadline);
        ::close(fd);
    }
    ::freeaddrinfo(list);
    return reached;
}

void attempt(const std::string &key, const QUrl &root, bool systemProxy) {
    const bool reached = connectOnce(firstHop(root, systemProxy), Clock::now() + kWait);
    Shared &s = shared();
    {
        const std::lock_guard lock(s.mutex);
        Entry &e = s.entries[key];
        e.running = false;
        e.known = true;
        e.reached = reached;
        e.at = Clock::now();
        ++e.finished;
    }
    s.done.notify_all();
}
} // namespace

namespace HostReach {
bool reachable(const QUrl &root, bool systemProxy) {
    if (root.host().isEmpty()) return false;
    const std::string key = QStringLiteral("%1 %2 %3")
                                .arg(root.host())
                                .arg(root.port(defaultPort(root)))
                                .arg(systemProxy ? 1 : 0)
                                .toStdString();
    Shared &s = shared();
    std::unique_lock lock(s.mutex);
    Entry &e = s.entries[key];
    const Clock::time_point now = Clock::now();
    if (e.known && now - e.at < kFresh) return e.reached;
    const quint64 before = e.finished;
    if (!e.running) {
        e.running = true;
        std::thread(attempt, key, root, systemProxy).detach();
    }
    if (s.done.wait_until(lock, now + kWait, [&e, before] { return e.finished != before; }))
        return e.reached;
    // Still trying: the line is taken as down until the attempt says
    // otherwise, and the callers after this one do not wait again meanwhile.
    e.known = true;
    e.reached = false;
    e.at = Clock::now();
    return false;
}

void forget() {
    Shared &s = shared();
    const std::lock_guard lock(s.mutex);
    for (auto &[key, e] : s.entries)
        e.known = false;
}
} // namespace HostReach
