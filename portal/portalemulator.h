#pragma once
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

class PortalStore;
class PortalService;
class PortalHttpServer;
class RequestLog;

// The whole emulator: store, request log, pages and the HTTP front, started
// on one address. Lives in (and must be used from) one thread.
class PortalEmulator : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString dataDir;
        QHostAddress bind = QHostAddress::LocalHost;
        quint16 port = 0;                 // 0 picks a free one
        bool seed = false;                // (re)load the seed data
        QString logFile;                  // empty: log in memory only
        int sessionIdleSeconds = 30 * 60; // a member session ends after this idle time
        int busyTimeoutMs = 5000;         // how long a statement waits for another writer
        qint64 maxPageCount = 0;          // caps the store's size (0: no cap of ours)
        int idleTimeoutMs = 15000;        // a connection without traffic is closed
        // Open connections at once; 0: as many as the process's file
        // descriptor limit leaves room for, up to DefaultMaxConnections.
        int maxConnections = 0;
        int maxConnectionsPerAddress = 256;
        int maxConnectionsPerNetwork = 1024; // a /24 (IPv4) or /64 (IPv6)
        // Bytes that large answers may hold until their clients take them
        // (0: the service's default).
        qsizetype answerBudget = 0;
        bool readsOnTheSpot = true; // false: every uncached read on a reader thread
        // How long a read may run on the server's thread before it is read
        // on a reader's thread instead (0: the service's default).
        std::chrono::microseconds spotReadTime{0};
        // What the bound on that time counts: 0, the thread's running time;
        // else this charge for every hundred instructions of SQLite's
        // machine (for tests: the same route on any machine at any load).
        std::chrono::nanoseconds readStepCharge{0};
        // The clock of the shapes of reads that went to the reader threads
        // for running past those bounds (empty: the steady clock).
        std::function<std::chrono::steady_clock::time_point()> shapeClock;
    };

    // The most connections held by default, however many descriptors the
    // process may open: each connection's socket, buffers and head are held
    // in memory beside the answers and bodies (which have bounds of all).
    static constexpr int DefaultMaxConnections = 4096;

    explicit PortalEmulator(QObject *parent = nullptr);
    ~PortalEmulator() override;

    bool start(const Options &options, QString *error = nullptr);
    quint16 port() const { return port_; }
    QString address() const; // "127.0.0.1:PORT"
    RequestLog &log() { return *log_; }
    PortalStore &store() { return *store_; }
    const PortalService &service() const { return *service_; }

private:
    std::unique_ptr<RequestLog> log_;
    std::unique_ptr<PortalStore> store_;
    std::unique_ptr<PortalService> service_;
    std::unique_ptr<PortalHttpServer> server_;
    QHostAddress bind_;
    quint16 port_ = 0;
};
