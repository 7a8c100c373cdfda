/*
 * Animates a row of bars from the latest audio level. Setting a level just stores it; while the
 * widget is shown, a timer advances the bar heights toward targets derived from that level and
 * asks for a repaint. The frame step and the drawing are static and take their state as arguments,
 * so they work without a widget. Everything that depends on the bar count passes it through the
 * same lower limit, which keeps the divisions valid.
 */
#include "panels/AudioWaveformView.h"

#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTimer>

#include <cmath>

namespace nuvra {

AudioWaveformView::AudioWaveformView(const AudioLevel& level, int barCount, QWidget* parent)
    : QWidget(parent)
    , m_level(level)
    , m_barCount(usableBarCount(barCount)) {
    setObjectName(QStringLiteral("audioWaveform"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Starts flat, so the first frames rise from silence.
    m_frame.heights = QList<double>(m_barCount, 0.0);
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(1000 / framesPerSecond);
    connect(m_timer, &QTimer::timeout, this, &AudioWaveformView::step);
}

// An rms of 0.05 gives 0.6, and about 0.083 already reaches the top. Infinity counts as silence
// too, not as full loudness.
double AudioWaveformView::loudness(const AudioLevel& level) {
    const double scaled = double(level.rms) * 12.0;
    if (!std::isfinite(scaled) || scaled <= 0)
        return 0;
    return std::min(scaled, 1.0);
}

// With 5 bars the centre is 2, so index 3 gives 0.5. An even count has no bar at 0: with 4, the
// inner two give a third.
double AudioWaveformView::centreDistance(int index, int barCount) {
    const double centre = (usableBarCount(barCount) - 1) / 2.0;
    return std::abs(index - centre) / centre;
}

AudioWaveformView::Frame AudioWaveformView::advanceFrame(Frame frame, const AudioLevel& level, int barCount,
                                                         const RandomDraw& draw) {
    const int bars = usableBarCount(barCount);
    frame.heights.resize(bars, 0.0);
    frame.time += 1.0 / framesPerSecond;
    const double loud = loudness(level);
    for (int i = 0; i < bars; ++i) {
        double target = 0;
        // Near silence the targets stay 0, so the bars sink and the draw is not called.
        if (loud > 0.01) {
            const double d = centreDistance(i, bars);
            // Without a draw function the middle of the random range is used, which makes the step
            // repeatable.
            const double r = draw ? draw() : 0.75;
            // The first factor shapes the row: 1 in the centre, 0.45 at the ends. The sine shifts
            // with the bar index and the time, so the wobble travels.
            target = (1 - 0.55 * d * d) * loud * r * (1 + 0.15 * std::sin(0.4 * i + 2.5 * frame.time));
        }
        double& height = frame.heights[i];
        // A height that is not a number would stay so through every later step, so it restarts
        // from 0.
        if (!std::isfinite(height))
            height = 0;
        // Quick to rise, slow to fall.
        height += (target - height) * (height < target ? 0.5 : 0.2);
    }
    return frame;
}

void AudioWaveformView::drawBars(QPainter& painter, const QSizeF& size, const AudioLevel& level,
                                 const QList<double>& heights, int barCount) {
    const int bars = usableBarCount(barCount);
    // The gaps share what the bars leave: 11 bars in a width of 60 get 3.8 each, and the last ends
    // at 60. In a narrow view the gap stays at least 1.
    const double gap = std::max(1.0, (size.width() - barWidth * bars) / (bars - 1));
    const double stepWidth = gap + barWidth;
    const double loud = loudness(level);
    // The colour follows the current level directly, while the heights still lag behind it.
    const bool hot = level.isClipping || loud > 0.7;
    const double middle = size.height() / 2;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < bars && i < heights.size(); ++i) {
        const double d = centreDistance(i, bars);
        const QColor colour = hot ? QColor::fromRgbF(1.0f, float(0.18 + 0.10 * d), float(0.14 + 0.06 * d))
                                  : QColor::fromRgbF(float(0.85 + 0.15 * (1 - d)), float(0.20 + 0.15 * d),
                                                     float(0.18 + 0.12 * d));
        const double half = middle * heights[i] * 0.9;
        // Bars this short are skipped, so silence draws nothing.
        if (!std::isfinite(half) || half <= 0.3)
            continue;
        const double x = stepWidth * i;
        const double top = middle - half;
        const double height = 2 * half;
        const auto fill = [&](const QRectF& rect, qreal radius, const QBrush& brush) {
            QPainterPath path;
            path.addRoundedRect(rect, radius, radius);
            painter.fillPath(path, brush);
        };
        QColor glow = colour;
        glow.setAlphaF(0.12f);
        // Glow, halo and core are 6, 4 and 2 wide, all centred on x + 1, and overlap into a soft
        // edge.
        fill(QRectF(x - 2, top - 1, 6, height + 2), 3, glow);
        QColor halo = colour;
        halo.setAlphaF(0.2f);
        fill(QRectF(x - 1, top, 4, height), 2, halo);
        QLinearGradient gradient(QPointF(x, middle - half), QPointF(x, middle + half));
        QColor edge = colour;
        edge.setAlphaF(0.4f);
        QColor centre = colour;
        centre.setAlphaF(0.7f);
        gradient.setColorAt(0, edge);
        gradient.setColorAt(0.5, centre);
        gradient.setColorAt(1, edge);
        fill(QRectF(x, top, barWidth, height), 1, gradient);
    }
    painter.restore();
}

void AudioWaveformView::setLevel(const AudioLevel& level) {
    m_level = level;
}

bool AudioWaveformView::isAnimating() const {
    return m_timer->isActive();
}

void AudioWaveformView::step() {
    // The draw lies in 0.5 up to 1, so jitter at most halves a bar's target.
    m_frame = advanceFrame(std::move(m_frame), m_level, m_barCount,
                           [] { return 0.5 + 0.5 * QRandomGenerator::global()->generateDouble(); });
    update();
}

void AudioWaveformView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawBars(painter, size(), m_level, m_frame.heights, m_barCount);
}

void AudioWaveformView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_timer->start();
}

void AudioWaveformView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Heights and time are kept, so the next show resumes from them.
    m_timer->stop();
}

} // namespace nuvra
