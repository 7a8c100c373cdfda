#pragma once

#include <QWidget>

class QLabel;

namespace nuvra {

class AppSettings;
class SessionManager;
class SessionStatusLabels;

// The idle screen's right pane, where the user prepares and starts a recording. For now a frame
// that names the phase and the session's title.
class PreMeetingView : public QWidget {
    Q_OBJECT

public:
    PreMeetingView(SessionManager& sessionManager, AppSettings& settings, QWidget* parent = nullptr);

    QLabel* phaseLabel() const;
    QLabel* titleLabel() const;

private:
    SessionManager& m_sessionManager;
    AppSettings& m_settings;
    SessionStatusLabels* m_labels = nullptr;
};

} // namespace nuvra
