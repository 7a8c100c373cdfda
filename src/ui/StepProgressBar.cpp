/*
 * Draws a progress bar whose fill glides to a new share when the step or the total changes. The
 * setters store the value and call slideToTarget(), which runs one reused animation from the share
 * now shown to targetFraction(); each tick writes m_shownFraction and repaints. Painting reads
 * m_shownFraction, while targetFraction() and progressWidth() tell the settled state even during a
 * slide.
 */
#include "ui/StepProgressBar.h"

#include "ui/NuvraTheme.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace nuvra {

StepProgressBar::StepProgressBar(int currentStep, int totalSteps, QWidget* parent)
    : QWidget(parent)
    , m_currentStep(currentStep)
    , m_totalSteps(totalSteps) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(barHeight);
    m_shownFraction = targetFraction();
    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(slideMs);
    // A spring with a damping of 0.8 passes its target only slightly before settling.
    QEasingCurve spring(QEasingCurve::OutBack);
    spring.setOvershoot(0.8);
    m_slide->setEasingCurve(spring);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shownFraction = value.toReal();
        update();
    });
}

void StepProgressBar::setCurrentStep(int step) {
    if (step == m_currentStep)
        return;
    m_currentStep = step;
    slideToTarget();
}

void StepProgressBar::setTotalSteps(int total) {
    if (total == m_totalSteps)
        return;
    m_totalSteps = total;
    slideToTarget();
}

qreal StepProgressBar::targetFraction() const {
    if (m_totalSteps < 2)
        return 1;
    // Steps count from zero: with 5 steps, step 2 gives 2 / 4 = 0.5 and step 4 fills the bar. The
    // check above also keeps the divisor from being zero.
    return qBound<qreal>(0, qreal(m_currentStep) / (m_totalSteps - 1), 1);
}

qreal StepProgressBar::progressWidth() const {
    return width() * targetFraction();
}

QSize StepProgressBar::sizeHint() const {
    return {200, barHeight};
}

void StepProgressBar::slideToTarget() {
    m_slide->stop();
    // A slide in a hidden bar would go unseen, so it takes its final share at once.
    if (!isVisible()) {
        m_shownFraction = targetFraction();
        update();
        return;
    }
    // Starting from the shown share, not the old target, keeps a change made in mid-slide from
    // jumping.
    m_slide->setStartValue(m_shownFraction);
    m_slide->setEndValue(targetFraction());
    m_slide->start();
}

void StepProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = rect();
    const qreal radius = track.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(track, radius, radius);
    painter.setClipPath(capsule);

    QColor trackColour = palette().color(QPalette::WindowText);
    trackColour.setAlphaF(0.08f);
    painter.fillPath(capsule, trackColour);

    // The spring can carry the share below 0 or above 1; the first is cut here, the second by the
    // capsule clip.
    const qreal fill = track.width() * qMax<qreal>(0, m_shownFraction);
    if (fill <= 0)
        return;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF filled(rtl ? track.right() - fill : track.left(), track.top(), fill, track.height());
    QPainterPath progress;
    progress.addRoundedRect(filled, radius, radius);
    // The gradient spans the fill itself, from its leading to its trailing end.
    QLinearGradient gradient = NuvraTheme::accentGradient(fill);
    gradient.setStart(rtl ? filled.right() : filled.left(), 0);
    gradient.setFinalStop(rtl ? filled.left() : filled.right(), 0);
    painter.fillPath(progress, gradient);
}

} // namespace nuvra
