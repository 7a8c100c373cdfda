#pragma once

#include "StallMeter.h"

#include <QString>

namespace nuvra::bench {

// The main thread's stalls over a benchmark's rounds: the longest of them all and how many passed
// 50 ms. A verbose run prints every stall over 50 ms as it happens, with the phase the benchmark set
// last, so a slow step can be told from the others.
class RoundStalls {
public:
    explicit RoundStalls(bool verbose);

    // What the benchmark is doing now, for the verbose output.
    void setPhase(const QString& phase) { m_phase = phase; }
    // Measures the idle main thread for two seconds and prints its longest stall, the part the machine
    // itself adds; the meter runs on until the first round starts.
    void measureIdle();
    void startRound();
    // Stops measuring and counts the round's stalls in.
    void endRound();

    double longestMs() const { return m_longest; }
    int stallsOver50() const { return m_over50; }

private:
    QString m_phase;
    StallMeter m_meter;
    double m_longest = 0;
    int m_over50 = 0;
};

} // namespace nuvra::bench
