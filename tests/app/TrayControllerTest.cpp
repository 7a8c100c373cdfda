// The tray item over a session manager with the engine's stand-ins: the icon and tooltip per
// phase, the elapsed time, the menu's rows per phase and the upcoming event, read from a calendar
// of the test session's Evolution Data Server.
#include "RecordingTestKit.h"
#include "SessionManagerTestSeam.h"
#include "TestCalendar.h"
#include "TestRunner.h"
#include "TrayParts.h"
#include "UrlCatcher.h"

#include "engine/LoopTask.h"

#include "app/TrayController.h"
#include "services/CalendarService.h"
#include "services/UpcomingMeetings.h"
#include "ui/AppNotifications.h"
#include "ui/RecordingActions.h"
#include "ui/StyleKit.h"

#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLocale>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>

using namespace nuvra;
using namespace nuvra::test;
using Phase = SessionManager::Phase;

// Makes Phase known to Qt's meta-type system, through which QTest stores the table columns of this
// type and QFETCH reads them back.
Q_DECLARE_METATYPE(nuvra::SessionManager::Phase)

namespace {

// The rows a user sees: hidden rows left out, a divider as "-", dividers collapsed the way the menu
// draws them (none at either end, never two in a row).
QStringList visibleRows(const QMenu* menu) {
    // Hidden rows are skipped before dividers are looked at, so two dividers with only hidden rows
    // between them fall together: "A", divider, hidden, divider, "B" comes out as "A", "-", "B".
    QStringList rows;
    for (const QAction* action : menu->actions()) {
        if (!action->isVisible())
            continue;
        if (action->isSeparator()) {
            // An empty list means the divider would be the first row; a "-" at the end means the
            // previous visible thing was a divider too. Both are dropped.
            if (!rows.isEmpty() && rows.last() != QLatin1String("-"))
                rows.append(QStringLiteral("-"));
        } else {
            rows.append(action->text());
        }
    }
    // At most one divider can be left over at the end, because the loop never appends two in a
    // row.
    if (!rows.isEmpty() && rows.last() == QLatin1String("-"))
        rows.removeLast();
    return rows;
}

// Matches the whole text of the row, including the tab between its two columns. The result is null
// when the row is hidden or not in the menu, which the tests also use to show that a row is gone.
QAction* visibleRow(const QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->isVisible() && action->text() == text)
            return action;
    return nullptr;
}

// The start lies the given seconds before now, so the clock is already running when a test looks.
// Callers pass a fraction to keep clear of the turn of a second: 5.2 reads as 00:05 for another
// 0.8 s, while 5.9 would leave only 0.1 s.
MeetingSession runningFor(double seconds) {
    MeetingSession session;
    session.title = QStringLiteral("Weekly sync");
    session.startTime = Date::now().addingSeconds(-seconds);
    return session;
}

// Owns the tray and what it works on. The order of the members matters: they are destroyed from
// the last to the first, so the tray goes before the recording actions, the upcoming meetings and
// the manager it was given, and the rig with its settings goes last. The tray's callbacks hold
// this object's address, so a Fixture has to stay where it was built.
struct Fixture {
    RecordingRig rig;
    ManagerHandle manager;
    AppNotifications notifications;
    CalendarService calendar;
    std::unique_ptr<UpcomingMeetings> upcoming;
    // Counted by the callbacks given to the tray, in place of a real window and a real exit.
    int windowShown = 0;
    int quits = 0;
    std::unique_ptr<RecordingActions> recording;
    std::unique_ptr<TrayController> tray;

    Fixture() {
        // The manager has to come first, since the recording actions and the tray are built from
        // it. Tests look at rig.problem() right after construction, before they rely on anything
        // here.
        manager = rig.makeManager();
        upcoming = std::make_unique<UpcomingMeetings>(calendar, *rig.settings);
        recording = std::make_unique<RecordingActions>(*manager, *rig.settings, notifications);
        TrayController::Actions actions;
        actions.showMainWindow = [this] { ++windowShown; };
        actions.quit = [this] { ++quits; };
        tray = std::make_unique<TrayController>(*manager, *recording, *upcoming, std::move(actions));
    }

