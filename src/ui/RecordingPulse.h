#pragma once

#include <QWidget>

class QVariantAnimation;

namespace nuvra {

// The mark of a running recording: a still red dot of 8 and a ring around it that, every 1.2 s,
// grows from the dot's size to 2.2 times that size while fading from 0.6 to nothing, then starts
// again. The pulse begins when the mark is first shown and pauses while it is hidden.
class RecordingPulse : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool isPulsing READ isPulsing NOTIFY isPulsingChanged)
    Q_PROPERTY(qreal ringScale READ ringScale)
    Q_PROPERTY(qreal ringOpacity READ ringOpacity)

public:
    static constexpr qreal dotDiameter = 8;
    static constexpr qreal maximumScale = 2.2;
    static constexpr qreal restingOpacity = 0.6;
    static constexpr int cycleMs = 1200;

    explicit RecordingPulse(QWidget* parent = nullptr);

    bool isPulsing() const { return m_isPulsing; }
    qreal ringScale() const { return m_ringScale; }
    qreal ringOpacity() const { return m_ringOpacity; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void isPulsingChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool m_isPulsing = false;
    qreal m_ringScale = 1;
    qreal m_ringOpacity = restingOpacity;
    QVariantAnimation* m_animation = nullptr;
};

} // namespace nuvra
