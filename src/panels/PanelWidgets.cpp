/*
 * Makes a named, flat tool button that leaves the keyboard focus where it was when clicked.
 */
#include "panels/PanelWidgets.h"

#include <QToolButton>

namespace nuvra {

QToolButton* borderlessButton(const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace nuvra
