#include "engine/MeetingRecovery.h"

#include "core/AppSettings.h"
#include "core/FileWrite.h"
#include "engine/AudioRecorder.h"
#include "engine/EngineLog.h"
#include "engine/MeetingSummary.h"
#include "engine/SessionManager.h"
#include "engine/TranscriptLogger.h"

namespace nuvra {

const ComponentLog console = engineLog("SessionManager");

namespace {

// The recovered meeting was cut off without a stop, so its end is the last moment anything of it
// was kept: the time of its copy, or the end of its recording when that ran on after the copy (the
// audio file grows with every block, the copy every few seconds), or at the least its last words.
// Without an end its duration would keep growing with the clock.
MeetingSession endedAtLastCapture(MeetingSession session) {
    if (!session.startTime)
        return session;
    const double spoken = session.utterances.isEmpty() ? 0.0 : session.utterances.last().timestamp;
    Date end = session.endTime.value_or(session.startTime->addingSeconds(std::max(spoken, 0.0)));
    if (session.audioFileURL) {
        // The recording holds no paused time; the meeting's duration leaves it out again.
        if (const std::optional<double> recorded = AudioRecorder::recordedSeconds(*session.audioFileURL))
            end = std::max(end, session.startTime->addingSeconds(session.pausedDuration + *recorded));
    }
    session.endTime = end;
    return session;
}

} // namespace

MeetingRecovery::MeetingRecovery(SessionManager& manager)
    : m_manager(manager) {}

std::optional<MeetingSession> MeetingRecovery::recoverableMeeting() const {
    std::optional<MeetingSession> stored = m_manager.m_crashRecovery->loadSession();
    if (!stored)
        return std::nullopt;
    return endedAtLastCapture(std::move(*stored));
}

QCoro::Task<> MeetingRecovery::finish(MeetingSession session, QPointer<AppSettings> settings) {
    SessionManager& manager = m_manager;
    if (manager.m_phase == SessionManager::Phase::recording ||
        manager.m_phase == SessionManager::Phase::processing) {
        console.info() << "session not recovered: a meeting is being recorded or finished";
        co_return;
    }
    if (!settings)
        co_return;
    QPointer self(this);
    const std::optional<QUrl> meetingsFolder = settings->meetingsFolderURL();
    manager.recoverSession(session);
    manager.debugLog(QStringLiteral("Finishing a recovered session"));

    if (meetingsFolder) {
        auto finder = std::make_shared<TranscriptLogger>(meetingsFolder);
        auto finding = finder->writtenFile(session);
        const std::optional<QUrl> found = co_await finding;
        if (!self)
            co_return;
        if (found) {
            manager.debugLog(QStringLiteral("The recovered session is already in the vault"));
            if (manager.m_session.id == session.id)
                manager.setMeetingFileURL(*found);
            manager.m_crashRecovery->discard(session.id);
            co_return;
        }
    }

    // Only the summary is asked for here: the user may edit the review meanwhile, and the file is
    // written from the session as it then stands.
    if (const QString transcript = session.transcriptText(); !transcript.isEmpty() && !session.summary) {
        auto request = MeetingSummary::request(settings, transcript);
        const auto reply = co_await request;
        if (!self)
            co_return;
        if (reply) {
            MeetingSummary::apply(*reply, session);
            if (manager.m_session.id == session.id)
                manager.updateSession([&](MeetingSession& s) { MeetingSummary::apply(*reply, s); });
        } else {
            manager.debugLog(QStringLiteral("Summary generation failed: ") +
                             DebugLog::errorText(reply.error()));
            if (manager.m_session.id == session.id)
                manager.setSummaryError(reply.error().description());
        }
    }
    if (manager.m_session.id == session.id)
        session = manager.m_session;
    if (!meetingsFolder) {
        manager.debugLog(QStringLiteral("No vault: the recovered session stays in crash recovery"));
        co_return;
    }
    auto logger = std::make_shared<TranscriptLogger>(meetingsFolder);
    auto writing = logger->finalize(session);
    const auto written = co_await writing;
    if (!self)
        co_return;
    if (!written) {
        manager.debugLog(QStringLiteral("Failed to finalize the recovered session: ") +
                         DebugLog::errorText(written.error()));
        co_return;
    }
    manager.debugLog(QStringLiteral("Recovered session finalized to vault"));
    if (manager.m_session.id == session.id) {
        manager.setMeetingFileURL(*written);
        // Tags edited while the file was being written reach it too.
        if (manager.m_session.tags != session.tags)
            manager.saveTagsToMeetingFile();
    }
    // Only this meeting's copy goes; a later recording's copy is its own.
    manager.m_crashRecovery->discard(session.id);
}

QCoro::Task<> MeetingRecovery::retryMeetingFile(QPointer<AppSettings> settings) {
    SessionManager& manager = m_manager;
    if (!settings || manager.m_phase != SessionManager::Phase::review ||
        manager.m_meetingFileError.isEmpty() || manager.m_meetingFileURL || m_retrying)
        co_return;
    QPointer self(this);
    const MeetingSession session = manager.m_session;
    m_retrying = true;
    auto logger = std::make_shared<TranscriptLogger>(settings->meetingsFolderURL());
    auto writing = logger->finalize(session);
    const auto written = co_await writing;
    if (!self)
        co_return;
    m_retrying = false;
    if (manager.m_session.id != session.id)
        co_return;
    if (!written) {
        manager.debugLog(QStringLiteral("Failed to finalize session: ") +
                         DebugLog::errorText(written.error()));
        manager.setMeetingFileError(written.error().description());
        co_return;
    }
    manager.debugLog(QStringLiteral("Session finalized to vault"));
    manager.m_crashRecovery->discard(session.id);
    manager.setMeetingFileError(QString());
    manager.setMeetingFileURL(*written);
    // Tags edited while the file was being written reach it too.
    if (manager.m_session.tags != session.tags)
        manager.saveTagsToMeetingFile();
}

Result<void> MeetingRecovery::saveMeetingFileAs(const QUuid& sessionId, const QString& path) {
    SessionManager& manager = m_manager;
    if (manager.m_session.id != sessionId)
        return Error::message(QStringLiteral("The meeting is no longer open, so it was not saved."));
    const auto written =
        FileWrite::replace(path, TranscriptLogger::renderMarkdown(manager.m_session).toUtf8());
    if (!written)
        return written.error();
    manager.debugLog(QStringLiteral("Meeting saved to ") + path);
    manager.m_crashRecovery->discard(sessionId);
    return {};
}

} // namespace nuvra
