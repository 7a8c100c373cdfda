#include "panels/ControlBar.h"

#include "engine/SessionManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace nuvra {

ControlBar::ControlBar(SessionManager& sessionManager, AppSettings& settings,
                       std::function<void(const QString&)> openWindow, QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager)
    , m_settings(settings)
    , m_openWindow(std::move(openWindow)) {
    setObjectName(QStringLiteral("ControlBar"));

    auto* phase = new QLabel(this);
    phase->setObjectName(QStringLiteral("phaseLabel"));
    auto* elapsed = new QLabel(this);
    elapsed->setObjectName(QStringLiteral("elapsedLabel"));

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(phase);
    layout->addStretch();
    layout->addWidget(elapsed);

    // The duration grows with the clock rather than with any change of the session, so it is read
    // again every second while a recording runs.
    auto* ticker = new QTimer(this);
    ticker->setInterval(1000);
    const auto showElapsed = [this, elapsed] {
        elapsed->setText(m_sessionManager.session().formattedDuration());
    };
    connect(ticker, &QTimer::timeout, this, showElapsed);
    connect(&m_sessionManager, &SessionManager::sessionChanged, this, [this, showElapsed] {
        if (m_sessionManager.phase() == SessionManager::Phase::recording)
            showElapsed();
    });

    const auto showPhase = [this, phase, elapsed, ticker, showElapsed] {
        phase->setText(SessionManager::phaseName(m_sessionManager.phase()));
        const bool recording = m_sessionManager.phase() == SessionManager::Phase::recording;
        elapsed->setVisible(recording);
        if (recording) {
            showElapsed();
            ticker->start();
        } else {
            ticker->stop();
        }
    };
    connect(&m_sessionManager, &SessionManager::phaseChanged, this, showPhase);
    showPhase();
}

} // namespace nuvra
