#pragma once

#include <QObject>
#include <QPointer>

#include <coroutine>

namespace nuvra {

// Parks one coroutine until its owner wakes it, for owners that hand things to a waiting loop
// (a stream's next piece, a sleep's end). The waiter is resumed from the event loop of the thread it
// lives on, and only once however many wake-ups come in one turn: a resumption per wake-up would let
// the second land on a wait the first already ended. A wake-up with nobody waiting does nothing. A
// coroutine destroyed while it waits leaves nothing behind to resume, and a waiter destroyed before
// its coroutine takes its pending resumption with it.
//
//     while (!ready()) co_await m_waiter.wait();
//
// One coroutine waits at a time.
class CoroutineWaiter : public QObject {
    Q_OBJECT
public:
    explicit CoroutineWaiter(QObject* parent = nullptr);

    class Awaiter {
    public:
        explicit Awaiter(CoroutineWaiter* waiter)
            : m_waiter(waiter) {}
        // Coroutine frameworks copy an awaitable before they suspend on it; only the copy that
        // suspends registers.
        Awaiter(const Awaiter&) = default;
        Awaiter& operator=(const Awaiter&) = default;
        ~Awaiter();

        bool await_ready() const noexcept { return m_waiter.isNull(); }
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() const noexcept {}

    private:
        QPointer<CoroutineWaiter> m_waiter;
        std::coroutine_handle<> m_handle;
    };

    Awaiter wait() { return Awaiter(this); }
    void wake();

private:
    std::coroutine_handle<> m_handle;
    bool m_wakePosted = false;
};

} // namespace nuvra
