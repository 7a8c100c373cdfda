#include "Await.h"
#include "TestRunner.h"

#include "core/SerialWorker.h"

#include <QCoroFuture>
#include <QProcess>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <stdexcept>

using namespace nuvra;

class SerialWorkerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Jobs handed in from the main thread and from another thread run off the main thread, one at a
    // time, each from its own thread in the order it handed them in.
    void jobsRunOneAtATimeInOrder() {
        SerialWorker worker;
        QThread* const mainThread = QThread::currentThread();
        QList<int> order;
        std::atomic<int> running = 0;
        std::atomic<bool> overlapped = false;
        std::atomic<bool> onMainThread = false;
        const auto job = [&](int number) {
            return [&, number] {
                if (++running > 1)
                    overlapped = true;
                onMainThread = onMainThread || QThread::currentThread() == mainThread;
                QThread::usleep(200);
                order.append(number);
                --running;
                return number * 10;
            };
        };
        QList<QFuture<int>> results;
        for (int number = 0; number < 20; ++number)
            results.append(worker.run(job(number)));
        std::unique_ptr<QThread> other(QThread::create([&] {
            for (int number = 100; number < 120; ++number)
                worker.run(job(number));
        }));
        other->start();
        QVERIFY(other->wait(10000));
        const QFuture<int> last = worker.run(job(-1));

        const auto awaiting = [](QFuture<int> future) -> QCoro::Task<int> { co_return co_await future; };
        QCOMPARE(test::awaitTask(awaiting(last)), -10);
        QVERIFY(!overlapped);
        QVERIFY(!onMainThread);
        QCOMPARE(order.size(), 41);
        QCOMPARE(order.mid(0, 20), [] {
            QList<int> expected;
            for (int number = 0; number < 20; ++number)
                expected.append(number);
            return expected;
        }());
        QList<int> fromOther;
        for (int number : std::as_const(order)) {
            if (number >= 100)
                fromOther.append(number);
        }
        QCOMPARE(fromOther.size(), 20);
        QVERIFY(std::is_sorted(fromOther.cbegin(), fromOther.cend()));
        QCOMPARE(order.last(), -1);
        for (int number = 0; number < 20; ++number)
            QCOMPARE(results[number].result(), number * 10);
    }

    // Nothing queued is lost when the owner goes: the destructor returns after the last job.
    void destructionWaitsForQueuedJobs() {
        QSemaphore started;
        std::atomic<int> finished = 0;
        {
            SerialWorker worker;
            for (int i = 0; i < 5; ++i) {
                worker.run([&] {
                    started.release();
                    QThread::msleep(20);
                    ++finished;
                });
            }
            QVERIFY(started.tryAcquire(1, 10000));
            QVERIFY(worker.isBusy());
        }
        QCOMPARE(finished.load(), 5);
    }

    // A worker that a job of its own lets go (the last holder of its owner was that job) does not wait
    // for itself, and the jobs behind it still run.
    void aJobMayReleaseItsOwnWorker() {
        auto worker = std::make_shared<SerialWorker>();
        QSemaphore ownerGone;
        QSemaphore behind;
        std::atomic<bool> releasedWithin = false;
        worker->run([held = worker, &ownerGone, &releasedWithin]() mutable {
            ownerGone.acquire();
            held.reset();
            releasedWithin = true;
        });
        worker->run([&behind] { behind.release(); });
        worker.reset();
        ownerGone.release();
        QVERIFY(behind.tryAcquire(1, 10000));
        QVERIFY(releasedWithin);
    }

    // A throwing job fails its own future only; the worker goes on with the next.
    void aThrowingJobFailsOnlyItsFuture() {
        SerialWorker worker;
        QFuture<int> failing = worker.run([]() -> int { throw std::runtime_error("broken"); });
        QFuture<void> next = worker.run([] {});
        worker.waitForDone();
        QVERIFY(next.isFinished());
        QVERIFY(!next.isCanceled());
        QVERIFY(failing.isFinished());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, failing.result());
        QVERIFY(!worker.isBusy());
    }

    // The application waits for jobs still running or queued when it quits, also those of a worker
    // nobody ends: a meeting file written during a Quit is kept.
    void theApplicationWaitsForJobsAtExit() {
        QProcess probe;
        probe.start(QStringLiteral(EXIT_PROBE), {});
        QVERIFY(probe.waitForFinished(20000));
        QCOMPARE(probe.readAllStandardOutput().trimmed(), QByteArray("serial 3, background 1"));
        QCOMPARE(probe.exitCode(), 0);
    }
};

NUVRA_TEST(SerialWorkerTest)
#include "SerialWorkerTest.moc"
