/*
 * Paints a soft shadow around a rounded card, then the card itself. The first draw that needs a
 * shadow renders a small blurred rounded square, tints it and keeps it; later draws stretch that
 * picture to the card's size. Colour, radii and offset are set only in the constructor, so the
 * kept picture never goes stale.
 */
#include "meeting/CardShadowEffect.h"

#include "meeting/ShadowBlur.h"
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <qdrawutil.h>

#include <cmath>

namespace nuvra {

CardShadowEffect::CardShadowEffect(const QColor& color, qreal cornerRadius, int blurRadius,
                                   const QPointF& offset, QObject* parent)
    : QGraphicsEffect(parent)
    , m_color(color)
    , m_cornerRadius(cornerRadius)
    , m_blurRadius(blurRadius)
    , m_offset(offset) {}

QRectF CardShadowEffect::boundingRectFor(const QRectF& rect) const {
    // The union keeps the card's own area inside the bounds even when the offset moves the shadow
    // past one of its edges.
    const qreal spread = m_blurRadius;
    return rect.united(rect.translated(m_offset).adjusted(-spread, -spread, spread, spread));
}

int CardShadowEffect::patchSide() const {
    // From the picture's edge to its middle: the blur outside the card, the corner, the blur inside.
    return m_blurRadius + int(std::ceil(m_cornerRadius)) + m_blurRadius;
}

QPixmap CardShadowEffect::ninePatch() const {
    if (!m_patch.isNull())
        return m_patch;
    const int margin = m_blurRadius;
    const int patch = patchSide();
    // The extra pixel is the straight middle that gets stretched: blur 12 and radius 10 give
    // patches of 34 and a side of 69.
    const int side = 2 * patch + 1;
    QImage alpha(side, side, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        // The painter's scope ends before the blur works on the image's pixels.
        QPainter painter(&alpha);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(margin, margin, side - 2 * margin, side - 2 * margin), m_cornerRadius,
                             m_cornerRadius);
        painter.fillPath(shape, Qt::black);
    }
    ShadowBlur::blur(alpha, m_blurRadius);
    QImage shadow(side, side, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        QPainter painter(&shadow);
        painter.drawImage(0, 0, alpha);
        // SourceIn keeps the blurred alpha as coverage and takes the colour from the fill, scaling
        // the colour's own alpha by it.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(shadow.rect(), m_color);
    }
    m_patch = QPixmap::fromImage(shadow);
    return m_patch;
}

void CardShadowEffect::draw(QPainter* painter) {
    const QRect card = sourceBoundingRect(Qt::LogicalCoordinates).toAlignedRect();
    if (m_color.alpha() > 0 && !card.isEmpty()) {
        const int margin = m_blurRadius;
        const int patch = patchSide();
        const QRect target = card.translated(m_offset.toPoint()).adjusted(-margin, -margin, margin, margin);
        // A card too small for the corners scales them down with it.
        const int fits = std::min({patch, target.width() / 2, target.height() / 2});
        // Only around the card: its fill is nearly clear, and a shadow under it would tint it all.
        QPainterPath outside;
        outside.addRect(target);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(card), m_cornerRadius, m_cornerRadius);
        painter->save();
        painter->setClipPath(outside.subtracted(shape), Qt::IntersectClip);
        // The source is always cut at the full patch, the target at what fits: a target 50 wide
        // squeezes corners of 34 into 25.
        qDrawBorderPixmap(painter, target, QMargins(fits, fits, fits, fits), ninePatch(),
                          QRect(QPoint(), ninePatch().size()), QMargins(patch, patch, patch, patch),
                          QTileRules(Qt::StretchTile));
        painter->restore();
    }
    drawSource(painter);
}

} // namespace nuvra
