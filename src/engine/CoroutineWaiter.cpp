#include "engine/CoroutineWaiter.h"

#include <QMetaObject>

#include <utility>

namespace nuvra {

CoroutineWaiter::CoroutineWaiter(QObject* parent)
    : QObject(parent) {}

CoroutineWaiter::Awaiter::~Awaiter() {
    // Still registered only when the coroutine is destroyed during its wait.
    if (m_waiter && m_handle && m_waiter->m_handle == m_handle)
        m_waiter->m_handle = nullptr;
}

void CoroutineWaiter::Awaiter::await_suspend(std::coroutine_handle<> handle) {
    Q_ASSERT_X(!m_waiter->m_handle, "CoroutineWaiter::wait", "one coroutine waits at a time");
    m_handle = handle;
    m_waiter->m_handle = handle;
}

void CoroutineWaiter::wake() {
    if (!m_handle || m_wakePosted)
        return;
    m_wakePosted = true;
    // Posted to the waiter itself, so the resumption goes with it when it is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_wakePosted = false;
            if (const std::coroutine_handle<> handle = std::exchange(m_handle, nullptr))
                handle.resume();
        },
        Qt::QueuedConnection);
}

} // namespace nuvra
