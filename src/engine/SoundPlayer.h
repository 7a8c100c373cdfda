#pragma once

#include "engine/OwnSoundGate.h"

#include <QString>

#include <memory>

namespace nuvra {

// Plays the short named cues of a recording: "Morse" when it starts, "Purr" when it stops, "Glass"
// when its summary is ready, and the alert beep for new suggestions. A cue the desktop's sound theme
// lacks, or a desktop without sound, is silent: a cue never fails and never waits for the sound.
//
// The microphone may hear the cues too. A player reports on ownSoundGate() when each cue starts and
// ends, and the recording asks that gate before it hands audio to recognition. Main thread.
class SoundPlayer {
public:
    static constexpr auto morse = "Morse";
    static constexpr auto purr = "Purr";
    static constexpr auto glass = "Glass";

    virtual ~SoundPlayer() = default;

    virtual void play(const QString& name) = 0;
    virtual void beep() = 0;

    OwnSoundGate& ownSoundGate() { return m_ownSoundGate; }
    const OwnSoundGate& ownSoundGate() const { return m_ownSoundGate; }

    // The desktop's sound theme (CanberraSoundPlayer).
    static std::shared_ptr<SoundPlayer> system();

private:
    OwnSoundGate m_ownSoundGate;
};

} // namespace nuvra
