#include "panels/PanelWidgets.h"

#include "ui/SymbolIcon.h"

#include <QLabel>
#include <QToolButton>

namespace nuvra {

QToolButton* borderlessButton(const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void setSymbol(QAbstractButton* button, const QString& symbol, const QColor& tint) {
    button->setIcon(SymbolIcon::icon(symbol, tint));
    SymbolIcon::tag(button, symbol);
}

void setSymbol(QLabel* label, const QString& symbol, const QColor& tint, int side) {
    label->setPixmap(SymbolIcon::icon(symbol, tint).pixmap(QSize(side, side), label->devicePixelRatioF()));
    SymbolIcon::tag(label, symbol);
}

void setTextColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

} // namespace nuvra
