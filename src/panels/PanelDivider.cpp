/*
 * Paints a rule of fixed height that stretches with its layout, taking its colour from the palette
 * at each paint.
 */
#include "panels/PanelDivider.h"
#include "ui/StyleKit.h"

#include <QPainter>

namespace nuvra {

PanelDivider::PanelDivider(QWidget* parent)
    : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PanelDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), StyleKit::onPrimary(palette(), 0.15));
}

} // namespace nuvra
