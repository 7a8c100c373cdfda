// Ctrl+F in the main window, pressed as the user presses it on the session's X server: the
// meeting search while idle, the transcript's own search wherever the live split is on screen.
#include "ContentViewProbe.h"
#include "ContentViewRig.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"

#include "panels/TranscriptPanel.h"

#include <QTest>

using namespace nuvra;
using namespace nuvra::test;
using Phase = SessionManager::Phase;

class LiveSplitSearchKeyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ctrlFOpensTheSearchOfTheScreen_data() {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<bool>("meetingSearch");
        QTest::newRow("idle") << Phase::idle << true;
        QTest::newRow("ready") << Phase::ready << false;
        QTest::newRow("recording") << Phase::recording << false;
    }

    void ctrlFOpensTheSearchOfTheScreen() {
        QFETCH(Phase, phase);
        QFETCH(bool, meetingSearch);
        ContentViewRig rig;
        rig.giveConsent();
        rig.completeOnboarding();
        auto view = rig.makeView();
        view->resize(1100, 700);
        view->show();
        SessionManagerTestSeam::setPhase(*rig.sessionManager, phase);
        // Asked again until granted: another test's window on the same display can take the focus.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                view->activateWindow();
                return view->isActiveWindow();
            }(),
            10000);
        auto* panel = test::phaseScreen(*view)->findChild<TranscriptPanel*>();
        QCOMPARE(panel != nullptr, !meetingSearch);

        QTest::keyClick(view.get(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(view->showSearch(), meetingSearch);
        QCOMPARE(test::presentedSheet(*view) != nullptr, meetingSearch);
        if (panel)
            QVERIFY(!panel->findChild<QWidget*>(QStringLiteral("searchBar"))->isHidden());
    }
};

NUVRA_TEST(LiveSplitSearchKeyTest)
#include "LiveSplitSearchKeyTest.moc"
