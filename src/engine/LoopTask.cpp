/*
 * The timer's end and a cancel both emit woke, which resumes the coroutine waiting in sleep; the
 * cancelled flag then decides its result.
 */
#include "engine/LoopTask.h"

namespace nuvra {

LoopTask::LoopTask(QObject* parent)
    : QObject(parent) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LoopTask::woke);
    connect(this, &LoopTask::woke, &m_sleeper, &CoroutineWaiter::wake);
}

void LoopTask::cancel() {
    if (m_cancelled)
        return;
    // Set before woke is emitted, so a sleep resumed by it returns false.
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
    co_await m_sleeper.wait();
    co_return !m_cancelled;
}

} // namespace nuvra
