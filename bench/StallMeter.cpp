/*
 * Measures how late a repeating timer fires, which shows how long its thread was kept from its
 * event loop. start() sets the clocks and baselines, and each tick compares the time since the
 * last one with the interval. Processor time, queue waits and faults are read for the calling
 * thread, so start, reset, busyShare and the ticks belong on the same thread. The figures stay
 * readable after stop() until the next start or reset.
 */
#include "StallMeter.h"

#include <QFile>

#include <algorithm>
#include <ctime>

#include <sys/resource.h>

namespace nuvra::bench {

namespace {

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// The time this thread has waited on a run queue for a core, in milliseconds; 0 where the kernel
// keeps no schedstat.
double threadRunQueueMs() {
    QFile file(QStringLiteral("/proc/thread-self/schedstat"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The second field is the wait in nanoseconds: 3000000 there gives 3 ms.
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() / 1e6 : 0;
}

long threadMajorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_majflt;
}

} // namespace

StallMeter::StallMeter()
    : StallMeter(Options{}) {}

StallMeter::StallMeter(Options options)
    : m_options(std::move(options)) {
    // A coarse timer may fire some percent off its interval, which would be counted as a stall.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
}

void StallMeter::start() {
    m_since.start();
    m_clock.start();
    reset();
    m_timer.start();
}

// Leaves m_clock running, so a stall under way when this is called counts in full at the next
// tick.
void StallMeter::reset() {
    m_longest = 0;
    m_longestBusy = 0;
    m_over50 = 0;
    m_stalls.clear();
    m_cpuStart = threadCpuSeconds();
    m_cpuAtTick = m_cpuStart;
    if (m_options.keepStallsOver20ms) {
        m_runWaitAtTick = threadRunQueueMs();
        m_majorFaultsAtTick = threadMajorFaults();
    }
    // m_since is not valid before the first start(), hence the zero.
    m_wallStart = m_since.isValid() ? m_since.elapsed() / 1000.0 : 0;
}

double StallMeter::stop() {
    m_timer.stop();
    return m_longest;
}

// Half a second of processor time over two seconds gives 0.25. The wall clock runs on after
// stop(), so read it while measuring.
double StallMeter::busyShare() const {
    const double wall = m_since.elapsed() / 1000.0 - m_wallStart;
    return wall > 0 ? (threadCpuSeconds() - m_cpuStart) / wall : 0;
}

void StallMeter::tick() {
    // With a 5 ms interval, a tick 12 ms after the last is a 7 ms stall. An early tick gives a
    // negative value, which the maximum ignores.
    const double stall = m_clock.nsecsElapsed() / 1e6 - intervalMs;
    // Restarted before the rest of the tick, so time spent in the callback below falls into the
    // next gap.
    m_clock.restart();
    m_longest = std::max(m_longest, stall);
    const double cpu = threadCpuSeconds();
    const double ranMs = (cpu - m_cpuAtTick) * 1000;
    m_longestBusy = std::max(m_longestBusy, ranMs);
    m_cpuAtTick = cpu;
    // Exactly 50 ms does not count.
    if (stall > 50) {
        ++m_over50;
        if (m_options.onStallOver50ms)
            m_options.onStallOver50ms(stall);
    }
    if (!m_options.keepStallsOver20ms)
        return;
    // Read every tick, so that a stall's share is that of its own two ticks.
    const double runWait = threadRunQueueMs();
    const long majorFaults = threadMajorFaults();
    if (stall > 20) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        m_stalls.append({.endedAtSeconds = m_since.elapsed() / 1000.0,
                         .endedAtMonotonicMs = double(now.tv_sec) * 1000 + now.tv_nsec / 1e6,
                         .ms = stall,
                         .ranMs = ranMs,
                         .waitedForCoreMs = runWait - m_runWaitAtTick,
                         .majorFaults = majorFaults - m_majorFaultsAtTick});
    }
    m_runWaitAtTick = runWait;
    m_majorFaultsAtTick = majorFaults;
}

} // namespace nuvra::bench
