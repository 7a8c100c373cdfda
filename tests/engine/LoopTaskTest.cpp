#include "TestRunner.h"

#include "engine/LoopTask.h"

#include <QTest>
#include <QTimer>

#include <optional>

using namespace nuvra;

class LoopTaskTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A stop that cancels a loop in the same turn of the event loop as its sleep runs out: the sleeper
    // wakes once, as cancelled, and the second wake-up finds nothing of the finished sleep to resume.
    void cancelAsTheSleepEndsWakesOnce() {
        LoopTask task;
        std::optional<bool> slept;
        int wakeUps = 0;
        const auto sleeper = [&]() -> QCoro::Task<> {
            slept = co_await task.sleep(std::chrono::milliseconds(20));
            ++wakeUps;
        };
        auto running = sleeper();
        QTimer::singleShot(20, &task, [&] { task.cancel(); });
        // Both timers come due while nothing runs, so one pass of the event loop fires both.
        QTest::qSleep(60);
        QTRY_VERIFY(slept.has_value());
        QTest::qWait(50);
        QCOMPARE(*slept, false);
        QCOMPARE(wakeUps, 1);
    }
};

NUVRA_TEST(LoopTaskTest)
#include "LoopTaskTest.moc"
