#include "engine/MeetingFinisher.h"

#include "core/AppSettings.h"
#include "engine/AudioCapture.h"
#include "engine/LiveRecording.h"
#include "engine/LoopTask.h"
#include "engine/MeetingSummary.h"
#include "engine/NotificationService.h"
#include "engine/RecordingSetup.h"
#include "engine/SessionManager.h"
#include "engine/SoundPlayer.h"
#include "engine/SpeechRecognizer.h"
#include "engine/TranscriptLogger.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

namespace nuvra {

namespace {

// The recognizer's stop ends its stream; this only guards against a stream that never ends.
constexpr std::chrono::seconds transcriptDrainTimeout{10};
constexpr std::chrono::milliseconds transcriptDrainPollInterval{10};
// How long the meeting waits for a suggestion request under way at the stop; a slower reply is
// dropped rather than holding the review back.
constexpr std::chrono::seconds suggestionDrainTimeout{10};

} // namespace

MeetingFinisher::MeetingFinisher(SessionManager& manager)
    : m_manager(manager) {}

QCoro::Task<> MeetingFinisher::finish(QPointer<AppSettings> settings) {
    QPointer self(this);
    using Phase = SessionManager::Phase;
    SessionManager& manager = m_manager;
    manager.debugLog(QStringLiteral("stopRecording called, phase=") +
                     SessionManager::phaseName(manager.m_phase));
    if (manager.m_phase != Phase::recording)
        co_return;
    manager.m_summarySkipped = false;
    manager.setPhase(Phase::processing);
    // A pause still open at the stop is paused time too.
    manager.closePause();
    manager.m_environment.soundPlayer->play(QString::fromLatin1(SoundPlayer::purr));

    // A stop on a busy machine can come before recognition is ready; the meeting heard so far is
    // still the user's, so the set-up is let finish and hands its parts to this stop.
    auto settingUp = manager.m_setup->stopFor(manager.m_session.id);
    co_await settingUp;
    if (!self)
        co_return;
    // Blocks still queued in the capture were said before the stop: they go to recognition and
    // the audio file before the recognizer is told that no more audio comes.
    if (manager.m_live) {
        auto draining = manager.m_live->drainCapture();
        co_await draining;
        if (!self)
            co_return;
    }

    manager.debugLog(QStringLiteral("Cancelling tasks..."));
    // The transcript loop is let run until the recognizer's stream ends: the recognizer hands out the
    // words said just before the stop while it stops, and they belong in the meeting.
    const std::shared_ptr<LoopTask> suggestionTask = manager.suggestionTask();
    const std::shared_ptr<LoopTask> transcriptTask = manager.m_live ? manager.m_live->endLoops() : nullptr;
    manager.announcePartsChanged();
    manager.setSpeechRecognitionFailed(false);

    manager.debugLog(QStringLiteral("Stopping speech recognizer..."));
    if (const auto recognizer = manager.speechRecognizer()) {
        auto stopping = recognizer->stop();
        co_await stopping;
        if (!self)
            co_return;
    }
    if (transcriptTask) {
        // Polled: a signal wait racing its own time-out could be resumed twice.
        QElapsedTimer waited;
        waited.start();
        while (!transcriptTask->isFinished() &&
               std::chrono::milliseconds(waited.elapsed()) < transcriptDrainTimeout) {
            co_await QCoro::sleepFor(transcriptDrainPollInterval);
            if (!self)
                co_return;
        }
        transcriptTask->cancel();
    }
    manager.debugLog(QStringLiteral("Stopping audio capture..."));
    if (const auto& capture = manager.audioCapture())
        capture->stopCapture();
    manager.updateSession([&](MeetingSession& s) { s.endTime = manager.now(); });
    manager.setAudioLevel(AudioLevel{});
    if (manager.m_live) {
        const auto fileURL = manager.m_live->finishAudioFile();
        // Named since the recorder opened it; a file that never got a block is no recording.
        if (manager.m_session.audioFileURL != fileURL)
            manager.updateSession([&](MeetingSession& s) { s.audioFileURL = fileURL; });
        if (fileURL && manager.m_audioFileError.isEmpty())
            manager.debugLog(QStringLiteral("Audio saved to ") + fileURL->toLocalFile());
        else if (fileURL)
            manager.debugLog(QStringLiteral("Audio saved incomplete to ") + fileURL->toLocalFile() +
                             QStringLiteral(": ") + manager.m_audioFileError);
    }

    manager.debugLog(QStringLiteral("Generating summary..."));
    if (const QString transcript = manager.m_session.transcriptText(); !transcript.isEmpty()) {
        auto request = manager.askForSummary(settings, transcript);
        const std::optional<Result<QString>> reply = co_await request;
        if (!self)
            co_return;
        // None: the user skipped the summary. The meeting is written without one, and nothing failed.
        if (reply && *reply) {
            manager.updateSession([&](MeetingSession& s) { MeetingSummary::apply(**reply, s); });
            manager.debugLog(QStringLiteral("Summary generated"));
        } else if (reply) {
            manager.debugLog(QStringLiteral("Summary generation failed: ") +
                             DebugLog::errorText(reply->error()));
            manager.setSummaryError(reply->error().description());
        }
    }

    if (suggestionTask) {
        // A suggestion request under way at the stop ends in this meeting (its loop handles the
        // reply, then sees the cancellation); polled, as the transcript drain is.
        QElapsedTimer waited;
        waited.start();
        // A skipped summary means the user wants the meeting now, not the provider's last words.
        while (!suggestionTask->isFinished() && !manager.m_summarySkipped &&
               std::chrono::milliseconds(waited.elapsed()) < suggestionDrainTimeout) {
            co_await QCoro::sleepFor(transcriptDrainPollInterval);
            if (!self)
                co_return;
        }
    }

    // The crash-recovery copy is the meeting's last refuge until its file exists. It is brought up to
    // the meeting as written first, so that a process killed before the copy goes leaves a copy the
    // next launch recognises in the file, rather than a second meeting.
    bool meetingKept = true;
    if (const auto logger = manager.transcriptLogger()) {
        // The copy is written off the main thread and must be on disk before the file is; the file
        // gets the meeting the copy was taken of, whatever an edit changes meanwhile.
        const MeetingSession finished = manager.m_session;
        auto saving = manager.m_crashRecovery->saveNow();
        co_await saving;
        if (!self)
            co_return;
        auto writing = logger->finalize(finished);
        const auto written = co_await writing;
        if (!self)
            co_return;
        if (written) {
            manager.setMeetingFileURL(*written);
            manager.debugLog(QStringLiteral("Session finalized to vault"));
        } else {
            manager.debugLog(QStringLiteral("Failed to finalize session: ") +
                             DebugLog::errorText(written.error()));
            manager.setMeetingFileError(written.error().description());
            meetingKept = false;
        }
    }
    // At once: every moment the copy outlives the written file is one in which a kill duplicates
    // the meeting at the next launch.
    if (meetingKept)
        manager.m_crashRecovery->clear();
    else
        manager.m_crashRecovery->stopAutoSave();

    if (settings) {
        const auto& names = manager.m_session.speakerNames;
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            auto saved = settings->savedSpeakerNames();
            saved.insert(it.key(), it.value());
            settings->setSavedSpeakerNames(saved);
        }
    }
    manager.setScopedURLs({});
    manager.m_live.reset();
    manager.announcePartsChanged();
    manager.setPhase(Phase::review);
    manager.debugLog(QStringLiteral("Phase \u2192 review"));
    manager.m_environment.soundPlayer->play(QString::fromLatin1(SoundPlayer::glass));
    manager.m_notifications->notifySummaryReady(manager.m_session.title);
}

} // namespace nuvra
