#pragma once

#include <QWidget>

namespace nuvra {

class AppNotifications;
class AppSettings;

// The settings window's content. It holds the settings store only: the settings never reach the
// session manager.
class SettingsView : public QWidget {
    Q_OBJECT

public:
    SettingsView(AppSettings& settings, AppNotifications& notifications, QWidget* parent = nullptr);

private:
    AppSettings& m_settings;
    AppNotifications& m_notifications;
};

} // namespace nuvra
