// The sound server dies in the middle of a recording on the real microphone path and comes back.
//
// The server killed here is one of the test's own, built like the test session's (a null sink whose
// monitor is remapped as the microphone), so the session's server goes on serving the tests that run
// beside this one. The test points the process at its own server before anything in it touches the
// sound system.
#include "RecognitionTestKit.h"
#include "RecordingTestKit.h"
#include "SpeechFixture.h"
#include "TestRunner.h"

#include "engine/AudioCapture.h"
#include "engine/AudioRecorder.h"
#include "engine/LoopTask.h"
#include "engine/PocketSphinxEngine.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace nuvra;
using namespace nuvra::test;
using Phase = SessionManager::Phase;

namespace {

const QString privateSpeaker = QStringLiteral("nuvra_lossy_speaker");
const QString privateMicrophone = QStringLiteral("nuvra_lossy_mic");

// A PulseAudio daemon that lives and dies as the test says. Its socket, runtime and state folders are
// in a temporary folder of its own.
class PrivateSoundServer {
public:
    PrivateSoundServer() = default;
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;
    ~PrivateSoundServer() { kill(); }

    QString socketPath() const { return m_folder.filePath(QStringLiteral("native")); }

    // Empty when the server answers; otherwise why it does not.
    QString start() {
        if (!m_folder.isValid())
            return QStringLiteral("no temporary folder");
        if (QFile::encodeName(socketPath()).size() >= 100)
            return QStringLiteral("socket path too long for a unix socket: ") + socketPath();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"),
                           m_folder.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("PULSE_STATE_PATH"), m_folder.filePath(QStringLiteral("state")));
        // A second server of one user refuses to start while the first holds its name on the session
        // bus; without a bus it registers nothing and serves its socket alone.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + m_folder.filePath(QStringLiteral("no-bus")));
        m_daemon = std::make_unique<QProcess>();
        m_daemon->setProcessEnvironment(environment);
        m_daemon->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon->start(
            QStringLiteral("pulseaudio"),
            {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=no"),
             QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
             QStringLiteral("--use-pid-file=no"),
             QStringLiteral("--log-target=file:") + m_folder.filePath(QStringLiteral("pulseaudio.log")),
             QStringLiteral("-L"),
             QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socketPath()),
             QStringLiteral("-L"),
             QStringLiteral("module-null-sink sink_name=%1 rate=48000 channels=1 channel_map=mono "
                            "sink_properties=device.description=Nuvra-Lossy-Speaker")
                 .arg(privateSpeaker),
             QStringLiteral("-L"),
             QStringLiteral("module-remap-source source_name=%1 master=%2.monitor "
                            "source_properties=device.description=Nuvra-Lossy-Microphone")
                 .arg(privateMicrophone, privateSpeaker)});
        if (!m_daemon->waitForStarted(10000))
            return QStringLiteral("pulseaudio did not start: ") + m_daemon->errorString();
        const bool answers = QTest::qWaitFor(
            [&] {
                if (m_daemon->state() != QProcess::Running)
                    return true;
                QProcess info;
                QProcessEnvironment asked = QProcessEnvironment::systemEnvironment();
                asked.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socketPath());
                info.setProcessEnvironment(asked);
                info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
                return info.waitForFinished(5000) && info.exitStatus() == QProcess::NormalExit &&
                       info.exitCode() == 0;
            },
            20000);
        if (!answers || m_daemon->state() != QProcess::Running)
            return QStringLiteral("pulseaudio did not answer; see ") +
                   m_folder.filePath(QStringLiteral("pulseaudio.log"));
        return {};
    }

    // As the kernel ends a server that crashes: no goodbye to its clients.
    void kill() {
        if (!m_daemon || m_daemon->state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_daemon->processId()), SIGKILL);
        m_daemon->waitForFinished(10000);
    }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_daemon;
};

bool listsThePrivateMicrophone() {
    const QList<AudioCapture::InputDevice> devices = AudioCapture::availableInputDevices();
    return std::any_of(devices.cbegin(), devices.cend(), [](const AudioCapture::InputDevice& device) {
        return device.id == privateMicrophone;
    });
}

} // namespace

class SoundServerLossTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        for (const char* name : {"PULSE_SERVER", "NUVRA_TEST_SPEAKER", "NUVRA_TEST_MIC"})
            m_saved.append({name, qgetenv(name)});
        const QString problem = m_server.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + m_server.socketPath()));
        qputenv("NUVRA_TEST_SPEAKER", privateSpeaker.toUtf8());
        qputenv("NUVRA_TEST_MIC", privateMicrophone.toUtf8());
        if (!QTest::qWaitFor(listsThePrivateMicrophone, 10000))
            QSKIP("This process reached a sound server before the test pointed it at its own; run the "
                  "class in a process of its own, as CTest does.");
    }

    void cleanupTestCase() {
        m_server.kill();
        for (const auto& [name, value] : m_saved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }

    void aRecordingOutlivesTheSoundServer_data() {
        QTest::addColumn<int>("outageSeconds");
        QTest::newRow("back at once") << 0;
        // Long enough for any client library's own attempts to find the server again to be over.
        QTest::newRow("away for 40 s") << 40;
    }

    void aRecordingOutlivesTheSoundServer() {
        QFETCH(int, outageSeconds);
        QTemporaryDir folder;
        const QString speech = SpeechFixture::speak({clearSentences().mid(0, 2), 0.6, 0.3, 48000, 1},
                                                    folder.path(), QStringLiteral("after"));
        QVERIFY(!speech.isEmpty());

        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.useVault();
        rig.useAudioFolder();
        rig.settings->setSelectedMicID(privateMicrophone);
        SessionManager::Environment environment = rig.environment();
        environment.audioSystem = AudioSystem::microphone();
        environment.recognitionEngineFactory = PocketSphinxEngine::factory();
        ManagerHandle manager(new SessionManager(environment), ManagerCloser{rig.settings.get()});

        manager->startRecording(*rig.settings, QStringLiteral("Server restart"));
        QVERIFY(waitForSetUp(*manager, 30000));
        QTRY_VERIFY_WITH_TIMEOUT(!rig.logMessages().filter(QStringLiteral("Audio buffer #1,")).isEmpty(),
                                 30000);
        const auto lost = manager->audioCapture();
        const auto firstFeed = manager->audioFeedTask();

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[AudioCapture\\] Capture lost: ")));
        m_server.kill();
        // Told at once rather than after the silence time, which would still be "within" it.
        QTRY_VERIFY_WITH_TIMEOUT(manager->showSilenceWarning(),
                                 int(SessionManager::silenceThreshold * 1000) / 2);
        QVERIFY(!rig.logMessages().filter(QStringLiteral("Audio stream lost: ")).isEmpty());
        QVERIFY(!lost->isCapturing());
        QVERIFY(firstFeed->isFinished());
        QCOMPARE(manager->phase(), Phase::recording);

        // A press while the server is away fails, and the warning comes back saying why.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("audio reconnect failed")));
        manager->reconnectAudio(*rig.settings);
        QTRY_VERIFY_WITH_TIMEOUT(manager->showSilenceWarning(), 20000);
        QVERIFY2(manager->audioReconnectError().contains(QStringLiteral("sound server")),
                 qPrintable(manager->audioReconnectError()));
        QCOMPARE(manager->audioCapture(), lost);

        QTest::qWait(outageSeconds * 1000);
        const QString problem = m_server.start();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // One press once the server is back is enough, however long it was away.
        manager->reconnectAudio(*rig.settings);
        QTRY_VERIFY_WITH_TIMEOUT(manager->audioCapture() != lost, 20000);
        QVERIFY(manager->audioCapture()->isCapturing());
        QVERIFY(!manager->showSilenceWarning());
        QVERIFY(manager->audioReconnectError().isEmpty());

        // What is said after the return reaches the meter and the transcript.
        std::unique_ptr<QProcess> playing = SpeechFixture::play(speech);
        QVERIFY(playing);
        QTRY_VERIFY_WITH_TIMEOUT(manager->audioLevel().rms > 0.01f, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(playing->state() == QProcess::NotRunning, 30000);

        const auto loops = recordingLoops(*manager);
        QCoro::waitFor(manager->stopRecording(*rig.settings));
        QCOMPARE(manager->phase(), Phase::review);
        QTRY_VERIFY_WITH_TIMEOUT(allEnded(loops), 30000);
        QStringList heard;
        for (const Utterance& utterance : manager->session().utterances)
            heard += wordsOf(utterance.text);
        // Which of the voice's words the model gets depends on where the speech falls in its 10 ms
        // frames: the same recording shifted by a few milliseconds turns "finish" into "get the issue".
        int known = 0;
        for (const QString& word : reliableWords())
            known += heard.contains(word) ? 1 : 0;
        QVERIFY2(known >= 2, qPrintable(heard.join(u' ')));
        QCOMPARE(rig.meetingFiles().size(), 1);
        QVERIFY(manager->session().audioFileURL);
        QVERIFY(QFileInfo(manager->session().audioFileURL->toLocalFile()).size() > 0);
    }

private:
    PrivateSoundServer m_server;
    QList<QPair<const char*, QByteArray>> m_saved;
};

NUVRA_TEST(SoundServerLossTest)
#include "SoundServerLossTest.moc"
