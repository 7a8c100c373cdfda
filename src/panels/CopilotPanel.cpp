#include "panels/CopilotPanel.h"

#include "engine/SessionManager.h"

#include <QLabel>
#include <QVBoxLayout>

namespace nuvra {

CopilotPanel::CopilotPanel(SessionManager& sessionManager, AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager)
    , m_settings(settings) {
    setObjectName(QStringLiteral("CopilotPanel"));

    auto* phase = new QLabel(this);
    phase->setObjectName(QStringLiteral("phaseLabel"));
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("titleLabel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(phase);
    layout->addWidget(title);
    layout->addStretch();

    const auto showPhase = [this, phase] {
        phase->setText(SessionManager::phaseName(m_sessionManager.phase()));
    };
    const auto showTitle = [this, title] { title->setText(m_sessionManager.session().title); };
    connect(&m_sessionManager, &SessionManager::phaseChanged, this, showPhase);
    connect(&m_sessionManager, &SessionManager::sessionChanged, this, showTitle);
    showPhase();
    showTitle();
}

} // namespace nuvra
