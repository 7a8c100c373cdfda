/*
 * Builds the actions behind the main window's menus and opens the bundled help page. The
 * constructor creates the actions and ties them to the callbacks it was given, and populate() then
 * arranges them in a menu bar beside the shared recording actions. Help takes a longer path: the
 * page is read from the compiled-in resource, written to the cache folder and handed to the
 * desktop as a local file.
 */
#include "app/MenuCommands.h"

#include "app/AppLog.h"
#include "app/FeedbackMail.h"
#include "ui/RecordingActions.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

namespace {

const ComponentLog console = appLog("MenuCommands");

constexpr auto helpResource = ":/nuvra/NuvraHelp.html";

QKeySequence preferencesShortcut() {
    // Only some desktops define a standard key for preferences; the others get Ctrl+, as everywhere.
    const QList<QKeySequence> standard = QKeySequence::keyBindings(QKeySequence::Preferences);
    // A desktop may list several bindings; the first is used.
    return standard.isEmpty() ? QKeySequence(Qt::CTRL | Qt::Key_Comma) : standard.first();
}

} // namespace

MenuCommands::MenuCommands(RecordingActions& recording, Actions actions, QObject* parent)
    : QObject(parent)
    , m_recording(recording)
    , m_actions(std::move(actions)) {
    m_help = new QAction(QStringLiteral("Nuvra Help"), this);
    m_help->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Question));
    connect(m_help, &QAction::triggered, this, [this] {
        // The callback is tested when the action is triggered, so leaving it empty selects the
        // bundled page instead of calling an empty function, which would throw.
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
        // Without a callback the application is asked to quit directly, with none of the questions
        // a caller may put first.
        if (m_actions.quit)
            m_actions.quit();
        else
            QCoreApplication::quit();
    });
}

// Adding an action to a menu does not transfer its ownership: these stay with this object or the
// recording actions, which must outlive their use in the menus. The submenus belong to the menu
// bar.
void MenuCommands::populate(QMenuBar* menuBar) const {
    QMenu* file = menuBar->addMenu(QStringLiteral("File"));
    file->addAction(m_recording.newMeeting());
    file->addAction(m_recording.searchMeetings());
    file->addSeparator();
    file->addAction(m_settingsAction);
    file->addSeparator();
    file->addAction(m_quit);

    QMenu* meeting = menuBar->addMenu(QStringLiteral("Meeting"));
    meeting->addAction(m_recording.startStopRecording());

    QMenu* view = menuBar->addMenu(QStringLiteral("View"));
    view->addAction(m_recording.showCompactView());
    view->addAction(m_recording.meetingHistory());

    QMenu* help = menuBar->addMenu(QStringLiteral("Help"));
    help->addAction(m_help);
    help->addSeparator();
    help->addAction(m_sendFeedback);
    help->addAction(m_reportBug);
}

QString MenuCommands::helpPageCopyPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("NuvraHelp.html"));
}

bool MenuCommands::openHelpPage() {
    // A static local is initialised once, so the resource is registered on the first call and not
    // again. This has to happen before the resource path below is opened.
    static const bool registered = (registerHelpResource(), true);
    Q_UNUSED(registered);

    QFile page(QString::fromLatin1(helpResource));
    if (!page.open(QIODevice::ReadOnly))
        return false;
    const QByteArray contents = page.readAll();

    // A fresh copy each time, so a page from an older version never lingers in the cache.
    const QString path = helpPageCopyPath();
    // QSaveFile does not create missing folders. mkpath() also succeeds when the folder is already
    // there.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        console.warning().noquote() << "Could not create the cache folder for the help page:"
                                    << QFileInfo(path).absolutePath();
        return false;
    }
    QSaveFile copy(path);
    // The order matters: open, write, then commit, each tried only if the one before succeeded.
    // QSaveFile writes to a temporary file and commit() puts it in place, so a short write, say
    // 4000 of 5000 bytes, returns before the commit and leaves an earlier copy untouched.
    if (!copy.open(QIODevice::WriteOnly) || copy.write(contents) != contents.size() || !copy.commit()) {
        console.warning().noquote() << "Could not write the help page to" << path << ":"
                                    << copy.errorString();
        return false;
    }
    // The browser gets the copy's path only after the commit, when the whole page is there to
    // read.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
        console.warning().noquote() << "No program opened the help page" << path;
        return false;
    }
    return true;
}

} // namespace nuvra
