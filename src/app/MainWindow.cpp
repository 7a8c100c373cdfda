#include "app/MainWindow.h"

#include "app/MenuCommands.h"
#include "ui/RecordingActions.h"
#include "ui/SymbolIcon.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QShowEvent>

namespace nuvra {

MainWindow::MainWindow(SessionManager& sessionManager, AppSettings& settings, MeetingSearchService& library,
                       UpcomingMeetings& upcomingMeetings, AppNotifications& notifications,
                       OAuthService& oauth, std::shared_ptr<AudioSystem> audioSystem, MenuCommands& commands,
                       RecordingActions& recording, WindowDirectory& windows, UserDefaults defaults,
                       QWidget* parent)
    : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Nuvra"));
    setWindowIcon(SymbolIcon::applicationIcon());
    m_content = new ContentView(sessionManager, settings, library, upcomingMeetings, notifications, oauth,
                                std::move(audioSystem), recording, windows, std::move(defaults), this);
    setCentralWidget(m_content);
    setMinimumSize(700, 500);
    resize(900, 600);
    commands.populate(menuBar());
    // A sheet holds the content and leaves the menu bar to the pointer; while the sheet has the
    // keyboard, the View menu's windows and Quit reach the user from it by their keys too.
    m_content->setSheetActions({commands.quit(), recording.showCompactView(), recording.meetingHistory()});
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_keepsRunningInTray) {
        // Nuvra goes on in the tray, a recording included; "Show Nuvra" brings the window back. A
        // recording being played back in the review pauses, as nobody is looking at it.
        if (m_content)
            m_content->closedToTray();
        hide();
        event->ignore();
        return;
    }
    event->accept();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A spontaneous show is the window system giving back a minimised window, not an appearance.
    if (!event->spontaneous())
        Q_EMIT appeared();
}

} // namespace nuvra
