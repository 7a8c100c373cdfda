#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QPixmap>

namespace nuvra {

// A drop shadow for a widget whose picture seldom changes (an icon): the blurred shadow is made from
// the widget's picture once and kept while that picture stays the same. A drop shadow effect blurs
// it again at every repaint, and a screen whose background drifts repaints it many times a second.
class CachedShadowEffect : public QGraphicsEffect {
    Q_OBJECT

public:
    CachedShadowEffect(const QColor& color, int blurRadius, const QPointF& offset, QObject* parent = nullptr);

    QColor color() const { return m_color; }
    int blurRadius() const { return m_blurRadius; }
    QPointF offset() const { return m_offset; }

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    QColor m_color;
    int m_blurRadius;
    QPointF m_offset;
    QPixmap m_shadow;
    qint64 m_sourceKey = 0;
};

} // namespace nuvra
