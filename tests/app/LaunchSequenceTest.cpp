// The launch sequence on the test session's X server (the hot key), its Evolution Data Server (the
// upcoming meetings) and a private home (the crash-log folder). Refusals come from small stand-ins, since
// the session's own services do not refuse.
#include "Await.h"
#include "MemoryKeychain.h"
#include "SessionNeeds.h"
#include "SettingsScope.h"
#include "TemporaryHome.h"
#include "TestCalendar.h"
#include "TestRunner.h"

#include "app/CrashHandler.h"
#include "app/HotkeyManager.h"
#include "app/LaunchSequence.h"
#include "core/AppSettings.h"
#include "engine/NotificationService.h"
#include "engine/RecordingPermissions.h"
#include "services/CalendarService.h"
#include "services/EdsCalendarStore.h"
#include "services/UpcomingMeetings.h"
#include "ui/AppNotifications.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <map>
#include <mutex>

using namespace nuvra;
using namespace nuvra::test;
using namespace Qt::StringLiterals;

namespace {

// Stands in for the desktop's permissions: the speech status is chosen by the test and is the same
// before and after asking, so a denied launch stays denied. The microphone is granted in every
// case, which leaves speech as the one answer that varies.
class AnsweringPermissions final : public RecordingPermissions {
public:
    explicit AnsweringPermissions(AuthorizationStatus speech)
        : speech(speech) {}
    AuthorizationStatus speechRecognitionStatus() const override { return speech; }
    AuthorizationStatus microphoneStatus() const override { return AuthorizationStatus::authorized; }
    QCoro::Task<bool> requestMicrophoneAccess() override { co_return true; }
    QCoro::Task<AuthorizationStatus> requestSpeechAuthorization() override {
        ++speechRequests;
        co_return speech;
    }

    AuthorizationStatus speech;
    // Counts requests and not status reads, so a test can tell that the launch really asked.
    int speechRequests = 0;
};

// Gives a fixed answer to the authorization request: true for a grant, or an error for a desktop
// that fails to reply. The answer is copied out on each request, so a second run of the same
// launch gets it again.
class AnsweringNotifier final : public Notifier {
public:
    explicit AnsweringNotifier(Result<bool> answer)
        : m_answer(std::move(answer)) {}
    QCoro::Task<Result<bool>> requestAuthorization() override { co_return m_answer; }
    void post(const NotificationContent&) override {}

private:
    Result<bool> m_answer;
};

// The refusal comes from connect() alone. The two reads succeed with empty lists, so a failed
// outcome in a test can't stem from them.
class UnreachableStore final : public CalendarStore {
public:
    Result<void> connect() override {
        return CalendarError{CalendarError::Kind::storeUnavailable, u"no calendar service"_s};
    }
    Result<QList<CalendarInfo>> calendars() override { return QList<CalendarInfo>(); }
    Result<QList<CalendarStoreEvent>> events(Date, Date, const QStringList&) override {
        return QList<CalendarStoreEvent>();
    }
};

// Everything one launch works on, as the application holds it.
struct Launch {
    // Members are initialised in the order they are declared below, not in the order written here:
    // scope must precede settings, calendar and settings must precede upcoming, and sequence comes
    // last because its argument list names the others. Both lambdas capture this, so a Launch must
    // stay where it was built.
    Launch(AuthorizationStatus speech, Result<bool> notificationAnswer, std::shared_ptr<CalendarStore> store)
        : settings(scope.defaults(), std::make_shared<MemoryKeychain>())
        , notificationService(std::make_unique<AnsweringNotifier>(std::move(notificationAnswer)))
        , calendar(std::move(store))
        , upcoming(calendar, settings)
        , permissions(std::make_shared<AnsweringPermissions>(speech))
        , sequence({settings, hotkeys, notifications, notificationService, upcoming, permissions,
                    [this] { ++toggles; }}) {
        settings.setAppearanceApplier([this](AppearanceMode mode) { appliedModes.append(mode); });
        // The user's calendar is used, so the launch asks for it.
        settings.setCalendarEnabled(true);
    }

    // Blocks in a local event loop until the launch coroutine has ended, so a test can check
    // results on the next line without polling.
    void run() { QCoro::waitFor(sequence.run()); }

