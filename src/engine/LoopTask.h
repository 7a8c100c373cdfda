#pragma once

#include "engine/CoroutineWaiter.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>

namespace nuvra {

// The handle of one of a recording's long-lived loops (audio feed, transcript, suggestions), which
// run as coroutines on the main thread. Cancelling is cooperative: the loop sees it at its next
// check, and a sleep in progress ends at once. The loop marks the handle finished when it returns,
// so whoever holds the handle can tell a running loop from an ended one. Main thread.
class LoopTask : public QObject {
    Q_OBJECT
public:
    explicit LoopTask(QObject* parent = nullptr);

    void cancel();
    bool isCancelled() const { return m_cancelled; }

    void markFinished();
    bool isFinished() const { return m_finished; }

    // Waits `duration`, or less when the task is cancelled meanwhile; true when the full time passed.
    //     if (!co_await task->sleep(interval)) co_return;
    // One sleep at a time.
    QCoro::Task<bool> sleep(std::chrono::milliseconds duration);

Q_SIGNALS:
    void woke();
    void finished();

private:
    QTimer m_timer;
    // Its end and a cancel can come in one turn of the event loop; the sleep wakes once.
    CoroutineWaiter m_sleeper;
    bool m_cancelled = false;
    bool m_finished = false;
};

} // namespace nuvra
