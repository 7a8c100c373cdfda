#pragma once

#include <QWidget>

#include <functional>

namespace nuvra {

class AppSettings;
class SessionManager;

// The live suggestions and questions, the right pane of the live split.
class CopilotPanel : public QWidget {
    Q_OBJECT

public:
    CopilotPanel(SessionManager& sessionManager, AppSettings& settings, QWidget* parent = nullptr);

private:
    SessionManager& m_sessionManager;
    AppSettings& m_settings;
};

} // namespace nuvra
