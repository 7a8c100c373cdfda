// The `nuvra` executable itself, run in a process of its own on the test session's X server and
// microphone, ended by SIGTERM or SIGINT during a recording started with the global hot key: the
// meeting is written into the vault before the process ends, and when the stop cannot finish in
// time (a summary that never comes) the crash copy holds the meeting for the next launch.
#include "LoopbackHttpServer.h"
#include "MemoryKeychain.h"
#include "RecordingTestKit.h"
#include "SessionNeeds.h"
#include "SpeechFixture.h"
#include "TestRunner.h"

#include "app/NuvraApp.h"
#include "core/AppSettings.h"
#include "core/ConsentStore.h"
#include "engine/CrashRecovery.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>

using namespace nuvra;
using namespace nuvra::test;
using namespace Qt::StringLiterals;

namespace termination_test {

constexpr auto summaryPromptStart = "You are a meeting assistant. Given the transcript below, produce:";

bool isSummaryRequest(const RecordedRequest& request) {
    const nlohmann::ordered_json body = request.orderedJson();
    return !body.is_discarded() && body.contains("messages") && !body["messages"].empty() &&
           QString::fromStdString(body["messages"][0].value("content", std::string()))
               .startsWith(QLatin1String(summaryPromptStart));
}

QString fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool press(const QString& keys) {
    return SpeechFixture::run(u"xdotool"_s, {u"key"_s, keys});
}

// A first-run-free home for the application: consent given, onboarding done, a vault, the test
// microphone and an Ollama client on the loopback server.
struct ApplicationHome {
    QTemporaryDir folder;
    QString config() const { return folder.filePath(u"config"_s); }
    QString state() const { return folder.filePath(u"state"_s); }
    QString vault() const { return folder.filePath(u"vault"_s); }
    QString preferences() const { return config() + u"/Nuvra/Nuvra.json"_s; }
    QString debugLog() const { return state() + u"/nuvra/nuvra_debug.log"_s; }
    QString meetingsFolder;

    bool prepare(const QUrl& server) {
        if (!folder.isValid() || !QDir().mkpath(vault()))
            return false;
        UserDefaults defaults(preferences());
        recordRecordingConsent(defaults);
        AppSettings settings(defaults, std::make_shared<MemoryKeychain>());
        settings.setHasCompletedOnboarding(true);
        settings.setAiProvider(AIProviderType::ollama);
        settings.setOllamaBaseURL(server.toString());
        settings.setAiModel(u"llama3.2"_s);
        settings.setVaultURL(QUrl::fromLocalFile(vault()));
        settings.setSelectedMicID(SpeechFixture::testMicrophone());
        settings.setSuggestionIntervalSeconds(2);
        settings.setAudioRecordingEnabled(false);
        meetingsFolder = settings.meetingsFolderURL().value_or(QUrl()).toLocalFile();
        return !meetingsFolder.isEmpty();
    }
};

// Starts the application and a recording with the hot key, and waits until the microphone's sound
// arrives, by when the crash copy's saving runs.
bool startRecording(QProcess& nuvra, const ApplicationHome& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_s, home.config());
    environment.insert(u"XDG_STATE_HOME"_s, home.state());
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    nuvra.setProcessEnvironment(environment);
    nuvra.setProcessChannelMode(QProcess::MergedChannels);
    nuvra.start(QStringLiteral(NUVRA_EXECUTABLE), {});
    if (!nuvra.waitForStarted(30000))
        return false;
    QByteArray output;
    QElapsedTimer waited;
    waited.start();
    while (!output.contains("Registered the global hot key") && waited.elapsed() < 60000 &&
           nuvra.state() == QProcess::Running) {
        nuvra.waitForReadyRead(500);
        output += nuvra.readAll();
    }
    if (!output.contains("Registered the global hot key")) {
        qWarning().noquote() << "The application did not register its hot key:" << output;
        return false;
    }
    if (!press(u"ctrl+shift+k"_s))
        return false;
    waited.restart();
    while (!fileText(home.debugLog()).contains(u"Audio buffer #1,"_s) && waited.elapsed() < 60000)
        QTest::qWait(200);
    return fileText(home.debugLog()).contains(u"Audio buffer #1,"_s);
}

