// Plays every cue and the beep once, then lets the player go: run by the sound player's test under a
// desktop without a sound server, where it must end by itself and without a crash.
#include "engine/CanberraSoundPlayer.h"

#include <QCoreApplication>
#include <QThread>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    {
        nuvra::CanberraSoundPlayer player;
        for (const char* name :
             {nuvra::SoundPlayer::morse, nuvra::SoundPlayer::purr, nuvra::SoundPlayer::glass})
            player.play(QString::fromLatin1(name));
        player.play(QStringLiteral("Unknown"));
        player.beep();
        // Gives the player's thread time to try the server before the player goes away mid-way.
        QThread::msleep(500);
        player.beep();
    }
    return 0;
}
