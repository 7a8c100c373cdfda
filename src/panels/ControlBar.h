#pragma once

#include <QWidget>

#include <functional>

namespace nuvra {

class AppSettings;
class SessionManager;

// The recording control bar at the bottom of the main window, in every phase.
class ControlBar : public QWidget {
    Q_OBJECT

public:
    ControlBar(SessionManager& sessionManager, AppSettings& settings,
               std::function<void(const QString&)> openWindow, QWidget* parent = nullptr);

private:
    SessionManager& m_sessionManager;
    AppSettings& m_settings;
    std::function<void(const QString&)> m_openWindow;
};

} // namespace nuvra
