// Plays every cue and the beep once, then lets the player go: run by the sound player's test under a
// desktop without a sound server, where it must end by itself and without a crash. Exits with 2 when
// the cues that never sounded keep the player's gate closed.
#include "engine/CanberraSoundPlayer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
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
        // A server that never answers holds the cues until the gate stops waiting for them.
        const QDeadlineTimer deadline(nuvra::OwnSoundGate::longestCue + std::chrono::seconds(5));
        while (player.ownSoundGate().isClosed() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        if (player.ownSoundGate().isClosed()) {
            qWarning("The gate stayed closed for cues that never sounded");
            return 2;
        }
    }
    return 0;
}
