#include "panels/ControlBar.h"

#include "panels/SessionStatusLabels.h"

#include <QVBoxLayout>

namespace nuvra {

ControlBar::ControlBar(SessionManager& sessionManager, AppSettings& settings,
                       std::function<void(const QString&)> openWindow, QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager)
    , m_settings(settings)
    , m_openWindow(std::move(openWindow)) {
    setObjectName(QStringLiteral("ControlBar"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new SessionStatusLabels(
        m_sessionManager, SessionStatusLabels::phase | SessionStatusLabels::elapsedOnlyWhileRecording,
        Qt::Horizontal, Qt::AlignLeft | Qt::AlignVCenter, this));
}

} // namespace nuvra
