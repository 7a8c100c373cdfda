// The question the recording screen asks once the calendar event of the recording has ended: when it
// comes, when it does not, its buttons, and that the window keeps it across recordings.
#include "ContentViewProbe.h"
#include "ContentViewRig.h"
#include "NamedChild.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"
#include "Waiting.h"

#include "meeting/AutoStopPrompt.h"
#include "meeting/MaterialPanel.h"
#include "ui/NuvraTheme.h"
#include "ui/SymbolIcon.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>

using namespace nuvra;
using namespace nuvra::test;

namespace {

using Phase = SessionManager::Phase;

// Generous for a loaded machine: the prompt is due two seconds after the start.
constexpr int promptTimeoutMs = 10000;

AutoStopPrompt* promptOf(const ContentView& view) {
    return test::phaseScreen(view) ? test::phaseScreen(view)->findChild<AutoStopPrompt*>() : nullptr;
}

QTimer* autoStopTimerOf(const ContentView& view) {
    return test::phaseScreen(view)
               ? test::phaseScreen(view)->findChild<QTimer*>(QStringLiteral("autoStopTimer"))
               : nullptr;
}

// A rig that records on the engine's stand-ins with the consent given, and the window shown.
struct Recording {
    ContentViewRig rig;
    std::unique_ptr<ContentView> view;

    Recording() {
        rig.recordOnStandIns();
        rig.giveConsent();
        view = rig.makeView();
        view->resize(1100, 700);
        view->show();
    }
    void start() { rig.sessionManager->startRecording(*rig.settings, QStringLiteral("Weekly sync")); }
    void stop() { QCoro::waitFor(rig.sessionManager->stopRecording(*rig.settings)); }
};

} // namespace

class AutoStopPromptTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void appearsWhenTheEventEnds() {
        Recording r;
        SessionManagerTestSeam::setCalendarEndDate(*r.rig.sessionManager, Date::now().addingSeconds(2.0));
        QSignalSpy changed(r.view.get(), &ContentView::showAutoStopPromptChanged);
        r.start();
        QCOMPARE(r.rig.sessionManager->phase(), Phase::recording);
        AutoStopPrompt* prompt = promptOf(*r.view);
        QVERIFY(prompt);
        QVERIFY(!prompt->isVisible());
        QVERIFY(!r.view->showAutoStopPrompt());
        QVERIFY(autoStopTimerOf(*r.view)->isActive());
        QCOMPARE(autoStopTimerOf(*r.view)->timerType(), Qt::PreciseTimer);

        QTRY_VERIFY_WITH_TIMEOUT(r.view->showAutoStopPrompt(), promptTimeoutMs);
        QCOMPARE(changed.count(), 1);
        QVERIFY(r.view->property("showAutoStopPrompt").toBool());
        QVERIFY(prompt->isVisible());
        QCOMPARE(r.rig.sessionManager->phase(), Phase::recording);

