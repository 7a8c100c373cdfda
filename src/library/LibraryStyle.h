#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRectF>
#include <QString>

class QLabel;
class QPainter;
class QWidget;

namespace nuvra {

// The text styles and small pieces the library's lists and screens share: the design's named text
// styles as sizes relative to the widget's own font (13 points being the body size), the secondary
// text colour and the duration capsule.
class LibraryStyle {
public:
    LibraryStyle() = delete;

    static QFont largeTitle(const QFont& base);  // 26
    static QFont title3(const QFont& base);      // 15
    static QFont headline(const QFont& base);    // 13, semibold
    static QFont callout(const QFont& base);     // 12
    static QFont subheadline(const QFont& base); // 11
    static QFont caption(const QFont& base);     // 10
    static QFont caption2(const QFont& base);    // 9.5

    static QColor secondaryText(const QPalette& palette);

    // A capsule filled with the theme's subtle fill around `text`, padded by the given margins; its
    // size is capsuleSize().
    static QSizeF capsuleSize(const QString& text, const QFont& font, qreal horizontalPadding,
                              qreal verticalPadding);
    static void paintCapsule(QPainter* painter, const QRectF& rect, const QString& text, const QFont& font,
                             const QPalette& palette);

    // A label showing a symbol at `side` pixels, tagged with its name.
    static QLabel* symbolLabel(const QString& symbolName, const QColor& tint, int side, QWidget* parent);
    // Draws the label's symbol anew in `tint`, as after a change between light and dark.
    static void tintSymbol(QLabel* label, const QColor& tint, int side);
    // Sets the colour a label writes in, keeping the rest of the palette it inherits.
    static void setTextColor(QLabel* label, const QColor& color);
};

} // namespace nuvra
