// The menu commands over a session manager with the engine's stand-ins: labels and enabled states
// per phase, what each command does, and the help page opened through the desktop.
#include "RecordingTestKit.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"
#include "UrlCatcher.h"

#include "engine/LoopTask.h"

#include "app/MenuCommands.h"
#include "ui/AppNotifications.h"
#include "ui/RecordingActions.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>

using namespace nuvra;
using namespace nuvra::test;
using Phase = SessionManager::Phase;

// Builds a working set of menus for each test and checks what the commands do to the application
// around them. A Fixture stacks the session manager, the recording actions and the menu commands,
// then fills a menu bar. The tests trigger its actions and read the outcome from the manager's
// phase, signal spies, counters or a URL catcher. Phases are mostly forced through the test seam,
// and two tests make a real recording. Desktop URL handlers, the cached help page and the help
// resource belong to the whole process, so a test that changes a handler or the resource puts it
// back.
Q_DECLARE_METATYPE(nuvra::SessionManager::Phase)

// The help page resource can be taken away and given back, as an application built without it.
static void removeHelpResource() {
    // The macro declares the resource's generated function at the place where it is expanded.
    // Inside a namespace it would name a function that does not exist, so this helper and the next
    // stay outside the anonymous namespace.
    Q_CLEANUP_RESOURCE(NuvraHelp);
}
static void restoreHelpResource() {
    Q_INIT_RESOURCE(NuvraHelp);
}

namespace {

// Where the help page's copy for the browser belongs.
QString helpPageCopy() {
    // Asks for the cache folder at each call rather than once at start-up, so the answer follows
    // the test mode that initTestCase switches on.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("NuvraHelp.html"));
}

// Full decoding turns escapes such as %20 back into characters, so a subject can be compared with
// plain text. A draft without a subject gives an empty string.
QString subjectOf(const QUrl& draft) {
    return QUrlQuery(draft).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded);
}

