#pragma once

#include <QWidget>

class QLabel;

namespace nuvra {

class AppSettings;
class SessionManager;

// The review screen of a finished (or recovered) meeting. For now a frame that names the phase
// and the session's title.
class PostMeetingView : public QWidget {
    Q_OBJECT

public:
    PostMeetingView(SessionManager& sessionManager, AppSettings& settings, QWidget* parent = nullptr);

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
