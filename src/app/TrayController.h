#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace nuvra {

class RecordingActions;
class SessionManager;
class UpcomingMeetings;

// Nuvra's item in the desktop's tray: whether a recording runs and for how long (icon and
// tooltip, refreshed once a second while recording), and a menu with the phase's main actions,
// the next calendar event, the two mail drafts and "Quit Nuvra". It keeps no state of its own:
// everything is read from the session manager and the upcoming meetings when they change. "Up Next"
// names the meeting the idle screen offers, once it starts within the hour. The recording's rows are mirrors
// of the shared RecordingActions: a row shows only while its action can be done, and choosing it triggers
// that action, so the tray never decides on the phase itself. Main thread.
class TrayController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString toolTip READ toolTip NOTIFY refreshed)
    Q_PROPERTY(QString iconSymbol READ iconSymbol NOTIFY refreshed)

public:
    struct Actions {
        std::function<void()> showMainWindow;
        std::function<void()> quit;
    };

    TrayController(SessionManager& sessionManager, RecordingActions& recording,
                   UpcomingMeetings& upcomingMeetings, Actions actions, QObject* parent = nullptr);
    ~TrayController() override;

    // Shows the item when the desktop has a tray; false when it has none.
    bool show();
    bool isAvailable() const;

    // How far ahead of its start a meeting shows under "Up Next", in minutes.
    static constexpr int upNextMinutes = 60;

    // "Nuvra" while not recording; "Nuvra — Recording 00:05" while recording.
    QString toolTip() const;
    // "waveform" while not recording; "record.circle.fill" while recording.
    QString iconSymbol() const;
    // The tray's picture: Nuvra's own icon of the theme by that name, which the panel recolours
    // (installed into hicolor with Nuvra), else a drawing that shows on any panel.
    static QIcon trayPicture(bool recording);
    static constexpr auto idleIconName = "nuvra-tray-symbolic";
    static constexpr auto recordingIconName = "nuvra-tray-recording-symbolic";
    // How an event title shows in the menu: on one line, cut with an ellipsis past `width` pixels.
    static QString menuTitle(const QString& title, int width = 240);

Q_SIGNALS:
    void refreshed();

private:
    // The menu holds every row it can show; a change of phase or event only shows and hides rows,
    // so no action is ever deleted while the menu is open or while its own trigger runs.
    void buildMenu();
    // A row of the tray's own that stands for a shared action: the action's text unless the row
    // has one of its own, shown while the action is enabled, the action's shortcut while it shows
    // (when asked for), and a choice of it triggers the action.
    QAction* addMirrorRow(QAction* action, const QString& ownText = {}, bool withShortcut = false);
    void updateMenu();
    void refresh();

    SessionManager& m_sessionManager;
    RecordingActions& m_recording;
    UpcomingMeetings& m_upcomingMeetings;
    Actions m_actions;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QTimer m_elapsedTimer;
    // Fires when the next meeting comes within the hour of "Up Next".
    QTimer m_upNextTimer;
    struct Rows {
        QAction* statusRow = nullptr;
        QAction* statisticsRow = nullptr;
        QAction* recordingDivider = nullptr;
        QAction* title = nullptr;
        QAction* phaseText = nullptr;
        QAction* phaseDivider = nullptr;
        QAction* startStop = nullptr;
        QAction* openCompact = nullptr;
        QAction* upNextDivider = nullptr;
        QAction* upNext = nullptr;
        QAction* eventTitle = nullptr;
        QAction* eventTime = nullptr;
    };
    Rows m_rows;
    QString m_shownSymbol;
};

} // namespace nuvra
