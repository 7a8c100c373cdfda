#pragma once

#include <QWidget>

#include <functional>

namespace nuvra {

class AppSettings;
class SessionManager;

// The live transcript, the left pane of the live split.
class TranscriptPanel : public QWidget {
    Q_OBJECT

public:
    TranscriptPanel(SessionManager& sessionManager, AppSettings& settings, QWidget* parent = nullptr);

private:
    SessionManager& m_sessionManager;
    AppSettings& m_settings;
};

} // namespace nuvra
