#include "meeting/PreMeetingView.h"

#include "panels/SessionStatusLabels.h"

#include <QVBoxLayout>

namespace nuvra {

PreMeetingView::PreMeetingView(SessionManager& sessionManager, AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager)
    , m_settings(settings) {
    setObjectName(QStringLiteral("PreMeetingView"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    m_labels =
        new SessionStatusLabels(m_sessionManager, SessionStatusLabels::phase | SessionStatusLabels::title,
                                Qt::Vertical, Qt::AlignCenter, this);
    layout->addWidget(m_labels);
    layout->addStretch();
}

QLabel* PreMeetingView::phaseLabel() const {
    return m_labels->phaseLabel();
}

QLabel* PreMeetingView::titleLabel() const {
    return m_labels->titleLabel();
}

} // namespace nuvra
