#pragma once

#include <QWidget>

class QLabel;
class QTimer;

namespace nuvra {

class SessionManager;

// The lines the simple window frames show of the running meeting: the phase, the session's title
// and, while recording, its elapsed time. The title is shown as written, never as markup: it may
// come from a calendar event or a stored crash copy. Main thread.
class SessionStatusLabels : public QWidget {
    Q_OBJECT

public:
    // elapsedOnlyWhileRecording hides the elapsed time outside a recording.
    enum Line { phase = 0x1, title = 0x2, elapsed = 0x4, elapsedOnlyWhileRecording = 0x8 };
    Q_DECLARE_FLAGS(Lines, Line)

    // Horizontal lays the lines out in a row (phase left, elapsed right), vertical in a column.
    SessionStatusLabels(SessionManager& sessionManager, Lines lines, Qt::Orientation orientation,
                        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter,
                        QWidget* parent = nullptr);

    QLabel* phaseLabel() const { return m_phase; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* elapsedLabel() const { return m_elapsed; }

private:
    void showPhase();
    void showSession();
    void showElapsed();

    SessionManager& m_sessionManager;
    QLabel* m_phase = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_elapsed = nullptr;
    // The duration grows with the clock rather than with any change of the session, so it is read
    // again every second while a recording runs.
    QTimer* m_ticker = nullptr;
    bool m_elapsedOnlyWhileRecording = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SessionStatusLabels::Lines)

} // namespace nuvra
