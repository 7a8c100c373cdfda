/*
 * Hands audio blocks from producer threads to one waiting coroutine through a queue guarded by a
 * mutex. A consumer that finds a block or the end goes straight on; otherwise it registers itself
 * as the waiter and suspends. The next yield or finish then posts its resumption to the consumer's
 * thread, where await_resume takes the front block.
 */
#include "engine/AudioBufferStream.h"

#include <QMetaObject>

#include <utility>

namespace nuvra {

bool AudioBufferStream::yield(AudioBuffer buffer) {
    std::unique_lock lock(m_mutex);
    if (m_finished)
        return false;
    m_queue.push_back(std::move(buffer));
    wake(lock);
    return true;
}

void AudioBufferStream::finish() {
    std::unique_lock lock(m_mutex);
    if (m_finished)
        return;
    m_finished = true;
    wake(lock);
}

bool AudioBufferStream::isFinished() const {
    std::lock_guard lock(m_mutex);
    return m_finished;
}

qsizetype AudioBufferStream::queuedCount() const {
    std::lock_guard lock(m_mutex);
    return qsizetype(m_queue.size());
}

AudioBufferStream::Next AudioBufferStream::next() {
    return Next(*this);
}

// Callers pass their lock to show that they hold m_mutex, which keeps ~Next from destroying the
// context while the call is being posted.
void AudioBufferStream::wake(std::unique_lock<std::mutex>&) {
    if (!m_waiter)
        return;
    // Clearing the waiter gives one resumption per suspension: blocks yielded before the consumer
    // runs only join the queue.
    Next* next = std::exchange(m_waiter, nullptr);
    // Queued to the consumer's own thread: resuming here would run the consumer's loop on the audio
    // thread. Should the consumer's coroutine be destroyed first, the posted call goes with its context.
    const std::coroutine_handle<> handle = next->m_handle;
    QMetaObject::invokeMethod(
        next->m_context.get(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

AudioBufferStream::Next::~Next() {
    std::lock_guard lock(m_stream.m_mutex);
    if (m_stream.m_waiter == this)
        m_stream.m_waiter = nullptr;
}

bool AudioBufferStream::Next::await_ready() {
    std::lock_guard lock(m_stream.m_mutex);
    return !m_stream.m_queue.empty() || m_stream.m_finished;
}

bool AudioBufferStream::Next::await_suspend(std::coroutine_handle<> handle) {
    std::lock_guard lock(m_stream.m_mutex);
    // A block may have arrived between await_ready and here.
    if (!m_stream.m_queue.empty() || m_stream.m_finished)
        return false;
    Q_ASSERT_X(!m_stream.m_waiter, "AudioBufferStream::next", "only one consumer may wait at a time");
    m_handle = handle;
    m_context = std::make_unique<QObject>();
    m_stream.m_waiter = this;
    return true;
}

std::optional<AudioBuffer> AudioBufferStream::Next::await_resume() {
    std::lock_guard lock(m_stream.m_mutex);
    // Blocks queued before finish() come out first, so an empty queue here means the end.
    if (m_stream.m_queue.empty())
        return std::nullopt;
    AudioBuffer buffer = std::move(m_stream.m_queue.front());
    m_stream.m_queue.pop_front();
    return buffer;
}

} // namespace nuvra
