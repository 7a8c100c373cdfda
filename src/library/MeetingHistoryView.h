#pragma once

#include <QWidget>

namespace nuvra {

class AppSettings;
class SessionManager;

// The past meetings of the vault: the content of the meeting-history window and the left pane of
// the idle screen.
class MeetingHistoryView : public QWidget {
    Q_OBJECT

public:
    MeetingHistoryView(SessionManager& sessionManager, AppSettings& settings, QWidget* parent = nullptr);

private:
    SessionManager& m_sessionManager;
    AppSettings& m_settings;
};

} // namespace nuvra
