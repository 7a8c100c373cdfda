/*
 * Drives a SessionManager through whole meetings without real audio, speech models or an AI
 * service. The rig's constructor starts a loopback server that answers summary and suggestion
 * requests from the rig's reply fields, and environment() hands the manager fakes that the test
 * keeps hold of. A test checks problem() first, then calls makeManager() and startAndSetUp(); only
 * after that do feed() and say() have a capture and a recognizer to push into. The rig must
 * outlive its managers, because the recognizer factory and ManagerCloser point back into it.
 */
#include "RecordingTestKit.h"

#include "core/ConsentStore.h"
#include "engine/AudioCapture.h"
#include "engine/LoopTask.h"
#include "engine/MeetingSummary.h"
#include "engine/NotificationService.h"
#include "services/ProviderClientFactory.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace nuvra::test {

namespace {

// A prompt is a dialog: its answer never comes in the same turn of the event loop as the question.
QCoro::Task<> nextTurn() {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(1);
    co_await timer;
}

// The scripted recognizer behind a model that fails to load a set number of times first.
class FlakyRecognitionEngine final : public RecognitionEngine {
public:
    // The counters are shared with the rig, so failures and starts run on across all the engines
    // its factory makes, not per engine.
    FlakyRecognitionEngine(std::shared_ptr<ScriptedRecognitionEngine> inner,
                           std::shared_ptr<std::atomic<int>> failures,
                           std::shared_ptr<std::atomic<int>> starts)
        : m_inner(std::move(inner))
        , m_failures(std::move(failures))
        , m_starts(std::move(starts)) {}

    // Counts every attempt, then uses up one planned failure. With two planned, fetch_sub returns
    // 2 and 1, so two calls fail; the third gets 0 and reaches the scripted engine.
    Result<void, SpeechRecognizerError> prepare() override {
        ++*m_starts;
        if (m_failures->fetch_sub(1) > 0)
            return SpeechRecognizerError::recognizerUnavailable();
        // That successful call has just taken the counter to -1; putting it back to 0 stops it
        // from drifting further down with each later start.
        m_failures->store(0);
        return m_inner->prepare();
    }
    void begin(Callbacks callbacks) override { m_inner->begin(std::move(callbacks)); }
    void append(const AudioBuffer& audio) override { m_inner->append(audio); }
    void finish() override { m_inner->finish(); }
    void cancel() override { m_inner->cancel(); }

private:
    std::shared_ptr<ScriptedRecognitionEngine> m_inner;
    std::shared_ptr<std::atomic<int>> m_failures;
    std::shared_ptr<std::atomic<int>> m_starts;
};

// Takes the text of the first message, whatever its role. Each shape is checked before it is read,
// since indexing a const JSON value by a missing key or position is undefined and get() throws on
// a non-string. A body of another shape gives an empty string.
QString systemPromptOf(const RecordedRequest& request) {
    const auto json = request.orderedJson();
    if (json.is_discarded() || !json.contains("messages") || !json["messages"].is_array() ||
        json["messages"].empty())
        return {};
    const auto& first = json["messages"][0];
    if (!first.contains("content") || !first["content"].is_string())
        return {};
    return QString::fromStdString(first["content"].get<std::string>());
}

// The two kinds of request are told apart by an exact match on the prompt, so a request with any
// other first message, or a body that cannot be read, counts as a suggestion request.
bool isSummaryRequest(const RecordedRequest& request) {
    return systemPromptOf(request) == MeetingSummary::prompt();
}

} // namespace

// The request is counted before the wait and the status changes after it, so a test can catch the
// moment when the question is asked but not yet answered.
QCoro::Task<bool> StubPermissions::requestMicrophoneAccess() {
    ++microphoneRequests;
    co_await nextTurn();
    microphone = microphoneAnswer ? AuthorizationStatus::authorized : AuthorizationStatus::denied;
    co_return microphoneAnswer;
}

QCoro::Task<AuthorizationStatus> StubPermissions::requestSpeechAuthorization() {
    ++speechRequests;
    co_await nextTurn();
    speech = speechAnswer;
    co_return speechAnswer;
}

