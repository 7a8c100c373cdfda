// The recording's cues: which sound-theme event each plays, that they are heard on the test
// session's sound server, and that a desktop without one stays silent without hanging or crashing.
#include "SpeechFixture.h"
#include "TestRunner.h"

#include "engine/CanberraSoundPlayer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>

using namespace nuvra;
using nuvra::test::SpeechFixture;

namespace {

constexpr auto themeFolder = "/usr/share/sounds/freedesktop/stereo";

// Listens to the test speaker through its monitor: parec gives 16-bit samples as they are played.
class Monitor {
public:
    bool start() {
        m_process.start(
            QStringLiteral("parec"),
            {QStringLiteral("--device=") + SpeechFixture::testSpeaker() + QStringLiteral(".monitor"),
             QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"),
             QStringLiteral("--raw")});
        return m_process.waitForStarted();
    }
    ~Monitor() {
        m_process.kill();
        m_process.waitForFinished();
    }

    // The server takes a moment, longer on a busy machine, before a new stream's first block
    // arrives; a cue played before then would be missed.
    bool waitUntilListening(int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        while (m_bytes == 0 && !deadline.hasExpired() && read(deadline)) {
        }
        return m_bytes > 0;
    }

    // Reads until a sample louder than near-silence comes, or time runs out.
    bool hearsSomething(int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        while (m_loudest <= 300 && !deadline.hasExpired() && read(deadline)) {
        }
        return m_loudest > 300;
    }

