/*
 * Paints a radial gradient in a square widget whose fixed size follows from the radius. Changing
 * the colour only asks for a repaint, while changing the radius also resizes the widget. Nothing
 * is cached: each painting works the opacity out anew from the colour and the current palette.
 */
#include "ui/AmbientGlow.h"

#include "ui/NuvraTheme.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace nuvra {

AmbientGlow::AmbientGlow(const QColor& color, qreal radius, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
    , m_radius(qMax<qreal>(0, radius)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The size must be set again whenever the radius changes, as setRadius does, or the outer
    // fall-off would be clipped.
    setFixedSize(sizeHint());
}

void AmbientGlow::setColor(const QColor& color) {
    m_color = color;
    update();
}

void AmbientGlow::setRadius(qreal radius) {
    m_radius = qMax<qreal>(0, radius);
    setFixedSize(sizeHint());
    update();
}

qreal AmbientGlow::centerOpacity() const {
    return centerOpacity(NuvraTheme::isDark(palette()));
}

QSize AmbientGlow::sizeHint() const {
    // A radius of 40 gives 2 × (40 + 20) = 120 a side; a fraction is rounded up so the glow still
    // fits.
    const int side = int(std::ceil(2 * (m_radius + blurRadius)));
    return {side, side};
}

void AmbientGlow::paintEvent(QPaintEvent*) {
    // A radius of 0 still leaves a widget 40 wide, but nothing is drawn in it.
    if (m_radius <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // A blurred linear fall-off is another smooth fall-off reaching a little further; drawing it as
    // such a gradient keeps the glow a gradient rather than an image to filter.
    const QPointF centre = QRectF(rect()).center();
    const qreal outer = m_radius + blurRadius;
    // The colour's own alpha counts too: half transparent in a dark appearance gives 0.5 × 0.25 =
    // 0.125.
    const qreal opacity = m_color.alphaF() * centerOpacity();
    auto at = [this](qreal alpha) {
        QColor color = m_color;
        color.setAlphaF(float(alpha));
        return color;
    };
    QRadialGradient gradient(centre, outer);
    // For a radius of 60, outer is 80 and edge 0.75, so the stops lie at 0, 0.375, 0.75 and 1.
    const qreal edge = m_radius / outer;
    gradient.setColorAt(0, at(opacity));
    gradient.setColorAt(edge * 0.5, at(opacity * 0.55));
    gradient.setColorAt(edge, at(opacity * 0.12));
    gradient.setColorAt(1, at(0));
    painter.setBrush(gradient);
    painter.drawEllipse(centre, outer, outer);
}

} // namespace nuvra
