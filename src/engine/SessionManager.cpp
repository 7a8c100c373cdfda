#include "engine/SessionManager.h"

#include "core/AIProvider.h"
#include "core/AppSettings.h"
#include "core/ConsentStore.h"
#include "engine/AudioBuffer.h"
#include "engine/AudioCapture.h"
#include "engine/AudioFileImport.h"
#include "engine/AudioRecorder.h"
#include "engine/AudioSystem.h"
#include "engine/EngineLog.h"
#include "engine/LoopTask.h"
#include "engine/MeetingFinisher.h"
#include "engine/MeetingSummary.h"
#include "engine/NotificationService.h"
#include "engine/RecordingSetup.h"
#include "engine/SampleConverter.h"
#include "engine/SoundPlayer.h"
#include "engine/SpeechModel.h"
#include "engine/SpeechRecognizer.h"
#include "engine/SuggestionEngine.h"
#include "engine/SystemRecordingPermissions.h"
#include "engine/TranscriptLogger.h"
#include "engine/UtteranceStream.h"

#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QDir>
#include <QScopeGuard>
#include <QTextBoundaryFinder>

namespace nuvra {

const ComponentLog console = engineLog("SessionManager");

namespace {

constexpr float silenceLevel = 0.001f;
constexpr float quietLevel = 0.02f;
constexpr double commitAgeSeconds = 8.0;
constexpr int commitLength = 151;

bool isRefused(AuthorizationStatus status) {
    return status == AuthorizationStatus::denied || status == AuthorizationStatus::restricted;
}

// Characters as the user counts them, so accents and emoji weigh one each.
int graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString levelText(const AudioLevel& level) {
    QString text;
    QDebug(&text).nospace().noquote() << level;
    return text;
}

Error noProviderError() {
    return Error::message(QStringLiteral("No AI provider is available. Choose one in Settings."));
}

} // namespace

SessionManager::SessionManager(QObject* parent)
    : SessionManager(Environment{}, parent) {}

SessionManager::SessionManager(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_debugLog(m_environment.debugLogPath.isEmpty() ? QString::fromLatin1(DebugLog::defaultPath)
                                                      : m_environment.debugLogPath)
    , m_defaults(m_environment.defaults.value_or(UserDefaults::standard())) {
    if (!m_environment.audioSystem)
        m_environment.audioSystem = AudioSystem::microphone();
    if (m_environment.speechModelFolders.isEmpty())
        m_environment.speechModelFolders = SpeechModel::standardSearchFolders();
    if (!m_environment.permissions)
        m_environment.permissions = std::make_shared<SystemRecordingPermissions>(
            m_environment.audioSystem, m_environment.speechModelFolders);
    if (!m_environment.soundPlayer)
        m_environment.soundPlayer = SoundPlayer::system();
    if (m_environment.temporaryFolder.isEmpty())
        m_environment.temporaryFolder = QDir::tempPath();
    m_notifications =
        m_environment.notifications ? m_environment.notifications : std::make_shared<NotificationService>();
    m_crashRecovery = std::make_unique<CrashRecovery>(m_defaults, m_environment.crashRecoveryInterval);
    m_fileImport = std::make_unique<AudioFileImport>(*this);
    m_finisher = std::make_unique<MeetingFinisher>(*this);
    m_setup = std::make_unique<RecordingSetup>(*this);
}

SessionManager::~SessionManager() {
    // The loops hold the manager weakly; cancelling lets each end at its next check.
    for (const auto& task : {m_suggestionTask, m_audioFeedTask, m_transcriptTask})
        if (task)
            task->cancel();
    if (m_audioCapture)
        m_audioCapture->stopCapture();
}

QString SessionManager::startErrorMessage(StartError error) {
    switch (error) {
    case StartError::microphoneNotAuthorized:
        return QStringLiteral(
            "Microphone access is required. Open Settings > Privacy & Security > Microphone and "
            "enable Nuvra.");
    case StartError::speechNotAuthorized:
        return QStringLiteral(
            "Speech recognition access is required. Open Settings > Privacy & Security > Speech "
            "Recognition and enable Nuvra.");
    case StartError::claudeCLINotFound:
        return QStringLiteral("Claude CLI not found. AI suggestions and summaries require Claude Code to be "
                              "installed. Recording will continue without AI features.");
    }
    return {};
}

QString SessionManager::phaseName(Phase phase) {
    switch (phase) {
    case Phase::idle:
        return QStringLiteral("idle");
    case Phase::ready:
        return QStringLiteral("ready");
    case Phase::recording:
        return QStringLiteral("recording");
    case Phase::processing:
        return QStringLiteral("processing");
    case Phase::review:
        return QStringLiteral("review");
    }
    return {};
}

double SessionManager::speakerChangePause(MeetingTemplate meetingTemplate) {
    switch (meetingTemplate) {
    case MeetingTemplate::general:
    case MeetingTemplate::brainstorm:
        return 3.0;
    case MeetingTemplate::oneOnOne:
    case MeetingTemplate::standup:
        return 2.0;
    case MeetingTemplate::interview:
        return 4.0;
    case MeetingTemplate::training:
        return 5.5;
    }
    return 3.0;
}

QString SessionManager::newRecordingFileName() {
    return QStringLiteral("nuvra_recording_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
           QStringLiteral(".caf");
}

Date SessionManager::now() const {
    return m_environment.clock ? m_environment.clock() : Date::now();
}

void SessionManager::debugLog(const QString& message) const {
    m_debugLog.write(QStringLiteral("SessionManager"), message);
}

void SessionManager::setSession(const MeetingSession& session) {
    if (m_session == session)
        return;
    m_session = session;
    Q_EMIT sessionReplaced();
    Q_EMIT sessionChanged();
}

void SessionManager::updateSession(const std::function<void(MeetingSession&)>& change) {
    MeetingSession session = m_session;
    change(session);
    if (m_session == session)
        return;
    m_session = std::move(session);
    Q_EMIT sessionChanged();
}

void SessionManager::upsertUtterance(const Utterance& utterance) {
    const auto found = std::find_if(m_session.utterances.cbegin(), m_session.utterances.cend(),
                                    [&](const Utterance& u) { return u.id == utterance.id; });
    const int index = int(found - m_session.utterances.cbegin());
    if (found == m_session.utterances.cend()) {
        m_session.utterances.append(utterance);
        Q_EMIT utteranceInserted(index);
    } else {
        if (*found == utterance)
            return;
        m_session.utterances[index] = utterance;
        Q_EMIT utteranceUpdated(index);
    }
    Q_EMIT sessionChanged();
}

void SessionManager::appendSuggestions(const QList<Suggestion>& suggestions) {
    if (suggestions.isEmpty())
        return;
    const int first = int(m_session.suggestions.size());
    m_session.suggestions.append(suggestions);
    Q_EMIT suggestionsAppended(first, int(suggestions.size()));
    Q_EMIT sessionChanged();
}

void SessionManager::setSuggestionArchived(const QUuid& id, bool archived) {
    for (int index = 0; index < m_session.suggestions.size(); ++index) {
        Suggestion& suggestion = m_session.suggestions[index];
        if (suggestion.id != id)
            continue;
        if (suggestion.isArchived == archived)
            return;
        suggestion.isArchived = archived;
        Q_EMIT suggestionArchiveChanged(index);
        Q_EMIT sessionChanged();
        return;
    }
}

bool SessionManager::editSession(const QUuid& sessionId, const SessionEdit& edit) {
    if (sessionId != m_session.id) {
        console.info() << "edit of a meeting that is no longer current; dropped";
        return false;
    }
    std::visit(
        [this](const auto& change) {
            using Change = std::decay_t<decltype(change)>;
            if constexpr (std::is_same_v<Change, SessionEdits::AddTag>) {
                const auto before = m_session.tags.size();
                m_session.addTag(change.tag);
                if (m_session.tags.size() == before)
                    return;
                Q_EMIT tagsChanged();
            } else if constexpr (std::is_same_v<Change, SessionEdits::RemoveTag>) {
                if (m_session.tags.removeAll(change.tag) == 0)
                    return;
                Q_EMIT tagsChanged();
            } else if constexpr (std::is_same_v<Change, SessionEdits::SetUtteranceText>) {
                const auto& utterances = m_session.utterances;
                const auto found =
                    std::find_if(utterances.cbegin(), utterances.cend(),
                                 [&](const Utterance& u) { return u.id == change.utteranceId; });
                if (found == utterances.cend() || found->text == change.text)
                    return;
                const int index = int(found - utterances.cbegin());
                m_session.utterances[index].text = change.text;
                Q_EMIT utteranceUpdated(index);
            } else if constexpr (std::is_same_v<Change, SessionEdits::RenameSpeaker>) {
                const QString name = change.name.trimmed();
                if (name.isEmpty() ? !m_session.speakerNames.contains(change.speaker)
                                   : m_session.speakerNames.value(change.speaker) == name)
                    return;
                if (name.isEmpty())
                    m_session.speakerNames.remove(change.speaker);
                else
                    m_session.speakerNames.insert(change.speaker, name);
                Q_EMIT speakerNamesChanged();
            } else if constexpr (std::is_same_v<Change, SessionEdits::ArchiveSuggestion>) {
                setSuggestionArchived(change.suggestionId, change.archived);
                return; // announced there
            } else if constexpr (std::is_same_v<Change, SessionEdits::AppendChatMessage>) {
                m_session.chatMessages.append(change.message);
                Q_EMIT chatMessageAppended(int(m_session.chatMessages.size()) - 1);
            }
            Q_EMIT sessionChanged();
        },
        edit);
    return true;
}

void SessionManager::setPhase(Phase phase) {
    if (m_phase == phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

void SessionManager::setIsPaused(bool paused) {
    if (m_isPaused == paused)
        return;
    m_isPaused = paused;
    Q_EMIT isPausedChanged();
}

void SessionManager::setAudioLevel(const AudioLevel& level) {
    if (m_audioLevel == level)
        return;
    m_audioLevel = level;
    Q_EMIT audioLevelChanged();
}

void SessionManager::setStartError(std::optional<StartError> error) {
    if (m_startError == error)
        return;
    m_startError = error;
    Q_EMIT startErrorChanged();
}

void SessionManager::setIsGeneratingSuggestions(bool generating) {
    if (m_isGeneratingSuggestions == generating)
        return;
    m_isGeneratingSuggestions = generating;
    Q_EMIT isGeneratingSuggestionsChanged();
}

void SessionManager::setIsCopilotPaused(bool paused) {
    if (m_isCopilotPaused == paused)
        return;
    m_isCopilotPaused = paused;
    Q_EMIT isCopilotPausedChanged();
}

void SessionManager::setSpeechRecognitionFailed(bool failed) {
    if (m_speechRecognitionFailed == failed)
        return;
    m_speechRecognitionFailed = failed;
    Q_EMIT speechRecognitionFailedChanged();
}

void SessionManager::setShowSilenceWarning(bool show) {
    if (m_showSilenceWarning == show)
        return;
    m_showSilenceWarning = show;
    Q_EMIT showSilenceWarningChanged();
}

void SessionManager::setPauseStartTime(std::optional<Date> time) {
    if (m_pauseStartTime == time)
        return;
    m_pauseStartTime = time;
    Q_EMIT pauseStartTimeChanged();
}

void SessionManager::setSilenceStartTime(std::optional<Date> time) {
    if (m_silenceStartTime == time)
        return;
    m_silenceStartTime = time;
    Q_EMIT silenceStartTimeChanged();
}

void SessionManager::setCalendarContext(const QString& context) {
    if (m_calendarContext == context)
        return;
    m_calendarContext = context;
    Q_EMIT calendarContextChanged();
}

void SessionManager::setCalendarEndDate(std::optional<Date> date) {
    if (m_calendarEndDate == date)
        return;
    m_calendarEndDate = date;
    Q_EMIT calendarEndDateChanged();
}

void SessionManager::setScopedURLs(const QList<QUrl>& urls) {
    if (m_scopedURLs == urls)
        return;
    m_scopedURLs = urls;
    Q_EMIT scopedURLsChanged();
}

void SessionManager::announcePartsChanged() {
    Q_EMIT partsChanged();
}

void SessionManager::setFileTranscriptionProgress(double progress) {
    if (m_fileTranscriptionProgress == progress)
        return;
    m_fileTranscriptionProgress = progress;
    Q_EMIT fileTranscriptionProgressChanged();
}

std::optional<SessionManager::StartError> SessionManager::permissionStartError() const {
    if (isRefused(m_environment.permissions->speechRecognitionStatus()))
        return StartError::speechNotAuthorized;
    if (isRefused(m_environment.permissions->microphoneStatus()))
        return StartError::microphoneNotAuthorized;
    return std::nullopt;
}

void SessionManager::startRecording(AppSettings& settings, const QString& title) {
    if (m_phase == Phase::recording)
        return;
    // The stop of the previous meeting is still writing it; a new session now would take its place
    // and its summary would land in the new one.
    if (m_phase == Phase::processing) {
        console.info() << "start refused: the previous meeting is still being finished";
        return;
    }
    if (!hasRecordingConsent(m_defaults))
        return;
    if (const auto error = permissionStartError()) {
        setStartError(error);
        return;
    }
    if (m_environment.permissions->microphoneStatus() == AuthorizationStatus::notDetermined) {
        askMicrophoneThenStart(QPointer<AppSettings>(&settings), title);
        return;
    }
    if (m_environment.permissions->speechRecognitionStatus() == AuthorizationStatus::notDetermined) {
        askSpeechThenStart(QPointer<AppSettings>(&settings), title);
        return;
    }

    MeetingSession session;
    session.captureMode = settings.captureMode();
    session.title = title;
    session.speakerNames = settings.savedSpeakerNames();
    session.startTime = now();
    setSession(session);
    // A pause left open by an earlier recording must not hold the new one.
    setIsPaused(false);
    setPauseStartTime(std::nullopt);
    setPhase(Phase::recording);

    m_setup->start(settings);
}

QCoro::Task<> SessionManager::askMicrophoneThenStart(QPointer<AppSettings> settings, QString title) {
    QPointer self(this);
    auto permissions = m_environment.permissions;
    auto request = permissions->requestMicrophoneAccess();
    const bool granted = co_await request;
    if (granted && self && settings)
        startRecording(*settings, title);
}

QCoro::Task<> SessionManager::askSpeechThenStart(QPointer<AppSettings> settings, QString title) {
    QPointer self(this);
    auto permissions = m_environment.permissions;
    auto request = permissions->requestSpeechAuthorization();
    const AuthorizationStatus status = co_await request;
    if (status == AuthorizationStatus::authorized && self && settings)
        startRecording(*settings, title);
}

std::shared_ptr<AIProvider> SessionManager::makeProvider(AppSettings& settings) const {
    if (auto provider = settings.makeAIProvider())
        return provider;
    // No key for the chosen web service: the command-line tool may still answer.
    if (const auto& factory = settings.aiProviderFactory())
        return factory(AIProviderRecipe{AIProviderType::claudeCLI, {}, {}});
    return nullptr;
}

QCoro::Task<Result<QString>> SessionManager::requestSummary(QPointer<AppSettings> settings,
                                                            QString transcript) const {
    // Whoever the settings name now writes the summary, not who wrote the live suggestions.
    const auto provider = settings ? makeProvider(*settings) : nullptr;
    if (!provider)
        co_return noProviderError();
    const QString model = settings->aiModel();
    // The provider is held here, so the reply may outlive the manager; the caller checks for that.
    auto request = provider->sendMessage(MeetingSummary::prompt(), std::move(transcript), model);
    co_return co_await request;
}

void SessionManager::reset() {
    setSession(MeetingSession{});
    setCalendarContext({});
    setCalendarEndDate(std::nullopt);
    setPhase(Phase::idle);
}

void SessionManager::prepareMeeting(const QString& calendarContext, std::optional<Date> calendarEndDate) {
    if (m_phase == Phase::recording || m_phase == Phase::processing) {
        console.info() << "meeting not prepared: a meeting is being recorded or finished";
        return;
    }
    setCalendarContext(calendarContext);
    setCalendarEndDate(calendarEndDate);
    setPhase(Phase::ready);
}

void SessionManager::cancelPreparedMeeting() {
    if (m_phase != Phase::ready)
        return;
    setCalendarContext(QString());
    setPhase(Phase::idle);
}

void SessionManager::recoverSession(const MeetingSession& session) {
    if (m_phase == Phase::recording || m_phase == Phase::processing) {
        console.info() << "session not recovered: a meeting is being recorded or finished";
        return;
    }
    setSession(session);
    setPhase(Phase::review);
}

void SessionManager::dismissSilenceWarning() {
    setShowSilenceWarning(false);
}

void SessionManager::pauseRecording() {
    if (m_phase != Phase::recording || m_isPaused)
        return;
    setIsPaused(true);
    setPauseStartTime(now());
    if (m_audioCapture)
        m_audioCapture->pause();
}

void SessionManager::resumeRecording() {
    if (m_phase != Phase::recording || !m_isPaused)
        return;
    closePause();
    if (m_audioCapture) {
        if (const auto resumed = m_audioCapture->resume(); !resumed)
            console.warning().noquote() << "audio resume failed:" << resumed.error().description();
    }
}

void SessionManager::closePause() {
    if (m_pauseStartTime) {
        const double paused = now().secondsSince(*m_pauseStartTime);
        updateSession([&](MeetingSession& s) { s.pausedDuration += paused; });
    }
    setPauseStartTime(std::nullopt);
    setIsPaused(false);
}

void SessionManager::reconnectAudio(AppSettings& settings) {
    // Before the set-up has handed its capture over there is nothing to replace, and a capture made
    // here would run beside the one the set-up brings.
    if (m_phase != Phase::recording || !m_audioCapture)
        return;
    setShowSilenceWarning(false);
    setSilenceStartTime(std::nullopt);
    if (m_audioFeedTask)
        m_audioFeedTask->cancel();
    // With its loop gone nobody would take the old device's blocks, and they would pile up for the
    // rest of the meeting; two devices feeding one recording would interleave besides.
    if (m_audioCapture)
        m_audioCapture->stopCapture();
    reconnect(QPointer<AppSettings>(&settings));
}

QCoro::Task<> SessionManager::reconnect(QPointer<AppSettings> settings) {
    QPointer self(this);
    if (!settings)
        co_return;
    const QUuid sessionID = m_session.id;
    const quint64 generation = ++m_reconnectGeneration;
    auto capture = std::make_shared<AudioCapture>(m_environment.audioSystem);
    auto starting = capture->startCapture(settings ? settings->selectedMicID() : std::nullopt);
    const auto started = co_await starting;
    if (!self)
        co_return;
    if (!started) {
        console.warning().noquote() << "audio reconnect failed:" << started.error().description();
        co_return;
    }
    // A stop, or a newer reconnection, came while the device started.
    if (m_phase != Phase::recording || m_session.id != sessionID || generation != m_reconnectGeneration) {
        capture->stopCapture();
        co_return;
    }
    if (m_audioFeedTask)
        m_audioFeedTask->cancel();
    m_audioCapture = capture;
    // Paused means no audio is taken, whichever device it comes from.
    if (m_isPaused)
        capture->pause();
    m_audioFeedTask = std::make_shared<LoopTask>();
    audioFeedLoop(m_audioFeedTask, capture, m_speechRecognizer, true);
    Q_EMIT partsChanged();
}

QCoro::Task<> SessionManager::audioFeedLoop(std::shared_ptr<LoopTask> task,
                                            std::shared_ptr<AudioCapture> capture,
                                            std::shared_ptr<SpeechRecognizer> recognizer, bool reconnected) {
    QPointer self(this);
    const auto finished = qScopeGuard([task] { task->markFinished(); });
    const auto stream = capture->bufferStream();
    if (!stream) {
        if (!reconnected)
            debugLog(QStringLiteral("ERROR: bufferStream is nil!"));
        co_return;
    }
    if (!reconnected)
        debugLog(QStringLiteral("Audio feed loop starting"));
    qint64 bufferCount = 0;
    for (;;) {
        const auto buffer = co_await stream->next();
        if (!buffer || !self || task->isCancelled())
            break;
        feedBuffer(*buffer, *capture, recognizer.get(), reconnected);
        if (!reconnected) {
            ++bufferCount;
            if (bufferCount == 1 || bufferCount % 100 == 0)
                debugLog(QStringLiteral("Audio buffer #%1, level=%2")
                             .arg(bufferCount)
                             .arg(levelText(capture->audioLevel())));
        }
    }
    if (self && !reconnected)
        debugLog(QStringLiteral("Audio feed loop ended after %1 buffers").arg(bufferCount));
}

void SessionManager::feedBuffer(const AudioBuffer& buffer, const AudioCapture& capture,
                                SpeechRecognizer* recognizer, bool reconnected) {
    const AudioLevel level = capture.audioLevel();
    setAudioLevel(level);

    if (level.rms < silenceLevel) {
        const Date current = now();
        if (!m_silenceStartTime)
            setSilenceStartTime(current);
        else if (current.secondsSince(*m_silenceStartTime) > silenceThreshold && !m_showSilenceWarning)
            setShowSilenceWarning(true);
    } else {
        setSilenceStartTime(std::nullopt);
        setShowSilenceWarning(false);
    }

    if (!reconnected && level.rms < quietLevel && recognizer)
        recognizer->noteSilence();

    if (m_audioRecorder && m_audioRecorder->isOpen()) {
        const AudioFormat target = m_audioRecorder->format();
        // A block the file refuses is left out of it; the recording goes on.
        if (buffer.sampleRate == target.sampleRate && buffer.channelCount == target.channelCount) {
            (void)m_audioRecorder->write(buffer);
        } else {
            // A reconnected device may run at another rate; the file keeps the one it was opened with.
            if (!m_recorderConverter)
                m_recorderConverter =
                    std::make_unique<SampleConverter>(target.sampleRate, target.channelCount);
            const AudioBuffer converted = m_recorderConverter->convert(buffer);
            if (converted.frameCount() > 0)
                (void)m_audioRecorder->write(converted);
        }
    }

    // The microphone hears our own cues too; recognition gets silence for blocks captured while one
    // of them sounded.
    if (recognizer) {
        const auto stream = capture.bufferStream();
        const qsizetype queuedBehind = stream ? stream->queuedCount() : 0;
        recognizer->appendAudio(m_environment.soundPlayer->ownSoundGate().admit(buffer, queuedBehind));
    }
}

QCoro::Task<> SessionManager::transcriptLoop(std::shared_ptr<LoopTask> task,
                                             std::shared_ptr<SpeechRecognizer> recognizer) {
    QPointer self(this);
    const auto finished = qScopeGuard([task] { task->markFinished(); });
    // Without a recognizer the stream has ended before it began.
    UtteranceStream stream(recognizer.get());
    // A loop waiting for words that may never come must still end when it is cancelled.
    connect(task.get(), &LoopTask::woke, &stream, [&stream, task = task.get()] {
        if (task->isCancelled())
            stream.finish();
    });
    debugLog(QStringLiteral("Transcript loop started, waiting for utterances..."));
    Date lastCommitTime = now();
    int committedCharacterCount = 0;
    for (;;) {
        auto next = stream.next();
        const auto piece = co_await next;
        if (!piece || !self || task->isCancelled())
            break;
        const Utterance& utterance = piece->utterance;
        const int length = graphemeCount(utterance.text);
        const double elapsed = now().secondsSince(lastCommitTime);
        const int grown = length - committedCharacterCount;
        upsertUtterance(utterance);
        if (!piece->isFinal && (elapsed > commitAgeSeconds || grown >= commitLength)) {
            lastCommitTime = now();
            // The recognizer leaves the taken words out of the new segment, so it starts from nothing.
            recognizer->commitSegment();
            committedCharacterCount = 0;
        } else if (piece->isFinal) {
            lastCommitTime = now();
            committedCharacterCount = 0;
        }
    }
    if (self)
        debugLog(QStringLiteral("Transcript loop ended"));
}

void SessionManager::startSuggestionLoop(qint64 intervalSeconds, AppSettings& settings) {
    if (m_suggestionTask)
        m_suggestionTask->cancel();
    m_suggestionTask = std::make_shared<LoopTask>();
    suggestionLoop(m_suggestionTask, intervalSeconds, QPointer<AppSettings>(&settings));
    Q_EMIT partsChanged();
}

QCoro::Task<> SessionManager::suggestionLoop(std::shared_ptr<LoopTask> task, qint64 intervalSeconds,
                                             QPointer<AppSettings> settings) {
    QPointer self(this);
    const auto finished = qScopeGuard([task] { task->markFinished(); });
    const std::chrono::milliseconds interval = std::chrono::seconds(std::max<qint64>(intervalSeconds, 1));
    while (!task->isCancelled()) {
        auto sleeping = task->sleep(interval);
        const bool slept = co_await sleeping;
        if (!slept || !self || task->isCancelled() || !settings)
            co_return;
        if (m_isCopilotPaused || m_session.utterances.isEmpty() || !m_suggestionEngine)
            continue;

        setIsGeneratingSuggestions(true);
        const auto engine = m_suggestionEngine;
        const QUuid sessionID = m_session.id;
        QString transcript = m_session.transcriptText();
        QList<Suggestion> existing = m_session.suggestions;
        QString verbosity = SuggestionEngine::verbosityLine(settings->suggestionVerbosity());
        QString userContext = settings->personaContext();
        auto request = engine->generateSuggestions(std::move(transcript), std::move(existing),
                                                   m_calendarContext, std::move(verbosity),
                                                   settings->meetingTemplate(), std::move(userContext));
        const auto result = co_await request;
        if (!self)
            co_return;
        if (!result) {
            debugLog(QStringLiteral("Suggestion generation failed: ") + DebugLog::errorText(result.error()));
            setIsGeneratingSuggestions(false);
            continue;
        }
        // A reply that outlived its recording belongs to no meeting on screen any more.
        if (task->isCancelled() || m_phase != Phase::recording || m_session.id != sessionID || !settings) {
            console.info() << "suggestions arrived after their recording ended; dropped";
            setIsGeneratingSuggestions(false);
            co_return;
        }
        const QList<Suggestion>& suggestions = *result;
        appendSuggestions(suggestions);
        if (!suggestions.isEmpty() && settings->suggestionSoundEnabled())
            m_environment.soundPlayer->beep();
        if (const qint64 minutes = settings->autoArchiveMinutes(); minutes >= 1) {
            const Date cutoff = now().addingSeconds(-double(minutes) * 60);
            QList<QUuid> old;
            for (const auto& suggestion : m_session.suggestions)
                if (!suggestion.isArchived && suggestion.createdAt < cutoff)
                    old.append(suggestion.id);
            for (const auto& id : old)
                setSuggestionArchived(id, true);
        }
        // Only now is the cycle's outcome in the session: a panel that stops its spinner here finds
        // the new suggestions already there.
        setIsGeneratingSuggestions(false);
    }
}

QCoro::Task<> SessionManager::stopRecording(AppSettings& settings) {
    return m_finisher->finish(QPointer<AppSettings>(&settings));
}

QCoro::Task<> SessionManager::transcribeAudioFile(const QUrl& url, AppSettings& settings) {
    return m_fileImport->transcribe(url, QPointer<AppSettings>(&settings));
}

} // namespace nuvra