// The content travels as a JSON string inside the JSON body: dump() escapes its quotes and line
// breaks, so a reply that is itself JSON, such as threeSuggestionsReply(), arrives as text for the
// client to parse a second time.
QByteArray ollamaReply(const QString& content) {
    const nlohmann::ordered_json body = {
        {"model", "llama-test"},
        {"message", {{"role", "assistant"}, {"content", content.toStdString()}}},
        {"done", true},
    };
    return QByteArray::fromStdString(body.dump());
}

// On failure it returns early with the settings not yet made, so nothing but problem() should be
// used until that is known to be empty.
RecordingRig::RecordingRig() {
    if (!folder.isValid()) {
        m_problem = QStringLiteral("No temporary folder: ") + folder.errorString();
        return;
    }
    if (!server.listen()) {
        m_problem = QStringLiteral("The loopback server did not start.");
        return;
    }
    debugLogPath = folder.filePath(QStringLiteral("debug.log"));
    temporaryFolder = folder.filePath(QStringLiteral("tmp"));
    QDir().mkpath(temporaryFolder);

    // The reply fields are read when a request arrives, not when the handler is set, so a test can
    // change them in mid-meeting. A summaryAnswer wins over the status and the reply, and goes out
    // without summaryDelayMs.
    server.setHandler([this](const RecordedRequest& request) {
        if (isSummaryRequest(request)) {
            if (summaryAnswer)
                return *summaryAnswer;
            if (summaryStatus != 200)
                return Reply::json(summaryStatus, R"({"error":"the model is not loaded"})")
                    .withDelay(summaryDelayMs);
            return Reply::json(200, ollamaReply(summaryReply)).withDelay(summaryDelayMs);
        }
        if (suggestionStatus != 200)
            return Reply::json(suggestionStatus, "{\n  \"error\": \"the model is busy\"\n}")
                .withDelay(suggestionDelayMs);
        // Queued replies are used up one per request, then suggestionReply serves the rest. A
        // request answered with an error status returns above and leaves the queue as it was.
        const QString reply =
            nextSuggestionReplies.isEmpty() ? suggestionReply : nextSuggestionReplies.takeFirst();
        return Reply::json(200, ollamaReply(reply)).withDelay(suggestionDelayMs);
    });

    UserDefaults defaults = scope.defaults();
    recordRecordingConsent(defaults);
    settings = std::make_unique<AppSettings>(defaults, std::make_shared<MemoryKeychain>());
    settings->setAIProviderFactory(makeProviderClient);
    settings->setAiProvider(AIProviderType::ollama);
    settings->setOllamaBaseURL(server.baseUrl().toString());
    settings->setAiModel(QStringLiteral("llama-test"));
    settings->setSuggestionIntervalSeconds(1);
    settings->setAudioRecordingEnabled(false);
    // A path that does not exist: the recording has no vault until a test chooses one.
    settings->setVaultPath(folder.filePath(QStringLiteral("no-vault")));
    settings->setAudioStoragePath(QString());
}

// The factory passes the same gate from engine to engine, so releasing it through the latest one
// also frees a load that an earlier one still holds.
RecordingRig::~RecordingRig() {
    // A set-up still held in the model load must not outlive the test.
    if (recognition->prepareGate)
        recognition->prepareGate->release(100);
}

QString RecordingRig::problem() const {
    return m_problem;
}

