#pragma once

#include "core/Date.h"
#include "core/MeetingSession.h"
#include "core/MeetingTemplate.h"
#include "core/SerialWorker.h"
#include "core/UserDefaults.h"
#include "engine/AudioLevel.h"
#include "engine/CrashRecovery.h"
#include "engine/DebugLog.h"
#include "engine/RecognitionEngine.h"
#include "engine/SessionEdit.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace nuvra {

class AppSettings;
class AudioFileImport;
class AudioCapture;
class AudioRecorder;
class AudioSystem;
class LiveChat;
class LiveRecording;
class LoopTask;
class MeetingFinisher;
class MeetingRecovery;
class NotificationService;
class RecordingPermissions;
class RecordingSetup;
class SessionEditor;
class SoundPlayer;
class SpeechRecognizer;
class SuggestionEngine;
class SummaryWait;
class TranscriptLogger;

// The one recording controller: runs a meeting from the start request to the finished vault file,
// and turns a dropped audio file into a reviewed meeting. The application makes exactly one and
// hands it to every window; the windows show its fields and call its operations.
//
// The road of one recording: startRecording checks consent and the permissions, makes the new
// meeting session and enters `recording` at once; a set-up then opens the capture, the recorder and
// live recognition without holding up the main thread, and hands them back, starting three loops
// (audio feed, transcript, suggestions) and the crash-recovery copy. stopRecording stops them all,
// asks the AI provider for the summary, writes the meeting file into the vault and enters `review`.
//
// Every field lives on the main thread, and every operation is called there. Each change signal
// fires only when the value really changed.
class SessionManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(nuvra::SessionManager::Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged)
    Q_PROPERTY(
        bool isGeneratingSuggestions READ isGeneratingSuggestions NOTIFY isGeneratingSuggestionsChanged)
    Q_PROPERTY(bool isCopilotPaused READ isCopilotPaused NOTIFY isCopilotPausedChanged)
    Q_PROPERTY(
        bool speechRecognitionFailed READ speechRecognitionFailed NOTIFY speechRecognitionFailedChanged)
    Q_PROPERTY(bool showSilenceWarning READ showSilenceWarning NOTIFY showSilenceWarningChanged)
    Q_PROPERTY(QString audioReconnectError READ audioReconnectError NOTIFY audioReconnectErrorChanged)
    Q_PROPERTY(QString calendarContext READ calendarContext NOTIFY calendarContextChanged)
    Q_PROPERTY(bool isAwaitingSummary READ isAwaitingSummary NOTIFY isAwaitingSummaryChanged)

