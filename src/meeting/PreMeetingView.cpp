#include "meeting/PreMeetingView.h"

#include "engine/SessionManager.h"

#include <QLabel>
#include <QVBoxLayout>

namespace nuvra {

PreMeetingView::PreMeetingView(SessionManager& sessionManager, AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager)
    , m_settings(settings) {
    setObjectName(QStringLiteral("PreMeetingView"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    m_phaseLabel = new QLabel(this);
    m_phaseLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_phaseLabel);
    m_titleLabel = new QLabel(this);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    // A title comes from a calendar event or a stored crash copy: shown as written, never as markup.
    m_titleLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(m_titleLabel);
    layout->addStretch();
    connect(&m_sessionManager, &SessionManager::phaseChanged, this, &PreMeetingView::refresh);
    connect(&m_sessionManager, &SessionManager::sessionChanged, this, &PreMeetingView::refresh);
    refresh();
}

void PreMeetingView::refresh() {
    m_phaseLabel->setText(SessionManager::phaseName(m_sessionManager.phase()));
    m_titleLabel->setText(m_sessionManager.session().title);
}

} // namespace nuvra
