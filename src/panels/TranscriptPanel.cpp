#include "panels/TranscriptPanel.h"

#include "panels/SessionStatusLabels.h"

#include <QVBoxLayout>

namespace nuvra {

TranscriptPanel::TranscriptPanel(SessionManager& sessionManager, AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager)
    , m_settings(settings) {
    setObjectName(QStringLiteral("TranscriptPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new SessionStatusLabels(m_sessionManager,
                                              SessionStatusLabels::phase | SessionStatusLabels::title,
                                              Qt::Vertical, Qt::AlignLeft | Qt::AlignVCenter, this));
    layout->addStretch();
}

} // namespace nuvra
