/*
 * Turns a confidence number into a word, a colour and a painted capsule; word and colour share the
 * same two thresholds, and painting takes its box from the size query, so space reserved by that
 * size matches what is drawn.
 */
#include "panels/ConfidenceBadge.h"

#include "core/DynamicTypeSize.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace nuvra {

namespace {

QFont badgeFont(DynamicTypeSize typeSize) {
    // The theme's badge face at medium weight; 10 against the 11 of the second caption, so it keeps
    // that proportion to the panel's text as the text size changes.
    QFont font = NuvraTheme::badgeFont();
    font.setWeight(QFont::Medium);
    // Scaling by 10/11 turns a caption of 11 points into 10, and one of 22 into 20.
    font.setPointSizeF(StyleKit::font(TextStyle::caption2, typeSize).pointSizeF() * 10.0 / 11.0);
    return font;
}

} // namespace

QString ConfidenceBadge::text() const {
    // Tested from the top down with inclusive bounds: 0.8 is "High", 0.79 and 0.5 are "Med", 0.49
    // is "Low".
    if (m_confidence >= highFrom)
        return QStringLiteral("High");
    if (m_confidence >= mediumFrom)
        return QStringLiteral("Med");
    return QStringLiteral("Low");
}

QColor ConfidenceBadge::color(const QPalette& palette) const {
    if (m_confidence >= highFrom)
        return NuvraTheme::green();
    if (m_confidence >= mediumFrom)
        return NuvraTheme::accent();
    return StyleKit::secondaryText(palette);
}

QSizeF ConfidenceBadge::size(DynamicTypeSize typeSize) const {
    const QFontMetricsF metrics(badgeFont(typeSize));
    // The width follows the word, so badges differ in width; the padding adds 10 across and 2
    // down.
    return {metrics.horizontalAdvance(text()) + 2 * horizontalPadding,
            metrics.height() + 2 * verticalPadding};
}

void ConfidenceBadge::paint(QPainter* painter, const QPointF& topLeft, const QPalette& palette,
                            DynamicTypeSize typeSize) const {
    const QRectF box(topLeft, size(typeSize));
    const QColor colour = color(palette);
    // The caller's painter gets its font, pen and hints back at the restore below.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    // A radius of half the height makes the ends half circles.
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter->fillPath(capsule, NuvraTheme::withOpacity(colour, 0.15));
    painter->setFont(badgeFont(typeSize));
    painter->setPen(colour);
    painter->drawText(box, Qt::AlignCenter, text());
    painter->restore();
}

} // namespace nuvra
