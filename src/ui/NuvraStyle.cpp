#include "ui/NuvraStyle.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOption>

namespace nuvra {

namespace {

// How far the indicator's outline goes from the window towards the text: the strength of secondary
// text, which reads at well over 3 to 1 on the window in both appearances.
constexpr qreal outlineStrength = 0.6;

QColor blended(const QColor& from, const QColor& to, qreal amount) {
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * amount),
                            float(from.greenF() + (to.greenF() - from.greenF()) * amount),
                            float(from.blueF() + (to.blueF() - from.blueF()) * amount));
}

} // namespace

NuvraStyle::NuvraStyle()
    : QProxyStyle(QStyleFactory::create(QApplication::style() ? QApplication::style()->name()
                                                              : QStringLiteral("Fusion"))) {}

void NuvraStyle::install() {
    QApplication::setStyle(new NuvraStyle);
}

void NuvraStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    const bool indicator = element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton;
    if (!indicator || !(option->state & State_Enabled)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // The base style draws the outline as the window colour darkened by 140 %; handing it a window
    // that much lighter than the wanted outline gets that outline, in the base style's own shape,
    // without touching how the rest of the indicator is drawn.
    const QPalette& palette = option->palette;
    const QColor outline =
        blended(palette.color(QPalette::Window), palette.color(QPalette::WindowText), outlineStrength);
    // Copied as what it is: the options have no virtual destructor, nor a virtual copy.
    const auto drawWithOutline = [&](auto copy) {
        copy.palette.setColor(QPalette::Window, outline.lighter(140));
        QProxyStyle::drawPrimitive(element, &copy, painter, widget);
    };
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option))
        drawWithOutline(*button);
    else if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option))
        drawWithOutline(*item);
    else
        drawWithOutline(*option);
}

} // namespace nuvra
