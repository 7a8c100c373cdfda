/*
 * Shows a session's phase, title and elapsed time in up to three labels, chosen by flags at
 * construction. Signals of the session manager refresh the phase and title, while a timer
 * refreshes the elapsed time as long as a recording runs. Labels that were not asked for stay
 * null, so the show methods test each pointer before using it.
 */
#include "panels/SessionStatusLabels.h"

#include "engine/SessionManager.h"

#include <QBoxLayout>
#include <QLabel>
#include <QTimer>

namespace nuvra {

SessionStatusLabels::SessionStatusLabels(SessionManager& sessionManager, Lines lines,
                                         Qt::Orientation orientation, Qt::Alignment alignment,
                                         QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager) {
    auto* layout = new QBoxLayout(
        orientation == Qt::Horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto addLabel = [this, layout, alignment](const QString& name) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        label->setAlignment(alignment);
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
        return label;
    };
    if (lines & phase)
        m_phase = addLabel(QStringLiteral("phaseLabel"));
    if (lines & title)
        m_title = addLabel(QStringLiteral("titleLabel"));
    m_elapsedOnlyWhileRecording = lines.testFlag(elapsedOnlyWhileRecording);
    // Either elapsed flag makes the label, and the timer is made along with it;
    // elapsedOnlyWhileRecording needs no elapsed flag beside it.
    if (lines & (elapsed | elapsedOnlyWhileRecording)) {
        // The stretch takes the spare width, which pushes the elapsed time to the far end of the
        // row.
        if (orientation == Qt::Horizontal)
            layout->addStretch();
        m_elapsed = addLabel(QStringLiteral("elapsedLabel"));
        m_ticker = new QTimer(this);
        m_ticker->setInterval(1000);
        connect(m_ticker, &QTimer::timeout, this, &SessionStatusLabels::showElapsed);
    }

    connect(&m_sessionManager, &SessionManager::phaseChanged, this, &SessionStatusLabels::showPhase);
    connect(&m_sessionManager, &SessionManager::sessionChanged, this, &SessionStatusLabels::showSession);
    // The signals report only later changes, so the present state is read once here; showPhase()
    // also starts the timer if a recording already runs.
    showSession();
    showPhase();
}

void SessionStatusLabels::showPhase() {
    if (m_phase)
        m_phase->setText(SessionManager::phaseName(m_sessionManager.phase()));
    const bool recording = m_sessionManager.phase() == SessionManager::Phase::recording;
    if (m_ticker) {
        if (recording)
            m_ticker->start();
        else
            m_ticker->stop();
    }
    if (m_elapsed && m_elapsedOnlyWhileRecording)
        m_elapsed->setVisible(recording);
    // Refreshes at once on a phase change, without waiting up to a second for the timer, which no
    // longer ticks once the recording has ended.
    showElapsed();
}

void SessionStatusLabels::showSession() {
    if (m_title)
        m_title->setText(m_sessionManager.session().title);
    showElapsed();
}

void SessionStatusLabels::showElapsed() {
    if (m_elapsed)
        m_elapsed->setText(m_sessionManager.session().formattedDuration());
}

} // namespace nuvra
