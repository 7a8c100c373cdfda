#include "panels/CopilotPanel.h"

#include "panels/SessionStatusLabels.h"

#include <QVBoxLayout>

namespace nuvra {

CopilotPanel::CopilotPanel(SessionManager& sessionManager, AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager)
    , m_settings(settings) {
    setObjectName(QStringLiteral("CopilotPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new SessionStatusLabels(m_sessionManager,
                                              SessionStatusLabels::phase | SessionStatusLabels::title,
                                              Qt::Vertical, Qt::AlignLeft | Qt::AlignVCenter, this));
    layout->addStretch();
}

} // namespace nuvra
