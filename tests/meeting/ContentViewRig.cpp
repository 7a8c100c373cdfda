#include "ContentViewRig.h"

#include "ScriptedRecognitionEngine.h"

#include "core/ConsentStore.h"
#include "core/KeychainHelper.h"
#include "engine/CrashRecovery.h"
#include "engine/LoopTask.h"
#include "engine/NotificationService.h"
#include "engine/Notifier.h"
#include "engine/RecordingPermissions.h"
#include "engine/SoundPlayer.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QTest>

#include <algorithm>

namespace nuvra::test {

namespace {

// Keys in memory: nothing here reads one, and the keyring has tests of its own.
class MemoryKeychain final : public KeychainHelper {
public:
    Result<void> save(const QString& secret, const QString& account) override {
        if (secret.isEmpty())
            m_items.remove(account);
        else
            m_items.insert(account, secret);
        return {};
    }
    Result<QString> load(const QString& account) override { return m_items.value(account); }
    Result<void> remove(const QString& account) override {
        m_items.remove(account);
        return {};
    }

private:
    QMap<QString, QString> m_items;
};

// Both permissions granted, as a user who has answered the prompts long ago.
class GrantedPermissions final : public RecordingPermissions {
public:
    AuthorizationStatus speechRecognitionStatus() const override { return AuthorizationStatus::authorized; }
    AuthorizationStatus microphoneStatus() const override { return AuthorizationStatus::authorized; }
    QCoro::Task<bool> requestMicrophoneAccess() override { co_return true; }
    QCoro::Task<AuthorizationStatus> requestSpeechAuthorization() override {
        co_return AuthorizationStatus::authorized;
    }
};

class SilentSoundPlayer final : public SoundPlayer {
public:
    void play(const QString&) override {}
    void beep() override {}
};

class SilentNotifier final : public Notifier {
public:
    QCoro::Task<Result<bool>> requestAuthorization() override { co_return true; }
    void post(const NotificationContent&) override {}
};

QList<std::shared_ptr<LoopTask>> loopsOf(const SessionManager& manager) {
    return {manager.audioFeedTask(), manager.transcriptTask(), manager.suggestionTask()};
}

} // namespace

ContentViewRig::ContentViewRig() {
    settings = std::make_unique<AppSettings>(scope.defaults(), std::make_shared<MemoryKeychain>());
    SessionManager::Environment environment;
    environment.defaults = scope.defaults();
    environment.debugLogPath = folder.filePath(QStringLiteral("debug.log"));
    environment.temporaryFolder = folder.path();
    sessionManager = std::make_unique<SessionManager>(std::move(environment));
}

ContentViewRig::~ContentViewRig() {
    if (!audio || !sessionManager)
        return;
    // A stop started by a button may still be finishing; a recording still running is ended as
    // quitting would. Its loops end on a later turn of the event loop than the stop.
    (void)QTest::qWaitFor([this] { return sessionManager->phase() != SessionManager::Phase::processing; },
                          10000);
    // A recording whose set-up is still opening its parts is stopped once they are handed over, so
    // that the loops it starts are the ones waited for below.
    if (sessionManager->phase() == SessionManager::Phase::recording)
        (void)waitForRecordingSetUp();
    const auto loops = loopsOf(*sessionManager);
    if (sessionManager->phase() == SessionManager::Phase::recording)
        QCoro::waitFor(sessionManager->stopRecording(*settings));
    sessionManager.reset();
    (void)QTest::qWaitFor(
        [&] {
            return std::all_of(loops.begin(), loops.end(),
                               [](const auto& loop) { return !loop || loop->isFinished(); });
        },
        5000);
}

void ContentViewRig::recordOnStandIns(std::chrono::milliseconds crashCopyInterval) {
    audio = std::make_shared<FakeAudioSystem>();
    SessionManager::Environment environment;
    environment.audioSystem = audio;
    // A recognizer of its own for each recording, as each gets its own decoder.
    environment.recognitionEngineFactory =
        [](const QString&) -> Result<std::shared_ptr<RecognitionEngine>, SpeechRecognizerError> {
        return std::shared_ptr<RecognitionEngine>(std::make_shared<ScriptedRecognitionEngine>());
    };
    environment.permissions = std::make_shared<GrantedPermissions>();
    environment.soundPlayer = std::make_shared<SilentSoundPlayer>();
    environment.notifications = std::make_shared<NotificationService>(std::make_unique<SilentNotifier>());
    environment.defaults = scope.defaults();
    environment.debugLogPath = folder.filePath(QStringLiteral("debug.log"));
    environment.temporaryFolder = folder.path();
    environment.recognitionSettleDelay = std::chrono::milliseconds(10);
    environment.recognitionRetryDelay = std::chrono::milliseconds(20);
    environment.crashRecoveryInterval = crashCopyInterval;
    sessionManager = std::make_unique<SessionManager>(std::move(environment));
}

bool ContentViewRig::waitForRecordingSetUp() const {
    return QTest::qWaitFor(
        [this] {
            return sessionManager->audioCapture() && sessionManager->audioFeedTask() &&
                   sessionManager->transcriptTask();
        },
        15000);
}

void ContentViewRig::giveConsent() {
    recordRecordingConsent(scope.defaults());
}

void ContentViewRig::completeOnboarding() {
    settings->setHasCompletedOnboarding(true);
}

void ContentViewRig::storeCrashCopy(const QByteArray& copy) {
    UserDefaults defaults = scope.defaults();
    defaults.set(CrashRecovery::wasRecordingKey, true);
    defaults.set(CrashRecovery::sessionKey, copy);
}

bool ContentViewRig::hasCrashCopy() const {
    return scope.defaults().contains(CrashRecovery::sessionKey);
}

std::unique_ptr<ContentView> ContentViewRig::makeView() {
    return std::make_unique<ContentView>(
        *sessionManager, *settings, notifications,
        [this](const QString& identifier) { openedWindows.append(identifier); }, scope.defaults());
}

MeetingSession interruptedMeeting() {
    MeetingSession session;
    session.title = QStringLiteral("Quarterly planning");
    session.startTime = Date::fromSecondsSinceReference(800000000);
    session.utterances.append(
        {QUuid::createUuid(), QStringLiteral("You"), QStringLiteral("Let's begin."), 2.0});
    session.utterances.append(
        {QUuid::createUuid(), QStringLiteral("Speaker 2"), QStringLiteral("Budget first."), 95.5});
    return session;
}

} // namespace nuvra::test