// A menu's rows as a user sees them: texts, with "-" for a divider.
QStringList rows(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Members are destroyed in reverse order, so their order here is a rule: the menu bar and the
// commands go first, then the recording actions they use, then the notifications, the manager and
// the rig below them. The default callbacks capture this, so a Fixture has to stay where it was
// built.
struct Fixture {
    RecordingRig rig;
    ManagerHandle manager;
    AppNotifications notifications;
    int settingsOpened = 0;
    int quits = 0;
    std::unique_ptr<RecordingActions> recording;
    std::unique_ptr<MenuCommands> commands;
    // The menus as the main window holds them, where the commands of their own are found.
    QMenuBar menuBar;

    // The menus' row of that text.
    QAction* item(const QString& text) const {
        // Searches one level down, so every entry of the bar must own a menu. The text has to
        // match exactly and the first match wins; null means that no row has that text. Bars that
        // a test fills for itself are not searched.
        for (const QAction* menu : menuBar.actions())
            for (QAction* row : menu->menu()->actions())
                if (row->text() == text)
                    return row;
        return nullptr;
    }

    // Callbacks given by the test are kept. Only a missing settings or quit callback is replaced
    // by one that counts, while a missing help callback stays missing, which is how the tests
    // reach the bundled help page.
    explicit Fixture(MenuCommands::Actions actions = {}) {
        manager = rig.makeManager();
        if (!actions.openSettings)
            actions.openSettings = [this] { ++settingsOpened; };
        if (!actions.quit)
            actions.quit = [this] { ++quits; };
        recording = std::make_unique<RecordingActions>(*manager, *rig.settings, notifications);
        commands = std::make_unique<MenuCommands>(*recording, std::move(actions));
        commands->populate(&menuBar);
    }
    // Runs before the members are destroyed, so the manager can still be put right. Phase
    // recording without an audio feed task marks a phase forced by the seam, and it goes back to
    // idle. A recording that has its feed task is left to the manager's own ending.
    ~Fixture() {
        // A phase set by hand has no recording behind it to stop.
        if (manager->phase() != Phase::recording || manager->audioFeedTask())
            return;
        SessionManagerTestSeam::setPhase(*manager, Phase::idle);
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. Every test, and every row, builds a Fixture of its own, so no phase or count carries
// over.
class MenuCommandsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. Test mode moves the standard locations away from the user's own,
    // so removing and overwriting the help page copy does not touch the real cache.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void menusHoldTheirCommandsInOrder() {
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        QMenuBar bar;
        fixture.commands->populate(&bar);

        QStringList titles;
        QList<QMenu*> menus;
        for (QAction* action : bar.actions()) {
            titles.append(action->text());
            menus.append(action->menu());
        }
        // Comes before the indexing below: QCOMPARE leaves the test on a mismatch, so past this
        // line there are exactly four menus.
        QCOMPARE(titles, (QStringList{"File", "Meeting", "View", "Help"}));
        // "Search Meetings..." ends in three full stops and "Settings…" in one ellipsis character.
        // Lookups by text need the same spelling.
        QCOMPARE(rows(menus[0]),
                 (QStringList{"New Meeting", "Search Meetings...", "-", "Settings…", "-", "Quit"}));
        QCOMPARE(rows(menus[1]), QStringList{"Start Recording"});
        QCOMPARE(rows(menus[2]), (QStringList{"Show Compact View", "Meeting History"}));
        QCOMPARE(rows(menus[3]), (QStringList{"Nuvra Help", "-", "Send Feedback", "Report Bug"}));

        const MenuCommands& c = *fixture.commands;
        QCOMPARE(fixture.recording->newMeeting()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
        QCOMPARE(fixture.recording->searchMeetings()->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
        QCOMPARE(fixture.recording->startStopRecording()->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
        QCOMPARE(fixture.recording->showCompactView()->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
        QCOMPARE(fixture.recording->meetingHistory()->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
        QCOMPARE(fixture.item(QStringLiteral("Nuvra Help"))->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_Question));
        QCOMPARE(c.quit()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        // Only the presence of a shortcut is checked here. MenuShortcutsTest presses Ctrl+, to
        // show that it reaches the settings.
        QVERIFY(!fixture.item(QStringLiteral("Settings…"))->shortcut().isEmpty());
        QVERIFY(fixture.item(QStringLiteral("Send Feedback"))->shortcut().isEmpty());
        QVERIFY(fixture.item(QStringLiteral("Report Bug"))->shortcut().isEmpty());
        // Explicit roles tell Qt where macOS expects these items, in the application menu, instead
        // of leaving it to guess from their texts.
        QCOMPARE(c.quit()->menuRole(), QAction::QuitRole);
        QCOMPARE(fixture.item(QStringLiteral("Settings…"))->menuRole(), QAction::PreferencesRole);
    }

    void labelsAndEnabledStatesFollowThePhase_data() {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<bool>("newMeeting");
        QTest::addColumn<bool>("search");
        QTest::addColumn<QString>("meetingItem");
        QTest::addColumn<bool>("meetingItemEnabled");
        QTest::addColumn<bool>("compact");
        const QString start = QStringLiteral("Start Recording");
        // Read by column: a new meeting is offered in idle, ready and review, searching only in
        // idle, and the compact view only in recording. The meeting item works in idle and
        // recording, and says "Stop Recording" only in the latter.
        QTest::newRow("idle") << Phase::idle << true << true << start << true << false;
        QTest::newRow("ready") << Phase::ready << true << false << start << false << false;
        QTest::newRow("recording") << Phase::recording << false << false << QStringLiteral("Stop Recording")
                                   << true << true;
        QTest::newRow("processing") << Phase::processing << false << false << start << false << false;
        QTest::newRow("review") << Phase::review << true << false << start << false << false;
    }

    void labelsAndEnabledStatesFollowThePhase() {
        QFETCH(Phase, phase);
        QFETCH(bool, newMeeting);
        QFETCH(bool, search);
        QFETCH(QString, meetingItem);
        QFETCH(bool, meetingItemEnabled);
        QFETCH(bool, compact);

        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        QMenuBar bar;
        fixture.commands->populate(&bar);
        // The phase changes after the menus are filled, so the checks cover actions that already
        // exist and have to follow. Setting it earlier would test only their first state.
        SessionManagerTestSeam::setPhase(*fixture.manager, phase);

        const MenuCommands& c = *fixture.commands;
        QCOMPARE(fixture.recording->newMeeting()->isEnabled(), newMeeting);
        QCOMPARE(fixture.recording->searchMeetings()->isEnabled(), search);
        QCOMPARE(fixture.recording->showCompactView()->isEnabled(), compact);
        // These six have no column in the table because they stay enabled in every phase.
        QVERIFY(fixture.recording->meetingHistory()->isEnabled());
        QVERIFY(fixture.item(QStringLiteral("Nuvra Help"))->isEnabled());
        QVERIFY(fixture.item(QStringLiteral("Send Feedback"))->isEnabled());
        QVERIFY(fixture.item(QStringLiteral("Report Bug"))->isEnabled());
        QVERIFY(fixture.item(QStringLiteral("Settings…"))->isEnabled());
        QVERIFY(c.quit()->isEnabled());

        // The "Meeting" menu holds exactly the one item, whatever the phase.
        const QMenu* meetingMenu = bar.actions().at(1)->menu();
        QCOMPARE(rows(meetingMenu), QStringList{meetingItem});
        QCOMPARE(meetingMenu->actions().first()->isEnabled(), meetingItemEnabled);
    }

    // No command starts a recording while the last one is still being finished, nor in the phases
    // where only the idle screen may start one.
    void startCommandsDoNothingOutsideIdle_data() {
        // Idle and recording are left out, since there the meeting item does act.
        QTest::addColumn<Phase>("phase");
        QTest::newRow("ready") << Phase::ready;
        QTest::newRow("processing") << Phase::processing;
        QTest::newRow("review") << Phase::review;
    }

    void startCommandsDoNothingOutsideIdle() {
        QFETCH(Phase, phase);
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        SessionManagerTestSeam::setPhase(*fixture.manager, phase);
        // Created after the phase is forced, so that change is not counted. The spy also catches a
        // phase that changes and comes back, which comparing the final phase would miss.
        QSignalSpy phases(fixture.manager.get(), &SessionManager::phaseChanged);

        fixture.recording->startStopRecording()->trigger();
        // The shortcut's way in: a key press reaches an action even when its menu is closed.
        fixture.recording->startStopRecording()->activate(QAction::Trigger);
        // In the review this command is enabled and moves to idle, which would break the checks
        // below. The next test covers that step.
        if (phase != Phase::review)
            fixture.recording->newMeeting()->trigger();
        // Gives a start that was only queued its turn, so that it would show in the checks.
        QCoreApplication::processEvents();

        QCOMPARE(fixture.manager->phase(), phase);
        QCOMPARE(phases.count(), 0);
        QVERIFY(!fixture.manager->session().startTime.has_value());
    }

    // From the review a first "New Meeting" leaves the finished meeting; a second starts a new one.
    void newMeetingFromTheReviewResetsThenStarts() {
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        MeetingSession finished;
        finished.title = QStringLiteral("Budget review");
        finished.startTime = Date::now().addingSeconds(-600);
        finished.endTime = Date::now();
        SessionManagerTestSeam::setSession(*fixture.manager, finished);
        SessionManagerTestSeam::setCalendarContext(*fixture.manager,
                                                   QStringLiteral("Meeting: Budget review"));
        SessionManagerTestSeam::setPhase(*fixture.manager, Phase::review);

        fixture.recording->newMeeting()->trigger();
        QCOMPARE(fixture.manager->phase(), Phase::idle);
        // A new id shows that the session was replaced, not just emptied.
        QVERIFY(fixture.manager->session().id != finished.id);
        QVERIFY(fixture.manager->session().title.isEmpty());
        QVERIFY(!fixture.manager->session().startTime.has_value());
        // The calendar context is set apart from the session, so a fresh session alone does not
        // prove that it was cleared.
        QVERIFY(fixture.manager->calendarContext().isEmpty());
        QVERIFY(fixture.recording->startStopRecording()->isEnabled());

        // The same action now starts a recording because the phase is idle. The start finishes
        // over later turns of the event loop, hence the wait.
        fixture.recording->newMeeting()->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(fixture.manager->phase(), Phase::recording, 10000);
        QVERIFY(fixture.manager->session().title.isEmpty());
        QCOMPARE(fixture.recording->startStopRecording()->text(), QStringLiteral("Stop Recording"));
        QVERIFY(!fixture.recording->newMeeting()->isEnabled());
        QVERIFY(waitForSetUp(*fixture.manager));
    }

    // Start and stop go through the one item; the stop returns at once and the meeting ends in the
    // review on its own.
    void theMeetingItemStartsAndStops() {
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        QAction* item = fixture.recording->startStopRecording();

        item->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(fixture.manager->phase(), Phase::recording, 10000);
        QVERIFY(waitForSetUp(*fixture.manager));
        QCOMPARE(item->text(), QStringLiteral("Stop Recording"));
        // Taken while the recording runs, so the loops can still be asked about after the stop.
        const auto loops = recordingLoops(*fixture.manager);

        item->trigger();
        // The stop may already have reached the review when trigger returns, so both phases are
        // accepted. The item is disabled in either.
        QVERIFY(fixture.manager->phase() == Phase::processing || fixture.manager->phase() == Phase::review);
        QCOMPARE(item->text(), QStringLiteral("Start Recording"));
        QVERIFY(!item->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(fixture.manager->phase(), Phase::review, 15000);
        QVERIFY(!item->isEnabled());
        QVERIFY(fixture.recording->newMeeting()->isEnabled());
        // Reaching the review does not prove that the loops have ended, so they are waited for
        // separately.
        QTRY_VERIFY_WITH_TIMEOUT(allEnded(loops), 5000);
    }

    // The commands that open windows only post; which window opens, and when, is the main window's
    // business.
    void windowCommandsOnlyPost() {
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        QSignalSpy search(&fixture.notifications, &AppNotifications::openMeetingSearch);
        QSignalSpy compact(&fixture.notifications, &AppNotifications::openCompactView);
        QSignalSpy history(&fixture.notifications, &AppNotifications::openMeetingHistory);

        fixture.recording->searchMeetings()->trigger();
        QCOMPARE(search.count(), 1);
        QCOMPARE(compact.count(), 0);
        QCOMPARE(history.count(), 0);
        QCOMPARE(fixture.manager->phase(), Phase::idle);

        fixture.recording->meetingHistory()->trigger();
        QCOMPARE(history.count(), 1);

        // The compact view is enabled only while recording, and triggering a disabled action does
        // nothing. The Fixture's destructor takes this forced phase back.
        SessionManagerTestSeam::setPhase(*fixture.manager, Phase::recording);
        fixture.recording->showCompactView()->trigger();
        QCOMPARE(compact.count(), 1);
        QCOMPARE(search.count(), 1);
        fixture.recording->meetingHistory()->trigger();
        QCOMPARE(history.count(), 2);
    }

    void settingsAndQuitCallTheApplication() {
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        fixture.item(QStringLiteral("Settings…"))->trigger();
        QCOMPARE(fixture.settingsOpened, 1);
        QCOMPARE(fixture.quits, 0);
        fixture.commands->quit()->trigger();
        QCOMPARE(fixture.quits, 1);
    }

    void mailCommandsOpenDrafts() {
        UrlCatcher mailer;
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &mailer, "openUrl");
        // The handler is registered for the process and points at the local catcher. The guard is
        // declared after the catcher, so it unregisters first, also when a failed check returns
        // early.
        auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("mailto")); });
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));

        fixture.item(QStringLiteral("Send Feedback"))->trigger();
        QCOMPARE(mailer.opened.size(), 1);
        fixture.item(QStringLiteral("Report Bug"))->trigger();
        QCOMPARE(mailer.opened.size(), 2);
        for (const QUrl& draft : mailer.opened)
            QCOMPARE(draft.scheme(), QStringLiteral("mailto"));
        // The prefix stops at the "v", so a new version number does not break the test.
        QVERIFY(subjectOf(mailer.opened[0]).startsWith(QStringLiteral("Nuvra Feedback — v")));
        QVERIFY(subjectOf(mailer.opened[1]).startsWith(QStringLiteral("Nuvra Bug Report — v")));
    }

    void helpOpensTheBundledPageFromTheCache() {
        UrlCatcher browser;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "openUrl");
        auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
        // Clears a copy left by an earlier run, so the one found below was written by this
        // command.
        QFile::remove(helpPageCopy());

        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        fixture.item(QStringLiteral("Nuvra Help"))->trigger();

        QCOMPARE(browser.opened.size(), 1);
        const QUrl url = browser.opened.first();
        QVERIFY(url.isLocalFile());
        QCOMPARE(url.toLocalFile(), helpPageCopy());
        QVERIFY(
            url.toLocalFile().startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
        QFile copy(url.toLocalFile());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QFile resource(QStringLiteral(":/nuvra/NuvraHelp.html"));
        QVERIFY(resource.open(QIODevice::ReadOnly));
        const QByteArray page = resource.readAll();
        QCOMPARE(copy.readAll(), page);
        // Without this, two empty files would pass the comparison above.
        QVERIFY(page.contains("<title>Nuvra Help</title>"));

        // A stale copy from an earlier version is replaced.
        copy.close();
        QVERIFY(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
        copy.write("old page");
        // Closing flushes the old text to disk before the page is opened again.
        copy.close();
        QVERIFY(MenuCommands::openHelpPage());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), page);
        QCOMPARE(browser.opened.size(), 2);
    }

    void helpDoesNothingWithoutThePage() {
        UrlCatcher browser;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "openUrl");
        auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
        // Registered by its first use; then taken away.
        QVERIFY(MenuCommands::openHelpPage());
        // The first opening was caught too, and the final check expects an empty list.
        browser.opened.clear();
        QFile::remove(helpPageCopy());

        removeHelpResource();
        // Later tests run in the same process, so the resource must return even if a check fails.
        auto restore = qScopeGuard([] { restoreHelpResource(); });
        QVERIFY(!QFile::exists(QStringLiteral(":/nuvra/NuvraHelp.html")));

        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        fixture.item(QStringLiteral("Nuvra Help"))->trigger();
        // The menu row gives no result, so a direct call shows that failure is reported as false.
        QVERIFY(!MenuCommands::openHelpPage());
        QVERIFY(browser.opened.isEmpty());
        QVERIFY(!QFile::exists(helpPageCopy()));
    }

    void anOwnHelpActionReplacesTheBundledPage() {
        UrlCatcher browser;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "openUrl");
        auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
        // Declared before the Fixture, whose callback refers to it, so it outlives the callback.
        int helpCalls = 0;
        MenuCommands::Actions actions;
        actions.openHelp = [&] { ++helpCalls; };
        Fixture fixture(std::move(actions));
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        fixture.item(QStringLiteral("Nuvra Help"))->trigger();
        QCOMPARE(helpCalls, 1);
        // The catcher would have received the bundled page, so an empty list shows that the
        // callback ran instead of it, not as well.
        QVERIFY(browser.opened.isEmpty());
    }
};

NUVRA_TEST(MenuCommandsTest)
#include "MenuCommandsTest.moc"
