#pragma once

#include "engine/AudioBuffer.h"

#include <QObject>

#include <coroutine>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace nuvra {

// The queue that carries captured blocks from the audio thread to the one loop that consumes them.
//
// Any thread may yield and finish; nothing is ever dropped (a slow consumer makes the queue grow), so
// the consumer sees every block in capture order. One coroutine consumes at a time:
//
//     while (auto buffer = co_await stream->next()) { ... }
//
// next() gives the next block, or nothing once the stream is finished and drained. A suspended
// consumer is resumed on its own thread through that thread's event loop, never on the producer's.
// Producer and consumer share ownership, so either may outlive the capture that made the stream.
class AudioBufferStream {
public:
    AudioBufferStream() = default;
    AudioBufferStream(const AudioBufferStream&) = delete;
    AudioBufferStream& operator=(const AudioBufferStream&) = delete;

    // Any thread. Blocks yielded after finish() are ignored; returns whether the block was queued.
    bool yield(AudioBuffer buffer);
    // Any thread. The consumer still gets the blocks queued before, then the end.
    void finish();

    bool isFinished() const;
    qsizetype queuedCount() const;

    class Next;
    // The consumer's thread, which must run an event loop while it waits.
    Next next();

private:
    void wake(std::unique_lock<std::mutex>& lock);

    mutable std::mutex m_mutex;
    std::deque<AudioBuffer> m_queue;
    bool m_finished = false;
    Next* m_waiter = nullptr;
};

class AudioBufferStream::Next {
public:
    explicit Next(AudioBufferStream& stream)
        : m_stream(stream) {}
    // Movable only before it is awaited, which is when coroutine frameworks move awaitables.
    Next(Next&&) = default;
    Next& operator=(Next&&) = delete;
    ~Next();

    bool await_ready();
    bool await_suspend(std::coroutine_handle<> handle);
    std::optional<AudioBuffer> await_resume();

private:
    friend class AudioBufferStream;

    AudioBufferStream& m_stream;
    // Lives on the consumer's thread while it waits, so the wake-up is delivered there.
    std::unique_ptr<QObject> m_context;
    std::coroutine_handle<> m_handle;
};

} // namespace nuvra
