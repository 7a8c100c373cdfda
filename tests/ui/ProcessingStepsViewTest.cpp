// The processing steps on their real 2.5 s timer: one walk through the three meeting steps, with a
// one-step list and a view that goes away early watched alongside it.
#include "TestRunner.h"
#include "Waiting.h"

#include "ui/NuvraTheme.h"
#include "ui/ProcessingStepsView.h"
#include "ui/SymbolIcon.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace nuvra;
using RowState = ProcessingStepsView::RowState;

namespace {

// Lets real step timers run and reads the views as they advance: a row goes from waiting to
// running to done, and the last row stays running. One test follows three views side by side on
// one clock, so the real waiting is spent once for all of them. The other changes the application
// palette and finds labels by their text to read their colours.
QList<RowState> rowStates(const ProcessingStepsView& view) {
    QList<RowState> states;
    for (int row = 0; row < view.steps().size(); ++row)
        states.append(view.rowState(row));
    return states;
}

bool showsSymbol(const ProcessingStepsView& view, const QString& symbol) {
    for (const QLabel* label : view.findChildren<QLabel*>()) {
        // Takes both the symbol's name and a picture: a label that carries the name but draws
        // nothing does not count.
        if (SymbolIcon::symbolOf(label) == symbol && !label->pixmap().isNull())
            return true;
    }
    return false;
}

} // namespace

class ProcessingStepsViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void meetingStepsAreTheThreeOfProcessing() {
        const QList<ProcessingStepsView::Step> steps = ProcessingStepsView::meetingSteps();
        QCOMPARE(steps.size(), 3);
        QCOMPARE(steps.at(0), ProcessingStepsView::Step("waveform.path", "Analyzing transcript..."));
        QCOMPARE(steps.at(1), ProcessingStepsView::Step("text.magnifyingglass", "Extracting key points..."));
        QCOMPARE(steps.at(2), ProcessingStepsView::Step("brain.head.profile", "Generating summary..."));
    }

    void stepsAdvanceEveryTwoAndAHalfSeconds() {
        ProcessingStepsView walk(ProcessingStepsView::meetingSteps());
        // Its first step is also its last, so it has nowhere to move while the walk goes through
        // two changes.
        ProcessingStepsView single({{QStringLiteral("waveform.path"), QStringLiteral("Only step")}});
        ProcessingStepsView early(ProcessingStepsView::meetingSteps());
        QSignalSpy advanced(&walk, &ProcessingStepsView::currentStepChanged);
        QElapsedTimer clock;
        // Started before the views are shown, so the reading covers the whole time they are on
        // screen.
        clock.start();
        walk.show();
        single.show();
        early.show();

        QCOMPARE(walk.currentStep(), 0);
        QCOMPARE(rowStates(walk), (QList<RowState>{RowState::running, RowState::waiting, RowState::waiting}));
        QCOMPARE(walk.currentLabel(), QStringLiteral("Analyzing transcript..."));
        QVERIFY(showsSymbol(walk, QStringLiteral("waveform.path")));
        QCOMPARE(single.rowState(0), RowState::running);

        // Processing ended at once for this one: it goes away on its first step.
        early.hide();

        // The macro keeps the event loop running, without which no timer would fire. The 10 s only
        // bound a failing run.
        QTRY_COMPARE_WITH_TIMEOUT(walk.currentStep(), 1, 10000);
        // 100 ms short of one 2.5 s step, because a coarse timer may fire slightly early; the 4900
        // further down is two steps less the same margin.
        QVERIFY2(clock.elapsed() >= 2400, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(rowStates(walk), (QList<RowState>{RowState::done, RowState::running, RowState::waiting}));
        QVERIFY(showsSymbol(walk, QStringLiteral("text.magnifyingglass")));

        QTRY_COMPARE_WITH_TIMEOUT(walk.currentStep(), 2, 10000);
        QVERIFY2(clock.elapsed() >= 4900, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(rowStates(walk), (QList<RowState>{RowState::done, RowState::done, RowState::running}));
        QCOMPARE(walk.currentLabel(), QStringLiteral("Generating summary..."));
        // Two moves, 0 to 1 and 1 to 2, give two signals; the second carries the new step, 2.
        QCOMPARE(advanced.count(), 2);
        QCOMPARE(advanced.at(1).at(0).toInt(), 2);

        // The last step stays running; the one-step list never moved; the early one stopped.
        QCOMPARE(single.currentStep(), 0);
        QCOMPARE(single.rowState(0), RowState::running);
        QCOMPARE(early.currentStep(), 0);
        // A step timer still running would have fired again before a timer of a step and a margin
        // for its coarse firing, started now.
        QVERIFY(test::outlastTimersOf(ProcessingStepsView::stepIntervalMs + 200));
        // A third signal would mean that the walk had tried to go past its last step.
        QCOMPARE(advanced.count(), 2);
        QCOMPARE(walk.rowState(2), RowState::running);
    }

    void rowsFollowTheAppearance() {
        const QPalette startPalette = QApplication::palette();
        ProcessingStepsView view(ProcessingStepsView::meetingSteps());
        view.show();
        QApplication::setPalette(NuvraTheme::darkPalette());
        const QColor text = NuvraTheme::darkPalette().color(QPalette::WindowText);
        // An unknown text gives an invalid colour, which equals no theme colour, so a missing
        // label fails the check. The parameter hides the colour named text outside, which the
        // lambda does not capture.
        auto labelColour = [&view](const QString& text) {
            for (const QLabel* label : view.findChildren<QLabel*>()) {
                if (label->text() == text)
                    return label->palette().color(QPalette::WindowText);
            }
            return QColor();
        };
        // The first row is running and takes the full text colour. The labels learn of the new
        // palette from the event loop, hence the repeated look.
        QTRY_COMPARE_WITH_TIMEOUT(labelColour(QStringLiteral("Analyzing transcript...")), text, 5000);
        const QColor waiting = labelColour(QStringLiteral("Generating summary..."));
        // rgb() leaves alpha out: a waiting row has the same tint as the running one and differs
        // in opacity alone.
        QCOMPARE(waiting.rgb(), text.rgb());
        QVERIFY(waiting.alphaF() < 0.3);
        QApplication::setPalette(startPalette);
    }
};

NUVRA_TEST(ProcessingStepsViewTest)
#include "ProcessingStepsViewTest.moc"
