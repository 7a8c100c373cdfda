#pragma once

#include "settings/SettingsDependencies.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace nuvra {

class AppNotifications;
class AppSettings;
class MeetingSearchService;
class SessionManager;

// The application's single windows, each opened by its identifier and existing at most once:
// "compact" (no title bar, at the top right of the screen), "meeting-history" (300 × 500 at the
// right edge, at least 280 × 400) and "settings". Opening one that is open brings it forward.
// Main thread.
class SceneWindows : public QObject {
    Q_OBJECT

public:
    static inline const QString compactID = QStringLiteral("compact");
    static inline const QString meetingHistoryID = QStringLiteral("meeting-history");
    static inline const QString settingsID = QStringLiteral("settings");

    // The settings window is handed everything it works with in one struct, whose settings store and
    // notification centre are the ones the other windows use too. The history window lists from the
    // application's one library, which the main window's history pane and search sheet share.
    SceneWindows(SessionManager& sessionManager, MeetingSearchService& library,
                 const SettingsDependencies& settingsDependencies, QObject* parent = nullptr);
    ~SceneWindows() override;

    // Opens the window or brings the open one forward; an unknown identifier is ignored (and logged).
    void open(const QString& identifier);
    // The window when it is open, else null.
    QWidget* window(const QString& identifier) const;
    // What brings the main window forward; the compact window calls it when it closes.
    void setShowMainWindow(std::function<void()> showMainWindow);

private:
    QWidget* make(const QString& identifier);
    // Where a window first opens.
    void place(const QString& identifier, QWidget* window);

    SessionManager& m_sessionManager;
    MeetingSearchService& m_library;
    SettingsDependencies m_settingsDependencies;
    AppSettings& m_settings;
    std::function<void()> m_showMainWindow;
    QPointer<QWidget> m_compact;
    QPointer<QWidget> m_meetingHistory;
    QPointer<QWidget> m_settingsWindow;
};

} // namespace nuvra
