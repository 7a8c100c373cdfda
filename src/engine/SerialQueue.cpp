#include "engine/SerialQueue.h"

#include <QTimer>

namespace nuvra {

SerialQueue::Awaiter::~Awaiter() {
    if (m_waiting)
        m_queue->m_waiting.remove(this);
    if (m_queue->m_handedTo == this) {
        m_queue->m_handedTo = nullptr;
        m_queue->release();
    }
}

bool SerialQueue::Awaiter::await_ready() noexcept {
    if (m_queue->m_busy)
        return false;
    m_queue->m_busy = true;
    return true;
}

void SerialQueue::Awaiter::await_suspend(std::coroutine_handle<> handle) {
    m_handle = handle;
    m_waiting = true;
    m_queue->m_waiting.push_back(this);
}

void SerialQueue::release() {
    if (m_waiting.empty()) {
        m_busy = false;
        return;
    }
    // The queue stays busy: the turn passes straight to the next in line. It is resumed from the
    // event loop rather than from here, so a long line never nests resumptions on one stack.
    m_handedTo = m_waiting.front();
    m_waiting.pop_front();
    m_handedTo->m_waiting = false;
    QTimer::singleShot(0, &m_context, [this] { resumeHandedTurn(); });
}

void SerialQueue::resumeHandedTurn() {
    if (!m_handedTo)
        return;
    const std::coroutine_handle<> handle = m_handedTo->m_handle;
    m_handedTo = nullptr;
    handle.resume();
}

} // namespace nuvra
