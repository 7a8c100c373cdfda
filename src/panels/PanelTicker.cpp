/*
 * Shares one repeating timer among the holders under an owner. hold() and release() edit a set,
 * and update() runs the timer only while that set has members.
 */
#include "panels/PanelTicker.h"

#include <QTimer>

namespace nuvra {

namespace {
const char tickerName[] = "nuvraPanelTicker";
}

PanelTicker::PanelTicker(QObject* parent)
    : QObject(parent) {
    setObjectName(QLatin1String(tickerName));
    m_timer = new QTimer(this);
    m_timer->setInterval(intervalMs);
    connect(m_timer, &QTimer::timeout, this, &PanelTicker::tick);
}

PanelTicker& PanelTicker::of(QObject& owner) {
    if (auto* existing = owner.findChild<PanelTicker*>(QLatin1String(tickerName), Qt::FindDirectChildrenOnly))
        return *existing;
    // As the owner's child, the ticker is found by the next call and deleted with the owner.
    return *new PanelTicker(&owner);
}

void PanelTicker::hold(QObject* holder) {
    if (!holder || m_holders.contains(holder))
        return;
    m_holders.insert(holder);
    connect(holder, &QObject::destroyed, this, [this, holder] { release(holder); });
    update();
}

void PanelTicker::release(QObject* holder) {
    if (!m_holders.remove(holder))
        return;
    // Without this, holding again would add a second connection.
    disconnect(holder, &QObject::destroyed, this, nullptr);
    update();
}

bool PanelTicker::isRunning() const {
    return m_timer->isActive();
}

void PanelTicker::update() {
    if (m_holders.isEmpty())
        m_timer->stop();
    else if (!m_timer->isActive())
        m_timer->start();
}

} // namespace nuvra