public:
    enum class Phase { idle, ready, recording, processing, review };
    Q_ENUM(Phase)

    enum class StartError { microphoneNotAuthorized, speechNotAuthorized, claudeCLINotFound };
    Q_ENUM(StartError)

    // The sentence shown for a refused start.
    static QString startErrorMessage(StartError error);
    // "idle", "ready", "recording", "processing", "review".
    static QString phaseName(Phase phase);

    // Seconds of silence after which the user is told that no audio arrives.
    static constexpr double silenceThreshold = 30.0;

    // What the manager works with. Every member has the real thing as its default; tests hand in
    // stand-ins where no real component can be started.
    struct Environment {
        // Null: the machine's audio inputs.
        std::shared_ptr<AudioSystem> audioSystem;
        // Empty: PocketSphinx with the installed models.
        RecognitionEngineFactory recognitionEngineFactory;
        // Empty: SpeechModel::standardSearchFolders(); where file transcription finds its models.
        QStringList speechModelFolders;
        // Null: SystemRecordingPermissions over the audio system and the model folders.
        std::shared_ptr<RecordingPermissions> permissions;
        // Null: SoundPlayer::system().
        std::shared_ptr<SoundPlayer> soundPlayer;
        // The application's one notification service; null: the manager makes its own.
        std::shared_ptr<NotificationService> notifications;
        // Where consent is read and the crash-recovery copy kept; none: UserDefaults::standard().
        std::optional<UserDefaults> defaults;
        // Empty: DebugLog::defaultPath.
        QString debugLogPath;
        // Empty: AudioRecorder::defaultFolder(); where recordings go without an audio folder.
        QString temporaryFolder;
        std::chrono::milliseconds crashRecoveryInterval = CrashRecovery::defaultInterval;
        // The wait before recognition starts, and before its one retry.
        std::chrono::milliseconds recognitionSettleDelay{500};
        std::chrono::milliseconds recognitionRetryDelay{1000};
        // Empty: Date::now(). The clock of start and end times, pauses, silence and commits.
        std::function<Date()> clock;
    };

    explicit SessionManager(QObject* parent = nullptr);
    explicit SessionManager(Environment environment, QObject* parent = nullptr);
    ~SessionManager() override;

    const MeetingSession& session() const { return m_session; }
    Phase phase() const { return m_phase; }
    bool isPaused() const { return m_isPaused; }
    AudioLevel audioLevel() const { return m_audioLevel; }
    std::optional<StartError> startError() const { return m_startError; }
    bool isGeneratingSuggestions() const { return m_isGeneratingSuggestions; }
    bool isCopilotPaused() const { return m_isCopilotPaused; }
    bool speechRecognitionFailed() const { return m_speechRecognitionFailed; }
    bool showSilenceWarning() const { return m_showSilenceWarning; }
    // Why the last reconnection of the audio failed, a sentence for the user; empty after one that
    // worked, at the next try and when a recording starts.
    QString audioReconnectError() const { return m_audioReconnectError; }
    std::optional<Date> pauseStartTime() const { return m_pauseStartTime; }
    std::optional<Date> silenceStartTime() const { return m_silenceStartTime; }
    QString calendarContext() const { return m_calendarContext; }
    std::optional<Date> calendarEndDate() const { return m_calendarEndDate; }
    QList<QUrl> scopedURLs() const { return m_scopedURLs; }
    // The vault file written for the current session (by its stop, or when a recovered meeting was
    // finished); none until then, and again whenever the session is replaced.
    std::optional<QUrl> meetingFileURL() const { return m_meetingFileURL; }
    // Why the current meeting's file could not be written into the meetings folder, a sentence for
    // the user; empty when it was written or never tried, and again whenever the session is replaced.
    QString meetingFileError() const { return m_meetingFileError; }
    // Why the last suggestion request of this recording failed, a sentence for the user; empty once
    // one succeeds, and again whenever the session is replaced.
    QString suggestionError() const { return m_suggestionError; }
    // Why the current meeting has no summary although it has a transcript: the provider's failure,
    // a sentence for the user; empty otherwise, and again whenever the session is replaced.
    QString summaryError() const { return m_summaryError; }
    // Whether the meeting being processed waits for its summary from the provider now; skipSummary()
    // ends that wait.
    bool isAwaitingSummary() const { return m_isAwaitingSummary; }
    // Why the recording's audio file misses part of the meeting (the disk filled, the file grew past
    // its limit), a sentence for the user: set at the first block the file refused, while the
    // transcript goes on; empty when every block was written, and again whenever the session is
    // replaced. The file keeps what was written before.
    QString audioFileError() const { return m_audioFileError; }
    // Why the running meeting's crash-recovery copy could not be written, a sentence for the user;
    // the copy is tried again at its next interval, and this is empty again once one is written and
    // when a stop clears the copy.
    QString crashCopyError() const;

    // The parts of the running recording; null before its set-up has handed them over and after stop.
    const std::shared_ptr<AudioCapture>& audioCapture() const;
    const std::shared_ptr<SpeechRecognizer>& speechRecognizer() const;
    const std::shared_ptr<TranscriptLogger>& transcriptLogger() const;
    const std::shared_ptr<SuggestionEngine>& suggestionEngine() const;
    const std::shared_ptr<AudioRecorder>& audioRecorder() const;
    const std::shared_ptr<LoopTask>& suggestionTask() const;
    const std::shared_ptr<LoopTask>& audioFeedTask() const;
    const std::shared_ptr<LoopTask>& transcriptTask() const;
    NotificationService& notifications() { return *m_notifications; }
    // The recording's live chat, whose answers land in the meeting that asked.
    LiveChat& liveChat() { return *m_liveChat; }
    // How far the transcription of a dropped file has got, 0 to 1.
    double fileTranscriptionProgress() const { return m_fileTranscriptionProgress; }
    // Whether a dropped file is being transcribed and summarised now.
    bool isTranscribingFile() const { return m_isTranscribingFile; }
    // Why the last dropped file could not be transcribed, a sentence for the user; empty when it
    // could, once the user has been told, and from the next drop on.
    QString fileTranscriptionError() const { return m_fileTranscriptionError; }

    // Starts a recording, or records why it may not (startError), or asks for an undecided permission
    // and tries again once it is granted. Does nothing while recording or while a stop is still
    // finishing the previous meeting, and nothing without the recording consent.
    void startRecording(AppSettings& settings, const QString& title);
    // The same for a meeting of the calendar: its prompt text and end date become the calendar
    // context first (whether or not the start then goes ahead), unless a meeting is being recorded
    // or finished.
    void startCalendarMeeting(AppSettings& settings, const QString& title, const QString& calendarContext,
                              std::optional<Date> calendarEndDate);
    // A meeting that a crash or a forced quit interrupted, kept to be offered back: whether there is
    // one, and that meeting, ended where its last words were heard (none when its copy no longer
    // decodes). While a meeting is recorded or finished, the kept copy is that meeting's own.
    bool hasRecoverableMeeting() const;
    std::optional<MeetingSession> recoverableMeeting() const;
    // A kept copy that no longer decodes is still all there is of its meeting: its bytes go into a
    // file of their own beside the preferences before the copy leaves them. Returns the file's path,
    // or why it could not be written (the copy then stays).
    Result<QString> keepUnreadableMeeting();
    // The user gives up the interrupted meeting with this id: its kept copy goes. A later
    // recording's copy is that recording's own and stays.
    void discardRecovery(const QUuid& sessionId);
    // Writes the running meeting's crash copy at once, ahead of a stop that may not get as far as the
    // meeting file.
    void saveCrashCopyNow();
    // The refusal a start would meet for a denied permission; speech recognition is checked first.
    std::optional<StartError> permissionStartError() const;
    // A blank session, no calendar context and `idle`: the start of a new meeting.
    void reset();

    // A meeting from the calendar waits in `ready` for its start, named by the event's prompt text
    // (first line "Meeting: " and its title); the end date is when the recording offers to stop.
    // Refused while a meeting is being recorded or finished.
    void prepareMeeting(const QString& calendarContext, std::optional<Date> calendarEndDate);
    // Back from `ready` to `idle`, dropping the prepared meeting's calendar context and end date.
    void cancelPreparedMeeting();
    // Opens a session that a crash interrupted in the review. Refused while a meeting is being
    // recorded or finished, whose session it would replace.
    void recoverSession(const MeetingSession& session);
    // The same, and then finishes the interrupted meeting as a stop does: the summary when there is
    // transcript text and the provider answers, then the vault file. Only once the file is written
    // does the crash-recovery copy go; without a vault, or when the write fails, the copy stays so
    // that the next launch offers the meeting again.
    QCoro::Task<> recoverSession(MeetingSession session, AppSettings& settings);
    // "Try Again" in the review of a meeting whose file could not be written: writes it into the
    // meetings folder the settings name now. Once it is written its crash copy goes; a failure
    // gives the new reason. Does nothing while another try is under way.
    QCoro::Task<> retryMeetingFile(AppSettings& settings);
    // "Save As…" for such a meeting: writes its meeting file to a path the user chose. A meeting
    // saved there is the user's, so its crash copy goes. The id is the meeting of the click; a
    // review that has moved on to another meeting saves nothing.
    Result<void> saveMeetingFileAs(const QUuid& sessionId, const QString& path);
    // The user gives up the meeting with this id, which is on disk nowhere: its crash copy goes, and
    // a new meeting starts as with reset(). Nothing happens when another meeting is current.
    void discardMeeting(const QUuid& sessionId);
    // Hides the no-audio warning until sound is heard; it comes back only after a new stretch of
    // silence.
    void dismissSilenceWarning();

    // Applies a user's edit to the meeting with this id, as one change of the session. An edit for
    // a meeting that is no longer the current one (an answer that came late) is dropped, so that it
    // never lands in another meeting; false then. A corrected utterance (SetUtteranceText) is the
    // user's from then on: when the recognizer is still extending it, its segment is committed so
    // that the words heard next start a new utterance, and results for it that were still on their
    // way are dropped.
    bool editSession(const QUuid& sessionId, const SessionEdit& edit);

    // Holds and releases the microphone without ending the recording; the paused time is kept out
    // of the meeting's duration. Only while recording.
    void pauseRecording();
    void resumeRecording();
    // The copilot's own pause: while it holds, the suggestion loop skips its rounds and the
    // recording goes on. It outlasts a recording's start and stop.
    void pauseCopilot();
    void resumeCopilot();
    // Replaces the recording's audio input with a fresh capture of the chosen microphone, keeping
    // recognition, the audio file and the other loops. Only while recording.
    void reconnectAudio(AppSettings& settings);

    // Ends the recording: stops its parts, asks for the summary, writes the vault file and enters
    // `review`. Never fails; every failure on the way is logged and the stop goes on. Only while
    // recording. A stop while the set-up still opens the parts waits in `processing` for them, and
    // the meeting keeps what the microphone took up to the stop.
    QCoro::Task<> stopRecording(AppSettings& settings);
    // While a meeting is processed (a stop or a dropped file), gives up its summary: a request under
    // way is no longer waited for and its reply is dropped, none is sent when it has not gone yet,
    // and the meeting goes on to its file and review at once, without a summary. Does nothing in
    // any other phase.
    void skipSummary();

    // Transcribes a dropped audio file on this computer, summarises it and opens its review; nothing
    // is recorded or written to the vault. Refused unless idle, ready or in review, so it never
    // replaces a live recording or a meeting still being finished.
    QCoro::Task<> transcribeAudioFile(const QUrl& url, AppSettings& settings);
    // The user has been told why the last file failed.
    void dismissFileTranscriptionError();

    // One line of the debug log, under "[SessionManager]".
    void debugLog(const QString& message) const;

    // The pause after which the turn passes to the other speaker, for a meeting kind.
    static double speakerChangePause(MeetingTemplate meetingTemplate);
    // "nuvra_recording_<UPPER-CASE UUID>.caf".
    static QString newRecordingFileName();

