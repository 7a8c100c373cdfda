// One whole recording as a user makes it, with every real part the test session can start: the test
// microphone fed with espeak-ng speech, PocketSphinx, an Ollama client talking to a loopback server,
// the vault on disk, the desktop's notification service on the private bus. The sound cues are a
// stand-in where nobody listens to them, and the real ones where the microphone is to hear them.
#include "Await.h"
#include "LoopbackHttpServer.h"
#include "NotificationListener.h"
#include "RecognitionTestKit.h"
#include "SessionManagerTestSeam.h"
#include "SettingsScope.h"
#include "SpeechFixture.h"
#include "TestRunner.h"

#include "core/AppSettings.h"
#include "core/ConsentStore.h"
#include "core/SecretServiceKeychain.h"
#include "engine/CanberraSoundPlayer.h"
#include "engine/CrashRecovery.h"
#include "engine/LoopTask.h"
#include "engine/NotificationService.h"
#include "engine/SessionManager.h"
#include "engine/SoundPlayer.h"
#include "services/ProviderClientFactory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;

namespace {

// Keeps the names of the cues in the order they were asked for.
class RecordingSoundPlayer final : public SoundPlayer {
public:
    void play(const QString& name) override { played.append(name); }
    void beep() override { ++beeps; }

    QStringList played;
    int beeps = 0;
};

constexpr auto summaryPromptStart = "You are a meeting assistant. Given the transcript below, produce:";

const QString suggestionText = QStringLiteral("Ask who owns the report due on Friday.");

QByteArray ollamaReply(const QString& content) {
    const nlohmann::json body = {{"model", "llama3.2"},
                                 {"message", {{"role", "assistant"}, {"content", content.toStdString()}}},
                                 {"done", true}};
    return QByteArray::fromStdString(body.dump());
}

// The first message of a chat request is its system prompt.
QString systemPrompt(const RecordedRequest& request) {
    const nlohmann::ordered_json body = request.orderedJson();
    if (body.is_discarded() || !body.contains("messages") || body["messages"].empty())
        return {};
    return QString::fromStdString(body["messages"][0].value("content", std::string()));
}

QString userMessage(const RecordedRequest& request) {
    const nlohmann::ordered_json body = request.orderedJson();
    if (body.is_discarded() || !body.contains("messages") || body["messages"].size() < 2)
        return {};
    return QString::fromStdString(body["messages"][1].value("content", std::string()));
}

Reply answer(const RecordedRequest& request) {
    if (request.pathOnly() != QLatin1String("/api/chat"))
        return Reply::json(404, R"({"error":"not found"})");
    if (systemPrompt(request).startsWith(QLatin1String(summaryPromptStart)))
        return Reply::json(200, ollamaReply(QStringLiteral("## Summary\n- The project is on schedule.\n- "
                                                           "The budget is approved.\n\n## Action Items\n"
                                                           "- [ ] Ada: finish the report by Friday\n")));
    const nlohmann::json suggestions = {{"suggestions",
                                         {{{"category", "question"},
                                           {"text", suggestionText.toStdString()},
                                           {"confidence", 0.9},
                                           {"trigger_context", "finish the report"}}}}};
    return Reply::json(200, ollamaReply(QString::fromStdString(suggestions.dump())));
}

// The messages of the debug log, without their dates and source.
QStringList debugMessages(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList messages;
    const QString source = QStringLiteral("] [SessionManager] ");
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype at = line.indexOf(source);
        messages.append(at < 0 ? line : line.mid(at + source.size()));
    }
    return messages;
}

// Whether `expected` appear in `messages` in this order, others between them allowed; `missing` names
// the first that does not.
bool appearInOrder(const QStringList& messages, const QStringList& expected, QString* missing) {
    qsizetype from = 0;
    for (const QString& message : expected) {
        const qsizetype at = messages.indexOf(message, from);
        if (at < 0) {
            *missing = message;
            return false;
        }
        from = at + 1;
    }
    return true;
}

// The recording's loops, taken while it runs to see them end after the stop.
QList<std::shared_ptr<LoopTask>> loopsOf(const SessionManager& manager) {
    return {manager.audioFeedTask(), manager.transcriptTask(), manager.suggestionTask()};
}

