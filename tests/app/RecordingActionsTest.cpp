// The one set of recording actions over a session manager with the engine's stand-ins: each
// action's text and enabled state per phase, what each start-like action does in each phase, pause
// and resume on a real recording, and the menus and the tray reaching the recording through the
// same action.
#include "RecordingTestKit.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"
#include "TrayParts.h"

#include "engine/LoopTask.h"

#include "app/MenuCommands.h"
#include "app/TrayController.h"
#include "services/CalendarService.h"
#include "services/UpcomingMeetings.h"
#include "ui/AppNotifications.h"
#include "ui/RecordingActions.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;
using Phase = SessionManager::Phase;

Q_DECLARE_METATYPE(nuvra::SessionManager::Phase)

namespace {

struct Fixture {
    RecordingRig rig;
    ManagerHandle manager;
    AppNotifications notifications;
    std::unique_ptr<RecordingActions> actions;

    // With `permissions`, a start request is answered by them instead of the rig's grant.
    explicit Fixture(std::shared_ptr<StubPermissions> permissions = nullptr) {
        if (permissions)
            rig.permissions = std::move(permissions);
        manager = rig.makeManager();
        actions = std::make_unique<RecordingActions>(*manager, *rig.settings, notifications);
    }
    ~Fixture() {
        // A phase set by hand has no recording behind it to stop.
        if (manager->phase() != Phase::recording || manager->audioFeedTask())
            return;
        SessionManagerTestSeam::setPhase(*manager, Phase::idle);
    }

    QAction* action(const QString& name) const {
        const std::map<QString, QAction*> byName{
            {QStringLiteral("startStop"), actions->startStopRecording()},
            {QStringLiteral("toggle"), actions->toggleRecording()},
            {QStringLiteral("pauseResume"), actions->pauseResumeRecording()},
            {QStringLiteral("newMeeting"), actions->newMeeting()},
            {QStringLiteral("compact"), actions->showCompactView()},
            {QStringLiteral("history"), actions->meetingHistory()},
            {QStringLiteral("search"), actions->searchMeetings()},
        };
        const auto found = byName.find(name);
        return found == byName.end() ? nullptr : found->second;
    }
};

QAction* visibleRow(const QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->isVisible() && action->text() == text)
            return action;
    return nullptr;
}

} // namespace

class RecordingActionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The whole table: one row per phase (and the paused recording), one column per action, "-"
    // for a disabled action and its text otherwise.
    void textsAndEnabledStatesFollowThePhase_data() {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<bool>("paused");
        // Start/stop, toggle, pause/resume, new meeting, compact view, history, search.
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("idle") << Phase::idle << false
                              << QStringList{"Start Recording", "Toggle Recording",  "-", "New Meeting", "-",
                                             "Meeting History", "Search Meetings..."};
        QTest::newRow("ready") << Phase::ready << false
                               << QStringList{"-", "Toggle Recording", "-", "New Meeting",
                                              "-", "Meeting History",  "-"};
        QTest::newRow("recording") << Phase::recording << false
                                   << QStringList{"Stop Recording",    "Toggle Recording", "Pause", "-",
                                                  "Show Compact View", "Meeting History",  "-"};
        QTest::newRow("recording, paused")
            << Phase::recording << true << QStringList{"Stop Recording",    "Toggle Recording", "Resume", "-",
                                                       "Show Compact View", "Meeting History",  "-"};
        QTest::newRow("processing") << Phase::processing << false
                                    << QStringList{"-", "Toggle Recording", "-", "-",
                                                   "-", "Meeting History",  "-"};
        QTest::newRow("review") << Phase::review << false
                                << QStringList{"-", "Toggle Recording", "-", "New Meeting",
                                               "-", "Meeting History",  "-"};
    }

    void textsAndEnabledStatesFollowThePhase() {
        QFETCH(Phase, phase);
        QFETCH(bool, paused);
        QFETCH(QStringList, shown);
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        SessionManagerTestSeam::setPhase(*fixture.manager, phase);
        if (paused)
            fixture.manager->pauseRecording();
        QCOMPARE(fixture.manager->isPaused(), paused);

        const QStringList order{"startStop", "toggle",  "pauseResume", "newMeeting",
                                "compact",   "history", "search"};
        QStringList actual;
        for (const QString& name : order) {
            const QAction* action = fixture.action(name);
            actual.append(action->isEnabled() ? action->text() : QStringLiteral("-"));
        }
        QCOMPARE(actual, shown);

        const QAction* pause = fixture.actions->pauseResumeRecording();
        QCOMPARE(pause->property("symbolName").toString(),
                 paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
        QCOMPARE(pause->toolTip(),
                 paused ? QStringLiteral("Resume recording") : QStringLiteral("Pause recording"));
        // The disabled start item still reads as a start, so the menu never offers a stop it cannot do.
        if (phase != Phase::recording)
            QCOMPARE(fixture.actions->startStopRecording()->text(), QStringLiteral("Start Recording"));
    }

    // What each way of starting does in the phases without a recording. The hot key's toggle starts
    // from any screen but the processing one; the menu item only from the idle screen; "New Meeting"
    // leaves the review first. Speech is refused, so an asked-for start leaves its trace
    // (startError) and records nothing.
    void startsFollowThePhase_data() {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("outcome");
        const QString start = QStringLiteral("start");
        const QString nothing = QStringLiteral("nothing");
        const QString reset = QStringLiteral("reset");
        const std::pair<Phase, const char*> phases[] = {{Phase::idle, "idle"},
                                                        {Phase::ready, "ready"},
                                                        {Phase::processing, "processing"},
                                                        {Phase::review, "review"}};
        const std::map<Phase, QStringList> outcomes{
            // startStop, toggle, newMeeting
            {Phase::idle, {start, start, start}},
            {Phase::ready, {nothing, start, nothing}},
            {Phase::processing, {nothing, nothing, nothing}},
            {Phase::review, {nothing, start, reset}},
        };
        const QStringList actions{"startStop", "toggle", "newMeeting"};
        for (const auto& [phase, name] : phases)
            for (qsizetype i = 0; i < actions.size(); ++i)
                QTest::addRow("%s, %s", name, qPrintable(actions[i]))
                    << phase << actions[i] << outcomes.at(phase)[i];
    }

    void startsFollowThePhase() {
        QFETCH(Phase, phase);
        QFETCH(QString, action);
        QFETCH(QString, outcome);
        Fixture fixture(refusingSpeech());
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        SessionManagerTestSeam::setPhase(*fixture.manager, phase);
        const QUuid session = fixture.manager->session().id;

        if (action == QLatin1String("toggle") && phase == Phase::processing)
            QTest::ignoreMessage(QtInfoMsg, "[NuvraApp] Toggle ignored while the meeting is being processed");
        fixture.action(action)->trigger();
        QCoreApplication::processEvents();

        if (outcome == QLatin1String("start")) {
            QTRY_COMPARE(fixture.manager->startError(),
                         std::optional(SessionManager::StartError::speechNotAuthorized));
            QCOMPARE(fixture.manager->phase(), phase);
        } else if (outcome == QLatin1String("reset")) {
            QCOMPARE(fixture.manager->phase(), Phase::idle);
            QVERIFY(fixture.manager->session().id != session);
            QVERIFY(!fixture.manager->startError());
        } else {
            QCOMPARE(fixture.manager->phase(), phase);
            QCOMPARE(fixture.manager->session().id, session);
            QVERIFY(!fixture.manager->startError());
        }
    }

    // On a real recording: the one action pauses and resumes, its text follows, and the paused
    // time is kept out of the meeting.
    void pauseAndResumeARecording() {
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        QVERIFY(startAndSetUp(fixture.rig, *fixture.manager));
        QAction* pause = fixture.actions->pauseResumeRecording();
        QVERIFY(pause->isEnabled());
        QCOMPARE(pause->text(), QStringLiteral("Pause"));

        const Date pausedAt = Date::now();
        fixture.rig.clock->heldAt = pausedAt;
        pause->trigger();
        QVERIFY(fixture.manager->isPaused());
        QCOMPARE(pause->text(), QStringLiteral("Resume"));

        fixture.rig.clock->heldAt = pausedAt.addingSeconds(30);
        pause->trigger();
        QVERIFY(!fixture.manager->isPaused());
        QCOMPARE(pause->text(), QStringLiteral("Pause"));
        QCOMPARE(fixture.manager->session().pausedDuration, 30.0);
        fixture.rig.clock->heldAt.reset();

        const auto loops = recordingLoops(*fixture.manager);
        fixture.actions->startStopRecording()->trigger();
        QVERIFY(!pause->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(fixture.manager->phase(), Phase::review, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(allEnded(loops), 5000);
    }

    // The menus hold the shared action itself and the tray a row that triggers it: either way a
    // whole meeting runs through the one action.
    void menusAndTrayStartAndStopThroughTheOneAction_data() {
        QTest::addColumn<QString>("view");
        QTest::newRow("menu bar") << QStringLiteral("menu bar");
        QTest::newRow("tray") << QStringLiteral("tray");
    }

    void menusAndTrayStartAndStopThroughTheOneAction() {
        QFETCH(QString, view);
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        MenuCommands commands(*fixture.actions, {});
        QMenuBar bar;
        commands.populate(&bar);
        CalendarService calendar;
        UpcomingMeetings upcoming(calendar, *fixture.rig.settings);
        TrayController tray(*fixture.manager, *fixture.actions, upcoming, {});
        QAction* shared = fixture.actions->startStopRecording();
        QSignalSpy triggered(shared, &QAction::triggered);

        QAction* meetingItem = bar.actions().at(1)->menu()->actions().first();
        QCOMPARE(meetingItem, shared);
        // What the user would choose in that view: the tray's row, or the menu's one item.
        const auto item = [&](const QString& text) {
            return view == QLatin1String("tray") ? visibleRow(trayMenuOf(tray), text) : meetingItem;
        };

        QAction* start = item(QStringLiteral("Start Recording"));
        QVERIFY(start);
        QCOMPARE(start->text(), QStringLiteral("Start Recording"));
        start->trigger();
        QCOMPARE(triggered.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(fixture.manager->phase(), Phase::recording, 10000);
        QVERIFY(waitForSetUp(*fixture.manager));
        const auto loops = recordingLoops(*fixture.manager);

        QAction* stop = item(QStringLiteral("Stop Recording"));
        QVERIFY(stop);
        QCOMPARE(stop->text(), QStringLiteral("Stop Recording"));
        stop->trigger();
        QCOMPARE(triggered.count(), 2);
        QVERIFY(fixture.manager->phase() != Phase::recording);
        QTRY_COMPARE_WITH_TIMEOUT(fixture.manager->phase(), Phase::review, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(allEnded(loops), 5000);
    }
};

NUVRA_TEST(RecordingActionsTest)
#include "RecordingActionsTest.moc"
