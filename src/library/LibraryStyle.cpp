/*
 * Derives the library's fonts, colours and small painted pieces from the font or palette a caller
 * passes in, and keeps no state of its own. The sized styles go through scaled(), so they grow
 * with the base font. A capsule takes two steps that need the same font: capsuleSize() measures
 * it, then paintCapsule() draws into a rectangle of that size.
 */
#include "library/LibraryStyle.h"

#include "ui/NuvraTheme.h"
#include "ui/SymbolIcon.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace nuvra {

namespace {

QFont scaled(const QFont& base, qreal points) {
    QFont font = base;
    // A base of 10 points gives 20 for the style of size 26. The base must be sized in points, as
    // pointSizeF() is -1 for a font set in pixels.
    font.setPointSizeF(base.pointSizeF() * points / 13.0);
    return font;
}

} // namespace

QFont LibraryStyle::largeTitle(const QFont& base) {
    return scaled(base, 26);
}

QFont LibraryStyle::title3(const QFont& base) {
    return scaled(base, 15);
}

QFont LibraryStyle::headline(const QFont& base) {
    QFont font = base;
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont LibraryStyle::callout(const QFont& base) {
    return scaled(base, 12);
}

QFont LibraryStyle::subheadline(const QFont& base) {
    return scaled(base, 11);
}

QFont LibraryStyle::caption(const QFont& base) {
    return scaled(base, 10);
}

QFont LibraryStyle::caption2(const QFont& base) {
    return scaled(base, 9.5);
}

QColor LibraryStyle::secondaryText(const QPalette& palette) {
    return NuvraTheme::withOpacity(palette.color(QPalette::WindowText), 0.6);
}

QSizeF LibraryStyle::capsuleSize(const QString& text, const QFont& font, qreal horizontalPadding,
                                 qreal verticalPadding) {
    const QFontMetricsF metrics(font);
    return {metrics.horizontalAdvance(text) + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding};
}

void LibraryStyle::paintCapsule(QPainter* painter, const QRectF& rect, const QString& text, const QFont& font,
                                const QPalette& palette) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    // A radius of half the height makes both ends full half circles.
    capsule.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    painter->fillPath(capsule, NuvraTheme::subtleFill(palette));
    painter->setFont(font);
    painter->setPen(secondaryText(palette));
    painter->drawText(rect, Qt::AlignCenter, text);
    painter->restore();
}

QLabel* LibraryStyle::symbolLabel(const QString& symbolName, const QColor& tint, int side, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    // The tag comes first, because tintSymbol() reads the symbol's name back from the label.
    SymbolIcon::tag(label, symbolName);
    tintSymbol(label, tint, side);
    return label;
}

void LibraryStyle::tintSymbol(QLabel* label, const QColor& tint, int side) {
    // A side of 16 on a screen of ratio 2 asks for 32 device pixels.
    label->setPixmap(SymbolIcon::icon(SymbolIcon::symbolOf(label), tint)
                         .pixmap(QSize(side, side), label->devicePixelRatioF()));
}

void LibraryStyle::setTextColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace nuvra
