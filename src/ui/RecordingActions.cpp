#include "ui/RecordingActions.h"

#include "engine/SessionManager.h"
#include "ui/AppNotifications.h"
#include "ui/UiLog.h"

#include <QAction>

namespace nuvra {

namespace {

// The hot key's lines keep the name they have always been printed under.
const ComponentLog console = uiLog("NuvraApp");

using Phase = SessionManager::Phase;

} // namespace

RecordingActions::RecordingActions(SessionManager& sessionManager, AppSettings& settings,
                                   AppNotifications& notifications, QObject* parent)
    : QObject(parent)
    , m_sessionManager(sessionManager)
    , m_settings(settings)
    , m_notifications(notifications) {
    m_startStop = new QAction(QStringLiteral("Start Recording"), this);
    m_startStop->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    connect(m_startStop, &QAction::triggered, this, &RecordingActions::startOrStop);

    m_toggle = new QAction(QStringLiteral("Toggle Recording"), this);
    connect(m_toggle, &QAction::triggered, this, &RecordingActions::toggle);

    m_pauseResume = new QAction(QStringLiteral("Pause"), this);
    connect(m_pauseResume, &QAction::triggered, this, [this] {
        // Both refuse outside a recording and a second pause or resume, so a late press is harmless.
        if (m_sessionManager.isPaused())
            m_sessionManager.resumeRecording();
        else
            m_sessionManager.pauseRecording();
    });

    m_newMeeting = new QAction(QStringLiteral("New Meeting"), this);
    m_newMeeting->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(m_newMeeting, &QAction::triggered, this, [this] {
        switch (m_sessionManager.phase()) {
        case Phase::review:
            leaveReview(QStringLiteral("Discard"), [this] {
                if (m_sessionManager.phase() == Phase::review)
                    m_sessionManager.reset();
            });
            break;
        case Phase::idle:
            start();
            break;
        case Phase::ready:
        case Phase::recording:
        case Phase::processing:
            break;
        }
    });

    m_showCompact = new QAction(QStringLiteral("Show Compact View"), this);
    m_showCompact->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
    connect(m_showCompact, &QAction::triggered, this,
            [this] { m_notifications.post(AppNotifications::openCompactViewName); });

    m_meetingHistory = new QAction(QStringLiteral("Meeting History"), this);
    m_meetingHistory->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
    connect(m_meetingHistory, &QAction::triggered, this,
            [this] { m_notifications.post(AppNotifications::openMeetingHistoryName); });

    m_searchMeetings = new QAction(QStringLiteral("Search Meetings..."), this);
    m_searchMeetings->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    connect(m_searchMeetings, &QAction::triggered, this,
            [this] { m_notifications.post(AppNotifications::openMeetingSearchName); });

    connect(&m_sessionManager, &SessionManager::phaseChanged, this, &RecordingActions::update);
    connect(&m_sessionManager, &SessionManager::phaseChanged, this, [this] {
        // The title was this recording's; the next meeting gets one of its own.
        if (m_sessionManager.phase() == Phase::recording)
            m_meetingTitle.clear();
    });
    connect(&m_sessionManager, &SessionManager::isPausedChanged, this, &RecordingActions::update);
    update();
}

void RecordingActions::update() {
    const Phase phase = m_sessionManager.phase();
    const bool recording = phase == Phase::recording;
    const bool paused = recording && m_sessionManager.isPaused();

    m_startStop->setText(recording ? QStringLiteral("Stop Recording") : QStringLiteral("Start Recording"));
    m_startStop->setEnabled(recording || phase == Phase::idle);

    // The symbol first: a property is no change the action announces, and the buttons that show
    // the action read it when its text changes.
    m_pauseResume->setProperty("symbolName",
                               paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
    m_pauseResume->setText(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));
    m_pauseResume->setToolTip(paused ? QStringLiteral("Resume recording")
                                     : QStringLiteral("Pause recording"));
    m_pauseResume->setEnabled(recording);

    m_newMeeting->setEnabled(phase != Phase::recording && phase != Phase::processing);
    m_showCompact->setEnabled(recording);
    m_searchMeetings->setEnabled(phase == Phase::idle);
}

void RecordingActions::startOrStop() {
    // Decided on the phase at the moment of the press, not on the text: a shortcut can arrive in the
    // same turn as a phase change, before the text follows. A start while a stop is still finishing
    // the last meeting does nothing.
    switch (m_sessionManager.phase()) {
    case Phase::recording:
        // The stop runs on by itself (summary, file) while the windows follow the phase.
        stopRecording();
        break;
    case Phase::idle:
        start();
        break;
    case Phase::ready:
    case Phase::processing:
    case Phase::review:
        break;
    }
}

void RecordingActions::toggle() {
    switch (m_sessionManager.phase()) {
    case Phase::processing:
        // The previous meeting is still being summarised and written: a start now would take its
        // session away from it.
        console.info() << "Toggle ignored while the meeting is being processed";
        return;
    case Phase::recording:
        console.info() << "Toggle: stopping the recording";
        // The task runs on by itself; the windows follow the phase.
        stopRecording();
        return;
    case Phase::review:
        leaveReview(QStringLiteral("Discard"), [this] {
            // Answered later: the phase may have moved on meanwhile.
            const Phase now = m_sessionManager.phase();
            if (now == Phase::recording || now == Phase::processing)
                return;
            console.info() << "Toggle: starting a recording";
            start();
        });
        return;
    case Phase::idle:
    case Phase::ready:
        console.info() << "Toggle: starting a recording";
        start();
        return;
    }
}

void RecordingActions::start() {
    // A copy: the start clears the member as the phase moves on.
    const QString title = m_meetingTitle;
    m_sessionManager.startRecording(m_settings, title);
}

QCoro::Task<> RecordingActions::stopRecording() {
    if (m_sessionManager.phase() != Phase::recording)
        co_return;
    auto stopping = m_sessionManager.stopRecording(m_settings);
    co_await stopping;
}

void RecordingActions::leaveReview(const QString& proceedText, std::function<void()> proceed) {
    if (m_askBeforeDropping)
        m_askBeforeDropping(proceedText, std::move(proceed));
    else
        proceed();
}

} // namespace nuvra
