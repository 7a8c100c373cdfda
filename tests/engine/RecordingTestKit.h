#pragma once

#include "FakeAudioSystem.h"
#include "LoopbackHttpServer.h"
#include "MemoryKeychain.h"
#include "ScriptedRecognitionEngine.h"
#include "SettingsScope.h"

#include "core/AppSettings.h"
#include "core/KeychainHelper.h"
#include "engine/Notifier.h"
#include "engine/RecordingPermissions.h"
#include "engine/SessionManager.h"
#include "engine/SoundPlayer.h"

#include <QMap>
#include <QSemaphore>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

// What the session manager's tests share: stand-ins for the seams no real component can fill on a
// test machine (the permission prompts, the sound theme, the audio device, the recognizer's model),
// and a rig that puts one recording's world together around the real parts: the settings store, the
// capture, recorder, recognizer, transcript writer, suggestion engine and an Ollama client talking to
// a loopback server.
namespace nuvra {
class LoopTask;
}

namespace nuvra::test {

// The two permissions as the test sets them, and the user's answers to the prompts. A prompt
// answers on a later turn of the event loop, as a dialog would, and a grant changes the status the
// way the system's record of it would change.
class StubPermissions final : public RecordingPermissions {
public:
    AuthorizationStatus speech = AuthorizationStatus::authorized;
    AuthorizationStatus microphone = AuthorizationStatus::authorized;
    bool microphoneAnswer = true;
    AuthorizationStatus speechAnswer = AuthorizationStatus::authorized;
    int microphoneRequests = 0;
    int speechRequests = 0;

    AuthorizationStatus speechRecognitionStatus() const override { return speech; }
    AuthorizationStatus microphoneStatus() const override { return microphone; }
    QCoro::Task<bool> requestMicrophoneAccess() override;
    QCoro::Task<AuthorizationStatus> requestSpeechAuthorization() override;
};

// Remembers every cue instead of playing it.
class RecordingSoundPlayer final : public SoundPlayer {
public:
    QStringList played;
    int beeps = 0;

    void play(const QString& name) override { played.append(name); }
    void beep() override { ++beeps; }
};

// Takes the desktop's permission for granted and keeps every notice instead of showing it; the
// notices themselves reach a real desktop in the notification service's own tests.
class RecordingNotifier final : public Notifier {
public:
    explicit RecordingNotifier(std::shared_ptr<QList<NotificationContent>> posted)
        : m_posted(std::move(posted)) {}

    QCoro::Task<Result<bool>> requestAuthorization() override { co_return true; }
    void post(const NotificationContent& content) override { m_posted->append(content); }

private:
    std::shared_ptr<QList<NotificationContent>> m_posted;
};

// The manager's clock: the real time, unless a test holds it at a moment of its choosing, so that
// rules of seconds and minutes (silence, commits, pauses, archiving) run without waiting for them.
struct TestClock {
    std::optional<Date> heldAt;
    Date now() const { return heldAt.value_or(Date::now()); }
};

// Ollama's chat answer carrying `content`.
QByteArray ollamaReply(const QString& content);

// Ends a recording the manager still runs before the manager goes, as quitting would, so that each
// test leaves nothing running behind it.
struct ManagerCloser {
    AppSettings* settings = nullptr;
    void operator()(SessionManager* manager) const;
};
using ManagerHandle = std::unique_ptr<SessionManager, ManagerCloser>;

// One recording's surroundings. Settings: consent given, both permissions granted, Ollama at the
// loopback server, suggestions every second, no vault and no audio folder (set them with useVault()
// and useAudioFolder()), audio recording off. The server answers the summary prompt with
// `summaryReply` and every other prompt with `suggestionReply`, or with the status set for each.
class RecordingRig {
public:
    RecordingRig();
    ~RecordingRig();
    RecordingRig(const RecordingRig&) = delete;
    RecordingRig& operator=(const RecordingRig&) = delete;

    // Empty when the rig is whole; otherwise why not, for QVERIFY2.
    QString problem() const;

