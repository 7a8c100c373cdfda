#pragma once

#include "engine/SoundPlayer.h"

#include <QObject>
#include <QString>

#include <memory>

namespace nuvra {

// The named cues as freedesktop sound-theme events, played through libcanberra on the desktop's
// sound server. Without a sound server, or with a theme that lacks the event, nothing plays.
//
// Every libcanberra call runs off the main thread, one after another: opening the sound server's
// connection, finding the theme's file and starting it can each take a while, and a stalled server
// must not hold up a recording. The connection opens on the first cue of the process and stays open
// until it ends; when it cannot open, every player stays silent from then on. libcanberra reports
// the end of each cue on a thread of its own; the report comes back to the main thread for the
// player's gate, and is dropped when the player has gone in the meantime.
class CanberraSoundPlayer final : public SoundPlayer {
public:
    CanberraSoundPlayer();
    ~CanberraSoundPlayer() override;
    CanberraSoundPlayer(const CanberraSoundPlayer&) = delete;
    CanberraSoundPlayer& operator=(const CanberraSoundPlayer&) = delete;

    void play(const QString& name) override;
    void beep() override;

    // The sound-theme event a cue plays ("Glass" -> "complete"); empty for a name that has none.
    static QString eventID(const QString& name);
    // The sound-theme event of the alert beep.
    static QString beepEventID();

private:
    class CueEnds;

    void playEvent(const QString& eventID);

    // Receives the ends of this player's cues on the main thread.
    QObject m_context;
    std::shared_ptr<CueEnds> m_cueEnds;
};

} // namespace nuvra
