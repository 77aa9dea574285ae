// Start-up of the real client to its login window against a Qt Widgets
// hello-world (bench_hello_window), both started as whole programs from this
// one, in turns (which goes first rotates), offscreen unless
// QT_QPA_PLATFORM says otherwise, with a temporary home whose settings name a
// portal address where nothing listens (a returning user whose portal is out
// of reach: no first-run settings dialog, no portal answer waited for).
//
// The client runs with its start-up probe on (PORTAL_CLIENT_STARTUP_PROBE=1):
// the splash's one-second dwell is left out (its timer fires at once), and it
// writes "shown frmLogin_qy" when the login window is first exposed and
// painted. The time is from the start of the process to that line, on the
// wall clock and in the processor time of the process's threads (which a
// loaded machine disturbs less); the idle memory is the process's resident
// set (VmRSS) a while after it, with nothing touched. Prints each figure's
// medians and the median and range of the per-pair ratios, with met / NOT met
// against the goal. A third program, the same hello-world linked with every
// library the client links (bench_hello_window_libraries), shows what loading
// them costs alone: the part of the gap no start-up work of the client's own
// can remove. A fourth, that one again with its window at the size of the
// client's main window (1024x720), adds what painting and holding a window that
// large costs: together the part of the gap that the client's libraries and
// what it shows set, before any start-up work of its own.
//
// Usage: bench_startup [rounds (default 15)] [idle milliseconds (default 1500)]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {
constexpr double TimeGoal = 1.3;
constexpr double MemoryGoal = 1.3;

struct Run {
    double ms = 0;
    double cpuMs = 0;
    double rssMb = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

double residentMb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Processor time of all the process's threads so far (the scheduler's own
// account, in nanoseconds): unlike the wall clock, time spent waiting for a
// processor on a loaded machine does not count in.
double cpuMs(qint64 pid) {
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly))
            total += stat.readAll().split(' ').value(0).toDouble() / 1e6;
    }
    return total;
}

// Starts the program, waits for its "shown" line, lets it idle, reads its
// resident set, then ends it.
struct Program {
    QString path;
    QStringList arguments;
};

std::optional<Run> runOnce(const Program &program, const QProcessEnvironment &env, int idleMs) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program.path, program.arguments);
    std::optional<Run> run;
    while (process.state() != QProcess::NotRunning && timer.elapsed() < 30000) {
        if (!process.canReadLine() && !process.waitForReadyRead(100)) continue;
        if (!process.canReadLine()) continue;
        if (!process.readLine().startsWith("shown ")) continue;
        run = Run{double(timer.nsecsElapsed()) / 1e6, cpuMs(process.processId()), 0};
        break;
    }
    if (run) {
        QThread::msleep(idleMs);
        run->rssMb = residentMb(process.processId());
    }
    process.kill();
    process.waitForFinished(10000);
    return run;
}