    // What was heard so far, for a failure message.
    QString report() const {
        return QStringLiteral("%1 bytes heard, loudest sample %2; %3")
            .arg(m_bytes)
            .arg(m_loudest)
            .arg(QString::fromLocal8Bit(m_process.readAllStandardError()));
    }

private:
    // False once parec has ended and nothing more can come.
    bool read(const QDeadlineTimer& deadline) {
        if (!m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            return m_process.state() == QProcess::Running;
        m_pending += m_process.readAllStandardOutput();
        const qsizetype whole = m_pending.size() / 2 * 2;
        const auto* samples = reinterpret_cast<const qint16*>(m_pending.constData());
        m_bytes += whole;
        for (qsizetype i = 0; i < whole / 2; ++i)
            m_loudest = std::max(m_loudest, std::abs(int(samples[i])));
        m_pending.remove(0, whole);
        return true;
    }

    mutable QProcess m_process;
    QByteArray m_pending;
    qint64 m_bytes = 0;
    int m_loudest = 0;
};

} // namespace

class SoundPlayerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachCueHasAThemeEvent_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("event");
        QTest::newRow("recording starts")
            << QString::fromLatin1(SoundPlayer::morse) << QStringLiteral("device-added");
        QTest::newRow("recording stops")
            << QString::fromLatin1(SoundPlayer::purr) << QStringLiteral("device-removed");
        QTest::newRow("summary ready")
            << QString::fromLatin1(SoundPlayer::glass) << QStringLiteral("complete");
        QTest::newRow("new suggestions") << QString() << QStringLiteral("bell");
        QTest::newRow("unknown name") << QStringLiteral("Tink") << QString();
        QTest::newRow("other capitals") << QStringLiteral("glass") << QString();
    }
    void eachCueHasAThemeEvent() {
        QFETCH(QString, name);
        QFETCH(QString, event);
        const QString played =
            name.isEmpty() ? CanberraSoundPlayer::beepEventID() : CanberraSoundPlayer::eventID(name);
        QCOMPARE(played, event);
        // The desktop's default theme falls back to the freedesktop one, so the event must be there.
        if (!event.isEmpty())
            QVERIFY2(QFileInfo::exists(
                         QDir(QString::fromLatin1(themeFolder)).filePath(event + QStringLiteral(".oga"))),
                     qPrintable(event));
    }

    void cuesAreHeardOnTheSoundServer() {
        QVERIFY2(!SpeechFixture::testSpeaker().isEmpty(),
                 "No test speaker: run the tests inside tests/session/run, which starts PulseAudio.");
        Monitor monitor;
        QVERIFY2(monitor.start(), "parec did not start");

        CanberraSoundPlayer player;
        QVERIFY2(monitor.waitUntilListening(15000), qPrintable(monitor.report()));
        // Nothing plays before the cue: the monitor of a null sink is silence.
        QVERIFY2(!monitor.hearsSomething(500), qPrintable(monitor.report()));
        player.play(QString::fromLatin1(SoundPlayer::glass));
        QVERIFY2(monitor.hearsSomething(15000), qPrintable(monitor.report()));

        for (const char* name : {SoundPlayer::morse, SoundPlayer::purr})
            player.play(QString::fromLatin1(name));
        player.beep();
        player.play(QStringLiteral("Unknown"));
    }

    // The gate stays closed while the cue plays and opens once the server has reported its end.
    void aCueClosesTheGateUntilItHasPlayed() {
        QVERIFY2(!SpeechFixture::testSpeaker().isEmpty(),
                 "No test speaker: run the tests inside tests/session/run, which starts PulseAudio.");
        CanberraSoundPlayer player;
        QVERIFY(!player.ownSoundGate().isClosed());
        QElapsedTimer playing;
        playing.start();
        // About 1.1 seconds long.
        player.play(QString::fromLatin1(SoundPlayer::glass));
        QVERIFY(player.ownSoundGate().isClosed());
        QTRY_VERIFY_WITH_TIMEOUT(!player.ownSoundGate().isClosed(), 15000);
        QVERIFY2(playing.elapsed() >= 1000, qPrintable(QString::number(playing.elapsed())));
        // A name without a sound plays nothing and closes nothing.
        player.play(QStringLiteral("Unknown"));
        QVERIFY(!player.ownSoundGate().isClosed());
    }

    // Each recording's manager has its own player, and one may go while its last cue still plays.
    void playersMayGoWhileTheirCuesPlay() {
        QVERIFY2(!SpeechFixture::testSpeaker().isEmpty(),
                 "No test speaker: run the tests inside tests/session/run, which starts PulseAudio.");
        for (int i = 0; i < 8; ++i) {
            CanberraSoundPlayer player;
            player.play(QString::fromLatin1(SoundPlayer::purr));
            player.play(QString::fromLatin1(SoundPlayer::glass));
            QTest::qWait(150);
        }
        // Long enough for every cue to end; anything left running in released code would fault here.
        QTest::qWait(3000);
    }

    void withoutASoundServerNothingPlaysAndNothingHangs_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("driver");
        QTest::newRow("server gone") << QStringLiteral("unix:%1/gone") << QString();
        QTest::newRow("no sound at all") << QString() << QString();
        QTest::newRow("server that never answers") << QStringLiteral("unix:%1/silent") << QString();
        QTest::newRow("sound system that will not open")
            << QStringLiteral("unix:%1/gone") << QStringLiteral("no-such-driver");
    }
    void withoutASoundServerNothingPlaysAndNothingHangs() {
        QFETCH(QString, server);
        QFETCH(QString, driver);
        QTemporaryDir folder;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A client that found no server could otherwise start one of its own.
        const QString clientConfig = folder.filePath(QStringLiteral("client.conf"));
        QFile config(clientConfig);
        QVERIFY(config.open(QIODevice::WriteOnly) && config.write("autospawn = no\n") > 0);
        config.close();
        environment.insert(QStringLiteral("PULSE_CLIENTCONFIG"), clientConfig);
        if (server.isEmpty()) {
            // No server where a client looks for one.
            environment.remove(QStringLiteral("PULSE_SERVER"));
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
            environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), folder.path());
        } else {
            environment.insert(QStringLiteral("PULSE_SERVER"), server.arg(folder.path()));
        }
        if (!driver.isEmpty())
            environment.insert(QStringLiteral("CANBERRA_DRIVER"), driver);
        // Takes every connection and never says a word.
        QLocalServer silent;
        QList<QLocalSocket*> held;
        QVERIFY(silent.listen(folder.filePath(QStringLiteral("silent"))));
        connect(&silent, &QLocalServer::newConnection, this, [&] {
            while (QLocalSocket* socket = silent.nextPendingConnection())
                held.append(socket);
        });

        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral(SOUND_PLAYER_PROBE), {});
        QDeadlineTimer deadline(60000);
        while (probe.state() != QProcess::NotRunning && !deadline.hasExpired())
            QTest::qWait(50);
        QVERIFY2(probe.state() == QProcess::NotRunning, "the probe did not end");
        const QString errors = QString::fromUtf8(probe.readAllStandardError());
        QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0, qPrintable(errors));
        if (server.endsWith(QLatin1String("/silent")))
            QVERIFY2(!held.isEmpty(), "the probe never reached the silent server");
        // A player that cannot open says so once and then drops every cue, however many come; cues
        // that never sounded leave its gate open (the probe checks it, exit code 2 otherwise).
        QCOMPARE(errors.count(QStringLiteral("[SoundPlayer] No sound server to play cues on")),
                 driver.isEmpty() ? 0 : 1);
    }
};

NUVRA_TEST(SoundPlayerTest)
#include "SoundPlayerTest.moc"
