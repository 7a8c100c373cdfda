#pragma once

#include "engine/AudioBuffer.h"

#include <QtGlobal>

#include <chrono>
#include <deque>
#include <utility>
#include <vector>

namespace nuvra {

// Keeps Nuvra's own cues out of speech recognition. On a desktop with speakers the microphone hears
// the start cue and the suggestion beep as well as the people in the room, and the recognizer would
// write them down as words. A sound player tells its gate when it asks for a cue and when the sound
// server says the cue has ended; audio captured from the request until `echo` after the end is
// closed to recognition, which is given silence of the same length in its place. The audio file of
// the meeting keeps the microphone's samples either way.
//
// The gate judges a block by when it was captured, not when it is fed: the start cue plays while the
// recording sets up, and the blocks captured meanwhile wait in the capture's queue until recognition
// is ready. `echo` covers the room's tail of the sound and the capture's own delay. A cue whose end
// is never reported (a sound server that stalls) closes the gate for `longestCue` after its request
// at most, so recognition cannot stay deaf. Main thread.
class OwnSoundGate {
public:
    using Clock = std::chrono::steady_clock;
    using Cue = quint64;

    static constexpr std::chrono::milliseconds echo{100};
    // Well beyond the longest cue of the sound theme (about two seconds).
    static constexpr std::chrono::seconds longestCue{10};

    // A cue was asked for: it may sound from now on.
    Cue cueStarted(Clock::time_point at = Clock::now());
    // The cue stopped sounding at `at` (it played to its end or broke off).
    void cueEnded(Cue cue, Clock::time_point at = Clock::now());
    // The cue never sounded (no such sound in the theme, no sound server): nothing to wait for.
    void cueFailed(Cue cue);

    // Whether audio captured at `at` may hold one of the cues.
    bool isClosed(Clock::time_point at = Clock::now()) const;
    // `buffer` as recognition may hear it: unchanged, or silence of the same length, rate and channels
    // when any of it was captured while the gate was closed. `queuedBehind` blocks of the same capture
    // wait behind it: they were captured after it, so its last sample is that much audio old.
    AudioBuffer admit(const AudioBuffer& buffer, qsizetype queuedBehind = 0,
                      Clock::time_point now = Clock::now()) const;

private:
    bool isClosed(Clock::time_point from, Clock::time_point to) const;

    // Cues asked for and not yet ended, with the time of their request.
    std::vector<std::pair<Cue, Clock::time_point>> m_sounding;
    // When ended cues could be heard: from their request until `echo` after their end, oldest first.
    std::deque<std::pair<Clock::time_point, Clock::time_point>> m_heard;
    Cue m_lastCue = 0;
};

} // namespace nuvra
