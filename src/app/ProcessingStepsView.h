#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

namespace nuvra {

// Fills the main window while a meeting is processed: a short list of named steps walked through
// on a fixed timer (2.5 s a step), so the user sees movement while the summary is made. The timer
// does not follow the real work; the last step stays running until the view goes away.
class ProcessingStepsView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int currentStep READ currentStep NOTIFY currentStepChanged)

public:
    using Step = QPair<QString, QString>; // symbol name, label

    // The three steps of the processing screen.
    static QList<Step> meetingSteps();
    static constexpr int stepIntervalMs = 2500;

    explicit ProcessingStepsView(QList<Step> steps, QWidget* parent = nullptr);

    int currentStep() const { return m_currentStep; }
    const QList<Step>& steps() const { return m_steps; }
    // The label of the step now running.
    QString currentLabel() const;

Q_SIGNALS:
    void currentStepChanged(int step);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QList<Step> m_steps;
    int m_currentStep = 0;
    class Private;
    Private* d = nullptr;
};

} // namespace nuvra
