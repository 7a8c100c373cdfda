#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace nuvra {

class AppSettings;
class MaterialPanel;
class SessionManager;

// The warning under the live panels while the session manager hears no audio: "No audio detected —
// check your audio source", with "Reconnect" (a fresh capture of the chosen microphone) and
// "Dismiss"; after a failed reconnection it says why instead. It shows and hides with
// SessionManager::showSilenceWarning, at once. The widget is a row of its own with room around the
// panel for its shadow: 8 px above, 12 px below, 16 px at the sides; hidden, it takes no room.
class NoAudioBanner : public QWidget {
    Q_OBJECT

public:
    NoAudioBanner(SessionManager& sessionManager, AppSettings& settings, QWidget* parent = nullptr);

private:
    void follow();

    SessionManager& m_sessionManager;
    AppSettings& m_settings;
    MaterialPanel* m_panel = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_reconnectButton = nullptr;
    QPushButton* m_dismissButton = nullptr;
};

} // namespace nuvra