// Stops the recording and waits for the review and then for the loops it ran to end.
bool stopAndEndLoops(SessionManager& manager, AppSettings& settings,
                     const QList<std::shared_ptr<LoopTask>>& loops) {
    QCoro::Task<> stopping = manager.stopRecording(settings);
    if (!QTest::qWaitFor([&manager] { return manager.phase() == SessionManager::Phase::review; }, 60000))
        return false;
    QCoro::waitFor(std::move(stopping));
    return QTest::qWaitFor(
        [&loops] {
            return std::all_of(loops.cbegin(), loops.cend(),
                               [](const auto& loop) { return !loop || loop->isFinished(); });
        },
        10000);
}

} // namespace

class RecordingRoadTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(!SpeechFixture::testMicrophone().isEmpty(),
                 "No test microphone: run the tests inside tests/session/run, which starts PulseAudio.");
    }

    void speechBecomesAReviewedMeetingInTheVault() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString vault = folder.filePath(QStringLiteral("vault"));
        const QString audio = folder.filePath(QStringLiteral("audio"));
        const QString debugLog = folder.filePath(QStringLiteral("debug.log"));
        QVERIFY(QDir().mkpath(vault));
        QVERIFY(QDir().mkpath(audio));
        const QString speech = SpeechFixture::speak({clearSentences(), 1.0, 0.5, 48000, 1}, folder.path(),
                                                    QStringLiteral("meeting"));
        QVERIFY(!speech.isEmpty());

        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setHandler(answer);

        NotificationListener listener;
        QVERIFY2(listener.isListening(), qPrintable(listener.errorString()));
        QSignalSpy notified(&listener, &NotificationListener::notified);
        auto notifications = std::make_shared<NotificationService>();
        QCoro::waitFor(notifications->requestAuthorization());
        QVERIFY(notifications->authorized());

        SettingsScope scope;
        recordRecordingConsent(scope.defaults());
        AppSettings settings(scope.defaults(), std::make_shared<SecretServiceKeychain>());
        QVERIFY(QSignalSpy(&settings, &AppSettings::keysLoaded).wait(30000));
        settings.setAIProviderFactory(makeProviderClient);
        settings.setCaptureMode(CaptureMode::call);
        settings.setAiProvider(AIProviderType::ollama);
        settings.setOllamaBaseURL(server.baseUrl().toString());
        settings.setAiModel(QStringLiteral("llama3.2"));
        settings.setVaultURL(QUrl::fromLocalFile(vault));
        settings.setAudioRecordingEnabled(true);
        settings.setAudioStorageURL(QUrl::fromLocalFile(audio));
        settings.setSelectedMicID(SpeechFixture::testMicrophone());
        settings.setSuggestionIntervalSeconds(2);

        auto sounds = std::make_shared<RecordingSoundPlayer>();
        SessionManager::Environment environment;
        environment.soundPlayer = sounds;
        environment.notifications = notifications;
        environment.defaults = scope.defaults();
        environment.debugLogPath = debugLog;
        environment.temporaryFolder = folder.path();
        environment.crashRecoveryInterval = std::chrono::seconds(1);
        SessionManager manager(environment);

        const QString title = QStringLiteral("Budget review");
        manager.startRecording(settings, title);
        QCOMPARE(manager.phase(), SessionManager::Phase::recording);

        // Speech played before the capture reads the microphone would be lost, so the first captured
        // block is the cue to speak.
        QTRY_VERIFY_WITH_TIMEOUT(
            debugMessages(debugLog).filter(QStringLiteral("Audio buffer #1,")).size() == 1, 30000);
        QVERIFY(manager.speechRecognizer());
        QVERIFY(!manager.speechRecognitionFailed());
        std::unique_ptr<QProcess> playing = SpeechFixture::play(speech);
        QVERIFY(playing);
        QTRY_VERIFY_WITH_TIMEOUT(playing->state() == QProcess::NotRunning, 60000);
        QCOMPARE(playing->exitCode(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(!manager.session().suggestions.isEmpty(), 60000);
        // The auto-save has kept a copy of the running meeting, which the stop must clear.
        QTRY_VERIFY_WITH_TIMEOUT(scope.defaults().contains(CrashRecovery::sessionKey), 30000);
        QVERIFY(scope.defaults().boolean(CrashRecovery::wasRecordingKey));

        MeetingSession named = manager.session();
        named.speakerNames.insert(QStringLiteral("You"), QStringLiteral("Ada"));
        SessionManagerTestSeam::setSession(manager, named);

        QCoro::Task<> stopping = manager.stopRecording(settings);
        QTRY_COMPARE_WITH_TIMEOUT(manager.phase(), SessionManager::Phase::review, 90000);
        QCoro::waitFor(std::move(stopping));

        const MeetingSession& session = manager.session();
        QVERIFY(!session.utterances.isEmpty());
        QStringList heard;
        for (const Utterance& utterance : session.utterances)
            heard += wordsOf(utterance.text);
        int known = 0;
        for (const QString& word : reliableWords())
            known += heard.contains(word) ? 1 : 0;
        QVERIFY2(known >= 2, qPrintable(heard.join(u' ')));
        QCOMPARE(session.suggestions.first().text, suggestionText);
        QCOMPARE(session.summary, QStringLiteral("- The project is on schedule.\n- The budget is approved."));
        QCOMPARE(session.actionItems, QStringList{QStringLiteral("- [ ] Ada: finish the report by Friday")});
        QVERIFY(session.endTime);
        QVERIFY(!manager.audioCapture());
        QVERIFY(!manager.speechRecognizer());
        QVERIFY(manager.scopedURLs().isEmpty());

        // The summary was asked for the transcript as it stood at the stop, with the chosen model.
        const QList<RecordedRequest> requests = server.requests();
        QList<RecordedRequest> summaries;
        for (const RecordedRequest& request : requests) {
            if (systemPrompt(request).startsWith(QLatin1String(summaryPromptStart)))
                summaries.append(request);
        }
        QCOMPARE(summaries.size(), 1);
        QCOMPARE(userMessage(summaries.first()), session.transcriptText());
        QCOMPARE(QString::fromStdString(summaries.first().orderedJson().value("model", std::string())),
                 QStringLiteral("llama3.2"));

        // The audio of the meeting is kept where the user asked.
        QVERIFY(session.audioFileURL);
        QCOMPARE(QFileInfo(session.audioFileURL->toLocalFile()).absolutePath(), QDir(audio).absolutePath());
        QVERIFY(QFileInfo(session.audioFileURL->toLocalFile()).size() > 0);

        const QFileInfoList files = QDir(settings.meetingsFolderURL()->toLocalFile())
                                        .entryInfoList({QStringLiteral("*.md")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY2(files.first().fileName().endsWith(QLatin1String("_meeting.md")),
                 qPrintable(files.first().fileName()));
        QFile file(files.first().filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(file.readAll());
        QVERIFY2(content.startsWith(
                     QLatin1String("---\ntype: fleeting\nsource_file: nuvra\ntitle: Budget review\n")),
                 qPrintable(content));
        QVERIFY2(content.contains(QLatin1String("\nspeakers: You: Ada\n")), qPrintable(content));
        // Which label a line carries depends on where recognition heard the quiet moments; either way
        // it is shown by its display name.
        static const QRegularExpression firstLine(
            QStringLiteral("\n## Transcript\n\n\\[00:00\\] (Ada|Speaker 2): \\S"));
        QVERIFY2(content.contains(firstLine), qPrintable(content));
        QVERIFY2(
            content.contains(QLatin1String("\n## Summary\n\n- The project is on schedule.\n- The budget is "
                                           "approved.\n\n## Action Items\n\n- [ ] Ada: finish the report "
                                           "by Friday\n")),
            qPrintable(content));

        QString missing;
        const QStringList messages = debugMessages(debugLog);
        QVERIFY2(
            appearInOrder(messages,
                          {QStringLiteral("Audio feed loop starting"),
                           QStringLiteral("Transcript loop started, waiting for utterances..."),
                           QStringLiteral("stopRecording called, phase=recording"),
                           QStringLiteral("Cancelling tasks..."),
                           QStringLiteral("Stopping speech recognizer..."),
                           QStringLiteral("Stopping audio capture..."),
                           QStringLiteral("Generating summary..."), QStringLiteral("Summary generated"),
                           QStringLiteral("Session finalized to vault"), QStringLiteral("Phase → review")},
                          &missing),
            qPrintable(
                QStringLiteral("\"%1\" missing or out of order in:\n%2").arg(missing, messages.join(u'\n'))));

        QVERIFY(!scope.defaults().contains(CrashRecovery::sessionKey));
        QCOMPARE(scope.defaults().object(CrashRecovery::wasRecordingKey), QVariant(false));

        if (listener.received().isEmpty())
            QVERIFY(notified.wait(10000));
        QCOMPARE(listener.received().size(), 1);
        QCOMPARE(listener.received().first().summary, QStringLiteral("Summary Ready"));
        QVERIFY2(listener.received().first().body.contains(title),
                 qPrintable(listener.received().first().body));

        QCOMPARE(settings.savedSpeakerNames().value(QStringLiteral("You")), QStringLiteral("Ada"));
        QCOMPARE(sounds->played,
                 (QStringList{QStringLiteral("Morse"), QStringLiteral("Purr"), QStringLiteral("Glass")}));
    }

    // The start cue sounds through the speakers the microphone hears, and recognition is deaf while it
    // plays; someone who starts talking just after pressing Start must still be written down.
    void wordsRightAfterTheStartCueAreHeard() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString debugLog = folder.filePath(QStringLiteral("debug.log"));
        // Speech from its first sample, so that it starts when it is played.
        const QString speech = SpeechFixture::speak({{clearSentences().at(0)}, 1.0, 0.0, 48000, 1},
                                                    folder.path(), QStringLiteral("early"));
        QVERIFY(!speech.isEmpty());

        SettingsScope scope;
        recordRecordingConsent(scope.defaults());
        AppSettings settings(scope.defaults(), std::make_shared<SecretServiceKeychain>());
        QVERIFY(QSignalSpy(&settings, &AppSettings::keysLoaded).wait(30000));
        settings.setVaultPath(folder.filePath(QStringLiteral("no-vault")));
        settings.setSelectedMicID(SpeechFixture::testMicrophone());

        // The test speaker is a null sink, and one nobody listens to closely plays in blocks of two
        // seconds: a cue started then would end two seconds late, where a sound card's ends on time. A
        // listener asking for a short delay makes it keep time as a sound card does.
        QProcess listener;
        listener.start(
            QStringLiteral("parec"),
            {QStringLiteral("--device=") + SpeechFixture::testSpeaker() + QStringLiteral(".monitor"),
             QStringLiteral("--latency-msec=10"), QStringLiteral("--format=s16le"),
             QStringLiteral("--rate=8000"), QStringLiteral("--channels=1"), QStringLiteral("--raw")});
        const auto stopListening = qScopeGuard([&listener] {
            listener.kill();
            listener.waitForFinished();
        });
        QVERIFY2(listener.waitForReadyRead(15000), qPrintable(listener.readAllStandardError()));

        auto sounds = std::make_shared<CanberraSoundPlayer>();
        SessionManager::Environment environment;
        environment.soundPlayer = sounds;
        environment.defaults = scope.defaults();
        environment.debugLogPath = debugLog;
        environment.temporaryFolder = folder.path();
        SessionManager manager(environment);

        QElapsedTimer sinceStart;
        sinceStart.start();
        manager.startRecording(settings, QStringLiteral("Early words"));
        QCOMPARE(manager.phase(), SessionManager::Phase::recording);
        // Someone who starts talking half a second after pressing Start.
        QTest::qWait(int(std::max<qint64>(0, 500 - sinceStart.elapsed())));
        const qint64 spokenAt = sinceStart.elapsed();
        std::unique_ptr<QProcess> playing = SpeechFixture::play(speech);
        QVERIFY(playing);
        QTRY_VERIFY_WITH_TIMEOUT(playing->state() == QProcess::NotRunning, 30000);
        QCOMPARE(playing->exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(manager.audioFeedTask() && manager.transcriptTask(), 30000);
        QVERIFY(!manager.speechRecognitionFailed());
        const QList<std::shared_ptr<LoopTask>> loops = loopsOf(manager);

        QVERIFY(stopAndEndLoops(manager, settings, loops));

        QStringList heard;
        for (const Utterance& utterance : manager.session().utterances)
            heard += wordsOf(utterance.text);
        // "The project is on schedule": "schedule" is said about a second into the speech, long before a
        // two-second cue would have let the microphone through; "project", the first half second, is
        // the recognizer's hardest word on a loaded machine, so it is not asked for.
        QVERIFY2(
            heard.contains(QStringLiteral("schedule")),
            qPrintable(
                QStringLiteral("spoken %1 ms after Start, heard: %2").arg(spokenAt).arg(heard.join(u' '))));
    }

    // On a desktop with speakers the microphone hears Nuvra's own cues (the test speaker is the default
    // output, and the test microphone hears it). A recording in which nobody speaks, while its start
    // cue and a suggestion beep sound, must end without an utterance; its audio file keeps the cues.
    void ownCuesStayOutOfTheTranscript() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString audio = folder.filePath(QStringLiteral("audio"));
        QVERIFY(QDir().mkpath(audio));

        SettingsScope scope;
        recordRecordingConsent(scope.defaults());
        AppSettings settings(scope.defaults(), std::make_shared<SecretServiceKeychain>());
        QVERIFY(QSignalSpy(&settings, &AppSettings::keysLoaded).wait(30000));
        settings.setVaultPath(folder.filePath(QStringLiteral("no-vault")));
        settings.setAudioRecordingEnabled(true);
        settings.setAudioStorageURL(QUrl::fromLocalFile(audio));
        settings.setSelectedMicID(SpeechFixture::testMicrophone());

        auto sounds = std::make_shared<CanberraSoundPlayer>();
        SessionManager::Environment environment;
        environment.soundPlayer = sounds;
        environment.defaults = scope.defaults();
        environment.debugLogPath = folder.filePath(QStringLiteral("debug.log"));
        environment.temporaryFolder = folder.path();
        SessionManager manager(environment);

        manager.startRecording(settings, QStringLiteral("Quiet room"));
        QTRY_VERIFY_WITH_TIMEOUT(manager.audioFeedTask() && manager.transcriptTask(), 30000);
        QVERIFY(manager.speechRecognizer());
        QVERIFY(!manager.speechRecognitionFailed());
        const QList<std::shared_ptr<LoopTask>> loops = loopsOf(manager);
        QTRY_VERIFY_WITH_TIMEOUT(!sounds->ownSoundGate().isClosed(), 15000);
        // The start cue sounds while the device is still opening, so the microphone hears as much of
        // it as the device is quick; here it hears the cue once more, whole, as with a quick device.
        // Without the gate the recognizer writes it down ("Ugh.").
        sounds->play(QString::fromLatin1(SoundPlayer::morse));
        QVERIFY(sounds->ownSoundGate().isClosed());
        QTRY_VERIFY_WITH_TIMEOUT(!sounds->ownSoundGate().isClosed(), 15000);
        // As a new suggestion does.
        sounds->beep();
        QTRY_VERIFY_WITH_TIMEOUT(!sounds->ownSoundGate().isClosed(), 15000);
        // Room for the recognizer to close an utterance it may have heard.
        QTest::qWait(1500);

        QVERIFY(stopAndEndLoops(manager, settings, loops));

        QStringList heard;
        for (const Utterance& utterance : manager.session().utterances)
            heard << utterance.text;
        QVERIFY2(heard.isEmpty(), qPrintable(heard.join(QStringLiteral(" | "))));

        // The cues are in the audio file: the microphone did hear them.
        QVERIFY(manager.session().audioFileURL);
        const AudioBuffer recorded = readAudioFile(manager.session().audioFileURL->toLocalFile());
        float loudest = 0;
        for (const float sample : recorded.samples)
            loudest = std::max(loudest, std::abs(sample));
        QVERIFY2(loudest > 0.05f, qPrintable(QString::number(loudest)));
    }
};

NUVRA_TEST(RecordingRoadTest)
#include "RecordingRoadTest.moc"
