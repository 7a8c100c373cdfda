/*
 * Lays out and paints a row of key caps, one for each string. capSizes measures the texts, and
 * both sizeHint and capRects build on it, so the space asked for and the caps drawn agree as long
 * as they use the same font. Painting works the rectangles out afresh each time, which lets the
 * row follow the widget's size and layout direction.
 */
#include "ui/KeyCapGroup.h"

#include "ui/NuvraTheme.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>

#include <cmath>

namespace nuvra {

namespace {

QFont capFont() {
    QFont font = QGuiApplication::font();
    font.setPointSizeF(11);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

KeyCapGroup::KeyCapGroup(const QStringList& keys, QWidget* parent)
    : QWidget(parent)
    , m_keys(keys) {
    // Measuring and painting both read font(), so setting it on the widget keeps the caps fitted
    // to their texts.
    setFont(capFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KeyCapGroup::setKeys(const QStringList& keys) {
    if (keys == m_keys)
        return;
    m_keys = keys;
    // The size policy is fixed, so a layout gives the row its new width only when told that the
    // hint has changed.
    updateGeometry();
    update();
}

QList<QSizeF> KeyCapGroup::capSizes() const {
    const QFontMetricsF metrics(font());
    QList<QSizeF> sizes;
    for (const QString& key : m_keys) {
        const qreal textWidth = metrics.horizontalAdvance(key);
        // The height comes from the font and not from the text, so all caps are equally tall.
        sizes.append(QSizeF(textWidth + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding));
    }
    return sizes;
}

QList<QRectF> KeyCapGroup::capRects() const {
    const QList<QSizeF> sizes = capSizes();
    qreal rowWidth = 0;
    qreal rowHeight = 0;
    for (const QSizeF& size : sizes) {
        rowWidth += size.width();
        rowHeight = qMax(rowHeight, size.height());
    }
    // There is one gap fewer than there are caps; without the test an empty row would get a
    // negative width.
    if (!sizes.isEmpty())
        rowWidth += capSpacing * (sizes.size() - 1);

    // The row is centred; within it the caps run in reading order.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // This turns negative when the widget is narrower than the row, which then sticks out equally
    // on both sides.
    const qreal left = (width() - rowWidth) / 2;
    const qreal middle = height() / 2.0;
    QList<QRectF> rects;
    // Right to left, x is the right edge of the next cap and moves leftwards. With caps 20 and 30
    // wide, the first ends at the row's right edge and the second starts at its left edge. The
    // rectangles stay in the order of the keys.
    qreal x = rtl ? left + rowWidth : left;
    for (const QSizeF& size : sizes) {
        const qreal capLeft = rtl ? x - size.width() : x;
        rects.append(QRectF(QPointF(capLeft, middle - size.height() / 2), size));
        x = rtl ? capLeft - capSpacing : capLeft + size.width() + capSpacing;
    }
    return rects;
}

QSize KeyCapGroup::sizeHint() const {
    const QList<QSizeF> sizes = capSizes();
    qreal rowWidth = 0;
    // Starting from the height of one cap keeps the row's height even when there are no keys.
    qreal rowHeight = QFontMetricsF(font()).height() + 2 * verticalPadding;
    for (const QSizeF& size : sizes)
        rowWidth += size.width();
    if (!sizes.isEmpty())
        rowWidth += capSpacing * (sizes.size() - 1);
    // Room below for the half-pixel shadow.
    return {int(std::ceil(rowWidth)), int(std::ceil(rowHeight + 1))};
}

void KeyCapGroup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    const QColor primary = palette().color(QPalette::WindowText);
    const QList<QRectF> rects = capRects();
    for (int index = 0; index < rects.size(); ++index) {
        const QRectF cap = rects.at(index);
        // A soft shadow half a pixel down.
        painter.setPen(Qt::NoPen);
        painter.setBrush(NuvraTheme::withOpacity(Qt::black, 0.06));
        painter.drawRoundedRect(cap.translated(0, 0.5), cornerRadius, cornerRadius);

        painter.setBrush(NuvraTheme::withOpacity(primary, 0.06));
        painter.setPen(QPen(NuvraTheme::withOpacity(primary, 0.12), 0.5));
        // The inset of 0.25 is half the pen's width, so the outline stays within the cap; the
        // corner radius shrinks by the same amount to stay concentric.
        painter.drawRoundedRect(cap.adjusted(0.25, 0.25, -0.25, -0.25), cornerRadius - 0.25,
                                cornerRadius - 0.25);

        painter.setPen(primary);
        // capRects returns one rectangle per key in the same order, so the index fits both lists.
        painter.drawText(cap, Qt::AlignCenter, m_keys.at(index));
    }
}

} // namespace nuvra
