#include "engine/LoopTask.h"

#include <QMetaObject>
#include <QPointer>
#include <QScopeGuard>

#include <utility>

namespace nuvra {

struct LoopTask::Sleeper {
    LoopTask* task;

    bool await_ready() const { return task->m_cancelled; }
    void await_suspend(std::coroutine_handle<> handle) const {
        Q_ASSERT_X(!task->m_sleeper, "LoopTask::sleep", "one sleep at a time");
        task->m_sleeper = handle;
    }
    void await_resume() const {}
};

LoopTask::LoopTask(QObject* parent)
    : QObject(parent) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LoopTask::woke);
    connect(this, &LoopTask::woke, this, &LoopTask::wakeSleeper);
}

void LoopTask::cancel() {
    if (m_cancelled)
        return;
    m_cancelled = true;
    m_timer.stop();
    Q_EMIT woke();
}

void LoopTask::markFinished() {
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT finished();
}

QCoro::Task<bool> LoopTask::sleep(std::chrono::milliseconds duration) {
    if (m_cancelled)
        co_return false;
    m_timer.start(duration);
    {
        // A sleep whose coroutine is destroyed while it waits leaves nothing behind to resume.
        const auto leave = qScopeGuard([self = QPointer(this)] {
            if (self)
                self->m_sleeper = nullptr;
        });
        co_await Sleeper{this};
    }
    co_return !m_cancelled;
}

void LoopTask::wakeSleeper() {
    // The timer and a cancel can both come in one turn of the event loop. A resumption posted for each
    // would leave the second to land on a sleep the first one already ended, so one is posted at a
    // time, to the task itself, so it also goes with a task that is destroyed.
    if (!m_sleeper || m_wakePosted)
        return;
    m_wakePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_wakePosted = false;
            if (const std::coroutine_handle<> sleeper = std::exchange(m_sleeper, nullptr))
                sleeper.resume();
        },
        Qt::QueuedConnection);
}

} // namespace nuvra
