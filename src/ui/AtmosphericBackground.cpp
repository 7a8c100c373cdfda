/*
 * Paints two faint layers, a linear wash whose axis swings and a cached radial glow, and drives
 * the swing with a clock and a timer that is set anew for each step. Show, hide and watched window
 * events lead to followVisibility, which starts or halts the clock; while it runs, advance
 * repaints if needed and sets the next wake-up. The position follows from elapsed drift time, not
 * from counted ticks, so a late timer causes no lasting lag.
 */
#include "ui/AtmosphericBackground.h"

#include "ui/NuvraTheme.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTimerEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace nuvra {

namespace {

constexpr qint64 swingMs = 12000;
constexpr qint64 cycleMs = 2 * swingMs;
// Never sooner than a frame, however the arithmetic rounds.
constexpr qint64 shortestSleepMs = 16;

// Where the axis stands `ms` into a cycle: ease-in-out there, ease-in-out back, resting briefly at
// both ends as a reversing animation does.
qreal swingAt(qint64 ms) {
    const qint64 inCycle = ms % cycleMs;
    // The second half of the cycle is mirrored: 6000 ms and 18000 ms both give a leg of 0.5 and so
    // a swing of 0.5.
    const qreal leg = inCycle < swingMs ? qreal(inCycle) / swingMs : qreal(cycleMs - inCycle) / swingMs;
    return (1 - std::cos(M_PI * leg)) / 2;
}

// The time into a leg at which the axis stands at `swing`: the ease's inverse.
qreal legMsAt(qreal swing) {
    // The clamp keeps a rounding error from taking acos outside its domain, which would give NaN.
    // A swing of 1/16 comes out at about 1930 ms, a swing of 0.5 at 6000 ms.
    return std::acos(std::clamp(1 - 2 * swing, -1.0, 1.0)) / M_PI * swingMs;
}

} // namespace

AtmosphericBackground::AtmosphericBackground(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void AtmosphericBackground::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_animate) {
        m_animate = true;
        Q_EMIT animateChanged();
    }
    // This comes before followVisibility, because isSeen reads the pointers set here. It runs on
    // every show, as the widget may have moved to another window or the native handle may only now
    // exist.
    watchWindow();
    followVisibility();
}

void AtmosphericBackground::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    followVisibility();
}

void AtmosphericBackground::watchWindow() {
    QWidget* topLevel = window();
    if (topLevel != m_topLevel) {
        // Leaving the filter on the former window would let its events keep waking this widget.
        // Both pointers are QPointers, so a destroyed window reads as null here.
        if (m_topLevel)
            m_topLevel->removeEventFilter(this);
        m_topLevel = topLevel;
        m_topLevel->installEventFilter(this);
    }
    QWindow* handle = topLevel->windowHandle();
    if (handle != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = handle;
        if (m_window)
            m_window->installEventFilter(this);
    }
}

bool AtmosphericBackground::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::WindowStateChange:
    case QEvent::Expose:
    case QEvent::Show:
    case QEvent::Hide:
        // Told before the window's own handling: look again once it is done.
        QMetaObject::invokeMethod(this, &AtmosphericBackground::followVisibility, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool AtmosphericBackground::isSeen() const {
    // A widget in a minimised window still counts as visible to Qt, hence the separate test of the
    // window state.
    if (!isVisible() || !m_topLevel || m_topLevel->windowState().testFlag(Qt::WindowMinimized))
        return false;
    // Without a native handle there is no exposure to ask about, so visibility alone decides.
    return !m_window || m_window->isExposed();
}

qint64 AtmosphericBackground::driftMs() const {
    // If 5000 ms ran before the last halt and 2000 ms since the restart, the drift is at 7000 ms,
    // however long the pause was.
    return m_driftBefore + (m_clock.isValid() ? m_clock.elapsed() : 0);
}

void AtmosphericBackground::followVisibility() {
    const bool seen = isSeen();
    // The clock's validity doubles as the running flag, so repeated events that change nothing end
    // here and do not restart the clock.
    if (seen == m_clock.isValid())
        return;
    if (seen) {
        m_clock.start();
        advance();
    } else {
        // Bank the elapsed time before invalidating the clock; the other way round the latest run
        // would be lost.
        m_driftBefore = driftMs();
        m_clock.invalidate();
        m_timer.stop();
    }
}

void AtmosphericBackground::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_timer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // QBasicTimer repeats, so it is stopped here to fire once per sleep; advance starts it again
    // with a new interval.
    m_timer.stop();
    if (!isSeen()) {
        followVisibility();
        return;
    }
    advance();
}

