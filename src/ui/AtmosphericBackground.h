#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class QWindow;

namespace nuvra {

// A slowly drifting tint behind a whole page: a faint teal gradient whose axis swings between
// vertical and diagonal, 12 s each way, and a soft radial glow in the middle. It takes no pointer
// events, so controls laid over it keep theirs. Put it behind a page's content, for example as the
// first child filling the page, with the content above it.
//
// The drift is slow and the tints faint, so the page is repainted only when the axis has moved by a
// step that could show, and the main thread sleeps until then. It stands still, waking for nothing,
// while the page is hidden or its window minimised or covered whole, and goes on from where it
// stood when it is seen again.
class AtmosphericBackground : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool animate READ animate NOTIFY animateChanged)
    Q_PROPERTY(qreal swing READ swing)
    Q_PROPERTY(bool drifting READ isDrifting)

public:
    // How far the axis moves (of its whole swing) between two paintings: with tints this faint, a
    // step changes no colour by more than a level of 255, and each painting costs the whole page.
    static constexpr qreal swingStep = 1.0 / 16;

    explicit AtmosphericBackground(QWidget* parent = nullptr);

    bool animate() const { return m_animate; }
    // 0 while the axis is vertical, 1 while diagonal.
    qreal swing() const { return m_swing; }
    // Whether the drift runs now, rather than standing still until the page is seen.
    bool isDrifting() const { return m_clock.isValid(); }

Q_SIGNALS:
    void animateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();
    bool isSeen() const;
    // Starts or halts the drift as the page is seen or not.
    void followVisibility();
    qint64 driftMs() const;
    // Repaints when the axis has moved a step, and sleeps until it will have moved the next.
    void advance();

    bool m_animate = false;
    qreal m_swing = 0;
    // The drift's own time: what ran before the last halt, and since when it runs again.
    qint64 m_driftBefore = 0;
    QElapsedTimer m_clock;
    QBasicTimer m_timer;
    QPointer<QWidget> m_topLevel;
    QPointer<QWindow> m_window;
    // The centre glow, which never moves: drawn once per size and appearance.
    QPixmap m_glow;
};

} // namespace nuvra
