#pragma once

#include "meeting/ContentView.h"

#include <QMainWindow>

namespace nuvra {

class AppNotifications;
class AppSettings;
class AudioSystem;
class MeetingSearchService;
class MenuCommands;
class OAuthService;
class RecordingActions;
class SessionManager;
class UpcomingMeetings;
class WindowDirectory;

// The main window: the menus over the meeting content. It opens at 900 × 600 and cannot be made
// smaller than 700 × 500. Closing it keeps Nuvra running in the tray when there is one
// (keepsRunningInTray); without a tray, closing it quits as Quit does, asking first when that would
// cut a recording or drop an unsaved meeting (NuvraApp::quit).
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow(SessionManager& sessionManager, AppSettings& settings, MeetingSearchService& library,
               UpcomingMeetings& upcomingMeetings, AppNotifications& notifications, OAuthService& oauth,
               std::shared_ptr<AudioSystem> audioSystem, MenuCommands& commands, RecordingActions& recording,
               WindowDirectory& windows, UserDefaults defaults = UserDefaults::standard(),
               QWidget* parent = nullptr);

    ContentView* contentView() const { return m_content; }
    void setKeepsRunningInTray(bool keeps) { m_keepsRunningInTray = keeps; }
    bool keepsRunningInTray() const { return m_keepsRunningInTray; }

Q_SIGNALS:
    // The window appeared (first show, or shown again from the tray).
    void appeared();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    ContentView* m_content = nullptr;
    bool m_keepsRunningInTray = false;
};

} // namespace nuvra
