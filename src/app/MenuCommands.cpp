#include "app/MenuCommands.h"

#include "app/AppNotifications.h"
#include "app/FeedbackMail.h"
#include "engine/SessionManager.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

// The help page is compiled into this static library; its registration must be called by name, or
// the linker would drop it as unused. Q_INIT_RESOURCE only works outside a namespace.
static void registerHelpResource() {
    Q_INIT_RESOURCE(NuvraHelp);
}

namespace nuvra {

Q_LOGGING_CATEGORY(lcMenus, "nuvra.app.menus")

namespace {

constexpr auto helpResource = ":/nuvra/NuvraHelp.html";

QKeySequence preferencesShortcut() {
    // Only some desktops define a standard key for preferences; the others get Ctrl+, as everywhere.
    const QList<QKeySequence> standard = QKeySequence::keyBindings(QKeySequence::Preferences);
    return standard.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_Comma) : standard.first();
}

} // namespace

MenuCommands::MenuCommands(SessionManager& sessionManager, AppSettings& settings,
                           AppNotifications& notifications, Actions actions, QObject* parent)
    : QObject(parent)
    , m_sessionManager(sessionManager)
    , m_settings(settings)
    , m_notifications(notifications)
    , m_actions(std::move(actions)) {
    using Phase = SessionManager::Phase;

    m_newMeeting = new QAction(QStringLiteral("New Meeting"), this);
    m_newMeeting->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(m_newMeeting, &QAction::triggered, this, [this] {
        switch (m_sessionManager.phase()) {
        case Phase::review:
            m_sessionManager.reset();
            break;
        case Phase::idle:
            m_sessionManager.startRecording(m_settings, QString());
            break;
        case Phase::ready:
        case Phase::recording:
        case Phase::processing:
            break;
        }
    });

    m_searchMeetings = new QAction(QStringLiteral("Search Meetings..."), this);
    m_searchMeetings->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    connect(m_searchMeetings, &QAction::triggered, this,
            [this] { m_notifications.post(AppNotifications::openMeetingSearchName); });

    m_startStop = new QAction(QStringLiteral("Start Recording"), this);
    m_startStop->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    connect(m_startStop, &QAction::triggered, this, [this] {
        // Decided on the phase at the moment of the press, not on the label: a shortcut can arrive
        // in the same turn as a phase change, before the label follows. A start while a stop is
        // still finishing the last meeting does nothing.
        switch (m_sessionManager.phase()) {
        case Phase::recording:
            // The stop runs on by itself (summary, file) while the windows follow the phase.
            m_sessionManager.stopRecording(m_settings);
            break;
        case Phase::idle:
            m_sessionManager.startRecording(m_settings, QString());
            break;
        case Phase::ready:
        case Phase::processing:
        case Phase::review:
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

    m_help = new QAction(QStringLiteral("Nuvra Help"), this);
    m_help->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Question));
    connect(m_help, &QAction::triggered, this, [this] {
        if (m_actions.openHelp)
            m_actions.openHelp();
        else
            openHelpPage();
    });

    m_sendFeedback = new QAction(QStringLiteral("Send Feedback"), this);
    connect(m_sendFeedback, &QAction::triggered, this, [] { sendFeedbackMail(); });
    m_reportBug = new QAction(QStringLiteral("Report Bug"), this);
    connect(m_reportBug, &QAction::triggered, this, [] { sendBugReportMail(); });

    m_settingsAction = new QAction(QStringLiteral("Settings…"), this);
    m_settingsAction->setShortcut(preferencesShortcut());
    m_settingsAction->setMenuRole(QAction::PreferencesRole);
    connect(m_settingsAction, &QAction::triggered, this, [this] {
        if (m_actions.openSettings)
            m_actions.openSettings();
    });

    m_quit = new QAction(QStringLiteral("Quit"), this);
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quit->setMenuRole(QAction::QuitRole);
    connect(m_quit, &QAction::triggered, this, [this] {
        if (m_actions.quit)
            m_actions.quit();
        else
            QCoreApplication::quit();
    });

    connect(&m_sessionManager, &SessionManager::phaseChanged, this, &MenuCommands::update);
    update();
}

void MenuCommands::populate(QMenuBar* menuBar) const {
    QMenu* file = menuBar->addMenu(QStringLiteral("File"));
    file->addAction(m_newMeeting);
    file->addAction(m_searchMeetings);
    file->addSeparator();
    file->addAction(m_settingsAction);
    file->addSeparator();
    file->addAction(m_quit);

    QMenu* meeting = menuBar->addMenu(QStringLiteral("Meeting"));
    meeting->addAction(m_startStop);

    QMenu* view = menuBar->addMenu(QStringLiteral("View"));
    view->addAction(m_showCompact);
    view->addAction(m_meetingHistory);

    QMenu* help = menuBar->addMenu(QStringLiteral("Help"));
    help->addAction(m_help);
    help->addSeparator();
    help->addAction(m_sendFeedback);
    help->addAction(m_reportBug);
}

void MenuCommands::update() {
    using Phase = SessionManager::Phase;
    const Phase phase = m_sessionManager.phase();
    const bool recording = phase == Phase::recording;

    m_newMeeting->setEnabled(phase != Phase::recording && phase != Phase::processing);
    m_searchMeetings->setEnabled(phase == Phase::idle);
    m_startStop->setText(recording ? QStringLiteral("Stop Recording") : QStringLiteral("Start Recording"));
    m_startStop->setEnabled(recording || phase == Phase::idle);
    m_showCompact->setEnabled(recording);
}

QString MenuCommands::helpPageCopyPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("NuvraHelp.html"));
}

bool MenuCommands::openHelpPage() {
    static const bool registered = (registerHelpResource(), true);
    Q_UNUSED(registered);

    QFile page(QString::fromLatin1(helpResource));
    if (!page.open(QIODevice::ReadOnly))
        return false;
    const QByteArray contents = page.readAll();

    // A fresh copy each time, so a page from an older version never lingers in the cache.
    const QString path = helpPageCopyPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qCWarning(lcMenus).noquote() << "[MenuCommands] Could not create the cache folder for the help page:"
                                     << QFileInfo(path).absolutePath();
        return false;
    }
    QSaveFile copy(path);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(contents) != contents.size() || !copy.commit()) {
        qCWarning(lcMenus).noquote() << "[MenuCommands] Could not write the help page to" << path << ":"
                                     << copy.errorString();
        return false;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        qCWarning(lcMenus).noquote() << "[MenuCommands] No program opened the help page" << path;
        return false;
    }
    return true;
}

} // namespace nuvra
