/*
 * Keeps the current meeting and the state around it, such as phase, pause, warnings and errors,
 * and announces changes by Qt signals. The work itself goes to helpers built in the constructor,
 * for starting, finishing, recovering, importing and editing. The running recording sits in
 * m_live, and the accessors of its parts return null without one. Setters go through assign(),
 * which stays silent for an equal value. Several commands check m_phase first, so a meeting being
 * recorded or finished is not replaced by another being prepared or recovered.
 */
#include "engine/SessionManager.h"

#include "core/AppSettings.h"
#include "core/BackgroundJob.h"
#include "engine/AudioCapture.h"
#include "engine/AudioFileImport.h"
#include "engine/AudioRecorder.h"
#include "engine/AudioSystem.h"
#include "engine/EngineLog.h"
#include "engine/LiveChat.h"
#include "engine/LiveRecording.h"
#include "engine/LoopTask.h"
#include "engine/MeetingFinisher.h"
#include "engine/MeetingRecovery.h"
#include "engine/NotificationService.h"
#include "engine/RecordingSetup.h"
#include "engine/SessionEditor.h"
#include "engine/SoundPlayer.h"
#include "engine/SpeechModel.h"
#include "engine/SpeechRecognizer.h"
#include "engine/SummaryWait.h"
#include "engine/SystemRecordingPermissions.h"
#include "engine/TranscriptLogger.h"

#include <QDir>

