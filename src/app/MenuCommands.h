#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QAction;
class QMenuBar;

namespace nuvra {

class RecordingActions;

// The main window's menus: "File", "Meeting", "View" and "Help". The recording's commands ("New
// Meeting", "Search Meetings...", "Start Recording"/"Stop Recording", "Show Compact View", "Meeting
// History") are the shared RecordingActions, added as they are, so their texts and enabled states
// are the ones every other view shows; the menus add only "Nuvra Help", "Send Feedback", "Report
// Bug", "Settings…" and "Quit", which are no business of a recording. Main thread.
class MenuCommands : public QObject {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> openSettings;
        std::function<void()> quit;
        // Opens the help page; empty: the bundled page (openHelpPage).
        std::function<void()> openHelp;
    };

    MenuCommands(RecordingActions& recording, Actions actions, QObject* parent = nullptr);

    // "Quit", which the main window's sheets offer too.
    QAction* quit() const { return m_quit; }

    // "File", "Meeting", "View", "Help".
    void populate(QMenuBar* menuBar) const;

    // Opens the bundled help page in the desktop's browser, from a copy in the cache folder (a
    // resource has no path a browser could open); false when the application has none or the copy
    // cannot be written.
    static bool openHelpPage();

private:
    // Where openHelpPage puts that copy: NuvraHelp.html in the application's cache folder.
    static QString helpPageCopyPath();

    RecordingActions& m_recording;
    Actions m_actions;
    QAction* m_help = nullptr;
    QAction* m_sendFeedback = nullptr;
    QAction* m_reportBug = nullptr;
    QAction* m_settingsAction = nullptr;
    QAction* m_quit = nullptr;
};

} // namespace nuvra
