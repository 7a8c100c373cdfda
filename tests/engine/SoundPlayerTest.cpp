// The recording's cues: which sound-theme event each plays, that they are heard on the test
// session's sound server, and that a desktop without one stays silent without hanging or crashing.
#include "SpeechFixture.h"
#include "TestRunner.h"

#include "engine/CanberraSoundPlayer.h"

#include <QDir>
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

// Reads the test speaker's monitor until a sample louder than near-silence comes, or time runs out.
bool hearsSomething(QProcess& monitor, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!monitor.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            continue;
        const QByteArray data = monitor.readAllStandardOutput();
        const auto* samples = reinterpret_cast<const qint16*>(data.constData());
        for (qsizetype i = 0; i < data.size() / 2; ++i) {
            if (std::abs(samples[i]) > 300)
                return true;
        }
    }
    return false;
}

} // namespace

class SoundPlayerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachCueHasAThemeEvent_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("event");
        QTest::newRow("recording starts")
            << QString::fromLatin1(SoundPlayer::morse) << QStringLiteral("service-login");
        QTest::newRow("recording stops")
            << QString::fromLatin1(SoundPlayer::purr) << QStringLiteral("service-logout");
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
        QProcess monitor;
        monitor.start(
            QStringLiteral("parec"),
            {QStringLiteral("--device=") + SpeechFixture::testSpeaker() + QStringLiteral(".monitor"),
             QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"),
             QStringLiteral("--raw")});
        QVERIFY2(monitor.waitForStarted(), qPrintable(monitor.errorString()));

        CanberraSoundPlayer player;
        // Nothing plays before the cue: the monitor of a null sink is silence.
        QVERIFY(!hearsSomething(monitor, 500));
        player.play(QString::fromLatin1(SoundPlayer::glass));
        QVERIFY(hearsSomething(monitor, 15000));

        for (const char* name : {SoundPlayer::morse, SoundPlayer::purr})
            player.play(QString::fromLatin1(name));
        player.beep();
        player.play(QStringLiteral("Unknown"));
        monitor.kill();
        monitor.waitForFinished();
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
        // A player that cannot open says so once and then drops every cue, however many come.
        QCOMPARE(errors.count(QStringLiteral("[SoundPlayer] No sound server to play cues on")),
                 driver.isEmpty() ? 0 : 1);
    }
};

NUVRA_TEST(SoundPlayerTest)
#include "SoundPlayerTest.moc"
