#pragma once

#include <QWidget>

class QPushButton;

namespace nuvra {

class AppSettings;
class MaterialPanel;
class SessionManager;

// The warning laid over the bottom of the live panels while the session manager hears no audio:
// "No audio detected — check your audio source", with "Reconnect" (a fresh capture of the chosen
// microphone) and "Dismiss". It shows and hides with SessionManager::showSilenceWarning, at once.
// The widget includes its own place over the panels: 12 px from the bottom edge, 16 px from the
// sides.
class NoAudioBanner : public QWidget {
    Q_OBJECT

public:
    NoAudioBanner(SessionManager& sessionManager, AppSettings& settings, QWidget* parent = nullptr);

    MaterialPanel* panel() const { return m_panel; }
    QPushButton* reconnectButton() const { return m_reconnectButton; }
    QPushButton* dismissButton() const { return m_dismissButton; }

private:
    void follow();

    SessionManager& m_sessionManager;
    AppSettings& m_settings;
    MaterialPanel* m_panel = nullptr;
    QPushButton* m_reconnectButton = nullptr;
    QPushButton* m_dismissButton = nullptr;
};

} // namespace nuvra
