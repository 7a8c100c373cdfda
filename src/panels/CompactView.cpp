#include "panels/CompactView.h"

#include "panels/SessionStatusLabels.h"

#include <QVBoxLayout>

namespace nuvra {

CompactView::CompactView(SessionManager& sessionManager, AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager)
    , m_settings(settings) {
    setObjectName(QStringLiteral("CompactView"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new SessionStatusLabels(m_sessionManager,
                                              SessionStatusLabels::phase | SessionStatusLabels::title |
                                                  SessionStatusLabels::elapsed,
                                              Qt::Vertical, Qt::AlignLeft | Qt::AlignVCenter, this));
    layout->addStretch();
}

} // namespace nuvra
