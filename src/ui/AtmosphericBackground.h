#pragma once

#include <QWidget>

class QVariantAnimation;

namespace nuvra {

// A slowly drifting tint behind a whole page: a faint teal gradient whose axis swings between
// vertical and diagonal, 12 s each way, and a soft radial glow in the middle. It takes no pointer
// events, so controls laid over it keep theirs. Put it behind a page's content, for example as the
// first child filling the page, with the content above it. The drift pauses while it is hidden.
class AtmosphericBackground : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool animate READ animate NOTIFY animateChanged)
    Q_PROPERTY(qreal swing READ swing)

public:
    explicit AtmosphericBackground(QWidget* parent = nullptr);

    bool animate() const { return m_animate; }
    // 0 while the axis is vertical, 1 while diagonal.
    qreal swing() const { return m_swing; }

Q_SIGNALS:
    void animateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool m_animate = false;
    qreal m_swing = 0;
    QVariantAnimation* m_animation = nullptr;
};

} // namespace nuvra
