#pragma once
// Paired, interleaved timing for ratio benchmarks on a shared machine: the
// baseline and the subject run in turns (which one goes first alternates),
// so load from other processes falls on both alike. The ratio reported is
// the median of the per-pair ratios; the times are the medians of each side.
//
// Work that runs on the calling thread alone is timed in that thread's CPU
// time (ThreadCpu), which time spent waiting for a processor does not count
// in; work spread over threads (network transfers) is timed on the wall clock.
#include <QElapsedTimer>

#include <QString>
#include <ctime>

#include <algorithm>
#include <cstdio>
#include <vector>

struct PairedResult {
    double baselineMs = 0;
    double subjectMs = 0;
    double ratio = 0;
};

inline double medianOf(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

enum class Clock { Wall, ThreadCpu };

inline double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

template <typename Run> double timeMs(Clock clock, Run &&run) {
    if (clock == Clock::ThreadCpu) {
        const double start = threadCpuMs();
        run();
        return threadCpuMs() - start;
    }
    QElapsedTimer timer;
    timer.start();
    run();
    return double(timer.nsecsElapsed()) / 1e6;
}

// One warm-up pair, then rounds measured pairs.
template <typename Baseline, typename Subject>
PairedResult timePaired(Clock clock, int rounds, Baseline &&baseline, Subject &&subject) {
    baseline();
    subject();
    std::vector<double> base, subj, ratios;
    for (int i = 0; i < rounds; ++i) {
        double b = 0;
        double s = 0;
        if (i % 2 == 0) {
            b = timeMs(clock, baseline);
            s = timeMs(clock, subject);
        } else {
            s = timeMs(clock, subject);
            b = timeMs(clock, baseline);
        }
        base.push_back(b);
        subj.push_back(s);
        ratios.push_back(b > 0 ? s / b : 0);
    }
    return {medianOf(base), medianOf(subj), medianOf(ratios)};
}

// Rounds for a size: more for small sizes, so every size takes about as long.
inline int roundsFor(int rows) {
    return rows <= 1000 ? 201 : rows <= 10000 ? 41 : 11;
}

inline void printRatio(const char *what, int rows, const PairedResult &r, double goal) {
    std::printf("%-46s %7d rows  %9.3f ms  %9.3f ms  %6.2fx  (goal <= %.1fx: %s)\n", what, rows,
                r.subjectMs, r.baselineMs, r.ratio, goal, r.ratio <= goal ? "met" : "NOT met");
    std::fflush(stdout);
}
