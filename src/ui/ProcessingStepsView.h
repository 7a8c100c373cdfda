#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

namespace nuvra {

// Fills the main window while a meeting is processed: a short list of named steps walked through
// on a fixed timer (2.5 s a step), so the user sees movement while the summary is made. The timer
// does not follow the real work; the last step stays running until the view goes away. While the
// view is hidden (a minimised window) the walk pauses and goes on from the same step when shown.
// An empty list shows the glow alone.
class ProcessingStepsView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int currentStep READ currentStep NOTIFY currentStepChanged)

public:
    using Step = QPair<QString, QString>; // symbol name, label

    // The three steps of the processing screen.
    static QList<Step> meetingSteps();
    static constexpr int stepIntervalMs = 2500;

    // How a row of the list shows: checked, with a spinner, or faint.
    enum class RowState { done, running, waiting };
    Q_ENUM(RowState)

    explicit ProcessingStepsView(QList<Step> steps, QWidget* parent = nullptr);
    ~ProcessingStepsView() override;

    int currentStep() const { return m_currentStep; }
    const QList<Step>& steps() const { return m_steps; }
    // The label of the step now running.
    QString currentLabel() const;
    // The state a row shows now; a row outside the list counts as waiting.
    RowState rowState(int row) const;

Q_SIGNALS:
    void currentStepChanged(int step);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QList<Step> m_steps;
    int m_currentStep = 0;
    void advance();
    void showStep();
    void colourRows();
    class Private;
    Private* d = nullptr;
};

} // namespace nuvra