// Waits with the event loop running, so that the loopback server goes on answering the stop.
bool waitForEnd(QProcess& nuvra) {
    return QTest::qWaitFor([&] { return nuvra.state() == QProcess::NotRunning; }, 60000);
}

} // namespace termination_test

using namespace termination_test;

class TerminationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        const QString lack = whatTheSessionLacks({.microphone = true, .xdotool = true});
        QVERIFY2(lack.isEmpty(), qPrintable(lack));
    }

    void aSignalWhileRecordingWritesTheMeeting_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void aSignalWhileRecordingWritesTheMeeting() {
        QFETCH(int, signal);
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([](const RecordedRequest&) { return Reply::json(200, ollamaReply(u"{}"_s)); });
        ApplicationHome home;
        QVERIFY(home.prepare(server.baseUrl()));

        QProcess nuvra;
        QVERIFY(startRecording(nuvra, home));
        QVERIFY(::kill(static_cast<pid_t>(nuvra.processId()), signal) == 0);
        QVERIFY2(waitForEnd(nuvra), "The application kept running after the signal.");
        const QString output = QString::fromUtf8(nuvra.readAll());
        QCOMPARE(nuvra.exitStatus(), QProcess::NormalExit);
        QCOMPARE(nuvra.exitCode(), 0);

        const QFileInfoList files = QDir(home.meetingsFolder).entryInfoList({u"*.md"_s}, QDir::Files);
        QVERIFY2(files.size() == 1, qPrintable(output));
        QVERIFY(fileText(home.debugLog()).contains(u"Session finalized to vault"_s));
        // Written, so no copy is left to offer the same meeting again at the next launch.
        const UserDefaults defaults(home.preferences());
        QVERIFY(!defaults.contains(CrashRecovery::sessionKey));
        QVERIFY(!defaults.boolean(CrashRecovery::wasRecordingKey));
    }

    // The stop waits for a summary that does not come before the process must go: the run ends by
    // itself, and the meeting it heard is in the crash copy.
    void aStopThatCannotFinishInTimeLeavesTheCrashCopy() {
        QTemporaryDir speechFolder;
        QVERIFY(speechFolder.isValid());
        const QString speech =
            SpeechFixture::speak({{u"The project is on schedule and the budget is approved."_s,
                                   u"We need to finish the report by Friday."_s},
                                  1.0,
                                  0.5,
                                  48000,
                                  1},
                                 speechFolder.path(), u"meeting"_s);
        QVERIFY(!speech.isEmpty());

        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([](const RecordedRequest& request) {
            if (isSummaryRequest(request))
                return Reply::hang();
            return Reply::json(200, ollamaReply(u"{}"_s));
        });
        ApplicationHome home;
        QVERIFY(home.prepare(server.baseUrl()));

        QProcess nuvra;
        QVERIFY(startRecording(nuvra, home));
        QVERIFY(SpeechFixture::playAndWait(speech, 60000));
        // The auto-save's copies show what the application has heard.
        const auto heard = [&] {
            const std::optional<MeetingSession> copy =
                CrashRecovery(UserDefaults(home.preferences())).loadSession();
            return copy && !copy->utterances.isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(heard(), 60000);

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        QVERIFY(::kill(static_cast<pid_t>(nuvra.processId()), SIGTERM) == 0);
        QVERIFY2(waitForEnd(nuvra), "The application kept running after the signal.");
        QVERIFY(sinceSignal.elapsed() >= NuvraApp::signalStopDeadline.count() - 1000);
        QCOMPARE(nuvra.exitStatus(), QProcess::NormalExit);
        QCOMPARE(nuvra.exitCode(), 0);
        const QList<RecordedRequest> requests = server.requests();
        QVERIFY(std::any_of(requests.cbegin(), requests.cend(), isSummaryRequest));

        QVERIFY(QDir(home.meetingsFolder).entryList({u"*.md"_s}, QDir::Files).isEmpty());
        CrashRecovery recovery{UserDefaults(home.preferences())};
        QVERIFY(recovery.hasRecoverableSession());
        const std::optional<MeetingSession> copy = recovery.loadSession();
        QVERIFY(copy);
        QVERIFY(!copy->utterances.isEmpty());
    }
};

NUVRA_TEST(TerminationTest)
#include "TerminationTest.moc"
