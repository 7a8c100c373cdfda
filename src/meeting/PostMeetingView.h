#pragma once

#include <QWidget>

class QLabel;

namespace nuvra {

class AppSettings;
class SessionManager;
class SessionStatusLabels;

// The review screen of a finished (or recovered) meeting. For now a frame that names the phase
// and the session's title.
class PostMeetingView : public QWidget {
    Q_OBJECT

public:
    PostMeetingView(SessionManager& sessionManager, AppSettings& settings, QWidget* parent = nullptr);

    QLabel* phaseLabel() const;
    QLabel* titleLabel() const;

private:
    SessionManager& m_sessionManager;
    AppSettings& m_settings;
    SessionStatusLabels* m_labels = nullptr;
};

} // namespace nuvra