        auto* text = prompt->findChild<QLabel*>(QStringLiteral("promptText"));
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("Meeting ended — stop recording?"));
        QCOMPARE(namedChild<QPushButton>(*prompt, "stopButton")->text(), QStringLiteral("Stop"));
        QCOMPARE(namedChild<QPushButton>(*prompt, "dismissButton")->text(), QStringLiteral("Dismiss"));
        QCOMPARE(namedChild<QPushButton>(*prompt, "stopButton")->property("prominentTint").value<QColor>(),
                 NuvraTheme::accent());
        bool symbolFound = false;
        for (QLabel* label : prompt->findChildren<QLabel*>())
            symbolFound |= SymbolIcon::symbolOf(label) == QLatin1String("clock.badge.checkmark");
        QVERIFY(symbolFound);
        const double corners = paintedCornerRadius(*namedChild<MaterialPanel>(*prompt, "panel"));
        QVERIFY2(qAbs(corners - 10.0) < 0.5, qPrintable(QString::number(corners)));

        // Over the top of the live panels once its slide has settled: 12 px down, centred. The slide
        // fades the prompt in and overshoots its place on the way; settled, it is opaque and stays.
        const auto* slide = prompt->findChild<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(slide);
        QTRY_VERIFY(slide->state() == QAbstractAnimation::Stopped && !prompt->graphicsEffect());
        QWidget* screen = test::phaseScreen(*r.view);
        const QRect panel(namedChild<MaterialPanel>(*prompt, "panel")->mapTo(screen, QPoint()),
                          namedChild<MaterialPanel>(*prompt, "panel")->size());
        QCOMPARE(panel.top(), 12);
        QVERIFY(qAbs(panel.center().x() - screen->rect().center().x()) <= 1);
    }

    // No end date, or one already past when the recording starts: nothing to wait for.
    void noPromptWithoutAFutureEnd_data() {
        QTest::addColumn<bool>("hasEnd");
        QTest::newRow("no end date") << false;
        QTest::newRow("ended before the start") << true;
    }
    void noPromptWithoutAFutureEnd() {
        QFETCH(bool, hasEnd);
        Recording r;
        if (hasEnd)
            SessionManagerTestSeam::setCalendarEndDate(*r.rig.sessionManager, Date::now().addingSeconds(-60));
        r.start();
        QCOMPARE(r.rig.sessionManager->phase(), Phase::recording);
        QVERIFY(autoStopTimerOf(*r.view));
        QVERIFY(!autoStopTimerOf(*r.view)->isActive());
        QCoreApplication::processEvents();
        QVERIFY(!r.view->showAutoStopPrompt());
        QVERIFY(!promptOf(*r.view)->isVisible());
    }

    // Stopped before the event ends: the wait goes with the recording screen.
    void noPromptAfterTheRecordingStopped() {
        Recording r;
        const Date end = Date::now().addingSeconds(2.0);
        SessionManagerTestSeam::setCalendarEndDate(*r.rig.sessionManager, end);
        r.start();
        QPointer<QTimer> timer = autoStopTimerOf(*r.view);
        QVERIFY(timer && timer->isActive());
        r.stop();
        QCOMPARE(r.rig.sessionManager->phase(), Phase::review);
        // The wait ends with the screen at once, before the screen itself is gone.
        QVERIFY(!timer || !timer->isActive());
        QTRY_VERIFY(!timer);
        // Nothing can signal an absence: a timer falling due after the end has fired.
        QVERIFY(test::outlastTimersOf(static_cast<int>(end.secondsSince(Date::now()) * 1000) + 500));
        QVERIFY(!r.view->showAutoStopPrompt());
    }

    // A new end date while recording starts the wait over; the old wait asks nothing.
    void aChangedEndDateStartsTheWaitOver() {
        Recording r;
        SessionManagerTestSeam::setCalendarEndDate(*r.rig.sessionManager, Date::now().addingSeconds(2.0));
        r.start();
        SessionManagerTestSeam::setCalendarEndDate(*r.rig.sessionManager, Date::now().addingSeconds(3600));
        QCoreApplication::processEvents();
        QVERIFY(!r.view->showAutoStopPrompt());
        QTimer* timer = autoStopTimerOf(*r.view);
        QVERIFY(timer->isActive());
        QVERIFY(timer->remainingTime() > 3500 * 1000);

        SessionManagerTestSeam::setCalendarEndDate(*r.rig.sessionManager, Date::now().addingSeconds(0.5));
        QVERIFY(timer->remainingTime() <= 500);
        QTRY_VERIFY_WITH_TIMEOUT(r.view->showAutoStopPrompt(), promptTimeoutMs);
    }

    // An end weeks ahead is more than one timer interval holds; the wait is taken in steps.
    void aFarEndWaitsInSteps() {
        Recording r;
        SessionManagerTestSeam::setCalendarEndDate(*r.rig.sessionManager,
                                                   Date::now().addingSeconds(60.0 * 24 * 3600));
        r.start();
        QTimer* timer = autoStopTimerOf(*r.view);
        QVERIFY(timer->isActive());
        QVERIFY(timer->interval() > 0);
        QVERIFY(timer->interval() <= 24 * 3600 * 1000);
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
        QVERIFY(!r.view->showAutoStopPrompt());
        QVERIFY(timer->isActive());
    }

    void dismissKeepsRecording() {
        Recording r;
        SessionManagerTestSeam::setCalendarEndDate(*r.rig.sessionManager, Date::now().addingSeconds(2.0));
        r.start();
        QTRY_VERIFY_WITH_TIMEOUT(r.view->showAutoStopPrompt(), promptTimeoutMs);
        AutoStopPrompt* prompt = promptOf(*r.view);
        namedChild<QPushButton>(*prompt, "dismissButton")->click();
        QVERIFY(!r.view->showAutoStopPrompt());
        QVERIFY(!prompt->isVisible());
        QCOMPARE(r.rig.sessionManager->phase(), Phase::recording);
        // Asked once per end date: nothing is left waiting to ask again.
        QVERIFY(!autoStopTimerOf(*r.view)->isActive());
    }

    void stopEndsTheRecording() {
        Recording r;
        SessionManagerTestSeam::setCalendarEndDate(*r.rig.sessionManager, Date::now().addingSeconds(2.0));
        r.start();
        QVERIFY(r.rig.waitForRecordingSetUp());
        QTRY_VERIFY_WITH_TIMEOUT(r.view->showAutoStopPrompt(), promptTimeoutMs);
        namedChild<QPushButton>(promptOf(*r.view), "stopButton")->click();
        QVERIFY(!r.view->showAutoStopPrompt());
        QVERIFY(r.rig.sessionManager->phase() != Phase::recording);
        QTRY_COMPARE_WITH_TIMEOUT(r.rig.sessionManager->phase(), Phase::review, 15000);
        QVERIFY(r.rig.sessionManager->session().endTime.has_value());
    }

    // Stopped another way while the question shows: the window keeps it, and the next recording
    // screen asks again at once.
    void thePromptOutlivesTheRecording() {
        Recording r;
        SessionManagerTestSeam::setCalendarEndDate(*r.rig.sessionManager, Date::now().addingSeconds(2.0));
        r.start();
        QTRY_VERIFY_WITH_TIMEOUT(r.view->showAutoStopPrompt(), promptTimeoutMs);
        r.stop();
        QCOMPARE(r.rig.sessionManager->phase(), Phase::review);
        QVERIFY(r.view->showAutoStopPrompt());

        r.start();
        QCOMPARE(r.rig.sessionManager->phase(), Phase::recording);
        AutoStopPrompt* prompt = promptOf(*r.view);
        QVERIFY(prompt);
        QVERIFY(prompt->isVisible());
        namedChild<QPushButton>(*prompt, "dismissButton")->click();
        QVERIFY(!r.view->showAutoStopPrompt());
    }
};

NUVRA_TEST(AutoStopPromptTest)
#include "AutoStopPromptTest.moc"
