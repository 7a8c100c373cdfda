#pragma once

#include "engine/SessionManager.h"

namespace nuvra {

// Puts a session manager straight into a state that its operations would reach only by a whole
// recording, for tests whose subject is what follows from that state (a view of a phase, the stop
// of a running meeting). The windows go through the manager's operations; only tests come here.
class SessionManagerTestSeam {
public:
    using Phase = SessionManager::Phase;

    static void setPhase(SessionManager& manager, Phase phase) { manager.setPhase(phase); }
    static void setSession(SessionManager& manager, const MeetingSession& session) {
        manager.setSession(session);
    }
    static void setIsPaused(SessionManager& manager, bool paused) { manager.setIsPaused(paused); }
    // As a stop that wrote the meeting's vault file leaves it.
    static void setMeetingFileURL(SessionManager& manager, std::optional<QUrl> url) {
        manager.setMeetingFileURL(std::move(url));
    }
    static void setMeetingFileError(SessionManager& manager, const QString& error) {
        manager.setMeetingFileError(error);
    }
    static void setPauseStartTime(SessionManager& manager, std::optional<Date> time) {
        manager.setPauseStartTime(time);
    }
    static void setStartError(SessionManager& manager, std::optional<SessionManager::StartError> error) {
        manager.setStartError(error);
    }
    static void setIsGeneratingSuggestions(SessionManager& manager, bool generating) {
        manager.setIsGeneratingSuggestions(generating);
    }
    static void setIsCopilotPaused(SessionManager& manager, bool paused) {
        manager.setIsCopilotPaused(paused);
    }
    static void setSpeechRecognitionFailed(SessionManager& manager, bool failed) {
        manager.setSpeechRecognitionFailed(failed);
    }
    static void setShowSilenceWarning(SessionManager& manager, bool show) {
        manager.setShowSilenceWarning(show);
    }
    static void setSilenceStartTime(SessionManager& manager, std::optional<Date> time) {
        manager.setSilenceStartTime(time);
    }
    static void setCalendarContext(SessionManager& manager, const QString& context) {
        manager.setCalendarContext(context);
    }
    static void setCalendarEndDate(SessionManager& manager, std::optional<Date> date) {
        manager.setCalendarEndDate(date);
    }
    static void setAudioLevel(SessionManager& manager, const AudioLevel& level) {
        manager.setAudioLevel(level);
    }
    // What the recognizer and the suggestion loop hand the manager, one result or round at a time.
    static void upsertUtterance(SessionManager& manager, const Utterance& utterance) {
        manager.upsertUtterance(utterance);
    }
    static void appendSuggestions(SessionManager& manager, const QList<Suggestion>& suggestions) {
        manager.appendSuggestions(suggestions);
    }
    // The crash copies behind the manager's recovery operations.
    static CrashRecovery& crashRecovery(SessionManager& manager) { return *manager.m_crashRecovery; }
    static void startSuggestionLoop(SessionManager& manager, qint64 intervalSeconds, AppSettings& settings) {
        manager.startSuggestionLoop(intervalSeconds, settings);
    }
};

} // namespace nuvra
