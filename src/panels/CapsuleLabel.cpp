/*
 * Paints a translucent pill, rounded by half the height, behind a label's normal content.
 */
#include "panels/CapsuleLabel.h"

#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"

#include <QPainter>
#include <QPainterPath>

namespace nuvra {

void CapsuleLabel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(capsule, NuvraTheme::withOpacity(StyleKit::secondaryText(palette()), 0.15));
    // The label opens its own painter on this widget, so this one must finish first.
    painter.end();
    QLabel::paintEvent(event);
}

} // namespace nuvra
