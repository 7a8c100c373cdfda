#pragma once

#include <QWidget>

namespace nuvra {

// The bar above the live chat that sets its height: a thin full-width line with a small capsule in
// its middle, on a hit area 12 high that shows the vertical-resize cursor. A drag starts once the
// pointer has moved 10 from where it was pressed; from then on every move reports the vertical
// translation from that press point, in screen coordinates (the bar itself moves as the chat
// grows). Main thread.
class ChatResizeHandle : public QWidget {
    Q_OBJECT

public:
    static constexpr int hitHeight = 12;
    static constexpr int barHeight = 3;
    static constexpr int minimumDistance = 10;

    explicit ChatResizeHandle(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {100, hitHeight}; }

Q_SIGNALS:
    void dragStarted();
    void dragged(int translation);
    void dragEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
    bool m_dragging = false;
    qreal m_pressY = 0;
};

} // namespace nuvra
