#include "StallMeter.h"

#include <algorithm>
#include <ctime>

namespace nuvra::bench {

namespace {

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

} // namespace

StallMeter::StallMeter()
    : StallMeter(Options{}) {}

StallMeter::StallMeter(Options options)
    : m_options(std::move(options)) {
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

void StallMeter::reset() {
    m_longest = 0;
    m_longestBusy = 0;
    m_over50 = 0;
    m_stalls.clear();
    m_cpuStart = threadCpuSeconds();
    m_cpuAtTick = m_cpuStart;
    m_wallStart = m_since.isValid() ? m_since.elapsed() / 1000.0 : 0;
}

double StallMeter::stop() {
    m_timer.stop();
    return m_longest;
}

double StallMeter::busyShare() const {
    const double wall = m_since.elapsed() / 1000.0 - m_wallStart;
    return wall > 0 ? (threadCpuSeconds() - m_cpuStart) / wall : 0;
}

void StallMeter::tick() {
    const double stall = m_clock.nsecsElapsed() / 1e6 - intervalMs;
    m_clock.restart();
    m_longest = std::max(m_longest, stall);
    const double cpu = threadCpuSeconds();
    m_longestBusy = std::max(m_longestBusy, (cpu - m_cpuAtTick) * 1000);
    m_cpuAtTick = cpu;
    if (stall > 50) {
        ++m_over50;
        if (m_options.onStallOver50ms)
            m_options.onStallOver50ms(stall);
    }
    if (m_options.keepStallsOver20ms && stall > 20)
        m_stalls.append({m_since.elapsed() / 1000.0, stall});
}

} // namespace nuvra::bench
