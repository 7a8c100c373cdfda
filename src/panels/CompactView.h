#pragma once

#include <QWidget>

#include <functional>

namespace nuvra {

class AppSettings;
class SessionManager;

// The compact window's content: the running meeting in a small window that can stay on top.
class CompactView : public QWidget {
    Q_OBJECT

public:
    CompactView(SessionManager& sessionManager, AppSettings& settings, QWidget* parent = nullptr);

private:
    SessionManager& m_sessionManager;
    AppSettings& m_settings;
};

} // namespace nuvra
