/*
 * Checks that work handed to BackgroundJob runs on another thread and that its result, its
 * callbacks and its progress come back on the caller's. Results are taken either by awaiting the
 * future in a coroutine or through a callback tied to a QObject. Callbacks need a running event
 * loop on the caller's thread, so the tests wait with macros that keep processing events.
 */
#include "Await.h"
#include "TestRunner.h"

#include "core/BackgroundJob.h"

#include <QCoroFuture>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <memory>

using namespace nuvra;

class BackgroundJobTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aCoroutineAwaitsTheResult() {
        QThread* const mainThread = QThread::currentThread();
        QFuture<QThread*> running = BackgroundJob::run([] { return QThread::currentThread(); });
        // The future is a parameter and not a capture, because parameters are copied into the
        // coroutine's frame, while captures live in the lambda object and may be gone when the
        // coroutine resumes.
        const auto awaiting = [](QFuture<QThread*> future) -> QCoro::Task<QThread*> {
            co_return co_await future;
        };
        QThread* const ranOn = test::awaitTask(awaiting(running));
        QVERIFY(ranOn);
        QVERIFY(ranOn != mainThread);
    }

    // The answer comes to the caller's thread, and not at all once the caller has gone.
    void theCallbackRunsOnTheCallersThreadWhileItLives() {
        QObject caller;
        QThread* calledOn = nullptr;
        int result = 0;
        bool voidDone = false;
        BackgroundJob::run([] { return 42; }, &caller,
                           [&](int value) {
                               calledOn = QThread::currentThread();
                               result = value;
                           });
        BackgroundJob::run([] {}, &caller, [&] { voidDone = true; });
        QTRY_COMPARE_WITH_TIMEOUT(result, 42, 10000);
        QCOMPARE(calledOn, QThread::currentThread());
        QTRY_VERIFY_WITH_TIMEOUT(voidDone, 10000);

        auto gone = std::make_unique<QObject>();
        QSemaphore mayFinish;
        bool called = false;
        QFuture<int> late = BackgroundJob::run([&mayFinish] {
            // The semaphore holds the job back until its receiver has been destroyed, so the
            // result is certain to arrive too late. Releasing it before gone.reset() would let the
            // callback run legitimately.
            mayFinish.acquire();
            return 1;
        });
        BackgroundJob::whenFinished(late, gone.get(), [&](int) { called = true; });
        gone.reset();
        mayFinish.release();
        late.waitForFinished();
        QCoreApplication::processEvents();
        // Leaves time for a callback that is delivered late, so that the check below doesn't pass
        // merely by being early.
        QTest::qWait(50);
        QVERIFY(!called);
    }

    // Long work tells how far it got on the caller's thread, from the start to the end, before its
    // result arrives.
    void progressArrivesOnTheCallersThread() {
        QObject caller;
        QList<double> fractions;
        bool offThread = false;
        QFuture<QString> working = BackgroundJob::runWithProgress<QString>(
            [](QPromise<QString>& promise) {
                // With a range of 0 to 4, step 4 is the fraction 1.0 that the test waits for. It
                // asks for a rising list with that end, not for one report per step.
                promise.setProgressRange(0, 4);
                for (int step = 1; step <= 4; ++step) {
                    QThread::msleep(30);
                    promise.setProgressValue(step);
                }
                promise.addResult(QStringLiteral("done"));
            },
            &caller,
            [&](double fraction) {
                offThread = offThread || QThread::currentThread() != caller.thread();
                fractions.append(fraction);
            });
        const auto awaiting = [](QFuture<QString> future) -> QCoro::Task<QString> {
            co_return co_await future;
        };
        QCOMPARE(test::awaitTask(awaiting(working)), QStringLiteral("done"));
        QTRY_VERIFY_WITH_TIMEOUT(!fractions.isEmpty() && fractions.last() == 1.0, 10000);
        QVERIFY(!offThread);
        QVERIFY(std::is_sorted(fractions.cbegin(), fractions.cend()));
        QVERIFY(fractions.first() >= 0);
    }
};

NUVRA_TEST(BackgroundJobTest)
#include "BackgroundJobTest.moc"
