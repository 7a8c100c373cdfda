/*
 * Records when each cue may be heard, first as a request with an open end, then as a fixed span
 * once the end is reported, and silences blocks whose capture time overlaps either kind.
 */
#include "engine/OwnSoundGate.h"

#include <algorithm>

namespace nuvra {

namespace {

// How far back blocks may still come to be judged: the longest a recording's set-up keeps the
// captured audio waiting, with a wide margin.
constexpr std::chrono::minutes memory{5};

} // namespace

OwnSoundGate::Cue OwnSoundGate::cueStarted(Clock::time_point at) {
    // Forgotten once no block still to come could have been captured while they sounded.
    std::erase_if(m_sounding, [at](const auto& cue) { return at >= cue.second + longestCue + memory; });
    // These ends already include the echo: a span ending at 2.1 s goes when a cue starts after
    // 302.1 s.
    while (!m_heard.empty() && m_heard.front().second + memory < at)
        m_heard.pop_front();
    m_sounding.emplace_back(++m_lastCue, at);
    return m_lastCue;
}

void OwnSoundGate::cueEnded(Cue cue, Clock::time_point at) {
    const auto it = std::find_if(m_sounding.begin(), m_sounding.end(),
                                 [cue](const auto& sounding) { return sounding.first == cue; });
    if (it == m_sounding.end())
        return;
    // A late report counts no further than `longestCue`: an end 14 s after the request closes the
    // span at 10.1 s.
    m_heard.emplace_back(it->second, std::min(at, it->second + longestCue) + echo);
    m_sounding.erase(it);
}

void OwnSoundGate::cueFailed(Cue cue) {
    std::erase_if(m_sounding, [cue](const auto& sounding) { return sounding.first == cue; });
}

bool OwnSoundGate::isClosed(Clock::time_point at) const {
    return isClosed(at, at);
}

bool OwnSoundGate::isClosed(Clock::time_point from, Clock::time_point to) const {
    const auto overlaps = [from, to](Clock::time_point start, Clock::time_point end) {
        // A block starting exactly at a span's end passes; one ending exactly at its start does
        // not.
        return start <= to && from < end;
    };
    return std::any_of(m_sounding.cbegin(), m_sounding.cend(),
                       [&](const auto& cue) { return overlaps(cue.second, cue.second + longestCue); }) ||
           std::any_of(m_heard.cbegin(), m_heard.cend(),
                       [&](const auto& heard) { return overlaps(heard.first, heard.second); });
}

AudioBuffer OwnSoundGate::admit(const AudioBuffer& buffer, qsizetype queuedBehind,
                                Clock::time_point now) const {
    const auto length =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(buffer.durationSeconds()));
    // Takes the waiting blocks to be as long as this one: with 20 ms blocks and 3 behind, it was
    // captured from 80 to 60 ms ago.
    const Clock::time_point capturedAt = now - length * queuedBehind;
    if (!isClosed(capturedAt - length, capturedAt))
        return buffer;
    AudioBuffer silence = buffer;
    silence.samples = QList<float>(buffer.samples.size(), 0.0f);
    return silence;
}

} // namespace nuvra
