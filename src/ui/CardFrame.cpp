#include "ui/CardFrame.h"

#include "ui/NuvraTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace nuvra {

CardFrame::CardFrame(QWidget* parent)
    : CardFrame(QColor(), parent) {}

CardFrame::CardFrame(const QColor& accent, QWidget* parent)
    : QFrame(parent)
    , m_accent(accent) {
    setFrameShape(QFrame::NoFrame);
    setContentsMargins(padding, padding, padding, padding);
}

void CardFrame::setAccent(const QColor& accent) {
    m_accent = accent;
    update();
}

void CardFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = rect();
    QPainterPath shape;
    shape.addRoundedRect(card, cornerRadius, cornerRadius);

    painter.fillPath(shape, NuvraTheme::cardFill(palette()));

    if (hasAccent()) {
        // Cutting the bar out of the card's own shape rounds its outer corners exactly like the
        // card's and leaves its inner ones square.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QRectF strip(rtl ? card.right() - accentBarWidth : card.left(), card.top(), accentBarWidth,
                           card.height());
        QPainterPath bar;
        bar.addRect(strip);
        QColor barColour = m_accent;
        barColour.setAlphaF(m_accent.alphaF() * 0.7f);
        painter.fillPath(shape.intersected(bar), barColour);
    }

    // Stroked inside the edge: the pen's centre line runs a half width in.
    constexpr qreal strokeWidth = 0.5;
    const QRectF edge = card.adjusted(strokeWidth / 2, strokeWidth / 2, -strokeWidth / 2, -strokeWidth / 2);
    painter.setPen(QPen(NuvraTheme::cardStroke(palette()), strokeWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(edge, cornerRadius - strokeWidth / 2, cornerRadius - strokeWidth / 2);
}

} // namespace nuvra
