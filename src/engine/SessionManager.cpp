#include "engine/SessionManager.h"

#include "core/AIProvider.h"
#include "core/AppSettings.h"
#include "core/BackgroundJob.h"
#include "core/ConsentStore.h"
#include "core/FileWrite.h"
#include "core/MeetingText.h"
#include "engine/AudioCapture.h"
#include "engine/AudioFileImport.h"
#include "engine/AudioRecorder.h"
#include "engine/AudioSystem.h"
#include "engine/EngineLog.h"
#include "engine/LiveRecording.h"
#include "engine/LoopTask.h"
#include "engine/MeetingFinisher.h"
#include "engine/MeetingSummary.h"
#include "engine/NotificationService.h"
#include "engine/RecordingSetup.h"
#include "engine/SoundPlayer.h"
#include "engine/SpeechModel.h"
#include "engine/SpeechRecognizer.h"
#include "engine/SystemRecordingPermissions.h"
#include "engine/TranscriptLogger.h"

#include <QDir>
#include <QSet>

namespace nuvra {

const ComponentLog console = engineLog("SessionManager");

namespace {

// Stores a field's new value and announces it, only where the value really changed.
template <typename T, typename Value, typename Signal>
void assign(SessionManager* manager, T& field, const Value& value, Signal signal) {
    if (field == value)
        return;
    field = value;
    Q_EMIT(manager->*signal)();
}

bool isRefused(AuthorizationStatus status) {
    return status == AuthorizationStatus::denied || status == AuthorizationStatus::restricted;
}

Error noProviderError() {
    return Error::message(QStringLiteral("No AI provider is available. Choose one in Settings."));
}

// A summary is a page or two. Far more than that is a provider gone wrong, and it would land whole
// in the meeting file, the crash copy and the review.
constexpr qsizetype longestSummaryBytes = 1024 * 1024;

} // namespace

SessionManager::SessionManager(QObject* parent)
    : SessionManager(Environment{}, parent) {}

SessionManager::SessionManager(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_debugLog(m_environment.debugLogPath.isEmpty() ? DebugLog::defaultPath() : m_environment.debugLogPath)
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
        m_environment.temporaryFolder = AudioRecorder::defaultFolder();
    m_notifications =
        m_environment.notifications ? m_environment.notifications : std::make_shared<NotificationService>();
    m_crashRecovery = std::make_unique<CrashRecovery>(m_defaults, m_environment.crashRecoveryInterval);
    m_fileImport = std::make_unique<AudioFileImport>(*this);
    m_finisher = std::make_unique<MeetingFinisher>(*this);
    m_setup = std::make_unique<RecordingSetup>(*this);
}

SessionManager::~SessionManager() {
    // The loops hold the manager weakly; ending the recording here, while the manager is whole,
    // cancels them and lets each end at its next check.
    m_live.reset();
}

namespace {

// The part a manager without a running recording hands out: none.
template <typename Part> const std::shared_ptr<Part>& noPart() {
    static const std::shared_ptr<Part> none;
    return none;
}

} // namespace

const std::shared_ptr<AudioCapture>& SessionManager::audioCapture() const {
    return m_live ? m_live->audioCapture() : noPart<AudioCapture>();
}

const std::shared_ptr<SpeechRecognizer>& SessionManager::speechRecognizer() const {
    return m_live ? m_live->speechRecognizer() : noPart<SpeechRecognizer>();
}

const std::shared_ptr<TranscriptLogger>& SessionManager::transcriptLogger() const {
    return m_live ? m_live->transcriptLogger() : noPart<TranscriptLogger>();
}

const std::shared_ptr<SuggestionEngine>& SessionManager::suggestionEngine() const {
    return m_live ? m_live->suggestionEngine() : noPart<SuggestionEngine>();
}

const std::shared_ptr<AudioRecorder>& SessionManager::audioRecorder() const {
    return m_live ? m_live->audioRecorder() : noPart<AudioRecorder>();
}

const std::shared_ptr<LoopTask>& SessionManager::suggestionTask() const {
    return m_live ? m_live->suggestionTask() : noPart<LoopTask>();
}

const std::shared_ptr<LoopTask>& SessionManager::audioFeedTask() const {
    return m_live ? m_live->audioFeedTask() : noPart<LoopTask>();
}

const std::shared_ptr<LoopTask>& SessionManager::transcriptTask() const {
    return m_live ? m_live->transcriptTask() : noPart<LoopTask>();
}

QString SessionManager::startErrorMessage(StartError error) {
    switch (error) {
    // Nothing here asks the user's leave: a refusal means the thing itself is missing.
    case StartError::microphoneNotAuthorized:
        return QStringLiteral("No microphone was found. Connect one, or choose one in Settings > Audio.");
    case StartError::speechNotAuthorized:
        return QStringLiteral("No speech model is installed. Install the package pocketsphinx-en-us (or the "
                              "model for your language) and start again.");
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
    m_userEditedUtterances.clear();
    // The file written, or not, belongs to the meeting that was shown before.
    setMeetingFileURL(std::nullopt);
    setMeetingFileError(QString());
    setSuggestionError(QString());
    setSummaryError(QString());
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
    // The user has corrected this utterance; what the recognizer still had queued for it would
    // overwrite the correction.
    if (m_userEditedUtterances.contains(utterance.id))
        return;
    // The recognizer refines the newest utterance nearly always, so the search starts at the end:
    // a long meeting has thousands.
    const auto& utterances = m_session.utterances;
    const auto last = std::find_if(utterances.crbegin(), utterances.crend(),
                                   [&](const Utterance& u) { return u.id == utterance.id; });
    const auto found = last == utterances.crend() ? utterances.cend() : std::prev(last.base());
    const int index = int(found - utterances.cbegin());
    if (found == utterances.cend()) {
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

void SessionManager::closeUtteranceToRecognizer(const QUuid& utteranceId) {
    m_userEditedUtterances.insert(utteranceId);
    const std::shared_ptr<SpeechRecognizer>& recognizer = speechRecognizer();
    // Still being extended: the words heard next go to a new utterance instead of growing (and
    // replacing) the corrected one.
    if (recognizer && recognizer->currentSegmentID() == utteranceId)
        recognizer->commitSegment();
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
                saveTagsToMeetingFile();
            } else if constexpr (std::is_same_v<Change, SessionEdits::RemoveTag>) {
                if (m_session.tags.removeAll(change.tag) == 0)
                    return;
                Q_EMIT tagsChanged();
                saveTagsToMeetingFile();
            } else if constexpr (std::is_same_v<Change, SessionEdits::SetUtteranceText>) {
                const auto& utterances = m_session.utterances;
                const auto found =
                    std::find_if(utterances.cbegin(), utterances.cend(),
                                 [&](const Utterance& u) { return u.id == change.utteranceId; });
                if (found == utterances.cend())
                    return;
                closeUtteranceToRecognizer(change.utteranceId);
                // Each utterance is one line of the meeting file; a pasted break would split it.
                QString text = MeetingText::oneLine(change.text);
                if (found->text == text)
                    return;
                const int index = int(found - utterances.cbegin());
                m_session.utterances[index].text = std::move(text);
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
            } else if constexpr (std::is_same_v<Change, SessionEdits::ArchiveSuggestions>) {
                const QSet<QUuid> ids(change.suggestionIds.cbegin(), change.suggestionIds.cend());
                QList<int> changed;
                for (int index = 0; index < m_session.suggestions.size(); ++index) {
                    Suggestion& suggestion = m_session.suggestions[index];
                    if (suggestion.isArchived == change.archived || !ids.contains(suggestion.id))
                        continue;
                    suggestion.isArchived = change.archived;
                    changed.append(index);
                }
                if (changed.isEmpty())
                    return;
                // Every row is changed before any is announced, so a list that follows the first
                // announcement already sees the whole section gone.
                for (int index : changed)
                    Q_EMIT suggestionArchiveChanged(index);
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
    assign(this, m_phase, phase, &SessionManager::phaseChanged);
}

void SessionManager::setIsPaused(bool paused) {
    assign(this, m_isPaused, paused, &SessionManager::isPausedChanged);
}

void SessionManager::setAudioLevel(const AudioLevel& level) {
    assign(this, m_audioLevel, level, &SessionManager::audioLevelChanged);
}

void SessionManager::setStartError(std::optional<StartError> error) {
    assign(this, m_startError, error, &SessionManager::startErrorChanged);
}

void SessionManager::setIsGeneratingSuggestions(bool generating) {
    assign(this, m_isGeneratingSuggestions, generating, &SessionManager::isGeneratingSuggestionsChanged);
}

void SessionManager::setIsCopilotPaused(bool paused) {
    assign(this, m_isCopilotPaused, paused, &SessionManager::isCopilotPausedChanged);
}

void SessionManager::setSpeechRecognitionFailed(bool failed) {
    assign(this, m_speechRecognitionFailed, failed, &SessionManager::speechRecognitionFailedChanged);
}

void SessionManager::setShowSilenceWarning(bool show) {
    assign(this, m_showSilenceWarning, show, &SessionManager::showSilenceWarningChanged);
}

void SessionManager::setPauseStartTime(std::optional<Date> time) {
    assign(this, m_pauseStartTime, time, &SessionManager::pauseStartTimeChanged);
}

void SessionManager::setSilenceStartTime(std::optional<Date> time) {
    assign(this, m_silenceStartTime, time, &SessionManager::silenceStartTimeChanged);
}

void SessionManager::setCalendarContext(const QString& context) {
    assign(this, m_calendarContext, context, &SessionManager::calendarContextChanged);
}

void SessionManager::setCalendarEndDate(std::optional<Date> date) {
    assign(this, m_calendarEndDate, date, &SessionManager::calendarEndDateChanged);
}

void SessionManager::setScopedURLs(const QList<QUrl>& urls) {
    assign(this, m_scopedURLs, urls, &SessionManager::scopedURLsChanged);
}

void SessionManager::setMeetingFileURL(std::optional<QUrl> url) {
    assign(this, m_meetingFileURL, url, &SessionManager::meetingFileURLChanged);
}

void SessionManager::setMeetingFileError(const QString& error) {
    assign(this, m_meetingFileError, error, &SessionManager::meetingFileErrorChanged);
}

void SessionManager::setSuggestionError(const QString& error) {
    assign(this, m_suggestionError, error, &SessionManager::suggestionErrorChanged);
}

void SessionManager::setSummaryError(const QString& error) {
    assign(this, m_summaryError, error, &SessionManager::summaryErrorChanged);
}

void SessionManager::saveTagsToMeetingFile() {
    if (!m_meetingFileURL)
        return;
    const QString path = m_meetingFileURL->toLocalFile();
    auto writing = m_meetingFileWriter.run(
        [path, session = m_session] { return TranscriptLogger::rewriteTagsLine(path, session); });
    BackgroundJob::whenFinished(writing, this, [this](const Result<void>& written) {
        if (!written) {
            debugLog(QStringLiteral("Failed to save tags: ") + written.error().description());
            Q_EMIT tagsSaveFailed(written.error().description());
        }
    });
}

void SessionManager::announcePartsChanged() {
    Q_EMIT partsChanged();
}

void SessionManager::setFileTranscriptionProgress(double progress) {
    assign(this, m_fileTranscriptionProgress, progress, &SessionManager::fileTranscriptionProgressChanged);
}

void SessionManager::setIsTranscribingFile(bool transcribing) {
    assign(this, m_isTranscribingFile, transcribing, &SessionManager::isTranscribingFileChanged);
}

void SessionManager::setFileTranscriptionError(const QString& error) {
    assign(this, m_fileTranscriptionError, error, &SessionManager::fileTranscriptionErrorChanged);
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

void SessionManager::startCalendarMeeting(AppSettings& settings, const QString& title,
                                          const QString& calendarContext,
                                          std::optional<Date> calendarEndDate) {
    // The running meeting's context is its own; a second start would be refused anyway.
    if (m_phase == Phase::recording || m_phase == Phase::processing)
        return;
    setCalendarContext(calendarContext);
    setCalendarEndDate(calendarEndDate);
    startRecording(settings, title);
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
    auto reply = co_await request;
    if (reply && reply->toUtf8().size() > longestSummaryBytes)
        co_return Error::message(QStringLiteral("The summary was longer than 1 MB, so it was not kept."));
    co_return reply;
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
    // The end date goes with the context: left behind, it would offer to stop the next, unrelated
    // recording when the cancelled meeting's time ran out.
    setCalendarContext(QString());
    setCalendarEndDate(std::nullopt);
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

QCoro::Task<> SessionManager::recoverSession(MeetingSession session, AppSettings& settings) {
    if (m_phase == Phase::recording || m_phase == Phase::processing) {
        console.info() << "session not recovered: a meeting is being recorded or finished";
        co_return;
    }
    QPointer self(this);
    QPointer<AppSettings> settingsGuard(&settings);
    const std::optional<QUrl> meetingsFolder = settings.meetingsFolderURL();
    recoverSession(session);
    debugLog(QStringLiteral("Finishing a recovered session"));

    if (meetingsFolder) {
        auto finder = std::make_shared<TranscriptLogger>(meetingsFolder);
        auto finding = finder->writtenFile(session);
        const std::optional<QUrl> found = co_await finding;
        if (!self)
            co_return;
        if (found) {
            debugLog(QStringLiteral("The recovered session is already in the vault"));
            if (m_session.id == session.id)
                setMeetingFileURL(*found);
            m_crashRecovery->discard(session.id);
            co_return;
        }
    }

    // Only the summary is asked for here: the user may edit the review meanwhile, and the file is
    // written from the session as it then stands.
    if (const QString transcript = session.transcriptText(); !transcript.isEmpty() && !session.summary) {
        auto request = requestSummary(settingsGuard, transcript);
        const auto reply = co_await request;
        if (!self)
            co_return;
        if (reply) {
            MeetingSummary::apply(*reply, session);
            if (m_session.id == session.id)
                updateSession([&](MeetingSession& s) { MeetingSummary::apply(*reply, s); });
        } else {
            debugLog(QStringLiteral("Summary generation failed: ") + DebugLog::errorText(reply.error()));
            if (m_session.id == session.id)
                setSummaryError(reply.error().description());
        }
    }
    if (m_session.id == session.id)
        session = m_session;
    if (!meetingsFolder) {
        debugLog(QStringLiteral("No vault: the recovered session stays in crash recovery"));
        co_return;
    }
    auto logger = std::make_shared<TranscriptLogger>(meetingsFolder);
    auto writing = logger->finalize(session);
    const auto written = co_await writing;
    if (!self)
        co_return;
    if (!written) {
        debugLog(QStringLiteral("Failed to finalize the recovered session: ") +
                 DebugLog::errorText(written.error()));
        co_return;
    }
    debugLog(QStringLiteral("Recovered session finalized to vault"));
    if (m_session.id == session.id) {
        setMeetingFileURL(*written);
        // Tags edited while the file was being written reach it too.
        if (m_session.tags != session.tags)
            saveTagsToMeetingFile();
    }
    // Only this meeting's copy goes; a later recording's copy is its own.
    m_crashRecovery->discard(session.id);
}

QCoro::Task<> SessionManager::retryMeetingFile(AppSettings& settings) {
    if (m_phase != Phase::review || m_meetingFileError.isEmpty() || m_meetingFileURL || m_retryingMeetingFile)
        co_return;
    QPointer self(this);
    const MeetingSession session = m_session;
    m_retryingMeetingFile = true;
    auto logger = std::make_shared<TranscriptLogger>(settings.meetingsFolderURL());
    auto writing = logger->finalize(session);
    const auto written = co_await writing;
    if (!self)
        co_return;
    m_retryingMeetingFile = false;
    if (m_session.id != session.id)
        co_return;
    if (!written) {
        debugLog(QStringLiteral("Failed to finalize session: ") + DebugLog::errorText(written.error()));
        setMeetingFileError(written.error().description());
        co_return;
    }
    debugLog(QStringLiteral("Session finalized to vault"));
    m_crashRecovery->discard(session.id);
    setMeetingFileError(QString());
    setMeetingFileURL(*written);
    // Tags edited while the file was being written reach it too.
    if (m_session.tags != session.tags)
        saveTagsToMeetingFile();
}

Result<void> SessionManager::saveMeetingFileAs(const QUuid& sessionId, const QString& path) {
    if (m_session.id != sessionId)
        return Error::message(QStringLiteral("The meeting is no longer open, so it was not saved."));
    const auto written = FileWrite::replace(path, TranscriptLogger::renderMarkdown(m_session).toUtf8());
    if (!written)
        return written.error();
    debugLog(QStringLiteral("Meeting saved to ") + path);
    m_crashRecovery->discard(sessionId);
    return {};
}

void SessionManager::discardMeeting(const QUuid& sessionId) {
    if (m_session.id != sessionId || m_phase != Phase::review)
        return;
    m_crashRecovery->discard(sessionId);
    reset();
}

void SessionManager::dismissSilenceWarning() {
    if (m_showSilenceWarning && m_live)
        m_live->holdSilenceWarning();
    setShowSilenceWarning(false);
}

void SessionManager::pauseRecording() {
    if (m_phase != Phase::recording || m_isPaused)
        return;
    setIsPaused(true);
    setPauseStartTime(now());
    if (const auto& capture = audioCapture())
        capture->pause();
}

void SessionManager::resumeRecording() {
    if (m_phase != Phase::recording || !m_isPaused)
        return;
    closePause();
    // Silence is counted from here: the microphone was off while paused, and a gated one that
    // delivers exact zeros would otherwise raise the warning at its first quiet block.
    setSilenceStartTime(std::nullopt);
    if (m_live)
        m_live->restartSilenceCount();
    if (const auto& capture = audioCapture()) {
        if (const auto resumed = capture->resume(); !resumed)
            console.warning().noquote() << "audio resume failed:" << resumed.error().description();
    }
}

void SessionManager::pauseCopilot() {
    setIsCopilotPaused(true);
}

void SessionManager::resumeCopilot() {
    setIsCopilotPaused(false);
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
    if (m_phase != Phase::recording || !m_live || !m_live->audioCapture())
        return;
    setShowSilenceWarning(false);
    setSilenceStartTime(std::nullopt);
    m_live->reconnect(settings);
}

void SessionManager::startSuggestionLoop(qint64 intervalSeconds, AppSettings& settings) {
    if (m_live)
        m_live->startSuggestionLoop(intervalSeconds, settings);
    Q_EMIT partsChanged();
}

QCoro::Task<> SessionManager::stopRecording(AppSettings& settings) {
    return m_finisher->finish(QPointer<AppSettings>(&settings));
}

QCoro::Task<> SessionManager::transcribeAudioFile(const QUrl& url, AppSettings& settings) {
    return m_fileImport->transcribe(url, QPointer<AppSettings>(&settings));
}

void SessionManager::dismissFileTranscriptionError() {
    setFileTranscriptionError(QString());
}

} // namespace nuvra
