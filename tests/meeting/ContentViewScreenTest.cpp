// The screen the main window shows for each phase, the divider above the control bar, and the
// widths of the split views.
#include "ContentViewRig.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"

#include "meeting/PostMeetingView.h"
#include "meeting/PreMeetingView.h"
#include "panels/ControlBar.h"
#include "panels/CopilotPanel.h"
#include "panels/TranscriptPanel.h"
#include "ui/ProcessingStepsView.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;

namespace {

using Phase = SessionManager::Phase;

QSplitter* liveSplitOf(const ContentView& view) {
    QWidget* screen = view.phaseScreen();
    if (auto* split = qobject_cast<QSplitter*>(screen);
        split && split->objectName() == QLatin1String("liveSplit"))
        return split;
    return screen ? screen->findChild<QSplitter*>(QStringLiteral("liveSplit")) : nullptr;
}

} // namespace

class ContentViewScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void screenPerPhase_data() {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("divider");
        QTest::addColumn<bool>("liveSplit");
        QTest::newRow("idle") << Phase::idle << QStringLiteral("idleSplit") << true << false;
        QTest::newRow("ready") << Phase::ready << QStringLiteral("readyScreen") << false << true;
        QTest::newRow("recording") << Phase::recording << QStringLiteral("recordingScreen") << false << true;
        QTest::newRow("processing") << Phase::processing << QStringLiteral("ProcessingStepsView") << true
                                    << false;
        QTest::newRow("review") << Phase::review << QStringLiteral("PostMeetingView") << true << false;
    }
    void screenPerPhase() {
        QFETCH(Phase, phase);
        QFETCH(QString, screen);
        QFETCH(bool, divider);
        QFETCH(bool, liveSplit);
        ContentViewRig rig;
        auto view = rig.makeView();
        QSignalSpy rebuilt(view.get(), &ContentView::phaseScreenChanged);
        SessionManagerTestSeam::setPhase(*rig.sessionManager, phase);
        view->resize(1100, 700);
        view->show();

        // Named screens by their name, views of other folders by their class.
        QWidget* shown = view->phaseScreen();
        QVERIFY2(shown->objectName() == screen ||
                     shown->inherits(qPrintable(QStringLiteral("nuvra::") + screen)),
                 shown->metaObject()->className());
        QVERIFY(view->phaseScreen()->isVisible());
        // The old screen goes; only the current one is left in the window.
        QTRY_COMPARE(view->findChildren<PreMeetingView*>().size(), phase == Phase::idle ? 1 : 0);
        QCOMPARE(rebuilt.count(), phase == Phase::idle ? 0 : 1);
        if (phase != Phase::idle)
            QCOMPARE(rebuilt.first().first().value<Phase>(), phase);

        auto* line = view->findChild<QFrame*>(QStringLiteral("divider"));
        QVERIFY(line);
        QCOMPARE(line->isVisible(), divider);
        QCOMPARE(liveSplitOf(*view) != nullptr, liveSplit);
        if (liveSplit) {
            QVERIFY(liveSplitOf(*view)->widget(0)->inherits("nuvra::TranscriptPanel"));
            QVERIFY(liveSplitOf(*view)->widget(1)->inherits("nuvra::CopilotPanel"));
        }
        if (phase == Phase::processing) {
            auto* steps = qobject_cast<ProcessingStepsView*>(view->phaseScreen());
            QCOMPARE(steps->steps(), ProcessingStepsView::meetingSteps());
            QCOMPARE(steps->currentStep(), 0);
        }

        // The control bar sits under every screen, below the divider, inset 16 and 10.
        auto* bar = view->findChild<ControlBar*>();
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(bar->parentWidget()->layout()->contentsMargins(), QMargins(16, 10, 16, 10));
        QVERIFY(bar->mapTo(view.get(), QPoint()).y() >= view->phaseScreen()->geometry().bottom());
    }

    // Each phase starts its screen afresh: back in idle, the preparation starts over.
    void everyPhaseChangeBuildsANewScreen() {
        ContentViewRig rig;
        auto view = rig.makeView();
        QPointer<QWidget> firstIdle = view->phaseScreen();
        QSignalSpy rebuilt(view.get(), &ContentView::phaseScreenChanged);
        for (Phase phase : {Phase::ready, Phase::recording, Phase::processing, Phase::review, Phase::idle})
            SessionManagerTestSeam::setPhase(*rig.sessionManager, phase);
        QCOMPARE(rebuilt.count(), 5);
        QTRY_VERIFY(!firstIdle);
        QVERIFY(view->phaseScreen() != nullptr);
        QCOMPARE(view->phaseScreen()->objectName(), QStringLiteral("idleSplit"));
        QCOMPARE(view->findChildren<QSplitter*>().size(), 1);
    }

    void idleSplitLimits() {
        ContentViewRig rig;
        auto view = rig.makeView();
        view->resize(1100, 700);
        view->show();
        auto* split = qobject_cast<QSplitter*>(view->phaseScreen());
        QVERIFY(split);
        QWidget* history = split->widget(0);
        QVERIFY(history->inherits("nuvra::MeetingHistoryView"));
        QVERIFY(qobject_cast<PreMeetingView*>(split->widget(1)));
        QCOMPARE(history->minimumWidth(), 200);
        QCOMPARE(history->maximumWidth(), 300);
        QTRY_COMPARE(split->sizes().first(), 250);
    }

    // The transcript pane starts at the stored width, held inside its limits, and dragging the
    // divider is forgotten by the next split.
    void liveSplitStartsAtStoredWidth_data() {
        QTest::addColumn<double>("stored");
        QTest::addColumn<int>("start");
        QTest::newRow("default") << -1.0 << 300;
        QTest::newRow("inside the limits") << 340.0 << 340;
        QTest::newRow("below the minimum") << 120.0 << 200;
        QTest::newRow("above the maximum") << 900.0 << 400;
    }
    void liveSplitStartsAtStoredWidth() {
        QFETCH(double, stored);
        QFETCH(int, start);
        ContentViewRig rig;
        if (stored > 0)
            rig.settings->setSplitPosition(stored);
        auto view = rig.makeView();
        view->resize(1200, 700);
        view->show();
        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::recording);

        QSplitter* split = liveSplitOf(*view);
        QVERIFY(split);
        QCOMPARE(split->widget(0)->minimumWidth(), 200);
        QCOMPARE(split->widget(0)->maximumWidth(), 400);
        QCOMPARE(split->widget(1)->minimumWidth(), 300);
        QTRY_COMPARE(split->sizes().first(), start);

        const double before = rig.settings->splitPosition();
        split->setSizes({start == 200 ? 380 : 210, 800});
        QTRY_VERIFY(split->sizes().first() != start);
        QCOMPARE(rig.settings->splitPosition(), before);

        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::processing);
        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::recording);
        QTRY_COMPARE(liveSplitOf(*view)->sizes().first(), start);
    }

    void framesNameThePhaseAndTitle() {
        ContentViewRig rig;
        MeetingSession session;
        session.title = QStringLiteral("Design review");
        SessionManagerTestSeam::setSession(*rig.sessionManager, session);
        auto view = rig.makeView();
        // The idle screen names no phase and no session: it is the form of the next meeting.
        auto* pre = view->findChild<PreMeetingView*>();
        QVERIFY(pre);
        QCOMPARE(pre->objectName(), QStringLiteral("PreMeetingView"));
        QVERIFY(pre->startButton() && pre->titleField() && pre->vaultWarning());
        QCOMPARE(pre->templateButtons().size(), 6);
        QCOMPARE(pre->captureModeButtons().size(), 2);
        QVERIFY(pre->titleField()->text().isEmpty());
        for (QLabel* label : pre->findChildren<QLabel*>())
            QVERIFY(!label->text().contains(QStringLiteral("Design review")));

        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::review);
        auto* post = qobject_cast<PostMeetingView*>(view->phaseScreen());
        QVERIFY(post);
        QCOMPARE(post->titleLabel()->text(), QStringLiteral("Design review"));
        session.title = QStringLiteral("Design review, part two");
        SessionManagerTestSeam::setSession(*rig.sessionManager, session);
        QCOMPARE(post->titleLabel()->text(), QStringLiteral("Design review, part two"));
    }
};

NUVRA_TEST(ContentViewScreenTest)
#include "ContentViewScreenTest.moc"
