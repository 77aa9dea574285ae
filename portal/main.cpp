// portal-emulator: stands in for the portal web server.
#include "portalemulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>

namespace {
// Every connection holds a descriptor: the soft limit is raised to the hard
// one, and the emulator sizes its connection slots from what it gets.
void raiseDescriptorLimit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= files.rlim_max) return;
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
}
} // namespace

int main(int argc, char *argv[]) {
    raiseDescriptorLimit();
    // Answers of megabytes come and go on several threads: each is mapped on
    // its own and its memory goes back to the system once it is sent, rather
    // than staying in the allocator's heaps after a larger one (glibc raises
    // its threshold for that on its own otherwise).
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("portal-emulator"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Portal emulator: serves the portal's pages "
                                                    "from an SQLite store."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port to listen on (0 picks a free one)."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Data folder."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Load the seed data (replaces seeded tables)."));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Request log file."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption bind(QStringLiteral("bind"),
                                  QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                  QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption sessionIdle(
        QStringLiteral("session-idle"),
        QStringLiteral("Seconds after which an unused member session ends (default 1800)."),
        QStringLiteral("SECONDS"), QStringLiteral("1800"));
    const QCommandLineOption maxConnections(
        QStringLiteral("max-connections"),
        QStringLiteral("Connections held at once (default: as many as the file descriptor limit "
                       "leaves room for, up to %1).")
            .arg(PortalEmulator::DefaultMaxConnections),
        QStringLiteral("N"), QStringLiteral("0"));
    parser.addOptions({port, data, seed, log, bind, sessionIdle, maxConnections});
    parser.process(app);

    PortalEmulator::Options options;
    bool ok = false;
    const uint p = parser.value(port).toUInt(&ok);
    if (!ok || p > 65535) {
        std::fprintf(stderr, "invalid port: %s\n", qPrintable(parser.value(port)));
        return 2;
    }
    options.port = static_cast<quint16>(p);
    options.dataDir = parser.value(data);
    if (options.dataDir.isEmpty()) {
        std::fprintf(stderr, "--data DIR is required\n");
        return 2;
    }
    if (!options.bind.setAddress(parser.value(bind))) {
        std::fprintf(stderr, "invalid address: %s\n", qPrintable(parser.value(bind)));
        return 2;
    }
    const int idle = parser.value(sessionIdle).toInt(&ok);
    if (!ok || idle <= 0) {
        std::fprintf(stderr, "invalid session idle time: %s\n",
                     qPrintable(parser.value(sessionIdle)));
        return 2;
    }
    options.sessionIdleSeconds = idle;
    const int connections = parser.value(maxConnections).toInt(&ok);
    if (!ok || connections < 0) {
        std::fprintf(stderr, "invalid connection count: %s\n",
                     qPrintable(parser.value(maxConnections)));
        return 2;
    }
    options.maxConnections = connections;
    options.seed = parser.isSet(seed);
    options.logFile = parser.value(log);

    PortalEmulator emulator;
    QString error;
    if (!emulator.start(options, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("listening on %s\n", qPrintable(emulator.address()));
    std::fflush(stdout);
    return app.exec();
}