SessionManager::Environment RecordingRig::environment() {
    SessionManager::Environment environment;
    environment.audioSystem = audio;
    // Each recognizer gets an engine of its own, as each gets its own decoder, so a recognizer let go
    // late cannot end the recognition of the one after it.
    environment.recognitionEngineFactory =
        [this](const QString&) -> Result<std::shared_ptr<RecognitionEngine>, SpeechRecognizerError> {
        // What a test scripted on the current engine before the start is carried over to the new
        // one, which then takes its place. From then on rig.recognition means the newest engine,
        // so a pointer kept from before the start no longer reaches the recognizer in use.
        auto engine = std::make_shared<ScriptedRecognitionEngine>();
        engine->prepareGate = recognition->prepareGate;
        engine->prepareError = recognition->prepareError;
        engine->resultsAtFinish = recognition->resultsAtFinish;
        recognition = engine;
        return std::shared_ptr<RecognitionEngine>(
            std::make_shared<FlakyRecognitionEngine>(engine, recognitionStartFailures, recognitionStarts));
    };
    environment.permissions = permissions;
    environment.soundPlayer = sounds;
    environment.notifications =
        std::make_shared<NotificationService>(std::make_unique<RecordingNotifier>(notices));
    // Waits for the answer here, so the manager never starts with the authorization still pending.
    QCoro::waitFor(environment.notifications->requestAuthorization());
    environment.defaults = scope.defaults();
    environment.debugLogPath = debugLogPath;
    environment.temporaryFolder = temporaryFolder;
    environment.crashRecoveryInterval = std::chrono::milliseconds(100);
    environment.recognitionSettleDelay = std::chrono::milliseconds(10);
    environment.recognitionRetryDelay = std::chrono::milliseconds(20);
    // Copies the pointer, not the clock: moving heldAt later changes the time for managers that
    // are already running.
    environment.clock = [clock = clock] { return clock->now(); };
    return environment;
}

// May be called more than once. Managers from one rig share its temporary folder, log and clock,
// which is how a test plays the next launch after a crash.
ManagerHandle RecordingRig::makeManager() {
    return ManagerHandle(new SessionManager(environment()), ManagerCloser{settings.get()});
}

void ManagerCloser::operator()(SessionManager* manager) const {
    // Taken before the delete, since the manager cannot be asked afterwards; the shared pointers
    // keep the loops alive for the wait below.
    const QList<std::shared_ptr<LoopTask>> loops{manager->audioFeedTask(), manager->transcriptTask(),
                                                 manager->suggestionTask()};
    if (manager->phase() == SessionManager::Phase::recording && settings)
        QCoro::waitFor(manager->stopRecording(*settings));
    delete manager;
    // Cancelled loops end on a later turn of the event loop; the lifetime test checks that they do.
    (void)QTest::qWaitFor(
        [&] {
            return std::all_of(loops.begin(), loops.end(),
                               [](const auto& loop) { return !loop || loop->isFinished(); });
        },
        5000);
}

QString RecordingRig::useVault() {
    const QString path = folder.filePath(QStringLiteral("vault"));
    QDir().mkpath(path);
    settings->setVaultURL(QUrl::fromLocalFile(path));
    return path;
}

QString RecordingRig::useAudioFolder() {
    const QString path = folder.filePath(QStringLiteral("audio"));
    QDir().mkpath(path);
    settings->setAudioStorageURL(QUrl::fromLocalFile(path));
    settings->setAudioRecordingEnabled(true);
    return path;
}

// Cuts each line after the marker, so "[...] [SessionManager] Audio saved to x" becomes "Audio
// saved to x"; lines without the marker stay whole. A log that cannot be opened reads as no
// messages.
QStringList RecordingRig::logMessages() const {
    QFile file(debugLogPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString marker = QStringLiteral("] [SessionManager] ");
    QStringList messages;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const qsizetype at = line.indexOf(marker);
        messages.append(at < 0 ? line : line.mid(at + marker.size()));
    }
    return messages;
}

QList<RecordedRequest> RecordingRig::summaryRequests() const {
    QList<RecordedRequest> found;
    for (const auto& request : server.requests()) {
        if (isSummaryRequest(request))
            found.append(request);
    }
    return found;
}

// The exact complement of summaryRequests(): each request the server saw is in one of the two
// lists.
QList<RecordedRequest> RecordingRig::suggestionRequests() const {
    QList<RecordedRequest> found;
    for (const auto& request : server.requests()) {
        if (!isSummaryRequest(request))
            found.append(request);
    }
    return found;
}

QStringList RecordingRig::meetingFiles() const {
    const auto meetings = settings->meetingsFolderURL();
    if (!meetings)
        return {};
    const QDir dir(meetings->toLocalFile());
    QStringList files;
    for (const QString& name : dir.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name))
        files.append(dir.filePath(name));
    return files;
}