// One row: the medians of both sides and the median and range of the
// per-pair ratios; goal 0 marks a row without a goal.
void printRow(const char *what, const char *unit, const std::vector<double> &subject,
              const std::vector<double> &baseline, double goal) {
    std::vector<double> ratios;
    for (size_t i = 0; i < subject.size(); ++i)
        ratios.push_back(subject[i] / baseline[i]);
    const double ratio = median(ratios);
    std::printf("%-48s %8.1f %s  %8.1f %s  %5.2fx (pairs %.2f-%.2fx)", what, median(subject), unit,
                median(baseline), unit, ratio, *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    if (goal > 0) std::printf("  (goal <= %.1fx: %s)", goal, ratio <= goal ? "met" : "NOT met");
    std::printf("\n%-48s %8.1f-%.1f %s  %8.1f-%.1f %s  (ranges)\n", "",
                *std::min_element(subject.begin(), subject.end()),
                *std::max_element(subject.begin(), subject.end()), unit,
                *std::min_element(baseline.begin(), baseline.end()),
                *std::max_element(baseline.begin(), baseline.end()), unit);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int rounds = args.size() > 1 ? std::max(1, args[1].toInt()) : 15;
    const int idleMs = args.size() > 2 ? std::max(0, args[2].toInt()) : 1500;
    const QDir bin(QCoreApplication::applicationDirPath());
    const QString client = bin.filePath(QStringLiteral("portal-client"));
    const QString hello = bin.filePath(QStringLiteral("bench_hello_window"));
    const QString helloLibraries = bin.filePath(QStringLiteral("bench_hello_window_libraries"));

    QTemporaryDir home;
    if (!home.isValid()) return 1;
    const QDir h(home.path());
    for (const char *sub : {".config/portal-client", ".cache", ".local/share", "run"})
        h.mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(h.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile ini(h.filePath(QStringLiteral(".config/portal-client/portal-client.ini")));
    if (!ini.open(QIODevice::WriteOnly)) return 1;
    ini.write("[config]\nWebServer=127.0.0.1:9\nAccessType=0\nProxy=\nUnicode=1\nAutoDial=0\n"
              "AutoPeer=0\nPageSize=10\nViewPict=0\n");
    ini.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), h.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), h.filePath(QStringLiteral(".cache")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), h.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), h.filePath(QStringLiteral("run")));
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PORTAL_CLIENT_STARTUP_PROBE"), QStringLiteral("1"));

    // One warm-up run each (the file cache, the fresh home's first files).
    const std::vector<Program> programs{
        {client, {}},
        {hello, {}},
        {helloLibraries, {}},
        {helloLibraries, {QStringLiteral("1024"), QStringLiteral("720")}}};
    const int count = int(programs.size());
    for (const Program &program : programs) {
        if (!runOnce(program, env, 0)) {
            std::fprintf(stderr, "bench_startup: %s did not show its window\n",
                         qPrintable(program.path));
            return 1;
        }
    }
    // Each round runs them all in turn, each round starting one further on.
    std::vector<std::vector<Run>> runs(count);
    for (int i = 0; i < rounds; ++i) {
        for (int k = 0; k < count; ++k) {
            const int which = (i + k) % count;
            const std::optional<Run> run = runOnce(programs[which], env, idleMs);
            if (!run) {
                std::fprintf(stderr, "bench_startup: a run of %s did not show its window\n",
                             qPrintable(programs[which].path));
                return 1;
            }
            runs[which].push_back(*run);
        }
    }
    const auto column = [&](int which, double Run::*field) {
        std::vector<double> v;
        for (const Run &r : runs[which])
            v.push_back(r.*field);
        return v;
    };
    std::printf("%d rounds, idle %d ms before the resident set is read\n", rounds, idleMs);
    printRow("client start to login window / hello-world", "ms", column(0, &Run::ms),
             column(1, &Run::ms), TimeGoal);
    printRow("  the same in processor time", "ms", column(0, &Run::cpuMs), column(1, &Run::cpuMs),
             TimeGoal);
    printRow("idle RSS at the login window / hello-world", "MB", column(0, &Run::rssMb),
             column(1, &Run::rssMb), MemoryGoal);
    // What loading the client's libraries costs, before any start-up work of its own.
    printRow("hello-world with the client's libraries: time", "ms", column(2, &Run::ms),
             column(1, &Run::ms), 0);
    printRow("hello-world with the client's libraries: RSS", "MB", column(2, &Run::rssMb),
             column(1, &Run::rssMb), 0);
    // What the libraries and a window of the client's size cost together, and the client
    // against that.
    printRow("the same at the client's window size: time", "ms", column(3, &Run::ms),
             column(1, &Run::ms), 0);
    printRow("the same at the client's window size: RSS", "MB", column(3, &Run::rssMb),
             column(1, &Run::rssMb), 0);
    printRow("client / that hello-world: time", "ms", column(0, &Run::ms), column(3, &Run::ms), 0);
    printRow("client / that hello-world: RSS", "MB", column(0, &Run::rssMb), column(3, &Run::rssMb),
             0);
    return 0;
}
