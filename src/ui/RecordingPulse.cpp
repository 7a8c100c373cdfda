/*
 * Draws a small red dot with a ring that grows and fades, driven by one looping animation. The
 * first show event creates and starts that animation; later hide and show events pause and resume
 * it. Each tick turns the eased progress into the ring's scale and opacity and asks for a repaint,
 * and painting only reads those two values.
 */
#include "ui/RecordingPulse.h"

#include "ui/NuvraTheme.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace nuvra {

namespace {

constexpr qreal ringWidth = 2;

} // namespace

RecordingPulse::RecordingPulse(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
}

QSize RecordingPulse::sizeHint() const {
    // The pen straddles the outline, so the widest ring spans diameter plus line width, both
    // scaled: 17.6 + 4.4 = 22, and the 2 spare pixels make the side 24.
    const int side = int(std::ceil(dotDiameter * maximumScale + ringWidth * maximumScale)) + 2;
    return {side, side};
}

void RecordingPulse::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_animation) {
        // Forward only: each cycle starts again at the dot's size rather than shrinking back.
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        m_animation->setDuration(cycleMs);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        m_animation->setLoopCount(-1);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            const qreal progress = qBound<qreal>(0, value.toReal(), 1);
            // Halfway through the eased progress (0.5) the scale is 1.6 and the opacity 0.3.
            m_ringScale = 1 + (maximumScale - 1) * progress;
            m_ringOpacity = restingOpacity * (1 - progress);
            update();
        });
        m_animation->start();
        // Hiding leaves this true, so the signal goes out once, at the first show.
        m_isPulsing = true;
        Q_EMIT isPulsingChanged();
    } else if (m_animation->state() == QAbstractAnimation::Paused) {
        m_animation->resume();
    }
}

void RecordingPulse::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_animation && m_animation->state() == QAbstractAnimation::Running)
        m_animation->pause();
}

void RecordingPulse::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const qreal radius = dotDiameter / 2;
    const QColor red = NuvraTheme::recordingRed();

    painter.setPen(Qt::NoPen);
    painter.setBrush(red);
    painter.drawEllipse(centre, radius, radius);

    // The ring is the dot's outline scaled about the centre, its line scaled with it.
    QColor ring = red;
    ring.setAlphaF(0.4f);
    // Multiplies with the ring colour's own alpha: a cycle starts at 0.6 * 0.4 = 0.24. Set after
    // the dot is drawn, which therefore stays solid and unscaled.
    painter.setOpacity(m_ringOpacity);
    painter.translate(centre);
    painter.scale(m_ringScale, m_ringScale);
    painter.setPen(QPen(ring, ringWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(0, 0), radius, radius);
}

} // namespace nuvra
