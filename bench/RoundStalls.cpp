/*
 * Wraps one StallMeter for a whole benchmark: each start clears the meter, and endRound folds its
 * figures into totals that outlive the round.
 */
#include "RoundStalls.h"

#include "Spin.h"

#include <algorithm>
#include <cstdio>

namespace nuvra::bench {

RoundStalls::RoundStalls(bool verbose)
    : m_meter(verbose ? StallMeter::Options{.onStallOver50ms =
                                                [this](double stall) {
                                                    // m_phase is read when the late tick reports, not
                                                    // when the stall began.
                                                    std::printf("  stall %.0f ms while %s\n", stall,
                                                                qPrintable(m_phase));
                                                }}
                      : StallMeter::Options{}) {}

void RoundStalls::measureIdle() {
    m_meter.start();
    spin(2000);
    std::printf("idle main thread: longest stall %.1f ms\n", m_meter.longestMs());
}

void RoundStalls::startRound() {
    m_meter.start();
}

void RoundStalls::endRound() {
    m_meter.stop();
    // Folded in now because the next start() clears the meter; rounds peaking at 30 ms and 80 ms
    // leave 80.
    m_longest = std::max(m_longest, m_meter.longestMs());
    m_over50 += m_meter.stallsOver50();
}

} // namespace nuvra::bench
