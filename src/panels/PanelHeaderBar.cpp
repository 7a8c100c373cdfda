/*
 * Lays out a padded row over a filled background; callers add controls through row().
 */
#include "panels/PanelHeaderBar.h"

#include "ui/NuvraTheme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace nuvra {

PanelHeaderBar::PanelHeaderBar(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("panelHeaderBar"));
    // Vertical padding takes 20 of the 44, so a row up to 24 high fits; one 30 high needs 50.
    setMinimumHeight(minimumBarHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    m_row->setAlignment(Qt::AlignVCenter);
}

void PanelHeaderBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), NuvraTheme::headerFill(palette()));
}

} // namespace nuvra
