// The search sheet and the window notifications of the main window: search only while idle, and
// the compact and history windows in every phase.
#include "ContentViewProbe.h"
#include "ContentViewRig.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"

#include <QDialog>
#include <QShortcut>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;

namespace {

using Phase = SessionManager::Phase;

// A returning user's window: nothing offered when it appears.
struct ReadyWindow {
    // The rig is declared before the view, so on destruction the view goes first and the rig that
    // made it goes last.
    ContentViewRig rig;
    std::unique_ptr<ContentView> view;

    // Consent and onboarding must be settled before appear(): without them appear() puts up a
    // sheet of its own, as openWindowInEveryPhase shows, and the search tests could no longer tell
    // whose sheet they found.
    ReadyWindow() {
        rig.giveConsent();
        rig.completeOnboarding();
        view = rig.makeView();
        view->appear();
    }
};

} // namespace

class ContentViewSheetTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Crosses the two ways to ask for the search with five phases. Only the two idle rows expect a
    // sheet, so a guard missing from one of the ways fails under its own row name.
    void searchOnlyWhileIdle_data() {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<bool>("byShortcut");
        QTest::addColumn<bool>("opens");
        for (bool byShortcut : {false, true}) {
            const char* way = byShortcut ? "Ctrl+F" : "notification";
            QTest::addRow("%s, idle", way) << Phase::idle << byShortcut << true;
            QTest::addRow("%s, ready", way) << Phase::ready << byShortcut << false;
            QTest::addRow("%s, recording", way) << Phase::recording << byShortcut << false;
            QTest::addRow("%s, processing", way) << Phase::processing << byShortcut << false;
            QTest::addRow("%s, review", way) << Phase::review << byShortcut << false;
        }
    }
    void searchOnlyWhileIdle() {
        QFETCH(Phase, phase);
        QFETCH(bool, byShortcut);
        QFETCH(bool, opens);
        ReadyWindow window;
        // No sheet may be up beforehand, or the pointer check after the request would pass without
        // the search having opened.
        QVERIFY(!test::presentedSheet(*window.view));
        SessionManagerTestSeam::setPhase(*window.rig.sessionManager, phase);

        if (byShortcut) {
            auto* shortcut = window.view->findChild<QShortcut*>(QStringLiteral("searchShortcut"));
            QVERIFY(shortcut);
            QCOMPARE(shortcut->key(), QKeySequence(Qt::CTRL | Qt::Key_F));
            // The signal is emitted directly, so no key event or window focus is needed; that is
            // why the key sequence is compared separately just above.
            Q_EMIT shortcut->activated();
        } else {
            window.rig.notifications.post(AppNotifications::openMeetingSearchName);
        }

        QCOMPARE(window.view->showSearch(), opens);
        // Flag and dialog are checked separately, because a raised flag alone does not prove that
        // a sheet is on screen.
        QCOMPARE(test::presentedSheet(*window.view) != nullptr, opens);
        if (opens)
            QVERIFY(
                test::presentedSheet(*window.view)->findChild<QWidget*>(QStringLiteral("MeetingSearchView")));
    }

    // The sheet closes by the view's own dismissal, or by Escape; either lowers the flag. A phase
    // change underneath leaves it open.
    void searchSheetCloses() {
        ReadyWindow window;
        window.rig.notifications.post(AppNotifications::openMeetingSearchName);
        // The QPointer turns null when the dialog is deleted, which the end of the test waits for.
        QPointer<QDialog> sheet = test::presentedSheet(*window.view);
        QVERIFY(sheet);
        SessionManagerTestSeam::setPhase(*window.rig.sessionManager, Phase::ready);
        QVERIFY(sheet->isVisible());
        QVERIFY(window.view->showSearch());

        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(!window.view->showSearch());
        QVERIFY(!test::presentedSheet(*window.view));
        // Lowering the flag is expected at once, but the dialog may be deleted on a later turn of
        // the event loop, so this check polls.
        QTRY_VERIFY(!sheet);

        // The phase was left at ready, where a search request is ignored; back at idle, the second
        // post shows that a closed sheet can be opened again.
        SessionManagerTestSeam::setPhase(*window.rig.sessionManager, Phase::idle);
        window.rig.notifications.post(AppNotifications::openMeetingSearchName);
        QVERIFY(window.view->showSearch());
    }

    void openWindowInEveryPhase_data() { addRowForEveryPhase(); }
    void openWindowInEveryPhase() {
        QFETCH(Phase, phase);
        ContentViewRig rig;
        auto view = rig.makeView();
        // Also while the consent sheet holds the window.
        view->appear();
        // This rig gives no consent, so a sheet is already up when the notifications arrive.
        QVERIFY(test::presentedSheet(*view));
        SessionManagerTestSeam::setPhase(*rig.sessionManager, phase);

        rig.notifications.post(AppNotifications::openCompactViewName);
        rig.notifications.post(AppNotifications::openMeetingHistoryName);
        // Comparing the whole list proves that each window was asked for once, and in the order of
        // the posts.
        QCOMPARE(rig.openedWindows,
                 QStringList({QStringLiteral("compact"), QStringLiteral("meeting-history")}));
        QVERIFY(!view->showSearch());
    }
};

NUVRA_TEST(ContentViewSheetTest)
#include "ContentViewSheetTest.moc"