std::shared_ptr<FakeAudioSource> RecordingRig::source(qsizetype index) const {
    return index < audio->sources.size() ? audio->sources.at(index) : nullptr;
}

// Sends one block of 1024 frames through the newest source and returns once the feed loop has
// taken it. Tests work out frame totals as blocks times 1024, so the size must stay fixed. False
// means there is no capture yet, the source refused the block, or it was still queued after 10
// seconds.
bool RecordingRig::feed(SessionManager& manager, float value, int sampleRate, int channels) {
    if (audio->sources.isEmpty() || !manager.audioCapture())
        return false;
    const auto stream = manager.audioCapture()->bufferStream();
    if (!stream || !audio->sources.last()->deliver(constantBuffer(value, 1024, channels, sampleRate)))
        return false;
    // The feed loop handles a block in the turn that takes it off the stream.
    const bool taken = QTest::qWaitFor([&] { return stream->queuedCount() == 0; }, 10000);
    // Runs what handling the block has posted to the event loop, so the caller sees its effects.
    QCoreApplication::processEvents();
    return taken;
}

// The number passed on grows with the transcript: 1.0 when it is empty, 3.0 after two utterances.
// Success means that the transcript got longer, so a result that only changes an existing
// utterance ends in false after 10 seconds.
bool RecordingRig::say(SessionManager& manager, const QString& text) {
    const qsizetype before = manager.session().utterances.size();
    recognition->deliver(text, true, 1.0 + double(before));
    return QTest::qWaitFor([&] { return manager.session().utterances.size() > before; }, 10000);
}

QString threeSuggestionsReply() {
    return QStringLiteral(
        R"({"suggestions": [)"
        R"({"category": "question", "text": "Who owns the budget?", "confidence": 0.9},)"
        R"({"category": "fact", "text": "The launch moved to May.", "confidence": 0.8},)"
        R"({"category": "connection", "text": "Ties in with the hiring plan.", "confidence": 0.7}]})");
}

// Gives exactly the asked length in words of four letters. For 10 and 'a' the loop builds "aaaa
// aaaa " and the final space becomes a letter, "aaaa aaaaa", so trimming cannot shorten the text.
QString wordsOfLength(int length, char letter) {
    QString text;
    while (text.size() < length)
        text += QString(4, QLatin1Char(letter)) + QLatin1Char(' ');
    text.truncate(length);
    if (text.endsWith(QLatin1Char(' ')))
        text[text.size() - 1] = QLatin1Char(letter);
    return text;
}

// Both fields are needed: speech is what a status check finds, while a request overwrites it with
// speechAnswer.
std::shared_ptr<StubPermissions> refusingSpeech() {
    auto permissions = std::make_shared<StubPermissions>();
    permissions->speech = AuthorizationStatus::denied;
    permissions->speechAnswer = AuthorizationStatus::denied;
    return permissions;
}

// Collect these while the manager is alive; the list can then be given to allEnded() after it is
// gone.
QList<std::shared_ptr<LoopTask>> recordingLoops(const SessionManager& manager) {
    return {manager.audioFeedTask(), manager.transcriptTask(), manager.suggestionTask()};
}

// A loop that was never started counts as ended, so this proves something only for a list taken
// after waitForSetUp() has succeeded.
bool allEnded(const QList<std::shared_ptr<LoopTask>>& loops) {
    return std::all_of(loops.begin(), loops.end(),
                       [](const auto& loop) { return !loop || loop->isFinished(); });
}

bool waitForSetUp(const SessionManager& manager, int timeoutMs) {
    return QTest::qWaitFor(
        [&] { return manager.audioFeedTask() && manager.transcriptTask() && manager.suggestionTask(); },
        timeoutMs);
}

// The loops can exist before the model has loaded, so it waits for recognition as well. The check
// reads rig.recognition anew each time, because the factory swaps the engine during the set-up.
bool startAndSetUp(RecordingRig& rig, SessionManager& manager, const QString& title) {
    manager.startRecording(*rig.settings, title);
    return waitForSetUp(manager) && QTest::qWaitFor([&] { return rig.recognition->isRecognizing(); }, 10000);
}

} // namespace nuvra::test
