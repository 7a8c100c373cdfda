#pragma once

#include "settings/SettingsDependencies.h"
#include "ui/WindowDirectory.h"

#include <QObject>

#include <functional>

class QWidget;

namespace nuvra {

class AppSettings;
class MeetingSearchService;
class RecordingActions;
class SessionManager;

// How the application's single windows are made, for the window directory that opens them: the
// compact window (no title bar, at the top right of the screen), the meeting history (300 × 500 at
// the right edge, at least 280 × 400) and the settings. Each is a top-level window around its view,
// deleted when closed, so that the next opening starts the view afresh. Main thread.
class SceneWindows : public QObject {
    Q_OBJECT

public:
    // The settings window is handed everything it works with in one struct, whose settings store and
    // notification centre are the ones the other windows use too. The history window lists from the
    // application's one library, which the main window's history pane and search sheet share. The
    // directory is filled with a maker for each window; it keeps the windows it made.
    SceneWindows(SessionManager& sessionManager, MeetingSearchService& library, RecordingActions& recording,
                 const SettingsDependencies& settingsDependencies, QObject* parent = nullptr);

    WindowDirectory& directory() { return m_directory; }
    // What brings the main window forward; the compact window calls it when it closes.
    void setShowMainWindow(std::function<void()> showMainWindow);

private:
    QWidget* makeCompact();
    QWidget* makeMeetingHistory();
    QWidget* makeSettings();

    SessionManager& m_sessionManager;
    MeetingSearchService& m_library;
    RecordingActions& m_recording;
    SettingsDependencies m_settingsDependencies;
    AppSettings& m_settings;
    std::function<void()> m_showMainWindow;
    // Last, so that the windows go before what they were made over.
    WindowDirectory m_directory;
};

} // namespace nuvra
