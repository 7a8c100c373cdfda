// The step progress bar's fill: its share of the width and its slide to a new step.
#include "TestRunner.h"

#include "ui/StepProgressBar.h"

#include <QTest>

using namespace nuvra;

// Checks the fill on a bar 200 wide, first at rest for a range of steps, then on its way to a new
// one. progressWidth() gives the goal as soon as the step is set, while shownFraction() is what is
// drawn and catches up as the event loop runs.
class StepProgressBarTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The share is current / (total - 1), cut to 0 to 1: step 1 of 5 gives 1/4 of 200 = 50. One
    // step or none would divide by 0 or -1, and counts as full.
    void fillWidth_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("total");
        QTest::addColumn<qreal>("width");
        QTest::newRow("first step, empty") << 0 << 5 << 0.0;
        QTest::newRow("second of five") << 1 << 5 << 50.0;
        QTest::newRow("third of five") << 2 << 5 << 100.0;
        QTest::newRow("last step, full") << 4 << 5 << 200.0;
        QTest::newRow("one step, full") << 0 << 1 << 200.0;
        QTest::newRow("no steps, full") << 0 << 0 << 200.0;
        QTest::newRow("beyond the last, cut") << 7 << 3 << 200.0;
        QTest::newRow("negative, empty") << -1 << 3 << 0.0;
    }

    void fillWidth() {
        QFETCH(int, current);
        QFETCH(int, total);
        QFETCH(qreal, width);
        StepProgressBar bar(current, total);
        bar.resize(200, StepProgressBar::barHeight);
        QCOMPARE(bar.height(), 4);
        QCOMPARE(bar.progressWidth(), width);
        QCOMPARE(bar.shownFraction(), width / 200);
    }

    void aNewStepSlidesTheFill() {
        StepProgressBar bar(1, 5);
        bar.resize(200, StepProgressBar::barHeight);
        bar.show();
        QCOMPARE(bar.shownFraction(), 0.25);
        bar.setCurrentStep(2);
        QCOMPARE(bar.progressWidth(), 100.0);
        QVERIFY2(bar.shownFraction() < 0.5, "the fill slides rather than jumps");
        QTRY_COMPARE_WITH_TIMEOUT(bar.shownFraction(), 0.5, 5000);
    }
};

NUVRA_TEST(StepProgressBarTest)
#include "StepProgressBarTest.moc"