Q_SIGNALS:
    // Any change of the session; one of the signals below says which, where it is one of theirs.
    void sessionChanged();
    // Another session took the place of the previous one (a start, an imported file, a recovery, a
    // reset): a view shows it from scratch.
    void sessionReplaced();
    void utteranceInserted(int index);
    void utteranceUpdated(int index);
    void suggestionsAppended(int first, int count);
    void suggestionArchiveChanged(int index);
    void chatMessageAppended(int index);
    void speakerNamesChanged();
    void tagsChanged();
    void phaseChanged();
    void isPausedChanged();
    void audioLevelChanged();
    void startErrorChanged();
    // A start was refused for a missing permission; sent at every refused start, also when
    // startError already held the same reason, so that every road into a start can say why.
    void startRefused(nuvra::SessionManager::StartError error);
    void isGeneratingSuggestionsChanged();
    void isCopilotPausedChanged();
    void speechRecognitionFailedChanged();
    void showSilenceWarningChanged();
    void audioReconnectErrorChanged();
    void pauseStartTimeChanged();
    void silenceStartTimeChanged();
    void calendarContextChanged();
    void calendarEndDateChanged();
    void scopedURLsChanged();
    void meetingFileURLChanged();
    void meetingFileErrorChanged();
    void suggestionErrorChanged();
    void summaryErrorChanged();
    void isAwaitingSummaryChanged();
    void audioFileErrorChanged();
    void crashCopyErrorChanged();
    // A tag edit could not be written into the meeting file; the description says why.
    void tagsSaveFailed(const QString& description);
    // One of the recording's parts or loop tasks was stored or released.
    void partsChanged();
    void fileTranscriptionProgressChanged();
    void isTranscribingFileChanged();
    void fileTranscriptionErrorChanged();

