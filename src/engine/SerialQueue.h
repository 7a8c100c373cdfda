#pragma once

#include <QObject>

#include <coroutine>
#include <list>

namespace nuvra {

// Lets coroutines on the main thread take turns: `auto turn = co_await queue.turn();` suspends until
// every earlier holder has let go, in the order they asked, and the turn ends when `turn` goes out of
// scope. An engine whose calls must not overlap (each one awaits the network or a worker in the middle)
// takes a turn at the top of every call.
//
// A waiting coroutine that is destroyed before its turn comes leaves the line (and passes the turn on
// when it had just been given it). The queue must outlive every turn it hands out.
class SerialQueue {
public:
    class Turn {
    public:
        Turn(Turn&& other) noexcept
            : m_queue(std::exchange(other.m_queue, nullptr)) {}
        Turn& operator=(Turn&&) = delete;
        ~Turn() {
            if (m_queue)
                m_queue->release();
        }

    private:
        friend class SerialQueue;
        explicit Turn(SerialQueue* queue)
            : m_queue(queue) {}
        SerialQueue* m_queue;
    };

    class Awaiter {
    public:
        explicit Awaiter(SerialQueue* queue)
            : m_queue(queue) {}
        // Coroutine frameworks may move the awaiter before awaiting it; it joins the line only when the
        // coroutine suspends, from where it no longer moves.
        Awaiter(Awaiter&& other) noexcept
            : m_queue(other.m_queue) {}
        Awaiter& operator=(Awaiter&&) = delete;
        ~Awaiter();

        bool await_ready() noexcept;
        void await_suspend(std::coroutine_handle<> handle);
        Turn await_resume() noexcept { return Turn(m_queue); }

    private:
        friend class SerialQueue;
        SerialQueue* m_queue;
        std::coroutine_handle<> m_handle;
        bool m_waiting = false;
    };

    SerialQueue() = default;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    Awaiter turn() { return Awaiter(this); }
    bool isBusy() const { return m_busy; }

private:
    void release();

    void resumeHandedTurn();

    bool m_busy = false;
    std::list<Awaiter*> m_waiting;
    // The waiter that has been given the turn but not yet resumed.
    Awaiter* m_handedTo = nullptr;
    // Cancels a pending hand-over when the queue goes away first.
    QObject m_context;
};

} // namespace nuvra