    // Reads the events of `calendar` as the application does; false when the read did not go through.
    bool readCalendar(const TestCalendar& testCalendar) {
        // The switch and the list of calendars are set before the reload, which is to read with
        // them. The list holds the test's calendar alone.
        rig.settings->setCalendarEnabled(true);
        rig.settings->setEnabledCalendarIDs({testCalendar.id()});
        // Runs an event loop until the coroutine is through, so the outcome on the next line is
        // that of this read and not of an earlier one.
        QCoro::waitFor(upcoming->reload());
        return upcoming->outcome() == UpcomingMeetings::Outcome::read;
    }
    // The body runs before any member is destroyed, so manager and tray are both still there for
    // the change of phase. A recording that does have an audio feed task keeps its phase.
    ~Fixture() {
        // A phase set by hand has no recording behind it to stop.
        if (manager->phase() == Phase::recording && !manager->audioFeedTask())
            SessionManagerTestSeam::setPhase(*manager, Phase::idle);
    }
};

} // namespace

// QTest runs each slot as a test, and a slot with a table in its _data twin once per row. Tests
// that need a manager build their own Fixture, so no phase, session or menu carries over from one
// to the next. Most drive the phase by hand through SessionManagerTestSeam;
// startAndStopFromTheTray goes through a real start and stop.
class TrayControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Recording is the one phase with its own symbol and a time in the tooltip; the other four
    // share the waveform and the bare name. The 00:05 belongs to the 5.2 seconds the test gives
    // the session.
    void iconAndToolTipFollowThePhase_data() {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("toolTip");
        const QString waveform = QStringLiteral("waveform");
        const QString nuvra = QStringLiteral("Nuvra");
        QTest::newRow("idle") << Phase::idle << waveform << nuvra;
        QTest::newRow("ready") << Phase::ready << waveform << nuvra;
        QTest::newRow("recording") << Phase::recording << QStringLiteral("record.circle.fill")
                                   << QStringLiteral("Nuvra — Recording 00:05");
        QTest::newRow("processing") << Phase::processing << waveform << nuvra;
        QTest::newRow("review") << Phase::review << waveform << nuvra;
    }

    void iconAndToolTipFollowThePhase() {
        QFETCH(Phase, phase);
        QFETCH(QString, symbol);
        QFETCH(QString, toolTip);
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        // Made after the tray, so a refresh during construction does not count.
        QSignalSpy refreshed(fixture.tray.get(), &TrayController::refreshed);

        // The session goes in before the phase: once the phase is recording, the tooltip needs a
        // start time to count from.
        SessionManagerTestSeam::setSession(*fixture.manager, runningFor(5.2));
        SessionManagerTestSeam::setPhase(*fixture.manager, phase);

        // Two changes were made by hand; how many refreshes they lead to is left open, as long as
        // there is one.
        QVERIFY(refreshed.count() >= 1);
        QCOMPARE(fixture.tray->iconSymbol(), symbol);
        QCOMPARE(fixture.tray->toolTip(), toolTip);
        // The controller's own answer was checked above. This is the text that reached the system
        // tray icon, which needs the refresh to have happened.
        QCOMPARE(trayIconOf(*fixture.tray)->toolTip(), toolTip);
        QVERIFY(!trayIconOf(*fixture.tray)->icon().isNull());
    }

    // `cmake --install` puts the tray's two symbolic marks into hicolor, where the tray takes them by
    // name (which the panel's host reads and recolours) for idle and for recording.
    void installedTrayIconsAreUsedByName() {
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        QProcess install;
        // Installs the icons component alone, into the temporary folder, so the system's own icons
        // stay untouched.
        install.start(QStringLiteral(NUVRA_CMAKE),
                      {QStringLiteral("--install"), QStringLiteral(NUVRA_BUILD_DIR),
                       QStringLiteral("--component"), QStringLiteral("icons"), QStringLiteral("--prefix"),
                       prefix.path()});
        // Waits up to two minutes. The result is also false when cmake could not be started at
        // all.
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
                 install.readAllStandardError().constData());
        const QString apps = prefix.filePath(QStringLiteral("share/icons/hicolor/symbolic/apps/"));
        // Checks the files by the same constants the tray asks the theme for, so renaming only one
        // side fails here.
        for (const char* name : {TrayController::idleIconName, TrayController::recordingIconName})
            QVERIFY2(QFile::exists(apps + QLatin1String(name) + QLatin1String(".svg")), name);

        // Search paths and theme name belong to the whole process. The guard puts them back even
        // when a check below returns early; otherwise the following tests would see the temporary
        // folder.
        const QStringList searchPaths = QIcon::themeSearchPaths();
        const QString theme = QIcon::themeName();
        const auto restore = qScopeGuard([&] {
            QIcon::setThemeSearchPaths(searchPaths);
            QIcon::setThemeName(theme);
        });
        // The installed folder first, then the system's hicolor for the theme's index.
        QIcon::setThemeSearchPaths(
            {prefix.filePath(QStringLiteral("share/icons")), QStringLiteral("/usr/share/icons")});
        QIcon::setThemeName(QStringLiteral("hicolor"));

        // Built only after the theme is set, so the tray looks its icons up there from the start.
        // Being declared last, it is also destroyed before the guard restores the theme and before
        // the temporary folder is removed.
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        SessionManagerTestSeam::setPhase(*fixture.manager, Phase::ready);
        // An icon carries a name only when it came from the theme; one painted by the tray has an
        // empty name.
        QCOMPARE(trayIconOf(*fixture.tray)->icon().name(), QLatin1String(TrayController::idleIconName));
        // The name alone does not show that the file can be drawn, so a picture is asked for as
        // well.
        QVERIFY(!trayIconOf(*fixture.tray)->icon().pixmap(22).isNull());
        SessionManagerTestSeam::setSession(*fixture.manager, runningFor(1));
        SessionManagerTestSeam::setPhase(*fixture.manager, Phase::recording);
        QCOMPARE(trayIconOf(*fixture.tray)->icon().name(), QLatin1String(TrayController::recordingIconName));
        // Leaving the recording has to bring the idle mark back.
        SessionManagerTestSeam::setPhase(*fixture.manager, Phase::review);
        QCOMPARE(trayIconOf(*fixture.tray)->icon().name(), QLatin1String(TrayController::idleIconName));
    }

    // Without the installed icons the tray draws its own picture: a light mark on a dark disc, which
    // shows on a light panel and a dark one, whatever the application's appearance.
    void drawnTrayPictureShowsOnAnyPanel_data() {
        QTest::addColumn<bool>("recording");
        QTest::newRow("idle") << false;
        QTest::newRow("recording") << true;
    }
    void drawnTrayPictureShowsOnAnyPanel() {
        QFETCH(bool, recording);
        const QStringList searchPaths = QIcon::themeSearchPaths();
        const auto restore = qScopeGuard([&] { QIcon::setThemeSearchPaths(searchPaths); });
        // With no folder to search, the tray's icons cannot be found by name, which leaves
        // trayPicture to draw its own.
        QIcon::setThemeSearchPaths({});
        const QIcon picture = TrayController::trayPicture(recording);
        // Guards the checks below: an icon from the theme would have a name, and its pixels would
        // say nothing about the drawn picture.
        QVERIFY(picture.name().isEmpty());
        const QImage image = picture.pixmap(32).toImage().convertToFormat(QImage::Format_ARGB32);
        // The coordinates below are meant for a 32 by 32 picture; at another size they would hit
        // other parts of it.
        QCOMPARE(image.size(), QSize(32, 32));
        // The disc, just inside its edge, and the brightest pixel of the mark within.
        const QColor disc = image.pixelColor(16, 2);
        // Alpha runs to 255. The disc has to be nearly opaque, or the panel behind it would change
        // the contrast measured below.
        QVERIFY(disc.alpha() > 200);
        // Searches the middle 16 by 16 pixels, 8 to 23 each way, so the test does not depend on
        // the exact shape of the mark.
        double brightest = 0;
        for (int y = 8; y < 24; ++y)
            for (int x = 8; x < 24; ++x)
                brightest = std::max(brightest, StyleKit::luminance(image.pixelColor(x, y)));
        // The WCAG contrast ratio, with the mark as the lighter side: a white mark (luminance 1)
        // on a disc of 0.05 gives 1.05 / 0.10 = 10.5. A mark darker than its disc would come out
        // below 1 and fail. The 3.0 asked for is the WCAG minimum for graphics.
        const double contrast = (brightest + 0.05) / (StyleKit::luminance(disc) + 0.05);
        QVERIFY2(contrast >= 3.0, qPrintable(QString::number(contrast)));
        // Dark enough that a light panel shows the disc's edge, and the mark stands on the disc alone.
        QVERIFY2(StyleKit::luminance(disc) < 0.05, qPrintable(disc.name()));
        // The corner lies outside the disc and must be fully transparent, or the panel would show
        // a square.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    }

    // Paused time is left out, and the minutes go past 59.
    void elapsedTimeCountsRecordedSeconds_data() {
        QTest::addColumn<double>("sinceStart");
        QTest::addColumn<double>("paused");
        QTest::addColumn<QString>("elapsed");
        // The extra 0.3 s in each row leaves 0.7 s for the test to run before the shown second
        // changes.
        QTest::newRow("five seconds") << 5.3 << 0.0 << QStringLiteral("00:05");
        // 4500 s are 75 minutes, shown as such instead of rolling over into an hour.
        QTest::newRow("an hour and a quarter") << 4500.3 << 0.0 << QStringLiteral("75:00");
        // 60.3 s since the start less 30 s paused leaves 30.3 s, shown as 00:30.
        QTest::newRow("a minute, half of it paused") << 60.3 << 30.0 << QStringLiteral("00:30");
    }

    void elapsedTimeCountsRecordedSeconds() {
        QFETCH(double, sinceStart);
        QFETCH(double, paused);
        QFETCH(QString, elapsed);
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        MeetingSession session = runningFor(sinceStart);
        // Set on the copy before it is handed to the manager.
        session.pausedDuration = paused;
        SessionManagerTestSeam::setSession(*fixture.manager, session);
        SessionManagerTestSeam::setPhase(*fixture.manager, Phase::recording);

        QCOMPARE(fixture.tray->toolTip(), QStringLiteral("Nuvra — Recording ") + elapsed);
        // The menu row has to agree with the tooltip. Qt draws what follows a tab in an action's
        // text in the column at the right, where the time goes.
        QVERIFY(visibleRow(trayMenuOf(*fixture.tray), QStringLiteral("Recording\t") + elapsed));
    }

    // Once a second while recording, though nothing in the session changes.
    void elapsedTimeAdvancesOnItsOwn() {
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        // Starts 0.7 s before the tenth second, so the first check still finds 00:09 and the wait
        // after it is short.
        SessionManagerTestSeam::setSession(*fixture.manager, runningFor(9.3));
        SessionManagerTestSeam::setPhase(*fixture.manager, Phase::recording);
        QCOMPARE(fixture.tray->toolTip(), QStringLiteral("Nuvra — Recording 00:09"));
        // Made after the session was set by hand, so that change is not counted and the final zero
        // speaks for the waiting time alone.
        QSignalSpy sessionChanges(fixture.manager.get(), &SessionManager::sessionChanged);

        // What the icon shows, which only the timer refreshes.
        QTRY_COMPARE_WITH_TIMEOUT(trayIconOf(*fixture.tray)->toolTip(),
                                  QStringLiteral("Nuvra — Recording 00:10"), 5000);
        QVERIFY(visibleRow(trayMenuOf(*fixture.tray), QStringLiteral("Recording\t00:10")));
        // No change was announced while the time moved on, so the new second cannot have come from
        // the session.
        QCOMPARE(sessionChanges.count(), 0);
    }

    void menuRowsFollowThePhase_data() {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QStringList>("rows");
        // The rows that end the menu in each phase. The leading "-" divides them from whatever
        // comes before.
        const QStringList tail{"-", "Send Feedback", "Report Bug", "-", "Quit Nuvra"};
        // Only idle offers the start row. Ready and review show the same "Ready" status but have
        // nothing to start.
        QTest::newRow("idle") << Phase::idle
                              << QStringList{"Show Nuvra", "-", "Nuvra", "Ready", "-", "Start Recording"} +
                                     tail;
        QTest::newRow("ready") << Phase::ready << QStringList{"Show Nuvra", "-", "Nuvra", "Ready"} + tail;
        QTest::newRow("recording") << Phase::recording
                                   << QStringList{"Show Nuvra",
                                                  "-",
                                                  "Recording\t00:05",
                                                  "0 segments\t0 suggestions",
                                                  "-",
                                                  "Stop Recording",
                                                  "Open Compact View"} +
                                          tail;
        // Neither the start nor the stop row shows while a meeting is being processed.
        QTest::newRow("processing") << Phase::processing
                                    << QStringList{"Show Nuvra", "-", "Nuvra", "Processing..."} + tail;
        QTest::newRow("review") << Phase::review << QStringList{"Show Nuvra", "-", "Nuvra", "Ready"} + tail;
    }

    void menuRowsFollowThePhase() {
        QFETCH(Phase, phase);
        QFETCH(QStringList, rows);
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        SessionManagerTestSeam::setSession(*fixture.manager, runningFor(5.2));
        SessionManagerTestSeam::setPhase(*fixture.manager, phase);
        QCOMPARE(visibleRows(trayMenuOf(*fixture.tray)), rows);

        // Only the start or the stop row carries Ctrl+Shift+K, and only while it shows.
        const QKeySequence toggle(Qt::CTRL | Qt::SHIFT | Qt::Key_K);
        // Goes through all actions, hidden ones too, since a hidden row that kept its shortcut
        // would not show in the list of visible rows.
        for (QAction* action : trayMenuOf(*fixture.tray)->actions()) {
            const bool toggles = action->text() == QLatin1String("Start Recording") ||
                                 action->text() == QLatin1String("Stop Recording");
            // A hidden start or stop row falls through to the last branch and must have no
            // shortcut. If both rows held the keys at once, Qt would treat the shortcut as
            // ambiguous.
            if (toggles && action->isVisible())
                QCOMPARE(action->shortcut(), toggle);
            else if (action->text() == QLatin1String("Quit Nuvra"))
                QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
            else
                QVERIFY2(action->shortcut().isEmpty(), qPrintable(action->text()));
        }
        // The status texts are rows, not buttons.
        for (const QString& text :
             {QStringLiteral("Nuvra"), QStringLiteral("Ready"), QStringLiteral("Processing..."),
              QStringLiteral("0 segments\t0 suggestions")})
            if (QAction* row = visibleRow(trayMenuOf(*fixture.tray), text))
                QVERIFY(!row->isEnabled());
    }

    // Every suggestion counts, archived ones too.
    void statisticsCountSegmentsAndAllSuggestions() {
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        MeetingSession session = runningFor(30);
        // The empty session first, so the counts below are seen to change during a running
        // recording and not only when it starts.
        SessionManagerTestSeam::setSession(*fixture.manager, session);
        SessionManagerTestSeam::setPhase(*fixture.manager, Phase::recording);
        QVERIFY(visibleRow(trayMenuOf(*fixture.tray), QStringLiteral("0 segments\t0 suggestions")));

        for (int i = 0; i < 12; ++i)
            session.utterances.append(Utterance{QUuid::createUuid(), QStringLiteral("You"),
                                                QStringLiteral("Line %1").arg(i), double(i)});
        for (int i = 0; i < 3; ++i)
            session.suggestions.append(
                Suggestion::create(SuggestionCategory::fact, QStringLiteral("Fact %1").arg(i), 0.8));
        // One of the three is archived. Were archived ones left out, the row would read 2
        // suggestions.
        session.suggestions[1].isArchived = true;
        // The edits above touched only the local copy; the manager and the tray learn of them
        // here.
        SessionManagerTestSeam::setSession(*fixture.manager, session);
        QVERIFY(visibleRow(trayMenuOf(*fixture.tray), QStringLiteral("12 segments\t3 suggestions")));
    }

    void upNextShowsOnlyWithAnEvent() {
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        QMenu* menu = trayMenuOf(*fixture.tray);
        // The idle menu before any calendar is read, to show that the heading is not there without
        // an event.
        const QStringList withoutEvent = visibleRows(menu);
        QVERIFY(!withoutEvent.contains(QStringLiteral("Up Next")));

        QString error;
        // The random part of the name keeps calendars of separate runs apart in the same data
        // server.
        auto calendar = TestCalendar::createLocalCalendar(
            QStringLiteral("Tray ") + QUuid::createUuid().toString(QUuid::WithoutBraces), &error);
        QVERIFY2(calendar, qPrintable(error));
        // In whole seconds, as the calendar keeps it.
        const QDateTime start = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 4 * 60);
        // The event began four minutes ago and lasts 30, so it is still under way with about 26
        // minutes left: a meeting that has started stays in "Up Next". iCalendar text ends its
        // lines with CR LF.
        const QString uid = calendar->addEvent(
            QStringLiteral("BEGIN:VEVENT\r\nSUMMARY:Design review\r\nDTSTART:") + TestCalendar::utc(start) +
                QStringLiteral("\r\nDTEND:") + TestCalendar::utc(start.addSecs(1800)) +
                QStringLiteral("\r\nEND:VEVENT\r\n"),
            &error);
        QVERIFY2(!uid.isEmpty(), qPrintable(error));
        QVERIFY(fixture.readCalendar(*calendar));

        // The event is stored in UTC, while the row shows the local time in the locale's short
        // format, for instance 14:05. Building the expected text the same way keeps the test
        // independent of the machine's zone and language.
        const QString time = QLocale().toString(start.time(), QLocale::ShortFormat);
        const QStringList expected = QStringList{"Show Nuvra",      "-", "Nuvra",   "Ready",         "-",
                                                 "Start Recording", "-", "Up Next", "Design review", time} +
                                     QStringList{"-", "Send Feedback", "Report Bug", "-", "Quit Nuvra"};
        QCOMPARE(visibleRows(menu), expected);
        // The heading is a label, so it cannot be clicked.
        QVERIFY(!visibleRow(menu, QStringLiteral("Up Next"))->isEnabled());
        QCOMPARE(visibleRow(menu, QStringLiteral("Up Next"))->property("symbolName").toString(),
                 QStringLiteral("calendar"));
        QCOMPARE(visibleRow(menu, QStringLiteral("Send Feedback"))->property("symbolName").toString(),
                 QStringLiteral("envelope"));
        QCOMPARE(visibleRow(menu, QStringLiteral("Report Bug"))->property("symbolName").toString(),
                 QStringLiteral("ladybug"));

        // In every phase.
        SessionManagerTestSeam::setSession(*fixture.manager, runningFor(1));
        SessionManagerTestSeam::setPhase(*fixture.manager, Phase::recording);
        QVERIFY(visibleRows(menu).contains(QStringLiteral("Up Next")));
        QVERIFY(visibleRows(menu).contains(time));
        SessionManagerTestSeam::setPhase(*fixture.manager, Phase::review);

        QVERIFY2(calendar->removeEvent(uid, &error), qPrintable(error));
        // Removing the event changes only the calendar; it takes another read for the rows to go.
        QVERIFY(fixture.readCalendar(*calendar));
        QVERIFY(!visibleRows(menu).contains(QStringLiteral("Up Next")));
        QVERIFY(!visibleRows(menu).contains(QStringLiteral("Design review")));
    }

    // "Up Next" looks an hour ahead: a meeting later in the day is offered on the idle screen, not in
    // the tray.
    void aMeetingBeyondTheHourIsNotUpNext() {
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        QString error;
        auto calendar = TestCalendar::createLocalCalendar(
            QStringLiteral("Later ") + QUuid::createUuid().toString(QUuid::WithoutBraces), &error);
        QVERIFY2(calendar, qPrintable(error));
        // Three hours ahead, well past the hour the tray looks at.
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(3 * 3600);
        QVERIFY2(!calendar
                      ->addEvent(QStringLiteral("BEGIN:VEVENT\r\nSUMMARY:Later\r\nDTSTART:") +
                                     TestCalendar::utc(start) + QStringLiteral("\r\nDTEND:") +
                                     TestCalendar::utc(start.addSecs(1800)) +
                                     QStringLiteral("\r\nEND:VEVENT\r\n"),
                                 &error)
                      .isEmpty(),
                 qPrintable(error));

        QVERIFY(fixture.readCalendar(*calendar));
        // Shows that the event was read and is the next one. Without this check, the missing rows
        // below could just as well mean that nothing was found.
        QCOMPARE(fixture.upcoming->nextEvent()->title, QStringLiteral("Later"));
        QVERIFY(!visibleRows(trayMenuOf(*fixture.tray)).contains(QStringLiteral("Up Next")));
        QVERIFY(!visibleRows(trayMenuOf(*fixture.tray)).contains(QStringLiteral("Later")));
    }

    // An event title is the calendar's text: it must show on one line and never be read as markup
    // of the menu.
    void eventTitlesShowOnOneLine() {
        const QString plain = TrayController::menuTitle(QStringLiteral("Design review"));
        QCOMPARE(plain, QStringLiteral("Design review"));

        // The line break and the tab each become a space. A tab left in would push "notes" into
        // the column at the right of the menu.
        const QString twoLines = TrayController::menuTitle(QStringLiteral("Design\nreview\tnotes"));
        QCOMPARE(twoLines, QStringLiteral("Design review notes"));

        // A single & in a menu text marks the next letter as its access key and is not drawn;
        // doubled, it shows as one.
        QCOMPARE(TrayController::menuTitle(QStringLiteral("Q&A")), QStringLiteral("Q&&A"));

        // 19 characters times 20 make 380. The exact limit is left open: the result only has to be
        // shorter, keep the beginning and end in an ellipsis.
        const QString longTitle = QStringLiteral("Quarterly planning ").repeated(20);
        const QString cut = TrayController::menuTitle(longTitle);
        QVERIFY(cut.size() < longTitle.size());
        QVERIFY(cut.endsWith(QChar(0x2026)));
        QVERIFY(cut.startsWith(QStringLiteral("Quarterly planning")));
    }

    void rowsCallTheirActions() {
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        QMenu* menu = trayMenuOf(*fixture.tray);

        visibleRow(menu, QStringLiteral("Show Nuvra"))->trigger();
        QCOMPARE(fixture.windowShown, 1);
        // The signal is emitted by hand, standing in for a click on the icon. A plain click shows
        // the window.
        Q_EMIT trayIconOf(*fixture.tray)->activated(QSystemTrayIcon::Trigger);
        QCOMPARE(fixture.windowShown, 2);
        // Context is the request for the menu, so it must not bring up the window as well: the
        // count stays at 2.
        Q_EMIT trayIconOf(*fixture.tray)->activated(QSystemTrayIcon::Context);
        QCOMPARE(fixture.windowShown, 2);

        visibleRow(menu, QStringLiteral("Quit Nuvra"))->trigger();
        QCOMPARE(fixture.quits, 1);

        UrlCatcher mailer;
        // Takes over mailto links for this test, so no mail program opens and the drafts can be
        // read from the catcher.
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &mailer, "openUrl");
        // Declared after the catcher and therefore run before it is destroyed, so Qt is not left
        // with a handler that no longer exists.
        auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("mailto")); });
        visibleRow(menu, QStringLiteral("Send Feedback"))->trigger();
        visibleRow(menu, QStringLiteral("Report Bug"))->trigger();
        QCOMPARE(mailer.opened.size(), 2);
        QCOMPARE(mailer.opened[0].scheme(), QStringLiteral("mailto"));
        // Decodes the percent signs of the link, so the subject can be compared as plain text with
        // its spaces and dash.
        const auto subject = [](const QUrl& draft) {
            return QUrlQuery(draft).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded);
        };
        // Compared only up to the "v", so the test does not change with the version that follows.
        QVERIFY(subject(mailer.opened[0]).startsWith(QStringLiteral("Nuvra Feedback — v")));
        QVERIFY(subject(mailer.opened[1]).startsWith(QStringLiteral("Nuvra Bug Report — v")));

        // The compact window opens the way the menus open it: through the shared action's post.
        QSignalSpy compactOpened(&fixture.notifications, &AppNotifications::openCompactView);
        // The compact row shows only while recording, so the phase has to change before the row
        // can be found.
        SessionManagerTestSeam::setSession(*fixture.manager, runningFor(3));
        SessionManagerTestSeam::setPhase(*fixture.manager, Phase::recording);
        visibleRow(menu, QStringLiteral("Open Compact View"))->trigger();
        QCOMPARE(compactOpened.count(), 1);
    }

    // A real recording started and stopped from the tray: the stop row returns at once and the
    // meeting ends in the review.
    void startAndStopFromTheTray() {
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        QMenu* menu = trayMenuOf(*fixture.tray);

        visibleRow(menu, QStringLiteral("Start Recording"))->trigger();
        // The start goes on after the click has returned, so the phase is awaited with the event
        // loop running.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.manager->phase(), Phase::recording, 10000);
        QVERIFY(fixture.manager->session().title.isEmpty());
        QVERIFY(waitForSetUp(*fixture.manager));
        // Taken while the recording runs and after its set-up is through, and kept for the check
        // at the end that they have all finished.
        const auto loops = recordingLoops(*fixture.manager);
        QCOMPARE(fixture.tray->iconSymbol(), QStringLiteral("record.circle.fill"));
        QVERIFY(!visibleRow(menu, QStringLiteral("Start Recording")));

        visibleRow(menu, QStringLiteral("Stop Recording"))->trigger();
        // Checked without letting the event loop run in between: the phase must have left
        // recording by the time the click returns, while the rest of the stop goes on afterwards.
        QVERIFY(fixture.manager->phase() != Phase::recording);
        QTRY_COMPARE_WITH_TIMEOUT(fixture.manager->phase(), Phase::review, 15000);
        QCOMPARE(fixture.tray->iconSymbol(), QStringLiteral("waveform"));
        QCOMPARE(fixture.tray->toolTip(), QStringLiteral("Nuvra"));
        // The review does not offer a new recording; that row belongs to idle.
        QVERIFY(!visibleRow(menu, QStringLiteral("Start Recording")));
        // Reaching the review does not by itself show that the loops are done, so they get up to
        // five seconds of their own before the fixture is taken down.
        QTRY_VERIFY_WITH_TIMEOUT(allEnded(loops), 5000);
    }

    void showIsRefusedWithoutATray() {
        Fixture fixture;
        QVERIFY2(fixture.rig.problem().isEmpty(), qPrintable(fixture.rig.problem()));
        // The offscreen platform has no tray, like a desktop without a status area.
        QVERIFY2(!QSystemTrayIcon::isSystemTrayAvailable(), "needs a platform without a tray (offscreen)");
        QVERIFY(!fixture.tray->isAvailable());
        // A refused show has to say so by its result and leave the icon hidden, which the next
        // line checks.
        QVERIFY(!fixture.tray->show());
        QVERIFY(!trayIconOf(*fixture.tray)->isVisible());
    }
};

// The include below brings in the code moc generates for a Q_OBJECT class declared in a .cpp file;
// without it the test class would not link.
NUVRA_TEST(TrayControllerTest)
#include "TrayControllerTest.moc"
