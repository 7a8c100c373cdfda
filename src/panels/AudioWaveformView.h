#pragma once

#include "engine/AudioLevel.h"

#include <QList>
#include <QWidget>

#include <functional>

class QPainter;
class QTimer;

namespace nuvra {

// The small level meter of the level pills: not the signal itself but a row of 2-wide bars that
// rise fast, fall slowly, stand tallest in the middle, jitter and wobble along a travelling sine,
// and turn hotter when the input is loud or clipping. Up to 24 frames a second, and only while it
// is shown. Main thread.
class AudioWaveformView : public QWidget {
    Q_OBJECT

public:
    static constexpr int framesPerSecond = 24;
    static constexpr qreal barWidth = 2;

    // The state that one frame moves on: each bar's height as a fraction of half the view's
    // height, and the time that drives the wobble.
    struct Frame {
        QList<double> heights;
        double time = 0;
    };
    // A uniform draw from 0.5 to 1.0, one per bar per frame.
    using RandomDraw = std::function<double()>;

    // Fewer than 2 bars count as 2: the centre distance and the gap divide by the bars around the
    // middle and between them.
    AudioWaveformView(const AudioLevel& level, int barCount, QWidget* parent = nullptr);

    static int usableBarCount(int barCount) { return qMax(2, barCount); }
    // rms × 12 within 0...1; a level that is not a number is silence.
    static double loudness(const AudioLevel& level);
    // 0 in the middle bar, 1 at the outermost.
    static double centreDistance(int index, int barCount);
    // One frame step: time moves by 1/24, every bar moves toward its target. `heights` comes back
    // with one entry per bar whatever it held.
    static Frame advanceFrame(Frame frame, const AudioLevel& level, int barCount, const RandomDraw& draw);
    static void drawBars(QPainter& painter, const QSizeF& size, const AudioLevel& level,
                         const QList<double>& heights, int barCount);

    void setLevel(const AudioLevel& level);
    AudioLevel level() const { return m_level; }
    int barCount() const { return m_barCount; }
    const Frame& frame() const { return m_frame; }
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void step();

    AudioLevel m_level;
    int m_barCount;
    Frame m_frame;
    QTimer* m_timer = nullptr;
};

} // namespace nuvra
