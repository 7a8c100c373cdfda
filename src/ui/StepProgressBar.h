#pragma once

#include <QWidget>

class QVariantAnimation;

namespace nuvra {

// A thin bar (4 high, as wide as offered) showing how far a flow of pages has come: a faint track
// and, from the leading edge, a capsule in the accent gradient covering currentStep ÷ (totalSteps
// − 1) of it; the whole bar when there are fewer than two steps, nothing for a negative share, and
// at most the whole bar. A change of step slides the fill with a slight spring.
class StepProgressBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int currentStep READ currentStep WRITE setCurrentStep)
    Q_PROPERTY(int totalSteps READ totalSteps WRITE setTotalSteps)
    Q_PROPERTY(qreal shownFraction READ shownFraction)

public:
    static constexpr int barHeight = 4;
    static constexpr int slideMs = 450;

    StepProgressBar(int currentStep, int totalSteps, QWidget* parent = nullptr);

    int currentStep() const { return m_currentStep; }
    void setCurrentStep(int step);
    int totalSteps() const { return m_totalSteps; }
    void setTotalSteps(int total);

    // The share of the width the fill reaches once it has settled, between 0 and 1.
    qreal targetFraction() const;
    // The share it covers now, during a slide too (a spring may pass the target a little).
    qreal shownFraction() const { return m_shownFraction; }
    // The settled width of the fill in pixels, cut at the end of the track.
    qreal progressWidth() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void slideToTarget();

    int m_currentStep;
    int m_totalSteps;
    qreal m_shownFraction = 0;
    QVariantAnimation* m_slide = nullptr;
};

} // namespace nuvra