void AtmosphericBackground::advance() {
    const qint64 now = driftMs();
    const qreal swing = swingAt(now);
    // A late wake-up shifts the steps, so the last stretch before an end can be shorter than a
    // full step. This paints the end all the same, and the comparison with m_swing avoids painting
    // it twice at the same value.
    const bool reachesEnd = (swing <= 0.0005 || swing >= 0.9995) && swing != m_swing;
    // The factor of 0.999 lets a step count although rounding left it a hair short.
    if (reachesEnd || std::abs(swing - m_swing) >= swingStep * 0.999) {
        m_swing = swing;
        update();
    }
    // Asleep until the axis has moved a step from where it was painted, or reaches the end of its leg.
    const qint64 inCycle = now % cycleMs;
    const bool rising = inCycle < swingMs;
    qint64 wake = 0;
    if (rising) {
        // Painted at 0.5 and rising at 6000 ms, the target is 0.5625, reached at about 6479 ms, so
        // the sleep is 479 ms. A target time that has already passed gives way to the end of the
        // leg.
        const qreal target = std::min(1.0, m_swing + swingStep);
        wake = qint64(std::ceil(legMsAt(target)));
        if (wake <= inCycle)
            wake = swingMs;
    } else {
        const qreal target = std::max(0.0, m_swing - swingStep);
        // On the way back the time is counted from the cycle's end. Rounding down before
        // subtracting makes the wake-up later, never earlier, matching the ceil above.
        wake = cycleMs - qint64(std::floor(legMsAt(target)));
        if (wake <= inCycle)
            wake = cycleMs;
    }
    m_timer.start(int(std::max(wake - inCycle, shortestSleepMs)), Qt::PreciseTimer, this);
}

void AtmosphericBackground::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_glow = {};
}

void AtmosphericBackground::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The glow's opacity depends on the dark or light palette, so the cached pixmap is stale after
    // a change.
    if (event->type() == QEvent::PaletteChange)
        m_glow = {};
}

void AtmosphericBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    const bool dark = NuvraTheme::isDark(palette());
    const QRectF area = rect();
    const QColor teal = NuvraTheme::teal();

    // The axis runs from the top edge's centre to the bottom edge's centre, and swings to the
    // top-leading to bottom-trailing diagonal.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal leadingX = rtl ? area.right() : area.left();
    const qreal trailingX = rtl ? area.left() : area.right();
    // In a left-to-right page 800 wide with a swing of 0.5, the axis starts at x = 200 on top and
    // ends at x = 600 below.
    const QPointF start(area.center().x() + (leadingX - area.center().x()) * m_swing, area.top());
    const QPointF end(area.center().x() + (trailingX - area.center().x()) * m_swing, area.bottom());
    QLinearGradient wash(start, end);
    wash.setColorAt(0, Qt::transparent);
    wash.setColorAt(1.0 / 3, NuvraTheme::withOpacity(Qt::white, dark ? 0.015 : 0.03));
    wash.setColorAt(2.0 / 3, NuvraTheme::withOpacity(teal, dark ? 0.012 : 0.024));
    wash.setColorAt(1, Qt::transparent);
    painter.fillRect(area, wash);

    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels: 800 × 600 at a ratio of 1.5 needs 1200 × 900.
    // Comparing sizes also redraws it when the ratio changes without a resize.
    if (m_glow.isNull() || m_glow.size() != size() * ratio) {
        m_glow = QPixmap(size() * ratio);
        m_glow.setDevicePixelRatio(ratio);
        m_glow.fill(Qt::transparent);
        QPainter glowPainter(&m_glow);
        constexpr qreal inner = 40;
        constexpr qreal outer = 300;
        QRadialGradient glow(area.center(), outer);
        const QColor glowColor = NuvraTheme::withOpacity(teal, dark ? 0.02 : 0.04);
        glow.setColorAt(0, glowColor);
        glow.setColorAt(inner / outer, glowColor);
        glow.setColorAt(1, Qt::transparent);
        glowPainter.fillRect(area, glow);
    }
    painter.drawPixmap(0, 0, m_glow);
}

} // namespace nuvra
