#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <type_traits>
#include <utility>

namespace nuvra {

// The one way a piece of blocking or heavy work (the disk, decoding, a model load, the keyring) leaves
// the main thread: the job runs on Qt's global thread pool and its result comes back as a QFuture,
// which a coroutine awaits (QCoroFuture) or which hands the result to a callback on the caller's
// thread. Jobs run side by side; work that must keep its order goes to a SerialWorker instead.
//
//     auto loading = BackgroundJob::run([path] { return Model::load(path); });
//     const auto model = co_await loading;
//
// A job runs on after its caller has gone, so it captures copies or shared state, never the caller.
// It reports a failure in its result rather than by throwing, and never waits for the main thread.
// The QApplication waits for the global pool as it goes, so a job started before a Quit still ends.
class BackgroundJob {
public:
    BackgroundJob() = delete;

    // job() -> T, on the pool.
    template <typename Job> static QFuture<std::invoke_result_t<Job&>> run(Job job) {
        return QtConcurrent::run(pool(), std::move(job));
    }

    // The same, and then done(result) (done() for no result) on context's thread, unless context has
    // gone by then.
    template <typename Job, typename Done> static void run(Job job, QObject* context, Done done) {
        whenFinished(run(std::move(job)), context, std::move(done));
    }

    // For long work that tells how far it got: job(QPromise<T>&) sets a progress range and values on
    // the promise and adds its result to it. progress(fraction), from 0 to 1, follows on context's
    // thread while context lives.
    template <typename T, typename Job, typename Progress>
    static QFuture<T> runWithProgress(Job job, QObject* context, Progress progress) {
        QFuture<T> future =
            QtConcurrent::run(pool(), [job = std::move(job)](QPromise<T>& promise) mutable { job(promise); });
        auto* watcher = new QFutureWatcher<T>(context);
        QObject::connect(watcher, &QFutureWatcherBase::progressValueChanged, context,
                         [watcher, progress = std::move(progress)](int value) {
                             progress(
                                 fraction(value, watcher->progressMinimum(), watcher->progressMaximum()));
                         });
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, &QObject::deleteLater);
        watcher->setFuture(future);
        return future;
    }

    // done(result) (done() for a QFuture<void>) on context's thread once the future has finished,
    // unless context has gone first or the future ended without a result.
    template <typename T, typename Done>
    static void whenFinished(const QFuture<T>& future, QObject* context, Done done) {
        auto* watcher = new QFutureWatcher<T>(context);
        QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                         [watcher, done = std::move(done)]() mutable {
                             watcher->deleteLater();
                             if (watcher->isCanceled())
                                 return;
                             if constexpr (std::is_void_v<T>)
                                 done();
                             else
                                 done(watcher->result());
                         });
        watcher->setFuture(future);
    }

    // Qt's global pool, with room for at least minimumThreads jobs at once. Its own size follows the
    // processor count, but most of these jobs wait on the keyring, the calendar or the disk rather
    // than compute: on a two-core machine two slow keyring reads would otherwise hold back every other
    // job, a player's file open or a tags write among them.
    static QThreadPool* pool();
    static constexpr int minimumThreads = 8;

private:
    static double fraction(int value, int minimum, int maximum);
};

} // namespace nuvra
