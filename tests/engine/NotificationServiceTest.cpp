// Notifications as the desktop receives them, through a notification service the test runs on the
// private session bus; the permission and scheduling rules with a notifier that only records.
#include "Await.h"
#include "NotificationListener.h"
#include "TestRunner.h"

#include "engine/DBusNotifier.h"
#include "engine/NotificationService.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace nuvra;

namespace {

// Answers the permission question as told and records what it is asked to post.
class RecordingNotifier : public Notifier {
public:
    // The list belongs to the test and must outlive the notifier. It is kept outside because the
    // notifier itself is moved into the service.
    explicit RecordingNotifier(bool grants, QList<NotificationContent>* posted)
        : grants(grants)
        , m_posted(posted) {}

    // Finishes without suspending and reads grants at the time of the call, so a test can change
    // the answer between two requests.
    QCoro::Task<Result<bool>> requestAuthorization() override { co_return grants; }
    void post(const NotificationContent& content) override { m_posted->append(content); }

    // The answer to the next question.
    bool grants;

private:
    QList<NotificationContent>* m_posted;
};

// The real service and a listener in the desktop's place, for the tests of what reaches the desktop.
struct Desktop {
    // The order of the members matters: the listener holds the bus name before the service exists,
    // and the spy needs a listener to watch. Destruction runs the other way, so the service goes
    // before the desktop it talks to.
    NotificationListener listener;
    QSignalSpy notified{&listener, &NotificationListener::notified};
    NotificationService service;
};

} // namespace

class NotificationServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The bodyMarkup column decides whether the listener claims to read markup; the body column is
    // the exact text that must then arrive.
    void summaryReadyReachesTheDesktop_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("bodyMarkup");
        QTest::addColumn<QString>("body");
        // Quotes in the title are kept as typed inside the quotes that the sentence puts around
        // it, so two stand together at the end.
        QTest::newRow("titled") << QStringLiteral("Weekly \"sync\"") << false
                                << QStringLiteral(
                                       "\"Weekly \"sync\"\" — summary and action items are ready.");
        // An empty title selects a different sentence instead of leaving an empty pair of quotes.
        QTest::newRow("untitled") << QString() << false
                                  << QStringLiteral(
                                         "Your meeting summary and action items are ready to review.");
        // An invitation's title is anyone's text: a service that reads markup must show it as typed.
        const QString planted = QStringLiteral("<a href=\"https://x.test\">Q&A</a> <b>now</b>");
        QTest::newRow("markup, shown as text by a plain service")
            << planted << false
            << u'"' + planted + QStringLiteral("\" — summary and action items are ready.");
        // Angle brackets and ampersands are escaped, each once: the ampersand in Q&A becomes
        // &amp;, but the one in &lt; is not escaped again. Quotes stay as they are.
        QTest::newRow("markup, escaped for a service that reads it")
            << planted << true
            << QStringLiteral(
                   "\"&lt;a href=\"https://x.test\"&gt;Q&amp;A&lt;/a&gt; &lt;b&gt;now&lt;/b&gt;\" — "
                   "summary and action items are ready.");
    }
    void summaryReadyReachesTheDesktop() {
        QFETCH(QString, title);
        QFETCH(bool, bodyMarkup);
        Desktop desktop;
        // The capabilities must be in place before the first request below reaches the listener.
        if (bodyMarkup)
            desktop.listener.setCapabilities(
                {QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("sound")});
        QVERIFY2(desktop.listener.isListening(), qPrintable(desktop.listener.errorString()));
        // The listener lives in this same thread, so the wait has to keep the event loop running
        // for it to answer.
        QCoro::waitFor(desktop.service.requestAuthorization());
        QVERIFY(desktop.service.authorized());

        desktop.service.notifySummaryReady(title);
        QVERIFY(desktop.notified.wait(10000));
        QFETCH(QString, body);
        QCOMPARE(desktop.listener.received().size(), 1);
        const NotificationListener::Received received = desktop.listener.received().first();
        QCOMPARE(received.appName, QStringLiteral("Nuvra"));
        QCOMPARE(received.summary, QStringLiteral("Summary Ready"));
        QCOMPARE(received.body, body);
        QCOMPARE(received.hints.value(QStringLiteral("category")).toString(),
                 QStringLiteral("SUMMARY_READY"));
        // This hint would tell the server to stay silent, so its absence leaves the sound to the
        // desktop.
        QVERIFY(!received.hints.contains(QStringLiteral("suppress-sound")));
    }

    // With a lead of 5 minutes, a meeting 300.5 seconds away has its reminder due in 0.5 seconds
    // and one 301.5 seconds away in 1.5 seconds, which keeps the test short.
    void reminderFiresAtItsTimeAndNotOnceRemoved() {
        Desktop desktop;
        QVERIFY2(desktop.listener.isListening(), qPrintable(desktop.listener.errorString()));
        QCoro::waitFor(desktop.service.requestAuthorization());
        QVERIFY(desktop.service.authorized());

        // The removed reminder is due first: had it stayed, it would arrive before the kept one.
        QElapsedTimer clock;
        // Started before the current time is read, so the measured time cannot come out shorter
        // than the reminder's own delay.
        clock.start();
        const Date now = Date::now();
        const QString cancelled = desktop.service.scheduleMeetingReminder(QStringLiteral("Cancelled review"),
                                                                          now.addingSeconds(5 * 60 + 0.5), 5);
        const QString kept = desktop.service.scheduleMeetingReminder(QStringLiteral("Design review"),
                                                                     now.addingSeconds(5 * 60 + 1.5), 5);
        // The returned identifier can be worked out again from title and start, so a reminder can
        // be removed without storing it.
        QCOMPARE(cancelled, NotificationService::reminderIdentifier(QStringLiteral("Cancelled review"),
                                                                    now.addingSeconds(5 * 60 + 0.5)));
        QCOMPARE(desktop.service.pendingReminderIdentifiers().size(), 2);
        desktop.service.removePendingReminders({cancelled});
        QCOMPARE(desktop.service.pendingReminderIdentifiers(), QStringList{kept});

        QVERIFY(desktop.notified.wait(20000));
        // The kept reminder is due after 1500 ms, with 100 ms allowed for timer tolerance. The
        // removed one would have come at about 500 ms and failed here.
        QVERIFY2(clock.elapsed() >= 1400, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(desktop.listener.received().size(), 1);
        const NotificationListener::Received received = desktop.listener.received().first();
        QCOMPARE(received.summary, QStringLiteral("Meeting Starting Soon"));
        QCOMPARE(received.body, QStringLiteral("Design review starts in 5 minutes"));
        QCOMPARE(received.hints.value(QStringLiteral("category")).toString(),
                 QStringLiteral("MEETING_REMINDER"));
        // A reminder that has fired leaves the pending list by itself.
        QVERIFY(desktop.service.pendingReminderIdentifiers().isEmpty());
    }

    // The process id in the name keeps test processes running side by side apart.
    void noNotificationServiceIsAnErrorNotAHang() {
        // A bus name nobody owns, so the test needs no turn at the real one.
        DBusNotifier notifier(
            QDBusConnection::sessionBus(),
            QStringLiteral("org.nuvra.test.NoNotifications%1").arg(QCoreApplication::applicationPid()));
        const Result<bool> answer = test::awaitTask(notifier.requestAuthorization());
        // A missing service is an error, which is a different outcome from a successful answer of
        // false, where permission is refused.
        QVERIFY(!answer);
        QCOMPARE(answer.error().description(),
                 QStringLiteral("No notification service is running on this desktop, so Nuvra cannot show "
                                "notifications."));
    }

    // The permission stays as it was, and the console says why.
    void authorizationFailureIsLogged() {
        NotificationService service(std::make_unique<DBusNotifier>(
            QDBusConnection::sessionBus(),
            QStringLiteral("org.nuvra.test.NoNotifications%1").arg(QCoreApplication::applicationPid())));
        // Has to be set up before the request. It also makes the test fail if the warning never
        // comes.
        QTest::ignoreMessage(QtWarningMsg,
                             "[Notifications] Authorization failed: No notification service is running on "
                             "this desktop, so Nuvra cannot show notifications.");
        // The service passes no error on to its caller: the failure shows only in the log and in
        // authorized() staying false.
        QCoro::waitFor(service.requestAuthorization());
        QVERIFY(!service.authorized());
    }

    // The meeting is an hour away and would get a reminder if permission were given, so only the
    // refusal can keep the list empty.
    void refusedPermissionPostsNothing() {
        QList<NotificationContent> posted;
        NotificationService service(std::make_unique<RecordingNotifier>(false, &posted));
        QCoro::waitFor(service.requestAuthorization());
        QVERIFY(!service.authorized());
        service.scheduleMeetingReminder(QStringLiteral("Sync"), Date::now().addingSeconds(3600), 5);
        service.notifySummaryReady(QStringLiteral("Sync"));
        QVERIFY(service.pendingReminderIdentifiers().isEmpty());
        QVERIFY(posted.isEmpty());
    }

    // Permission counts when a reminder comes due, not only when it is scheduled: one accepted
    // under a grant must stay silent after a refusal.
    void permissionTakenBackHoldsForScheduledReminders() {
        QList<NotificationContent> posted;
        auto notifier = std::make_unique<RecordingNotifier>(true, &posted);
        // The service owns the notifier from the move on; this pointer is kept only to change the
        // answer later.
        RecordingNotifier* desktop = notifier.get();
        NotificationService service(std::move(notifier));
        QCoro::waitFor(service.requestAuthorization());
        // Due in 0.2 seconds, 60.2 less one minute: long enough for the refusal below to come
        // first, since the recorder answers at once.
        service.scheduleMeetingReminder(QStringLiteral("Sync"), Date::now().addingSeconds(60.2), 1);
        QCOMPARE(service.pendingReminderIdentifiers().size(), 1);

        desktop->grants = false;
        QCoro::waitFor(service.requestAuthorization());
        QVERIFY(!service.authorized());
        QTRY_VERIFY_WITH_TIMEOUT(service.pendingReminderIdentifiers().isEmpty(), 10000);
        QVERIFY(posted.isEmpty());
    }

    // startsIn is in seconds and the lead is 5 minutes, so the reminder is due at startsIn less
    // 300: 3300 seconds ahead in the first row, 120 seconds ago in the second.
    void remindersOnlyForMeetingsFarEnoughAhead_data() {
        QTest::addColumn<double>("startsIn");
        QTest::addColumn<bool>("scheduled");
        QTest::newRow("in 60 minutes") << 3600.0 << true;
        QTest::newRow("in 3 minutes") << 180.0 << false;
        // The edge case: 300 less 300 leaves no time ahead, and that does not count as far enough.
        QTest::newRow("exactly 5 minutes") << 300.0 << false;
        QTest::newRow("already started") << -60.0 << false;
    }
    void remindersOnlyForMeetingsFarEnoughAhead() {
        QFETCH(double, startsIn);
        QList<NotificationContent> posted;
        NotificationService service(std::make_unique<RecordingNotifier>(true, &posted));
        QSignalSpy authorizedChanged(&service, &NotificationService::authorizedChanged);
        QCoro::waitFor(service.requestAuthorization());
        // The grant turns the permission from false to true, which is announced exactly once.
        QCOMPARE(authorizedChanged.count(), 1);

        service.scheduleMeetingReminder(QStringLiteral("Sync"), Date::now().addingSeconds(startsIn), 5);
        QFETCH(bool, scheduled);
        QCOMPARE(service.pendingReminderIdentifiers().size(), scheduled ? 1 : 0);
        // A reminder whose time has passed is dropped, not shown late.
        QVERIFY(posted.isEmpty());
    }

    // A reminder is one meeting's: asked for again it replaces itself, while another meeting of the
    // same title keeps its own.
    void oneReminderPerMeeting() {
        QList<NotificationContent> posted;
        NotificationService service(std::make_unique<RecordingNotifier>(true, &posted));
        QCoro::waitFor(service.requestAuthorization());
        // One start serves both calls below: with a lead of 0 the reminder is due in 60.2 seconds,
        // with a lead of 1 in 0.2 seconds.
        const Date start = Date::now().addingSeconds(60.2);
        const QString identifier = NotificationService::reminderIdentifier(QStringLiteral("Sync"), start);
        QVERIFY(identifier.startsWith(QStringLiteral("meeting-")));
        // Title and start both go into the identifier: the same pair repeats it, and changing
        // either one gives another.
        QCOMPARE(NotificationService::reminderIdentifier(QStringLiteral("Sync"), start), identifier);
        QVERIFY(NotificationService::reminderIdentifier(QStringLiteral("Sync"), start.addingSeconds(3600)) !=
                identifier);
        QVERIFY(NotificationService::reminderIdentifier(QStringLiteral("Sync 2"), start) != identifier);

        // Its reminder is due in 19 hours and 55 minutes, so it stays pending for the whole test
        // and shows that replacing the other one leaves it alone.
        const Date tomorrow = Date::now().addingSeconds(20 * 3600);
        const QString other = service.scheduleMeetingReminder(QStringLiteral("Sync"), tomorrow, 5);
        // Left in place, this one would not fire within the 10 seconds waited below, so the post
        // that arrives must come from the second call.
        QCOMPARE(service.scheduleMeetingReminder(QStringLiteral("Sync"), start, 0), identifier);
        // Asked again to fire in a moment: the later call replaces the earlier reminder.
        QCOMPARE(service.scheduleMeetingReminder(QStringLiteral("Sync"), start, 1), identifier);
        // Both lists are sorted because the test compares which identifiers are pending, not their
        // order.
        QStringList pending = service.pendingReminderIdentifiers();
        pending.sort();
        QStringList expected{identifier, other};
        expected.sort();
        QCOMPARE(pending, expected);
        QTRY_COMPARE_WITH_TIMEOUT(posted.size(), 1, 10000);
        QCOMPARE(posted.first().identifier, identifier);
        QCOMPARE(posted.first().body, QStringLiteral("Sync starts in 1 minutes"));
        // Leaves time for a second post of the same reminder to show itself before the count is
        // checked again.
        QTest::qWait(100);
        QCOMPARE(posted.size(), 1);
        QCOMPARE(service.pendingReminderIdentifiers(), QStringList{other});
    }

    // Unlike reminders, two notices with the same title must not replace each other, so each gets
    // a fresh UUID.
    void summaryNoticesAreEachTheirOwn() {
        QList<NotificationContent> posted;
        NotificationService service(std::make_unique<RecordingNotifier>(true, &posted));
        QCoro::waitFor(service.requestAuthorization());
        service.notifySummaryReady(QStringLiteral("A"));
        service.notifySummaryReady(QStringLiteral("A"));
        // Both posts have been recorded by the time the calls return, so no waiting is needed.
        QCOMPARE(posted.size(), 2);
        for (const NotificationContent& content : posted) {
            QVERIFY(content.identifier.startsWith(QStringLiteral("summary-")));
            // Skips the 8 characters of "summary-", leaving the UUID, which must be in capitals
            // and readable by QUuid.
            const QString uuid = content.identifier.mid(8);
            QCOMPARE(uuid, uuid.toUpper());
            QVERIFY(!QUuid(uuid).isNull());
            QCOMPARE(content.categoryIdentifier, QStringLiteral("SUMMARY_READY"));
        }
        QVERIFY(posted[0].identifier != posted[1].identifier);
    }
};

NUVRA_TEST(NotificationServiceTest)
#include "NotificationServiceTest.moc"
