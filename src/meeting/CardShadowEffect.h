#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QPixmap>

namespace nuvra {

// A soft shadow under a rounded card, drawn from the card's shape rather than from a picture of the
// card: the blurred corner and edge are made once per colour and stretched along the card, and the
// card itself is painted straight through. A drop shadow effect instead paints the whole card off
// screen and blurs it at every repaint, which made a long review slow to show and to scroll. The
// shadow lies around the card only, since the card's fill lets through what is under it.
class CardShadowEffect : public QGraphicsEffect {
    Q_OBJECT

public:
    CardShadowEffect(const QColor& color, qreal cornerRadius, int blurRadius, const QPointF& offset,
                     QObject* parent = nullptr);

    QColor color() const { return m_color; }
    int blurRadius() const { return m_blurRadius; }
    QPointF offset() const { return m_offset; }

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    // The shadow of a card just large enough to have straight edges, blurred, as nine patches.
    QPixmap ninePatch() const;
    int patchSide() const;

    QColor m_color;
    qreal m_cornerRadius;
    int m_blurRadius;
    QPointF m_offset;
    mutable QPixmap m_patch;
};

} // namespace nuvra
