#include "panels/CompactView.h"

#include "engine/SessionManager.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace nuvra {

CompactView::CompactView(SessionManager& sessionManager, AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager)
    , m_settings(settings) {
    setObjectName(QStringLiteral("CompactView"));

    auto* phase = new QLabel(this);
    phase->setObjectName(QStringLiteral("phaseLabel"));
    auto* title = new QLabel(this);
    title->setObjectName(QStringLiteral("titleLabel"));
    auto* elapsed = new QLabel(this);
    elapsed->setObjectName(QStringLiteral("elapsedLabel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(phase);
    layout->addWidget(title);
    layout->addWidget(elapsed);
    layout->addStretch();

    // The duration grows with the clock rather than with any change of the session, so it is read
    // again every second while a recording runs.
    auto* ticker = new QTimer(this);
    ticker->setInterval(1000);
    const auto showElapsed = [this, elapsed] {
        elapsed->setText(m_sessionManager.session().formattedDuration());
    };
    connect(ticker, &QTimer::timeout, this, showElapsed);

    const auto showPhase = [this, phase, ticker, showElapsed] {
        phase->setText(SessionManager::phaseName(m_sessionManager.phase()));
        if (m_sessionManager.phase() == SessionManager::Phase::recording)
            ticker->start();
        else
            ticker->stop();
        showElapsed();
    };
    const auto showSession = [this, title, showElapsed] {
        title->setText(m_sessionManager.session().title);
        showElapsed();
    };
    connect(&m_sessionManager, &SessionManager::phaseChanged, this, showPhase);
    connect(&m_sessionManager, &SessionManager::sessionChanged, this, showSession);
    showSession();
    showPhase();
}

} // namespace nuvra