    SettingsScope scope;
    AppSettings settings;
    HotkeyManager hotkeys;
    AppNotifications notifications;
    NotificationService notificationService;
    CalendarService calendar;
    UpcomingMeetings upcoming;
    // Shared with the sequence, so the test can still read speechRequests after the launch.
    std::shared_ptr<AnsweringPermissions> permissions;
    int toggles = 0;
    QList<AppearanceMode> appliedModes;
    LaunchSequence sequence;
};

// Builds a half-hour event: a start of 10:00 gives an end of 10:30, since 1800 seconds are added.
// The title goes in without iCalendar escaping, so keep commas, semicolons, backslashes and line
// breaks out of it.
QString vevent(const QString& title, const QDateTime& start) {
    return u"BEGIN:VEVENT\r\nSUMMARY:"_s + title + u"\r\nDTSTART:"_s + TestCalendar::utc(start) +
           u"\r\nDTEND:"_s + TestCalendar::utc(start.addSecs(1800)) + u"\r\nEND:VEVENT\r\n"_s;
}

} // namespace

class LaunchSequenceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A failure here makes Qt Test skip the test functions, so a session lacking a service is
    // reported once with its reason.
    void initTestCase() {
        const QString lack = whatTheSessionLacks({});
        QVERIFY2(lack.isEmpty(), qPrintable(lack));
    }

    // Speech, notifications and the calendar all refuse in one launch, while the hot key and the
    // appearance must still be set up and finished must still be emitted.
    void everyRefusalLeavesTheOtherStepsDone() {
        Launch launch(AuthorizationStatus::denied, Error::message(u"The desktop did not answer."_s),
                      std::make_shared<UnreachableStore>());
        launch.settings.setAppearanceMode(AppearanceMode::dark);
        // Drops whatever the setter above recorded, so the single dark entry expected later has to
        // come from run().
        launch.appliedModes.clear();
        QSignalSpy finished(&launch.sequence, &LaunchSequence::finished);

        launch.run();

        QCOMPARE(finished.size(), 1);
        QCOMPARE(launch.permissions->speechRequests, 1);
        QVERIFY(launch.hotkeys.isAvailable());
        QVERIFY(launch.hotkeys.isRegistered());
        QVERIFY(launch.hotkeys.onToggle());
        // Calls the registered callback directly, without a key press. The count going from 0 to 1
        // shows it is the action handed to the sequence.
        launch.hotkeys.onToggle()();
        QCOMPARE(launch.toggles, 1);
        QCOMPARE(launch.appliedModes, QList<AppearanceMode>{AppearanceMode::dark});
        QVERIFY(!launch.notificationService.authorized());
        QVERIFY(!launch.calendar.authorized());
        QCOMPARE(launch.upcoming.outcome(), UpcomingMeetings::Outcome::accessFailed);
        QVERIFY(launch.upcoming.events().isEmpty());
        QVERIFY(!launch.upcoming.nextEvent());
    }

    // Each appearance registers the key again; the change notice is observed once, re-registering
    // with what the settings now hold and the callback already in place.
    void aChangedHotkeyIsRegisteredWithTheSameAction() {
        Launch launch(AuthorizationStatus::authorized, true, std::make_shared<UnreachableStore>());
        QSignalSpy finished(&launch.sequence, &LaunchSequence::finished);
        launch.run();
        launch.run();
        QCOMPARE(finished.size(), 2);
        QVERIFY(launch.hotkeys.isRegistered());

        // Both values are set before the notice is posted, so a handler reading the settings then
        // finds key 38 with modifiers 2304 and not a half-changed pair.
        launch.settings.setHotkeyKeyCode(38);           // J
        launch.settings.setHotkeyModifiers(256 + 2048); // Ctrl+Alt here
        launch.notifications.post(AppNotifications::hotkeyChangedName);
        // Checked without waiting, so the notice has to be handled before post() returns.
        QVERIFY(launch.hotkeys.isRegistered());
        QVERIFY(launch.hotkeys.onToggle());
        launch.hotkeys.onToggle()();
        QCOMPARE(launch.toggles, 1);
        QVERIFY(launch.notificationService.authorized());
    }

    void crashReportingFollowsTheSetting_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("folderThere");
        QTest::newRow("enabled") << true << false;
        QTest::newRow("disabled") << false << false;
        // An earlier crash's log stays as it was: installing writes nothing until a crash.
        QTest::newRow("enabled, folder already there") << true << true;
    }

    void crashReportingFollowsTheSetting() {
        QFETCH(bool, enabled);
        QFETCH(bool, folderThere);
        // Must exist before the crash folder is asked for, and outlives the launch because it is
        // declared first.
        TemporaryHome home;
        QVERIFY(home.isValid());
        Launch launch(AuthorizationStatus::authorized, true, std::make_shared<UnreachableStore>());
        launch.settings.setCrashReportingEnabled(enabled);
        const QString folder = CrashHandler::crashLogFolder();
        // Guards the real home: nothing is created below until the folder is known to lie inside
        // the temporary one.
        QVERIFY2(folder.startsWith(home.path()), qPrintable(folder));
        const QString earlierLog = folder + u"/crash-earlier.log"_s;
        if (folderThere) {
            QVERIFY(QDir().mkpath(folder));
            QFile log(earlierLog);
            QVERIFY(log.open(QIODevice::WriteOnly));
            QVERIFY(log.write("Nuvra crashed: signal 11 (SIGSEGV)\n") > 0);
        }
        // Taken after the earlier log is written, since adding an entry changes the folder's own
        // time. Without a folder this is an invalid date, and it is compared only when folderThere
        // is set.
        const QDateTime folderChanged = QFileInfo(folder).lastModified();

        launch.run();

        // Covers both directions: the folder appears when reporting is enabled and is not created
        // when it is disabled.
        QCOMPARE(QFileInfo(folder).isDir(), enabled);
        if (folderThere) {
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList{u"crash-earlier.log"_s});
            // Catches a file that was created and removed again, which the listing above would
            // miss.
            QCOMPARE(QFileInfo(folder).lastModified(), folderChanged);
            QFile log(earlierLog);
            QVERIFY(log.open(QIODevice::ReadOnly));
            QCOMPARE(log.readAll(), QByteArray("Nuvra crashed: signal 11 (SIGSEGV)\n"));
        }
    }

    // The launch reads the upcoming meetings, whose next one the tray names.
    void theNextCalendarEventGoesToTheTray() {
        QString error;
        // A fresh UUID keeps the calendar's name distinct from those of other runs on the same
        // session.
        const QString marker = u"Launch "_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
        auto calendar = TestCalendar::createLocalCalendar(marker, &error);
        QVERIFY2(calendar, qPrintable(error));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVERIFY2(!calendar->addEvent(vevent(u"Design review"_s, now.addSecs(20 * 60)), &error).isEmpty(),
                 qPrintable(error));
        QVERIFY2(!calendar->addEvent(vevent(u"Planning"_s, now.addSecs(40 * 60)), &error).isEmpty(),
                 qPrintable(error));
        QVERIFY2(!calendar->addEvent(vevent(u"Tomorrow"_s, now.addDays(1)), &error).isEmpty(),
                 qPrintable(error));

        Launch launch(AuthorizationStatus::authorized, true, std::make_shared<EdsCalendarStore>());
        // Limits reading to this test's calendar, so events elsewhere in the session can't become
        // the next one.
        launch.settings.setEnabledCalendarIDs({calendar->id()});
        launch.run();

        QVERIFY(launch.calendar.authorized());
        QCOMPARE(launch.upcoming.outcome(), UpcomingMeetings::Outcome::read);
        const std::optional<CalendarEvent> next = launch.upcoming.nextEvent();
        QVERIFY(next);
        // Reads the same calendar separately for the next 60 minutes: the events at 20 and 40
        // minutes fall inside, the one a day ahead does not, hence two. The first of them must
        // match what the launch found.
        const auto events = awaitTask(launch.calendar.upcomingEvents(60, {calendar->id()}));
        QVERIFY(events);
        QCOMPARE(events->size(), 2);
        QCOMPARE(next->title, events->first().title);
        QCOMPARE(next->startDate, events->first().startDate);
    }
};

NUVRA_TEST(LaunchSequenceTest)
#include "LaunchSequenceTest.moc"
