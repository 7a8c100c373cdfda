#pragma once

#include <QFuture>
#include <QPromise>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace nuvra {

// A serial actor: jobs handed to it run one after another, in the order they came, off the main
// thread. It keeps no thread of its own; while it has work, one task on Qt's global thread pool
// works through its queue, so an idle worker costs nothing. A job's result comes back as a QFuture,
// awaited or watched like a BackgroundJob's.
//
// The destructor waits for every job handed in so far to end, so what a job writes is never lost to
// its owner going; as the owner's last member the worker goes, and waits, first. Jobs capture the
// values they need or state they share with the owner, never the owner itself: their results arrive
// after it may be gone. A job never waits for the thread that owns the worker, which may be waiting
// for it. Any thread may hand in jobs.
class SerialWorker {
public:
    SerialWorker();
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    // Queues job() -> T behind the jobs handed in before it.
    template <typename Job> QFuture<std::invoke_result_t<Job&>> run(Job job) {
        using T = std::invoke_result_t<Job&>;
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        auto shared = std::make_shared<Job>(std::move(job));
        enqueue([promise, shared] {
            promise->start();
            try {
                if constexpr (std::is_void_v<T>)
                    (*shared)();
                else
                    promise->addResult((*shared)());
            } catch (...) {
                // An exception must not end the pool thread, and so the process; the future carries it.
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    // Whether a job is queued or running.
    bool isBusy() const;

    // Blocks until every job handed in so far has ended. From inside one of its own jobs it returns at
    // once: the job cannot wait for itself, and the jobs behind it still run.
    void waitForDone() const;

private:
    struct Queue;
    void enqueue(std::function<void()> job);

    std::shared_ptr<Queue> m_queue;
};

} // namespace nuvra
