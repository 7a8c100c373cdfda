/*
 * Plays a single burst: the constructor fixes every dot's direction, distance, size and colour,
 * and the first show starts an animation from 0 to 1. That one progress value drives the position,
 * scale and opacity of all the dots, so painting needs no state per dot beyond what was drawn at
 * the start. The end state is fully transparent.
 */
#include "ui/CelebrationEffect.h"

#include "ui/NuvraTheme.h"

#include <QEasingCurve>
#include <QPainter>
#include <QRandomGenerator>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace nuvra {

namespace {

constexpr double shortestDistance = 40;
constexpr double longestDistance = 80;
constexpr double smallestSize = 5;
constexpr double largestSize = 9;

// A uniform draw from the closed range [low, high].
double drawBetween(double low, double high) {
    // bounded() excludes its upper end; drawing over one more step than the range of integers and
    // scaling keeps both ends reachable.
    constexpr quint32 steps = 1u << 24;
    // Draws run from 0 to steps inclusive. Between 40 and 80, a draw of 0 gives 40, half of steps
    // gives 60 and steps itself gives 80.
    const quint32 draw = QRandomGenerator::system()->bounded(steps + 1);
    return low + (high - low) * (double(draw) / steps);
}

} // namespace

CelebrationEffect::CelebrationEffect(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    for (int index = 0; index < particleCount; ++index)
        m_particles.append(makeParticle(index));
}

CelebrationEffect::Particle CelebrationEffect::makeParticle(int index) {
    // The list is filled on the first call and shared by all later ones, so the colours are read
    // from the theme only once.
    static const QList<QColor> colours{NuvraTheme::accent(), NuvraTheme::accentDeep(), NuvraTheme::green(),
                                       NuvraTheme::teal(), NuvraTheme::purple()};
    Particle particle;
    particle.id = index;
    particle.angle = index * 36.0;
    particle.distance = drawBetween(shortestDistance, longestDistance);
    particle.size = drawBetween(smallestSize, largestSize);
    // The remainder of a negative index is negative in C++; adding 5 and reducing again keeps the
    // position valid, so -1 becomes 4.
    particle.color = colours.at(((index % 5) + 5) % 5);
    return particle;
}

QPointF CelebrationEffect::offset(const Particle& particle) const {
    const double radians = particle.angle * std::numbers::pi / 180.0;
    // At a progress of 0.5, a dot at 90° with a distance of 60 lies 30 straight below the centre.
    return {std::cos(radians) * particle.distance * m_progress,
            std::sin(radians) * particle.distance * m_progress};
}

qreal CelebrationEffect::scale() const {
    // Runs from 1 down to endScale; halfway through the scale is 0.65.
    return 1 - (1 - endScale) * m_progress;
}

qreal CelebrationEffect::opacity() const {
    return startOpacity * (1 - m_progress);
}

QSize CelebrationEffect::sizeHint() const {
    // Gives 2 × (80 + 9) = 178, enough for the longest flight with the largest dot at its end.
    const int side = int(2 * (longestDistance + largestSize));
    return {side, side};
}

void CelebrationEffect::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The animation object is kept after it finishes, so a later show finds it here and does not
    // replay the burst.
    if (m_burst)
        return;
    m_burst = new QVariantAnimation(this);
    m_burst->setStartValue(0.0);
    m_burst->setEndValue(1.0);
    m_burst->setDuration(burstMs);
    m_burst->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_burst, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = qBound<qreal>(0, value.toReal(), 1);
        update();
    });
    // The end state does not depend on the last frame being delivered.
    connect(m_burst, &QVariantAnimation::finished, this, [this] {
        m_progress = 1;
        update();
    });
    m_burst->start();
    m_animate = true;
    Q_EMIT animateChanged();
}

void CelebrationEffect::paintEvent(QPaintEvent*) {
    const qreal alpha = opacity();
    // Once the progress is 1 the opacity is 0, and later paintings draw nothing.
    if (alpha <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setOpacity(alpha);
    const QPointF centre = QRectF(rect()).center();
    const qreal factor = scale();
    for (const Particle& particle : m_particles) {
        // The size is a diameter, hence the half.
        const qreal radius = particle.size * factor / 2;
        painter.setBrush(particle.color);
        painter.drawEllipse(centre + offset(particle), radius, radius);
    }
}

} // namespace nuvra
