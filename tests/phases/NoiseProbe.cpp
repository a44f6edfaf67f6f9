// tess-noise-probe: how long the machine itself kept its processors from the measured
// programs during a phase.
//
// On a virtual machine whose host does not report steal time, a processor that the host
// takes away only shows as lateness. One thread per processor, pinned to it and run at a
// real-time priority above every measured program, sleeps to absolute due times kPeriodMs
// apart and notes how late it woke. Nothing of ours runs above it, so a late wake-up is time
// the processor was not the guest's to give (the host's scheduler, or a stretch of kernel
// code without a preemption point). At the end one line of JSON says what it saw:
//   {"realtime":true,"cpus":8,"period_ms":2,"wakes":18000,"late_1ms":40,"late_3ms":9,
//    "late_5ms":3,"worst_ms":7.9,"late_sum_ms":123.4,"taken_percent":0.34}
// taken_percent: the lateness of the wake-ups 1 ms or more late, as a share of all the
// processors' time; like steal time, and as low a bound of it as the period makes it.
// "realtime" false: the priority was refused, so its lateness also counts our own programs
// and proves nothing about the machine.
//
//   tess-noise-probe --seconds S [--priority P]
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr long kPeriodMs = 2;

struct TFigures {
    long Wakes = 0;
    long Late1 = 0;
    long Late3 = 0;
    long Late5 = 0;
    double WorstMs = 0.0;
    double LateSumMs = 0.0;
    bool RealTime = false;
};

double MsBetween(const timespec& from, const timespec& to) {
    return static_cast<double>(to.tv_sec - from.tv_sec) * 1e3 + static_cast<double>(to.tv_nsec - from.tv_nsec) / 1e6;
}

void Advance(timespec& t, long ms) {
    t.tv_nsec += ms * 1000000L;
    while (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
}

void Watch(int cpu, double seconds, int priority, TFigures& out) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
    sched_param param{};
    param.sched_priority = priority;
    out.RealTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;

    timespec start{}, due{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    due = start;
    for (;;) {
        Advance(due, kPeriodMs);
        if (MsBetween(start, due) > seconds * 1e3) break;
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
        timespec woke{};
        clock_gettime(CLOCK_MONOTONIC, &woke);
        const double late = MsBetween(due, woke);
        ++out.Wakes;
        if (late >= 1.0) {
            ++out.Late1;
            out.LateSumMs += late;
        }
        if (late >= 3.0) ++out.Late3;
        if (late >= 5.0) ++out.Late5;
        out.WorstMs = std::max(out.WorstMs, late);
        // A due time that passed while the processor was away is not waited for again.
        if (late >= static_cast<double>(kPeriodMs)) due = woke;
    }
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 0.0;
    int priority = 2;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--priority") == 0) priority = std::atoi(argv[i + 1]);
    }
    if (!(seconds > 0.0 && seconds <= 600.0) || priority < 1 || priority > 99) {
        std::fprintf(stderr, "usage: tess-noise-probe --seconds S (0 < S <= 600) [--priority 1..99]\n");
        return 2;
    }
    const long cpus = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    std::vector<TFigures> figures(static_cast<std::size_t>(cpus));
    std::vector<std::thread> threads;
    for (long cpu = 0; cpu < cpus; ++cpu)
        threads.emplace_back(Watch, static_cast<int>(cpu), seconds, priority, std::ref(figures[cpu]));
    for (std::thread& thread : threads) thread.join();

    TFigures all;
    all.RealTime = true;
    for (const TFigures& f : figures) {
        all.Wakes += f.Wakes;
        all.Late1 += f.Late1;
        all.Late3 += f.Late3;
        all.Late5 += f.Late5;
        all.WorstMs = std::max(all.WorstMs, f.WorstMs);
        all.LateSumMs += f.LateSumMs;
        all.RealTime = all.RealTime && f.RealTime;
    }
    std::printf(
        "{\"realtime\":%s,\"cpus\":%ld,\"period_ms\":%ld,\"wakes\":%ld,\"late_1ms\":%ld,\"late_3ms\":%ld,"
        "\"late_5ms\":%ld,\"worst_ms\":%.3f,\"late_sum_ms\":%.3f,\"taken_percent\":%.3f}\n",
        all.RealTime ? "true" : "false", cpus, kPeriodMs, all.Wakes, all.Late1, all.Late3, all.Late5, all.WorstMs,
        all.LateSumMs, all.LateSumMs * 100.0 / (static_cast<double>(cpus) * seconds * 1e3));
    return 0;
}
