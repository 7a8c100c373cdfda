/*
 * Draws the grip and turns mouse movement into dragStarted, dragged and dragEnded signals. A left
 * press arms the handle, a move past the threshold starts the drag, and the release disarms it;
 * resizing is left to whoever receives the signals.
 */
#include "panels/ChatResizeHandle.h"
#include "ui/StyleKit.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace nuvra {

ChatResizeHandle::ChatResizeHandle(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("chatResizeHandle"));
    setFixedHeight(hitHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::SizeVerCursor);
    setAccessibleName(QStringLiteral("Resize chat"));
}

void ChatResizeHandle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, width(), barHeight), StyleKit::onPrimary(palette(), 0.15));
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(width() / 2.0 - 18, 0, 36, barHeight), barHeight / 2.0, barHeight / 2.0);
    painter.fillPath(capsule, StyleKit::onPrimary(palette(), 0.3));
}

void ChatResizeHandle::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_dragging = false;
    // Kept in screen coordinates, because the handle moves under the pointer while its neighbour
    // is resized and local positions would shift with it.
    m_pressY = event->globalPosition().y();
    event->accept();
}

void ChatResizeHandle::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressed) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const qreal translation = event->globalPosition().y() - m_pressY;
    if (!m_dragging) {
        // The press point stays the origin after the threshold. Pressed at 500, a move to 506
        // reports nothing; a move to 511 emits dragStarted and then dragged(11).
        if (qAbs(translation) < minimumDistance)
            return;
        m_dragging = true;
        Q_EMIT dragStarted();
    }
    Q_EMIT dragged(qRound(translation));
    event->accept();
}

void ChatResizeHandle::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Copied before the flags are cleared, so a slot on dragEnded finds the handle idle. A click
    // without a drag emits nothing.
    const bool wasDragging = m_dragging;
    m_pressed = false;
    m_dragging = false;
    if (wasDragging)
        Q_EMIT dragEnded();
    event->accept();
}

} // namespace nuvra
