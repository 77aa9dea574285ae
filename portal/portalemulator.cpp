/*
 * Builds the emulator's parts in the order each needs the one before: the request log at
 * construction, then the store, the optional seed data, the service on store and log, and the HTTP
 * server on the service. The server's connection limits come from the process's file descriptor
 * limit. Once the server listens, the service learns its own address and the seeded sources are
 * pointed at this emulator's pages. start() must succeed before store(), service() or the address
 * are of use.
 */
#include "portalemulator.h"

#include "contentpages.h"
#include "portalhttpserver.h"
#include "portalservice.h"
#include "portalstore.h"
#include "requestlog.h"
#include "seeder.h"

#include <sys/resource.h>

PortalEmulator::PortalEmulator(QObject *parent)
    : QObject(parent), log_(std::make_unique<RequestLog>()) {}

// Server first, then service, then store: the server holds a reference to the service and the
// service one to the store, so each goes before what it refers to.
PortalEmulator::~PortalEmulator() {
    server_.reset();
    service_.reset();
    store_.reset();
}

QString PortalEmulator::address() const {
    return bind_.toString() + u':' + QString::number(port_);
}

bool PortalEmulator::start(const Options &options, QString *error) {
    QString dummy;
    // With no error pointer, messages land in a local, so every failure path below can assign
    // unconditionally.
    QString &err = error ? *error : dummy;
    if (options.dataDir.isEmpty()) {
        err = QStringLiteral("no data folder given");
        return false;
    }
    if (!options.logFile.isEmpty() && !log_->openFile(options.logFile)) {
        err = QStringLiteral("cannot write the log ") + options.logFile;
        return false;
    }
    PortalService::Settings settings;
    settings.store.busyTimeoutMs = options.busyTimeoutMs;
    settings.store.maxPageCount = options.maxPageCount;
    settings.store.stepCharge = options.readStepCharge;
    // A zero or negative idle time becomes one second.
    settings.sessionIdle = std::chrono::seconds(qMax(1, options.sessionIdleSeconds));
    // A zero or negative budget or read time leaves the service's own default in place.
    if (options.answerBudget > 0) settings.answerBudget = options.answerBudget;
    settings.readsOnTheSpot = options.readsOnTheSpot;
    if (options.spotReadTime.count() > 0) settings.spotReadTime = options.spotReadTime;
    settings.shapeClock = options.shapeClock;
    store_ = std::make_unique<PortalStore>(options.dataDir, settings.store);
    if (!store_->open()) {
        err = QStringLiteral("cannot open the store: ") + store_->lastError();
        return false;
    }
    // The seeder writes its own message into err; the opened store is kept on failure.
    if (options.seed && !Seeder::load(*store_, &err)) return false;
    service_ = std::make_unique<PortalService>(*store_, *log_, settings);
    HttpLimits limits;
    limits.idleTimeoutMs = qMax(10, options.idleTimeoutMs);
    rlimit files{};
    // For example, a soft limit of 1024 gives connectionsFor(1024) = (1024-256-256)*4/5 = 409
    // held, and closingFor(1024, 409) = 1024-256-409 = 359 closing. An unlimited or unreadable
    // limit counts as 2^20.
    const qint64 descriptors =
        ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
            ? qint64(files.rlim_cur)
            : qint64(1) << 20;
    limits.maxConnections =
        options.maxConnections > 0
            ? options.maxConnections
            : qMin(DefaultMaxConnections, PortalHttpServer::connectionsFor(descriptors));
    limits.maxConnectionsClosing =
        PortalHttpServer::closingFor(descriptors, limits.maxConnections);
    limits.maxConnectionsPerAddress = qMax(1, options.maxConnectionsPerAddress);
    limits.maxConnectionsPerNetwork = qMax(1, options.maxConnectionsPerNetwork);
    server_ = std::make_unique<PortalHttpServer>(*service_, limits);
    bind_ = options.bind;
    // With port 0 the server picks one and reports it; 0 back means listening failed.
    port_ = server_->listen(options.bind, options.port);
    if (port_ == 0) {
        err =
            QStringLiteral("cannot listen on %1:%2").arg(options.bind.toString()).arg(options.port);
        return false;
    }
    // Needed before any relay: the service recognises its own pages by this host and port.
    service_->setOwnAddress(bind_.toString(), port_);
    // The seeded information sources are pages of this emulator.
    ContentPages::pointSourcesAt(*store_, QStringLiteral("http://") + address() + u'/');
    return true;
}
