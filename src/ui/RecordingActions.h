#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>

class QAction;

namespace nuvra {

class AppNotifications;
class AppSettings;
class SessionManager;

// The one set of actions that act on a recording, made once by the application and shared by every
// view that offers them: the main window's menus add them as they are, the tray mirrors them in
// rows of its own, the global hot key triggers its toggle, and the control bar's and the compact
// window's buttons trigger its pause and run its stop. No view decides on the phase: each action's
// text and enabled state follow the session manager's phase (and pause state), and each trigger
// checks the phase once more at the moment it runs, since a key can arrive in the same turn as a
// change of phase.
//
// Starting and stopping return at once; the windows follow the phase. The actions that open a
// window only post to AppNotifications, which the main window answers. Main thread.
class RecordingActions : public QObject {
    Q_OBJECT

public:
    RecordingActions(SessionManager& sessionManager, AppSettings& settings, AppNotifications& notifications,
                     QObject* parent = nullptr);

    // "Start Recording" or, while recording, "Stop Recording"; Ctrl+Shift+K. Enabled while idle
    // (the screens of the other phases have their own ways on) and while recording.
    QAction* startStopRecording() const { return m_startStop; }
    // "Toggle Recording", what the global hot key runs: it stops a running recording and starts one
    // in every other phase but processing, since the key is pressed from anywhere, not in answer to
    // a screen. While the last meeting is being processed it does nothing: a start would take its
    // session away. Always enabled, so that a refused press is said on the console.
    QAction* toggleRecording() const { return m_toggle; }
    // "Pause" or, while paused, "Resume", with the tooltip ("Pause recording", "Resume recording")
    // and the symbol (the property "symbolName": "pause.fill", "play.fill") to match; only while
    // recording.
    QAction* pauseResumeRecording() const { return m_pauseResume; }
    // "New Meeting", Ctrl+N: from the review it leaves the finished meeting for the idle screen
    // (asking first, see setAskBeforeDropping); from the idle screen it starts a recording.
    QAction* newMeeting() const { return m_newMeeting; }
    // "Show Compact View", Ctrl+Shift+M; only while recording.
    QAction* showCompactView() const { return m_showCompact; }
    // "Meeting History", Ctrl+Shift+H; always.
    QAction* meetingHistory() const { return m_meetingHistory; }
    // "Search Meetings...", Ctrl+Shift+F; only on the idle screen, which holds the search.
    QAction* searchMeetings() const { return m_searchMeetings; }

    // The stop of every road that stops a recording: it awaits the whole stop of the recording that
    // runs at the moment it starts (summary and file included) and does nothing otherwise, so a
    // second press, or a stop that came from the hot key in between, never starts a new meeting.
    // Nothing of this object is touched once the stop has begun.
    QCoro::Task<> stopRecording();

    // The title the next start takes, from every road into a start (the menus, the tray, the hot
    // key): the idle screen forwards what is typed into its title field. A start that goes ahead
    // takes it, and the title is empty again for the meeting after.
    void setMeetingTitle(const QString& title) { m_meetingTitle = title; }
    const QString& meetingTitle() const { return m_meetingTitle; }

    // What asks before a press drops the meeting under review ("New Meeting", or the hot key's start
    // over it): it runs `proceed` at once, or after the user agreed with `proceedText`. Unset, the
    // press goes on at once.
    using AskBeforeDropping = std::function<void(const QString& proceedText, std::function<void()> proceed)>;
    void setAskBeforeDropping(AskBeforeDropping ask) { m_askBeforeDropping = std::move(ask); }

private:
    void update();
    void leaveReview(const QString& proceedText, std::function<void()> proceed);
    void startOrStop();
    void toggle();
    void start();

    SessionManager& m_sessionManager;
    AppSettings& m_settings;
    AppNotifications& m_notifications;
    AskBeforeDropping m_askBeforeDropping;
    QString m_meetingTitle;
    QAction* m_startStop = nullptr;
    QAction* m_toggle = nullptr;
    QAction* m_pauseResume = nullptr;
    QAction* m_newMeeting = nullptr;
    QAction* m_showCompact = nullptr;
    QAction* m_meetingHistory = nullptr;
    QAction* m_searchMeetings = nullptr;
};

} // namespace nuvra