private:
    // Tests put the manager into a state directly, where the road there is not what they test.
    friend class SessionManagerTestSeam;
    // The jobs the manager hands work to; they change its state through the functions below.
    friend class AudioFileImport;
    friend class LiveRecording;
    friend class MeetingFinisher;
    friend class MeetingRecovery;
    friend class RecordingSetup;
    friend class SessionEditor;

    void setSession(const MeetingSession& session);
    void setPhase(Phase phase);
    void setIsPaused(bool paused);
    void setAudioLevel(const AudioLevel& level);
    void setStartError(std::optional<StartError> error);
    void setIsGeneratingSuggestions(bool generating);
    void setIsCopilotPaused(bool paused);
    void setSpeechRecognitionFailed(bool failed);
    void setShowSilenceWarning(bool show);
    void setAudioReconnectError(const QString& error);
    void setPauseStartTime(std::optional<Date> time);
    void setSilenceStartTime(std::optional<Date> time);
    void setCalendarContext(const QString& context);
    void setCalendarEndDate(std::optional<Date> date);
    void setScopedURLs(const QList<QUrl>& urls);
    void setMeetingFileURL(std::optional<QUrl> url);
    void setMeetingFileError(const QString& error);
    void setSuggestionError(const QString& error);
    void setSummaryError(const QString& error);
    // The summary of the meeting being processed, asked of the provider the settings name now: its
    // reply, or none when skipSummary() came first (then nothing is logged). The jobs that process
    // a meeting wait here, so that the user can let them go on.
    QCoro::Task<std::optional<Result<QString>>> askForSummary(QPointer<AppSettings> settings,
                                                              QString transcript);
    void setAudioFileError(const QString& error);
    // Rewrites the tags line of the meeting file after a tag edit, off the main thread.
    void saveTagsToMeetingFile();
    // partsChanged, for the jobs that store or release a part.
    void announcePartsChanged();

    // The live-suggestion clock of a recording: one request every interval, each awaited before the
    // next wait. Replaces a running loop.
    void startSuggestionLoop(qint64 intervalSeconds, AppSettings& settings);

    Date now() const;
    // A change of fields that no list shows (times, summary, audio file); sessionChanged only.
    void updateSession(const std::function<void(MeetingSession&)>& change);
    // The recording's changes of the session, through the editor.
    void upsertUtterance(const Utterance& utterance);
    void appendSuggestions(const QList<Suggestion>& suggestions);
    void setSuggestionArchived(const QUuid& id, bool archived);
    void closePause();
    void setFileTranscriptionProgress(double progress);
    void setIsTranscribingFile(bool transcribing);
    void setFileTranscriptionError(const QString& error);

    Environment m_environment;
    DebugLog m_debugLog;
    UserDefaults m_defaults;

    MeetingSession m_session;
    Phase m_phase = Phase::idle;
    bool m_isPaused = false;
    AudioLevel m_audioLevel;
    std::optional<StartError> m_startError;
    bool m_isGeneratingSuggestions = false;
    bool m_isCopilotPaused = false;
    bool m_speechRecognitionFailed = false;
    bool m_showSilenceWarning = false;
    QString m_audioReconnectError;
    std::optional<Date> m_pauseStartTime;
    std::optional<Date> m_silenceStartTime;
    std::unique_ptr<CrashRecovery> m_crashRecovery;
    QString m_calendarContext;
    std::optional<Date> m_calendarEndDate;
    QList<QUrl> m_scopedURLs;
    std::optional<QUrl> m_meetingFileURL;
    QString m_meetingFileError;
    QString m_suggestionError;
    QString m_summaryError;
    bool m_isAwaitingSummary = false;
    // The processing under way was told to do without a summary; cleared as each one starts.
    bool m_summarySkipped = false;
    std::shared_ptr<SummaryWait> m_summaryWait;
    QString m_audioFileError;
    std::unique_ptr<MeetingRecovery> m_recovery;
    std::unique_ptr<SessionEditor> m_editor;
    std::shared_ptr<NotificationService> m_notifications;
    double m_fileTranscriptionProgress = 0;
    bool m_isTranscribingFile = false;
    QString m_fileTranscriptionError;
    std::unique_ptr<AudioFileImport> m_fileImport;
    std::unique_ptr<MeetingFinisher> m_finisher;
    std::unique_ptr<RecordingSetup> m_setup;
    std::unique_ptr<LiveChat> m_liveChat;
    // The running recording, from its set-up's hand-back to the end of its stop.
    std::unique_ptr<LiveRecording> m_live;
    // Tag rewrites of the meeting file, in the order of the edits; last, so it waits for them first.
    SerialWorker m_meetingFileWriter;
};

} // namespace nuvra