namespace nuvra {

const ComponentLog console = engineLog("SessionManager");

namespace {

// Stores a field's new value and announces it, only where the value really changed.
template <typename T, typename Value, typename Signal>
void assign(SessionManager* manager, T& field, const Value& value, Signal signal) {
    // The field is stored before the signal goes out, so a slot that reads the manager back sees
    // the new value. A setter called again from such a slot with the same value ends here instead
    // of looping.
    if (field == value)
        return;
    field = value;
    Q_EMIT(manager->*signal)();
}

// Just these two statuses count as a refusal; any other, such as one not decided yet, lets the
// start go on.
bool isRefused(AuthorizationStatus status) {
    return status == AuthorizationStatus::denied || status == AuthorizationStatus::restricted;
}

} // namespace

SessionManager::SessionManager(QObject* parent)
    : SessionManager(Environment{}, parent) {}

// The log and the defaults are initialised from m_environment, not from the parameter, which has
// been moved from by then. This relies on m_environment being declared before both in the class,
// as members are initialised in declaration order.
SessionManager::SessionManager(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
    , m_debugLog(m_environment.debugLogPath.isEmpty() ? DebugLog::defaultPath() : m_environment.debugLogPath)
    , m_defaults(m_environment.defaults.value_or(UserDefaults::standard())) {
    if (!m_environment.audioSystem)
        m_environment.audioSystem = AudioSystem::microphone();
    if (m_environment.speechModelFolders.isEmpty())
        m_environment.speechModelFolders = SpeechModel::standardSearchFolders();
    // Built from the audio system and the model folders, so their defaults must be filled in
    // above; placed earlier, the permissions would be given a null audio system or an empty folder
    // list.
    if (!m_environment.permissions)
        m_environment.permissions = std::make_shared<SystemRecordingPermissions>(
            m_environment.audioSystem, m_environment.speechModelFolders);
    if (!m_environment.soundPlayer)
        m_environment.soundPlayer = SoundPlayer::system();
    if (m_environment.temporaryFolder.isEmpty())
        m_environment.temporaryFolder = AudioRecorder::defaultFolder();
    m_notifications =
        m_environment.notifications ? m_environment.notifications : std::make_shared<NotificationService>();
    // The helpers receive the manager while its constructor is still running, so their own
    // constructors can rely on nothing that is set further down, including the helpers created
    // after them.
    m_editor = std::make_unique<SessionEditor>(*this);
    m_crashRecovery = std::make_unique<CrashRecovery>(m_defaults, m_environment.crashRecoveryInterval);
    // Connects signal to signal: the crash copy's save error is announced as the manager's own,
    // and crashCopyError() reads the text from m_crashRecovery when asked.
    connect(m_crashRecovery.get(), &CrashRecovery::saveErrorChanged, this,
            &SessionManager::crashCopyErrorChanged);
    m_fileImport = std::make_unique<AudioFileImport>(*this);
    m_finisher = std::make_unique<MeetingFinisher>(*this);
    m_recovery = std::make_unique<MeetingRecovery>(*this);
    m_setup = std::make_unique<RecordingSetup>(*this);
    m_liveChat = std::make_unique<LiveChat>(*this);
}

SessionManager::~SessionManager() {
    // The loops hold the manager weakly; ending the recording here, while the manager is whole,
    // cancels them and lets each end at its next check.
    m_live.reset();
    // A stop waiting for its summary ends now rather than when the provider gives up.
    if (m_summaryWait)
        m_summaryWait->giveUp();
}

namespace {

// The part a manager without a running recording hands out: none.
template <typename Part> const std::shared_ptr<Part>& noPart() {
    // The accessors return references, so the null pointer they hand out must outlive the call; a
    // temporary would dangle. There is one such static for each part type.
    static const std::shared_ptr<Part> none;
    return none;
}

} // namespace

// Callers test the pointer before use: it is null without a recording, and can be null during one
// while the set-up has not handed its capture over. Whoever needs the part for longer than the
// recording copies the shared_ptr instead of keeping the reference.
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
    // The one error whose text says the recording goes on; permissionStartError() does not return
    // it.
    case StartError::claudeCLINotFound:
        return QStringLiteral("Claude CLI not found. AI suggestions and summaries require Claude Code to be "
                              "installed. Recording will continue without AI features.");
    }
    // The switch has no default, so a compiler can warn when a new error has no text. This return
    // serves a value outside the enumeration.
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

// Meeting types fall into four groups, from 2.0 for one-on-ones and standups to 5.5 for training.
// A value outside the enumeration gets the 3.0 of a general meeting.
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

// A fresh UUID in each name keeps recordings in the same folder from overwriting one another. The
// name has 56 characters: 16 of prefix, 36 of UUID with its hyphens, and 4 of extension.
QString SessionManager::newRecordingFileName() {
    return QStringLiteral("nuvra_recording_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
           QStringLiteral(".caf");
}

// Both ends of a pause are read through here, so a clock supplied by the environment governs the
// whole measurement.
Date SessionManager::now() const {
    return m_environment.clock ? m_environment.clock() : Date::now();
}

void SessionManager::debugLog(const QString& message) const {
    m_debugLog.write(QStringLiteral("SessionManager"), message);
}

// Replaces the whole meeting, unlike updateSession(), which changes the current one. An equal
// session returns early and leaves the corrections, the file's URL and the errors as they are.
void SessionManager::setSession(const MeetingSession& session) {
    if (m_session == session)
        return;
    m_session = session;
    // Done before the first signal below, as is storing the session: a slot called by one of these
    // setters already finds the new meeting, with no corrections left over from the old.
    m_editor->forgetCorrections();
    // The file written, or not, belongs to the meeting that was shown before.
    setMeetingFileURL(std::nullopt);
    setMeetingFileError(QString());
    setSuggestionError(QString());
    setSummaryError(QString());
    setAudioFileError(QString());
    Q_EMIT sessionReplaced();
    Q_EMIT sessionChanged();
}

// Runs the change on a copy and compares, so a change without effect emits nothing. The function
// must write to the session it is given: anything it alters in m_session by another route is
// overwritten when the copy is moved in. Listeners get the general sessionChanged alone, so
// changes that need a row signal go through the editor.
void SessionManager::updateSession(const std::function<void(MeetingSession&)>& change) {
    MeetingSession session = m_session;
    change(session);
    if (m_session == session)
        return;
    m_session = std::move(session);
    Q_EMIT sessionChanged();
}

void SessionManager::upsertUtterance(const Utterance& utterance) {
    m_editor->upsertUtterance(utterance);
}

void SessionManager::appendSuggestions(const QList<Suggestion>& suggestions) {
    m_editor->appendSuggestions(suggestions);
}

void SessionManager::setSuggestionArchived(const QUuid& id, bool archived) {
    m_editor->setSuggestionArchived(id, archived);
}

bool SessionManager::editSession(const QUuid& sessionId, const SessionEdit& edit) {
    return m_editor->apply(sessionId, edit);
}

// Checks no transition; the callers decide which phase may follow which.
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

// An empty string means no error, here and in the other error setters. Clearing an error that is
// already empty emits nothing, so callers clear without asking first.
void SessionManager::setAudioReconnectError(const QString& error) {
    assign(this, m_audioReconnectError, error, &SessionManager::audioReconnectErrorChanged);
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

void SessionManager::setAudioFileError(const QString& error) {
    assign(this, m_audioFileError, error, &SessionManager::audioFileErrorChanged);
}

QString SessionManager::crashCopyError() const {
    return m_crashRecovery->saveError();
}

void SessionManager::saveTagsToMeetingFile() {
    // Without a meeting file there is nothing to rewrite; the tags are in the session already.
    if (!m_meetingFileURL)
        return;
    const QString path = m_meetingFileURL->toLocalFile();
    // The job gets its own copies of the path and the session instead of the manager, so edits
    // made meanwhile do not change what it writes.
    auto writing = m_meetingFileWriter.run(
        [path, session = m_session] { return TranscriptLogger::rewriteTagsLine(path, session); });
    // Success is silent. After a failure the tags stay in the session, and the signal tells
    // listeners that the file does not have them.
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

// Speech is asked about first, so when both are refused the caller hears of the missing speech
// model, and of the microphone at the next attempt.
std::optional<SessionManager::StartError> SessionManager::permissionStartError() const {
    if (isRefused(m_environment.permissions->speechRecognitionStatus()))
        return StartError::speechNotAuthorized;
    if (isRefused(m_environment.permissions->microphoneStatus()))
        return StartError::microphoneNotAuthorized;
    return std::nullopt;
}

void SessionManager::startRecording(AppSettings& settings, const QString& title) {
    m_setup->request(settings, title);
}

void SessionManager::startCalendarMeeting(AppSettings& settings, const QString& title,
                                          const QString& calendarContext,
                                          std::optional<Date> calendarEndDate) {
    // The running meeting's context is its own; a second start would be refused anyway.
    if (m_phase == Phase::recording || m_phase == Phase::processing)
        return;
    // Set before the start is requested, so the context and the end date are in place for whatever
    // the set-up does from its first step.
    setCalendarContext(calendarContext);
    setCalendarEndDate(calendarEndDate);
    startRecording(settings, title);
}

// The phase changes last, so listeners to phaseChanged find the session and the calendar data
// cleared already. It does not check the phase itself; discardMeeting() does so before calling it.
void SessionManager::reset() {
    setSession(MeetingSession{});
    setCalendarContext({});
    setCalendarEndDate(std::nullopt);
    setPhase(Phase::idle);
}

// Allowed from idle, ready and review; preparing again simply replaces the earlier context and end
// date. The session is left alone, so a meeting under review stays in m_session while the next one
// is prepared.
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
    // Just a prepared meeting can be cancelled: in any other phase the calendar data may belong to
    // a meeting that is running or being shown.
    if (m_phase != Phase::ready)
        return;
    // The end date goes with the context: left behind, it would offer to stop the next, unrelated
    // recording when the cancelled meeting's time ran out.
    setCalendarContext(QString());
    setCalendarEndDate(std::nullopt);
    setPhase(Phase::idle);
}

// Puts the session up for review and does no more; the overload that takes the settings hands it
// to MeetingRecovery to be finished.
void SessionManager::recoverSession(const MeetingSession& session) {
    if (m_phase == Phase::recording || m_phase == Phase::processing) {
        console.info() << "session not recovered: a meeting is being recorded or finished";
        return;
    }
    setSession(session);
    setPhase(Phase::review);
}

// Not a coroutine itself: it passes on the task of the helper. The session is taken by value and
// the settings go in a QPointer, because the task may still run after the caller's objects are
// gone; the pointer then reads null instead of dangling.
QCoro::Task<> SessionManager::recoverSession(MeetingSession session, AppSettings& settings) {
    return m_recovery->finish(std::move(session), QPointer<AppSettings>(&settings));
}

QCoro::Task<> SessionManager::retryMeetingFile(AppSettings& settings) {
    return m_recovery->retryMeetingFile(QPointer<AppSettings>(&settings));
}

Result<void> SessionManager::saveMeetingFileAs(const QUuid& sessionId, const QString& path) {
    return m_recovery->saveMeetingFileAs(sessionId, path);
}

bool SessionManager::hasRecoverableMeeting() const {
    return m_crashRecovery->hasRecoverableSession();
}

std::optional<MeetingSession> SessionManager::recoverableMeeting() const {
    return m_recovery->recoverableMeeting();
}

Result<QString> SessionManager::keepUnreadableMeeting() {
    return m_crashRecovery->keepUndecodableCopy();
}

void SessionManager::discardRecovery(const QUuid& sessionId) {
    m_crashRecovery->discard(sessionId);
}

void SessionManager::saveCrashCopyNow() {
    m_crashRecovery->saveNow();
}

// The id guards against a request that names a meeting no longer shown, and the phase against
// throwing away one that is still being recorded or finished. discardRecovery() is the narrower
// call: it drops the crash copy and leaves the shown meeting.
void SessionManager::discardMeeting(const QUuid& sessionId) {
    if (m_session.id != sessionId || m_phase != Phase::review)
        return;
    // Comes before reset(): the id is taken by reference and may be the one inside m_session,
    // which reset() replaces.
    m_crashRecovery->discard(sessionId);
    reset();
}

void SessionManager::dismissSilenceWarning() {
    // The recording is told to hold the warning back just when one was showing; a dismissal
    // without a warning leaves it untouched.
    if (m_showSilenceWarning && m_live)
        m_live->holdSilenceWarning();
    setShowSilenceWarning(false);
}

// A pause is a flag within the recording phase, not a phase of its own, so code that tests for
// recording also runs while paused. Pausing twice keeps the first start time, since the second
// call returns here.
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
    // Books the pause before the microphone comes back, so the time the device takes to resume is
    // not counted as paused.
    closePause();
    // Silence is counted from here: the microphone was off while paused, and a gated one that
    // delivers exact zeros would otherwise raise the warning at its first quiet block.
    setSilenceStartTime(std::nullopt);
    if (m_live)
        m_live->restartSilenceCount();
    if (const auto& capture = audioCapture()) {
        // A failure is logged and nothing is rolled back; the pause has been closed by now.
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
        // Pauses add up over the meeting: one of 90 seconds and a later one of 60 leave
        // pausedDuration at 150. The start time is cleared below, so a second call adds nothing.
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
    // The warning, the silence start and the last reconnect error belong to the old capture, so
    // they are cleared before the new one is made and can report its own.
    setShowSilenceWarning(false);
    setSilenceStartTime(std::nullopt);
    setAudioReconnectError(QString());
    m_live->reconnect(settings);
}

void SessionManager::startSuggestionLoop(qint64 intervalSeconds, AppSettings& settings) {
    if (m_live)
        m_live->startSuggestionLoop(intervalSeconds, settings);
    // suggestionTask() may return another object from here on, so listeners must read it again.
    // The signal goes out without a recording too, where the accessor still gives null.
    Q_EMIT partsChanged();
}

QCoro::Task<> SessionManager::stopRecording(AppSettings& settings) {
    return m_finisher->finish(QPointer<AppSettings>(&settings));
}

// Works at either moment of finishing: before the summary is asked for, the flag makes
// askForSummary() return at once; during the wait, giveUp() ends it. The flag also turns a second
// press into nothing.
void SessionManager::skipSummary() {
    if (m_phase != Phase::processing || m_summarySkipped)
        return;
    m_summarySkipped = true;
    debugLog(QStringLiteral("Summary skipped"));
    if (m_summaryWait)
        m_summaryWait->giveUp();
}

// Returns no value when the summary was skipped beforehand, which is different from a Result
// holding an error. The parameters are taken by value because they must survive the coroutine's
// suspension.
QCoro::Task<std::optional<Result<QString>>> SessionManager::askForSummary(QPointer<AppSettings> settings,
                                                                          QString transcript) {
    if (m_summarySkipped)
        co_return std::nullopt;
    QPointer self(this);
    // The local shared_ptr keeps the wait alive until the reply is in, even if the manager drops
    // its own. Storing it in the member is what lets skipSummary() and the destructor reach it.
    const std::shared_ptr<SummaryWait> wait = SummaryWait::ask(std::move(settings), std::move(transcript));
    m_summaryWait = wait;
    assign(this, m_isAwaitingSummary, true, &SessionManager::isAwaitingSummaryChanged);
    auto waiting = wait->outcome();
    std::optional<Result<QString>> reply = co_await waiting;
    // The manager may have been destroyed during the wait, so self is tested before any member is
    // read. If another request has replaced this one, the member and the awaiting flag belong to
    // that request and stay as they are.
    if (self && m_summaryWait == wait) {
        m_summaryWait.reset();
        assign(this, m_isAwaitingSummary, false, &SessionManager::isAwaitingSummaryChanged);
    }
    // Uses locals alone, so the caller gets its reply even when the manager is gone.
    co_return reply;
}

QCoro::Task<> SessionManager::transcribeAudioFile(const QUrl& url, AppSettings& settings) {
    return m_fileImport->transcribe(url, QPointer<AppSettings>(&settings));
}

void SessionManager::dismissFileTranscriptionError() {
    setFileTranscriptionError(QString());
}

} // namespace nuvra
