#include "ui/AtmosphericBackground.h"

#include "ui/NuvraTheme.h"

#include <QEasingCurve>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>

namespace nuvra {

namespace {

constexpr int swingMs = 12000;

} // namespace

AtmosphericBackground::AtmosphericBackground(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void AtmosphericBackground::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_animation) {
        // One cycle there and back; the ease-in-out is applied to each half so the axis rests
        // briefly at both ends, as a reversing animation would.
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        m_animation->setDuration(2 * swingMs);
        m_animation->setLoopCount(-1);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            const qreal t = value.toReal();
            const qreal leg = t < 0.5 ? 2 * t : 2 - 2 * t;
            const qreal swing = QEasingCurve(QEasingCurve::InOutSine).valueForProgress(leg);
            // The tints are faint enough that a step of 1 % of the swing cannot be seen; repainting
            // a whole page at every animation frame would cost the main thread for nothing.
            const bool reachesEnd = (swing <= 0 || swing >= 1) && swing != m_swing;
            if (!reachesEnd && qAbs(swing - m_swing) < 0.01)
                return;
            m_swing = swing;
            update();
        });
        m_animation->start();
        m_animate = true;
        Q_EMIT animateChanged();
    } else if (m_animation->state() == QAbstractAnimation::Paused) {
        m_animation->resume();
    }
}

void AtmosphericBackground::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (m_animation && m_animation->state() == QAbstractAnimation::Running)
        m_animation->pause();
}

void AtmosphericBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    const bool dark = NuvraTheme::isDark(palette());
    const QRectF area = rect();
    const QColor teal = NuvraTheme::teal();

    // The axis runs from the top edge's centre to the bottom edge's centre, and swings to the
    // top-leading to bottom-trailing diagonal.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal leadingX = rtl ? area.right() : area.left();
    const qreal trailingX = rtl ? area.left() : area.right();
    const QPointF start(area.center().x() + (leadingX - area.center().x()) * m_swing, area.top());
    const QPointF end(area.center().x() + (trailingX - area.center().x()) * m_swing, area.bottom());
    QLinearGradient wash(start, end);
    wash.setColorAt(0, Qt::transparent);
    wash.setColorAt(1.0 / 3, NuvraTheme::withOpacity(Qt::white, dark ? 0.015 : 0.03));
    wash.setColorAt(2.0 / 3, NuvraTheme::withOpacity(teal, dark ? 0.012 : 0.024));
    wash.setColorAt(1, Qt::transparent);
    painter.fillRect(area, wash);

    constexpr qreal inner = 40;
    constexpr qreal outer = 300;
    QRadialGradient glow(area.center(), outer);
    const QColor glowColor = NuvraTheme::withOpacity(teal, dark ? 0.02 : 0.04);
    glow.setColorAt(0, glowColor);
    glow.setColorAt(inner / outer, glowColor);
    glow.setColorAt(1, Qt::transparent);
    painter.fillRect(area, glow);
}

} // namespace nuvra
