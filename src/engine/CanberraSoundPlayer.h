#pragma once

#include "engine/SoundPlayer.h"

#include <QString>

typedef struct ca_context ca_context;

namespace nuvra {

// The named cues as freedesktop sound-theme events, played through libcanberra on the desktop's
// sound server. Without a sound server, or with a theme that lacks the event, nothing plays.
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

private:
    void playEvent(const QString& eventID);

    ca_context* m_context = nullptr;
};

} // namespace nuvra
