#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class QVariantAnimation;

namespace nuvra {

// A one-shot burst of ten coloured dots that fly out from the widget's centre, shrink to 0.3 and
// fade out over 0.9 s when the effect is first shown; afterwards nothing is visible. To play it
// again, make a new effect. It takes no pointer events, so it can lie over other controls.
class CelebrationEffect : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool animate READ animate NOTIFY animateChanged)
    Q_PROPERTY(qreal progress READ progress)

public:
    struct Particle {
        int id = 0;
        double angle = 0;    // degrees; 0 points right, growing clockwise on screen
        double distance = 0; // how far it flies, 40 to 80
        double size = 0;     // diameter, 5 to 9
        QColor color;
    };

    static constexpr int particleCount = 10;
    static constexpr int burstMs = 900;
    static constexpr qreal startOpacity = 0.85;
    static constexpr qreal endScale = 0.3;

    explicit CelebrationEffect(QWidget* parent = nullptr);

    // The particle of an index: spread by 36° per index, coloured by the index modulo 5, with a
    // distance and then a size drawn from the system's random source.
    static Particle makeParticle(int index);

    const QList<Particle>& particles() const { return m_particles; }
    bool animate() const { return m_animate; }
    // How far the burst has come, 0 before it to 1 after it.
    qreal progress() const { return m_progress; }
    // Where a particle is drawn now, its scale and opacity, relative to the centre.
    QPointF offset(const Particle& particle) const;
    qreal scale() const;
    qreal opacity() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void animateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QList<Particle> m_particles;
    bool m_animate = false;
    qreal m_progress = 0;
    QVariantAnimation* m_burst = nullptr;
};

} // namespace nuvra
