#include "engine/RecordingSetup.h"

#include "core/AppSettings.h"
#include "core/BackgroundJob.h"
#include "core/ConsentStore.h"
#include "engine/AudioCapture.h"
#include "engine/AudioRecorder.h"
#include "engine/ContextEngine.h"
#include "engine/CrashRecovery.h"
#include "engine/EngineLog.h"
#include "engine/LiveRecording.h"
#include "engine/MeetingSummary.h"
#include "engine/RecordingPermissions.h"
#include "engine/SessionManager.h"
#include "engine/SoundPlayer.h"
#include "engine/SpeechRecognizer.h"
#include "engine/SuggestionEngine.h"
#include "engine/TranscriptLogger.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

namespace nuvra {

const ComponentLog console = engineLog("SessionManager");

namespace {

constexpr std::chrono::milliseconds setUpPollInterval{10};

} // namespace

RecordingSetup::RecordingSetup(SessionManager& manager)
    : m_manager(manager) {}

void RecordingSetup::request(AppSettings& settings, const QString& title) {
    using Phase = SessionManager::Phase;
    SessionManager& manager = m_manager;
    if (manager.m_phase == Phase::recording)
        return;
    // The stop of the previous meeting is still writing it; a new session now would take its place
    // and its summary would land in the new one.
    if (manager.m_phase == Phase::processing) {
        console.info() << "start refused: the previous meeting is still being finished";
        return;
    }
    if (!hasRecordingConsent(manager.m_defaults))
        return;
    if (const auto error = manager.permissionStartError()) {
        manager.setStartError(error);
        Q_EMIT manager.startRefused(*error);
        return;
    }
    if (manager.m_environment.permissions->microphoneStatus() == AuthorizationStatus::notDetermined) {
        askMicrophoneThenStart(QPointer<AppSettings>(&settings), title);
        return;
    }
    if (manager.m_environment.permissions->speechRecognitionStatus() == AuthorizationStatus::notDetermined) {
        askSpeechThenStart(QPointer<AppSettings>(&settings), title);
        return;
    }

    MeetingSession session;
    session.captureMode = settings.captureMode();
    session.title = title;
    session.speakerNames = settings.savedSpeakerNames();
    session.startTime = manager.now();
    manager.setSession(session);
    // A pause left open by an earlier recording must not hold the new one.
    manager.setIsPaused(false);
    manager.setPauseStartTime(std::nullopt);
    manager.setPhase(Phase::recording);

    start(settings);
}

QCoro::Task<> RecordingSetup::askMicrophoneThenStart(QPointer<AppSettings> settings, QString title) {
    QPointer self(this);
    SessionManager& manager = m_manager;
    auto permissions = manager.m_environment.permissions;
    auto request = permissions->requestMicrophoneAccess();
    const bool granted = co_await request;
    if (granted && self && settings)
        manager.startRecording(*settings, title);
}

QCoro::Task<> RecordingSetup::askSpeechThenStart(QPointer<AppSettings> settings, QString title) {
    QPointer self(this);
    SessionManager& manager = m_manager;
    auto permissions = manager.m_environment.permissions;
    auto request = permissions->requestSpeechAuthorization();
    const AuthorizationStatus status = co_await request;
    if (status == AuthorizationStatus::authorized && self && settings)
        manager.startRecording(*settings, title);
}

void RecordingSetup::start(AppSettings& settings) {
    Inputs inputs;
    inputs.sessionID = m_manager.m_session.id;
    inputs.vaultFolder = settings.resolvedVaultURL();
    inputs.meetingsFolder = settings.meetingsFolderURL();
    inputs.audioFolder = settings.resolvedAudioStorageURL();
    inputs.microphoneID = settings.selectedMicID();
    inputs.modelID = settings.aiModel();
    inputs.speechLanguage = settings.speechLanguage();
    inputs.audioRecordingEnabled = settings.audioRecordingEnabled();
    inputs.suggestionIntervalSeconds = settings.suggestionIntervalSeconds();
    inputs.speakerChangePause = settings.singleSpeakerMode()
                                    ? SpeechRecognizer::singleSpeakerPause
                                    : SessionManager::speakerChangePause(settings.meetingTemplate());
    for (const auto& folder : {inputs.vaultFolder, inputs.meetingsFolder, inputs.audioFolder})
        if (folder)
            inputs.folders.append(*folder);
    inputs.provider = MeetingSummary::provider(settings);
    inputs.settings = &settings;
    run(std::move(inputs));
}

QCoro::Task<> RecordingSetup::run(Inputs inputs) {
    QPointer self(this);
    using Phase = SessionManager::Phase;
    SessionManager& manager = m_manager;
    const SessionManager::Environment& environment = manager.m_environment;
    console.info() << "setup task started (detached)";
    environment.soundPlayer->play(QString::fromLatin1(SoundPlayer::morse));
    m_settingUp = inputs.sessionID;
    m_capture.reset();
    m_stopWaiting = false;
    // However the set-up ends, a stop waiting for it goes on; a newer set-up's state is its own.
    const auto ended = qScopeGuard([this, self, sessionID = inputs.sessionID] {
        if (!self || m_settingUp != sessionID)
            return;
        m_settingUp.reset();
        m_capture.reset();
    });

    // Folders need no access grant on this desktop: every chosen folder is open to the recording.
    Parts parts;
    parts.scopedURLs = inputs.folders;
    if (inputs.meetingsFolder)
        parts.transcriptLogger = std::make_shared<TranscriptLogger>(inputs.meetingsFolder);
    std::shared_ptr<ContextEngine> contextEngine;
    if (inputs.vaultFolder)
        contextEngine = std::make_shared<ContextEngine>(inputs.vaultFolder->toLocalFile());
    parts.suggestionEngine =
        std::make_shared<SuggestionEngine>(inputs.provider, inputs.modelID, contextEngine);
    parts.audioCapture = std::make_shared<AudioCapture>(environment.audioSystem);
    m_capture = parts.audioCapture;

    console.info() << "about to start audio capture...";
    auto captureStart = parts.audioCapture->startCapture(inputs.microphoneID);
    const auto captured = co_await captureStart;
    if (!self)
        co_return;
    if (!captured) {
        console.warning().noquote() << "audio capture failed:" << captured.error().description();
        // Only this recording falls back; a stop or a newer start since has its own session.
        if (manager.m_phase == Phase::recording && manager.m_session.id == inputs.sessionID) {
            manager.updateSession([&](MeetingSession& s) { s.endTime = manager.now(); });
            manager.setPhase(Phase::idle);
        }
        co_return;
    }
    console.info() << "audio capture started";
    // The stop came while the device opened: what it takes from now on was said after the stop.
    if (m_stopWaiting)
        parts.audioCapture->pause();

    if (inputs.audioRecordingEnabled) {
        const QString folder =
            inputs.audioFolder ? inputs.audioFolder->toLocalFile() : environment.temporaryFolder;
        const QUrl fileURL =
            QUrl::fromLocalFile(QDir(folder).filePath(SessionManager::newRecordingFileName()));
        const AudioFormat format = parts.audioCapture->format();
        using Opened = std::pair<std::shared_ptr<AudioRecorder>, QString>;
        auto opening = BackgroundJob::run([folder, fileURL, format]() -> Opened {
            AudioRecorder::makeFolder(folder);
            auto recorder = AudioRecorder::create(fileURL, format);
            if (!recorder) {
                console.warning().noquote()
                    << "recording without an audio file:" << recorder.error().description();
                return {nullptr, recorder.error().description()};
            }
            return {std::shared_ptr<AudioRecorder>(std::move(*recorder)), QString()};
        });
        Opened opened = co_await opening;
        if (!self)
            co_return;
        parts.audioRecorder = std::move(opened.first);
        parts.audioFileError = std::move(opened.second);
    }

    parts.speechRecognizer =
        environment.recognitionEngineFactory
            ? std::make_shared<SpeechRecognizer>(inputs.speechLanguage, inputs.speakerChangePause,
                                                 environment.recognitionEngineFactory)
            : std::make_shared<SpeechRecognizer>(inputs.speechLanguage, inputs.speakerChangePause);

    co_await QCoro::sleepFor(environment.recognitionSettleDelay);
    if (!self)
        co_return;
    auto firstStart = parts.speechRecognizer->start();
    const auto started = co_await firstStart;
    if (!self)
        co_return;
    if (started) {
        console.info() << "speech recognition started";
    } else {
        console.warning().noquote() << "speech recognition failed:"
                                    << started.error().errorDescription() + QStringLiteral(", retrying...");
        co_await QCoro::sleepFor(environment.recognitionRetryDelay);
        if (!self)
            co_return;
        auto secondStart = parts.speechRecognizer->start();
        const auto retried = co_await secondStart;
        if (!self)
            co_return;
        if (retried) {
            console.info() << "speech recognition started on retry";
        } else {
            console.warning().noquote()
                << "speech recognition failed on retry:" << retried.error().errorDescription();
            if (manager.m_phase == Phase::recording && manager.m_session.id == inputs.sessionID)
                manager.setSpeechRecognitionFailed(true);
        }
    }
    console.info() << "all setup complete";
    handBack(inputs, std::move(parts));
}

void RecordingSetup::handBack(const Inputs& inputs, Parts parts) {
    using Phase = SessionManager::Phase;
    SessionManager& manager = m_manager;
    console.info() << "assigning state on MainActor";
    // A stop waiting for this set-up finishes the meeting with these parts: the capture's queue
    // holds what was said before recognition was ready.
    const bool stopping =
        m_stopWaiting && manager.m_phase == Phase::processing && manager.m_session.id == inputs.sessionID;
    // Otherwise the recording ended another way while the set-up worked: its parts belong to no
    // recording any more, and loops over them would write into a meeting that has ended.
    if (!stopping && (manager.m_phase != Phase::recording || manager.m_session.id != inputs.sessionID)) {
        console.info() << "the recording ended during its set-up; releasing its parts";
        abandon(std::move(parts));
        return;
    }

    manager.setScopedURLs(parts.scopedURLs);
    // The user asked for the audio to be kept; a file that could not even be opened (a full disk)
    // is told as one that stops taking audio later is.
    manager.setAudioFileError(parts.audioFileError);
    // Named before the first block reaches it and before the first crash copy: the recorder keeps
    // the file playable as it grows, so a meeting recovered after a crash still has its audio.
    if (parts.audioRecorder) {
        const QUrl fileURL = parts.audioRecorder->fileURL();
        manager.updateSession([&](MeetingSession& s) { s.audioFileURL = fileURL; });
    }
    manager.m_live = std::make_unique<LiveRecording>(manager, std::move(parts));
    manager.m_live->start();
    // Each copy ends when it is taken (or when a pause under way began): a meeting recovered after
    // a crash then lasts as long as it was recorded, not only up to its last words.
    manager.m_crashRecovery->startAutoSave([&manager] {
        MeetingSession copy = manager.m_session;
        if (!copy.endTime)
            copy.endTime = manager.m_pauseStartTime.value_or(manager.now());
        return copy;
    });
    // Suggestions are for a meeting that goes on.
    if (inputs.settings && !stopping)
        manager.startSuggestionLoop(inputs.suggestionIntervalSeconds, *inputs.settings);
    manager.announcePartsChanged();
}

QCoro::Task<> RecordingSetup::stopFor(QUuid sessionID) {
    if (m_settingUp != sessionID)
        co_return;
    console.info() << "stop during the set-up; finishing it first";
    m_stopWaiting = true;
    if (m_capture && m_capture->isCapturing())
        m_capture->pause();
    // Polled, as the stop's drains are: a manager that goes meanwhile ends the wait too.
    QPointer self(this);
    while (self && m_settingUp == sessionID)
        co_await QCoro::sleepFor(setUpPollInterval);
}

void RecordingSetup::abandon(Parts parts) {
    if (parts.audioCapture)
        parts.audioCapture->stopCapture();
    if (parts.audioRecorder && !parts.audioRecorder->finish()) {
        // Nothing was recorded into it; an empty file would only be clutter.
        QFile::remove(parts.audioRecorder->fileURL().toLocalFile());
    }
    if (parts.speechRecognizer && parts.speechRecognizer->hasStream()) {
        // The recognizer is kept alive by its own stop.
        [](std::shared_ptr<SpeechRecognizer> recognizer) -> QCoro::Task<> {
            auto stopping = recognizer->stop();
            co_await stopping;
        }(parts.speechRecognizer);
    }
}

} // namespace nuvra
