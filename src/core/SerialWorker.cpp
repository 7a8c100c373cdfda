#include "core/SerialWorker.h"

#include "core/BackgroundJob.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace nuvra {

// Shared with the pool task that works through it, so a task already started outlives nothing it
// uses.
struct SerialWorker::Queue {
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<std::function<void()>> jobs;
    bool draining = false;
    std::thread::id drainingThread;

    void drain() {
        std::unique_lock lock(mutex);
        drainingThread = std::this_thread::get_id();
        while (!jobs.empty()) {
            std::function<void()> job = std::move(jobs.front());
            jobs.pop_front();
            lock.unlock();
            job();
            // Its captures go before the next job starts and before a waiter hears the queue is idle.
            job = nullptr;
            lock.lock();
        }
        draining = false;
        drainingThread = {};
        idle.notify_all();
    }
};

SerialWorker::SerialWorker()
    : m_queue(std::make_shared<Queue>()) {}

SerialWorker::~SerialWorker() {
    waitForDone();
}

bool SerialWorker::isBusy() const {
    const std::lock_guard lock(m_queue->mutex);
    return m_queue->draining;
}

void SerialWorker::waitForDone() const {
    std::unique_lock lock(m_queue->mutex);
    if (m_queue->drainingThread == std::this_thread::get_id())
        return;
    m_queue->idle.wait(lock, [this] { return !m_queue->draining; });
}

void SerialWorker::enqueue(std::function<void()> job) {
    const std::lock_guard lock(m_queue->mutex);
    m_queue->jobs.push_back(std::move(job));
    if (std::exchange(m_queue->draining, true))
        return;
    BackgroundJob::pool()->start([queue = m_queue] { queue->drain(); });
}

} // namespace nuvra
