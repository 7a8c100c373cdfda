#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QTimer>

#include <functional>

namespace nuvra::bench {

// Main thread stalls, as a timer every 5 ms on it sees them: the longest time it fired later than due,
// which is what a user would feel as a frozen window. On a shared or virtual machine a late tick also
// holds the time the system let the thread wait for a core, so the benchmarks run the same meter over
// an idle main thread first to show the machine's own part.
class StallMeter {
public:
    static constexpr int intervalMs = 5;

    struct Options {
        // Keep every stall over 20 ms with its time (stalls()), to tell afterwards what held the thread.
        bool keepStallsOver20ms = false;
        // Called at once for every stall over 50 ms, with its milliseconds.
        std::function<void(double)> onStallOver50ms;
    };

    StallMeter();
    explicit StallMeter(Options options);

    // Starts (or restarts) measuring from nothing.
    void start();
    // Clears the figures and goes on measuring from now.
    void reset();
    // Stops measuring and returns the longest stall.
    double stop();

    double longestMs() const { return m_longest; }
    // The most time the main thread itself ran between two ticks: the longest stall it caused,
    // without the time a loaded machine kept it waiting for a core.
    double longestBusyMs() const { return m_longestBusy; }
    int stallsOver50() const { return m_over50; }
    // What the thread did between the two ticks of a kept stall. What neither ran nor waited for a
    // core was spent blocked (in a system call, a lock or a page read from disk), or with the whole
    // virtual machine held by its host, which its guest kernel does not see.
    struct Stall {
        double endedAtSeconds = 0;     // since start()
        double endedAtMonotonicMs = 0; // CLOCK_MONOTONIC, to match another process's log
        double ms = 0;
        double ranMs = 0;
        double waitedForCoreMs = 0; // on the run queue, from the kernel's schedstat
        long majorFaults = 0;
    };
    // Every stall over 20 ms since the last reset; empty unless the options keep them.
    QList<Stall> stalls() const { return m_stalls; }
    // The main thread's running time since the last reset, over the time passed.
    double busyShare() const;

private:
    void tick();

    Options m_options;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QElapsedTimer m_since;
    QList<Stall> m_stalls;
    double m_cpuStart = 0;
    double m_wallStart = 0;
    double m_longest = 0;
    double m_longestBusy = 0;
    double m_cpuAtTick = 0;
    double m_runWaitAtTick = 0;
    long m_majorFaultsAtTick = 0;
    int m_over50 = 0;
};

} // namespace nuvra::bench
