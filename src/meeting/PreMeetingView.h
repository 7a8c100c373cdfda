#pragma once

#include <QWidget>

class QLabel;

namespace nuvra {

class AppSettings;
class SessionManager;

// The idle screen's right pane, where the user prepares and starts a recording. For now a frame
// that names the phase and the session's title.
class PreMeetingView : public QWidget {
    Q_OBJECT

public:
    PreMeetingView(SessionManager& sessionManager, AppSettings& settings, QWidget* parent = nullptr);

    QLabel* phaseLabel() const { return m_phaseLabel; }
    QLabel* titleLabel() const { return m_titleLabel; }

private:
    void refresh();

    SessionManager& m_sessionManager;
    AppSettings& m_settings;
    QLabel* m_phaseLabel = nullptr;
    QLabel* m_titleLabel = nullptr;
};

} // namespace nuvra
