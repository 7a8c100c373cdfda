/*
 * Draws an icon at an opacity set by one endless animation, which is created on the first show.
 * Each animation value updates the opacity and asks for a repaint. Hiding pauses the animation and
 * showing resumes it, so the breath goes on from the same point.
 */
#include "ui/BreathingIcon.h"

#include "ui/SymbolIcon.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

namespace nuvra {

BreathingIcon::BreathingIcon(const QString& symbolName, const QColor& color, int size, QWidget* parent)
    : QWidget(parent)
    , m_symbolName(symbolName)
    , m_color(color)
    , m_size(qMax(1, size))
    , m_icon(SymbolIcon::icon(symbolName, color)) {
    SymbolIcon::tag(this, symbolName);
    setFixedSize(sizeHint());
}

QSize BreathingIcon::sizeHint() const {
    return {m_size, m_size};
}

void BreathingIcon::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_animation) {
        // One breath in and out per cycle, eased on each half as a reversing animation would be.
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        m_animation->setDuration(2 * breathMs);
        // A loop count of -1 repeats without end; the opacity is faintest at both ends of a cycle,
        // so the wrap does not jump.
        m_animation->setLoopCount(-1);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            const qreal t = value.toReal();
            // Folds the cycle into a rise and a fall: t = 0.25 and t = 0.75 both give a leg of
            // 0.5, hence an opacity of 0.15 + 0.25 × 0.5 = 0.275.
            const qreal leg = qBound<qreal>(0, t < 0.5 ? 2 * t : 2 - 2 * t, 1);
            m_opacity = faintest +
                        (strongest - faintest) * QEasingCurve(QEasingCurve::InOutSine).valueForProgress(leg);
            update();
        });
        m_animation->start();
        m_breathing = true;
        Q_EMIT breathingChanged();
    } else if (m_animation->state() == QAbstractAnimation::Paused) {
        m_animation->resume();
    }
}

void BreathingIcon::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Only a running animation is paused, and showEvent resumes only a paused one.
    if (m_animation && m_animation->state() == QAbstractAnimation::Running)
        m_animation->pause();
}

void BreathingIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    m_icon.paint(&painter, rect());
}

} // namespace nuvra
