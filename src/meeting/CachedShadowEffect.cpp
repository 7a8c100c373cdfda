/*
 * Draws a widget with a blurred, coloured shadow beneath it, and keeps the finished shadow in
 * m_shadow. draw rebuilds it only when the source pixmap's cache key changes, so other repaints
 * cost two pixmap draws.
 */
#include "meeting/CachedShadowEffect.h"

#include "meeting/ShadowBlur.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace nuvra {

CachedShadowEffect::CachedShadowEffect(const QColor& color, int blurRadius, const QPointF& offset,
                                       QObject* parent)
    : QGraphicsEffect(parent)
    , m_color(color)
    , m_blurRadius(blurRadius)
    , m_offset(offset) {}

QRectF CachedShadowEffect::boundingRectFor(const QRectF& rect) const {
    const qreal spread = ShadowBlur::reach(m_blurRadius);
    return rect.united(rect.translated(m_offset).adjusted(-spread, -spread, spread, spread));
}

void CachedShadowEffect::draw(QPainter* painter) {
    QPoint origin;
    // The source's own picture is kept by the effect framework until the widget changes.
    const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &origin, QGraphicsEffect::NoPad);
    if (source.isNull()) {
        drawSource(painter);
        return;
    }
    const qreal ratio = source.devicePixelRatio();
    const int radius = int(std::lround(m_blurRadius * ratio));
    const int margin = ShadowBlur::reach(radius);
    if (m_shadow.isNull() || source.cacheKey() != m_sourceKey) {
        // Sizes here are in device pixels: a 200 by 80 source with margin 24 needs 248 by 128.
        QImage alpha(source.size() + QSize(2 * margin, 2 * margin), QImage::Format_Alpha8);
        alpha.fill(0);
        {
            QPainter drawing(&alpha);
            QPixmap plain = source;
            // Without this, a ratio of 2 would draw the picture at half size. It is set on a copy
            // because the source is still drawn below at its own ratio.
            plain.setDevicePixelRatio(1);
            drawing.drawPixmap(margin, margin, plain);
        }
        ShadowBlur::blur(alpha, radius);
        QImage shadow(alpha.size(), QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::transparent);
        {
            QPainter drawing(&shadow);
            drawing.drawImage(0, 0, alpha);
            drawing.setCompositionMode(QPainter::CompositionMode_SourceIn);
            // SourceIn keeps the blurred alpha and multiplies it by the colour's: 0.4 under a
            // colour of 0.5 gives 0.2.
            drawing.fillRect(shadow.rect(), m_color);
        }
        m_shadow = QPixmap::fromImage(shadow);
        m_shadow.setDevicePixelRatio(ratio);
        m_sourceKey = source.cacheKey();
    }
    // The margin goes back to logical units: 24 at ratio 2 is 12.
    painter->drawPixmap(QPointF(origin) + m_offset - QPointF(margin, margin) / ratio, m_shadow);
    painter->drawPixmap(origin, source);
}

} // namespace nuvra
