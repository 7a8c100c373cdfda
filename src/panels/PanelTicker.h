#pragma once

#include <QObject>
#include <QSet>

class QTimer;

namespace nuvra {

// The one clock of the live panels: a tick a second for everything that shows an elapsed time or
// an age, so that they move together and a window full of rows wakes once a second, not once per
// row. There is one per session manager (its child, found again by every view that asks), and it
// runs only while some view holds it: a clock that is hidden or outside a recording lets go.
// Main thread.
class PanelTicker : public QObject {
    Q_OBJECT

public:
    static constexpr int intervalMs = 1000;

    // The ticker kept under `owner`, made on first use.
    static PanelTicker& of(QObject& owner);

    // Keeps the ticker running until released or until the holder goes; holding twice counts once.
    void hold(QObject* holder);
    void release(QObject* holder);
    bool isRunning() const;

Q_SIGNALS:
    void tick();

private:
    explicit PanelTicker(QObject* parent);
    void update();

    QTimer* m_timer = nullptr;
    QSet<QObject*> m_holders;
};

} // namespace nuvra
