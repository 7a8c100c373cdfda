#include "meeting/PostMeetingView.h"

#include "panels/SessionStatusLabels.h"

#include <QVBoxLayout>

namespace nuvra {

PostMeetingView::PostMeetingView(SessionManager& sessionManager, AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager)
    , m_settings(settings) {
    setObjectName(QStringLiteral("PostMeetingView"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    m_labels =
        new SessionStatusLabels(m_sessionManager, SessionStatusLabels::phase | SessionStatusLabels::title,
                                Qt::Vertical, Qt::AlignCenter, this);
    layout->addWidget(m_labels);
    layout->addStretch();
}

QLabel* PostMeetingView::phaseLabel() const {
    return m_labels->phaseLabel();
}

QLabel* PostMeetingView::titleLabel() const {
    return m_labels->titleLabel();
}

} // namespace nuvra