    SessionManager::Environment environment();
    ManagerHandle makeManager();

    // A vault folder that exists, chosen in the settings; returns its path.
    QString useVault();
    // An audio folder that exists, chosen in the settings, with audio recording on.
    QString useAudioFolder();

    // The messages of the debug log's lines, without their dates and source.
    QStringList logMessages() const;
    // The requests that carried the summary prompt, and the others.
    QList<RecordedRequest> summaryRequests() const;
    QList<RecordedRequest> suggestionRequests() const;
    // The Markdown files in the vault's meetings folder.
    QStringList meetingFiles() const;

    // The capture source the recording opened, or null before that.
    std::shared_ptr<FakeAudioSource> source(qsizetype index = 0) const;
    // Delivers a block to the newest capture source and waits until the manager's feed loop has
    // taken it in (its level shows); false when it did not.
    bool feed(SessionManager& manager, float value, int sampleRate = 48000, int channels = 1);
    // The recognizer finishes an utterance of these words, timed after the meeting's others; true
    // once the meeting holds it. Callers check it with QVERIFY(rig.say(...)).
    [[nodiscard]] bool say(SessionManager& manager, const QString& text);

    QTemporaryDir folder;
    SettingsScope scope;
    std::shared_ptr<FakeAudioSystem> audio = std::make_shared<FakeAudioSystem>();
    // The engine under the latest recording's recognizer; what a test sets on it before the start is
    // handed on to the engine the recording makes.
    std::shared_ptr<ScriptedRecognitionEngine> recognition = std::make_shared<ScriptedRecognitionEngine>();
    // How many of the next recognition starts fail (the model would not load), and how many were tried.
    std::shared_ptr<std::atomic<int>> recognitionStartFailures = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> recognitionStarts = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<StubPermissions> permissions = std::make_shared<StubPermissions>();
    std::shared_ptr<RecordingSoundPlayer> sounds = std::make_shared<RecordingSoundPlayer>();
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    // What the managers' notification service posted, with the user's permission given.
    std::shared_ptr<QList<NotificationContent>> notices = std::make_shared<QList<NotificationContent>>();
    LoopbackHttpServer server;
    std::unique_ptr<AppSettings> settings;
    QString debugLogPath;
    QString temporaryFolder;

    QString summaryReply =
        QStringLiteral("## Summary\n- Budget agreed\n\n## Action Items\n- [ ] Dana: send figures");
    QString suggestionReply = QStringLiteral(R"({"suggestions": []})");
    // Answers to the next suggestion requests, before suggestionReply takes over; one answer each.
    QStringList nextSuggestionReplies;
    int summaryStatus = 200;
    int suggestionStatus = 200;
    int suggestionDelayMs = 0;
    int summaryDelayMs = 0;
    // Answers the summary prompt instead of the above: a provider that stays silent or trickles.
    std::optional<Reply> summaryAnswer;

private:
    QString m_problem;
};

// The three suggestions of one reply.
QString threeSuggestionsReply();

// Text of exactly `length` characters, in words, as a recognizer would give it.
QString wordsOfLength(int length, char letter = 'a');

// Speech recognition refused, with no prompt that would grant it: a start request leaves its trace
// (startError) and records nothing.
std::shared_ptr<StubPermissions> refusingSpeech();

// The recording's loops, which end on a later turn of the event loop than the stop that cancels
// them; a test that stops a recording takes them before the stop and waits until allEnded, so none
// is cut off when the test ends.
QList<std::shared_ptr<LoopTask>> recordingLoops(const SessionManager& manager);
bool allEnded(const QList<std::shared_ptr<LoopTask>>& loops);

// Waits until the recording's set-up has handed its parts over and its loops run.
bool waitForSetUp(const SessionManager& manager, int timeoutMs = 15000);
// Starts a recording and waits until it is set up and recognition listens; false when it did not.
bool startAndSetUp(RecordingRig& rig, SessionManager& manager,
                   const QString& title = QStringLiteral("Weekly sync"));

} // namespace nuvra::test
