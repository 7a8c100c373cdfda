// The application's upcoming meetings, read from calendars of the test session's Evolution Data
// Server, as the idle screen, the tray and the reminders (on the private bus's notification
// listener) take them: one next meeting for all, reminders that follow the calendar, and reads that
// go on while the idle screen is hidden.
#include "IdleScreenParts.h"
#include "NotificationListener.h"
#include "RecordingTestKit.h"
#include "TestCalendar.h"
#include "TestRunner.h"
#include "TrayParts.h"
#include "Waiting.h"

#include "app/MeetingReminders.h"
#include "app/TrayController.h"
#include "engine/NotificationService.h"
#include "meeting/PreMeetingView.h"
#include "services/CalendarService.h"
#include "services/EdsCalendarStore.h"
#include "services/UpcomingMeetings.h"
#include "ui/AppNotifications.h"
#include "ui/RecordingActions.h"

#include <QAction>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <memory>

using namespace nuvra;
using namespace nuvra::test;

namespace upcoming_meetings_test {

// A moment in whole seconds, as the calendar keeps it.
QDateTime wholeSecondsFromNow(qint64 seconds) {
    QDateTime moment = QDateTime::currentDateTimeUtc().addSecs(seconds);
    moment.setTime(QTime(moment.time().hour(), moment.time().minute(), moment.time().second()));
    return moment;
}

std::unique_ptr<TestCalendar> freshCalendar(const QString& name) {
    QString error;
    auto calendar =
        TestCalendar::createLocalCalendar(name + QLatin1Char(' ') + QUuid::createUuid().toString(), &error);
    if (!calendar)
        qWarning().noquote() << "No test calendar:" << error;
    return calendar;
}

QString addMeeting(TestCalendar& calendar, const QString& title, const QDateTime& start,
                   const QDateTime& end) {
    QString error;
    const QString uid = calendar.addEvent(QStringLiteral("BEGIN:VEVENT\r\nSUMMARY:") + title +
                                              QStringLiteral("\r\nDTSTART:") + TestCalendar::utc(start) +
                                              QStringLiteral("\r\nDTEND:") + TestCalendar::utc(end) +
                                              QStringLiteral("\r\nEND:VEVENT\r\n"),
                                          &error);
    if (uid.isEmpty())
        qWarning().noquote() << "Meeting not added:" << error;
    return uid;
}

QStringList sortedIdentifiers(QStringList list) {
    list.sort();
    return list;
}

// The rows of the tray's menu a user sees.
QStringList shownTrayRows(const TrayController& tray) {
    QStringList rows;
    for (const QAction* row : trayMenuOf(tray)->actions()) {
        if (row->isVisible() && !row->isSeparator())
            rows.append(row->text());
    }
    return rows;
}

QString shortTime(const QDateTime& moment) {
    return QLocale().toString(moment.toLocalTime().time(), QLocale::ShortFormat);
}

// The desktop's store, answering only after a pause, so that a test can act while a read is out.
class SlowStore final : public CalendarStore {
public:
    explicit SlowStore(int delayMs)
        : m_delayMs(delayMs) {}
    std::atomic<int> readsStarted{0};
    std::atomic<int> reads{0};

    Result<void> connect() override {
        QThread::msleep(m_delayMs);
        return m_store.connect();
    }
    Result<QList<CalendarInfo>> calendars() override { return m_store.calendars(); }
    Result<QList<CalendarStoreEvent>> events(Date start, Date end, const QStringList& calendarIds) override {
        ++readsStarted;
        QThread::msleep(m_delayMs);
        ++reads;
        return m_store.events(start, end, calendarIds);
    }

private:
    int m_delayMs;
    EdsCalendarStore m_store;
};

// What the application makes over one calendar: its upcoming meetings and their reminders on the
// desktop's notification service, the tray, and idle screens on demand.
struct Shell {
    explicit Shell(std::shared_ptr<CalendarStore> store = std::make_shared<EdsCalendarStore>())
        : calendar(std::move(store)) {
        manager = rig.makeManager();
        upcoming = std::make_unique<UpcomingMeetings>(calendar, *rig.settings);
        reminders = std::make_unique<MeetingReminders>(*upcoming, desktopNotifications);
        recording = std::make_unique<RecordingActions>(*manager, *rig.settings, notifications);
        tray = std::make_unique<TrayController>(*manager, *recording, *upcoming, TrayController::Actions{});
    }

    void useCalendar(const TestCalendar& chosen) {
        rig.settings->setCalendarEnabled(true);
        rig.settings->setEnabledCalendarIDs({chosen.id()});
    }

    std::unique_ptr<PreMeetingView> idleScreen() {
        auto screen = std::make_unique<PreMeetingView>(*manager, *rig.settings, *upcoming);
        screen->resize(850, 760);
        return screen;
    }

    RecordingRig rig;
    ManagerHandle manager;
    NotificationService desktopNotifications;
    CalendarService calendar;
    AppNotifications notifications;
    std::unique_ptr<UpcomingMeetings> upcoming;
    std::unique_ptr<MeetingReminders> reminders;
    std::unique_ptr<RecordingActions> recording;
    std::unique_ptr<TrayController> tray;
};

QString labelText(const QWidget* screen, const char* name) {
    auto* label = screen->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
}

} // namespace upcoming_meetings_test

using namespace upcoming_meetings_test;

class UpcomingMeetingsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The idle screen and the tray name the one next meeting of the one read; the main window
    // closed to the tray, the reads go on, and both follow them.
    void idleScreenAndTrayShowOneNextMeeting() {
        auto calendar = freshCalendar(QStringLiteral("Shared"));
        QVERIFY(calendar);
        const QDateTime review = wholeSecondsFromNow(20 * 60);
        const QString reviewUid =
            addMeeting(*calendar, QStringLiteral("Design review"), review, review.addSecs(1800));
        QVERIFY(!reviewUid.isEmpty());
        const QDateTime planning = wholeSecondsFromNow(3 * 3600);
        QVERIFY(
            !addMeeting(*calendar, QStringLiteral("Planning"), planning, planning.addSecs(1800)).isEmpty());

        Shell shell;
        QVERIFY2(shell.rig.problem().isEmpty(), qPrintable(shell.rig.problem()));
        shell.useCalendar(*calendar);
        const auto screen = shell.idleScreen();
        QSignalSpy applied(shell.upcoming.get(), &UpcomingMeetings::eventsApplied);
        screen->show();
        QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 1, 20000);
        QCOMPARE(labelText(screen.get(), "prepareTitle"), QStringLiteral("Design review"));
        QCOMPARE(labelText(screen.get(), "prepareTime"), shortTime(review));
        QStringList rows = shownTrayRows(*shell.tray);
        QVERIFY2(rows.contains(QStringLiteral("Up Next")), qPrintable(rows.join(QLatin1Char('|'))));
        QVERIFY(rows.contains(QStringLiteral("Design review")));
        QVERIFY(rows.contains(shortTime(review)));

        // Closed to the tray: the idle screen is hidden, and the reads every 15 minutes go on.
        screen->hide();
        auto* reload = shell.upcoming->findChild<QTimer*>(QStringLiteral("calendarReloadTimer"));
        QVERIFY(reload && reload->isActive());
        QCOMPARE(reload->interval(), 15 * 60 * 1000);
        const QDateTime standup = wholeSecondsFromNow(10 * 60);
        const QString standupUid =
            addMeeting(*calendar, QStringLiteral("Standup"), standup, standup.addSecs(900));
        QVERIFY(!standupUid.isEmpty());
        QVERIFY(QMetaObject::invokeMethod(reload, "timeout"));
        QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 2, 20000);
        QVERIFY(!screen->isVisible());
        QCOMPARE(labelText(screen.get(), "prepareTitle"), QStringLiteral("Standup"));
        rows = shownTrayRows(*shell.tray);
        QVERIFY(rows.contains(QStringLiteral("Standup")));
        QVERIFY(rows.contains(shortTime(standup)));
        QVERIFY(!rows.contains(QStringLiteral("Design review")));

        // A change of the calendar settings while hidden reads again too. The next meeting is
        // then hours away: the idle screen offers it, the tray looks only an hour ahead.
        QString error;
        QVERIFY2(calendar->removeEvent(standupUid, &error), qPrintable(error));
        QVERIFY2(calendar->removeEvent(reviewUid, &error), qPrintable(error));
        shell.rig.settings->setCalendarEnabled(false);
        QCOMPARE(applied.count(), 3);
        QVERIFY(!shownTrayRows(*shell.tray).contains(QStringLiteral("Up Next")));
        shell.rig.settings->setCalendarEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 4, 20000);
        QCOMPARE(labelText(screen.get(), "prepareTitle"), QStringLiteral("Planning"));
        QVERIFY(!shownTrayRows(*shell.tray).contains(QStringLiteral("Up Next")));
        QVERIFY(!shownTrayRows(*shell.tray).contains(QStringLiteral("Planning")));
    }

    // Three meetings of the coming day, two of the same title: the earliest is offered, each gets
    // its own reminder (also when notifications are allowed only after the screen appeared), and
    // a meeting deleted from the calendar loses its reminder at the next read.
    void remindersFollowTheCalendar() {
        NotificationListener listener;
        QVERIFY2(listener.isListening(), qPrintable(listener.errorString()));
        auto calendar = freshCalendar(QStringLiteral("Idle"));
        QVERIFY(calendar);
        const QDateTime first = wholeSecondsFromNow(20 * 60);
        const QDateTime second = wholeSecondsFromNow(40 * 60);
        const QDateTime third = wholeSecondsFromNow(3 * 3600);
        QVERIFY(!addMeeting(*calendar, QStringLiteral("Standup"), first, first.addSecs(900)).isEmpty());
        const QString review =
            addMeeting(*calendar, QStringLiteral("Design review"), second, second.addSecs(1800));
        QVERIFY(!review.isEmpty());
        QVERIFY(!addMeeting(*calendar, QStringLiteral("Standup"), third, third.addSecs(900)).isEmpty());

        Shell shell;
        QVERIFY2(shell.rig.problem().isEmpty(), qPrintable(shell.rig.problem()));
        shell.useCalendar(*calendar);
        NotificationService& notifications = shell.desktopNotifications;
        QVERIFY(!notifications.authorized());
        const auto view = shell.idleScreen();
        QSignalSpy applied(shell.upcoming.get(), &UpcomingMeetings::eventsApplied);
        view->show();
        QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 1, 20000);

        QCOMPARE(shell.upcoming->events().size(), 3);
        QVERIFY(idle::prepareButton(view.get())->isVisible());
        const QString firstTime = shortTime(first);
        QCOMPARE(labelText(view.get(), "prepareTitle"), QStringLiteral("Standup"));
        QCOMPARE(labelText(view.get(), "prepareTime"), firstTime);
        QCOMPARE(idle::prepareButton(view.get())->accessibleName(),
                 QStringLiteral("Prepare meeting: Standup at ") + firstTime);
        QCOMPARE(shell.upcoming->nextEvent()->startDate, Date::fromDateTime(first));
        // Not allowed yet: nothing waits.
        QVERIFY(notifications.pendingReminderIdentifiers().isEmpty());

        QCoro::waitFor(notifications.requestAuthorization());
        QVERIFY(notifications.authorized());
        const QStringList all{
            NotificationService::reminderIdentifier(QStringLiteral("Standup"), Date::fromDateTime(first)),
            NotificationService::reminderIdentifier(QStringLiteral("Design review"),
                                                    Date::fromDateTime(second)),
            NotificationService::reminderIdentifier(QStringLiteral("Standup"), Date::fromDateTime(third)),
        };
        QCOMPARE(sortedIdentifiers(notifications.pendingReminderIdentifiers()), sortedIdentifiers(all));

        // Read again: the same three, not three more.
        shell.upcoming->reload();
        QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 2, 20000);
        QCOMPARE(sortedIdentifiers(notifications.pendingReminderIdentifiers()), sortedIdentifiers(all));

        QString error;
        QVERIFY2(calendar->removeEvent(review, &error), qPrintable(error));
        shell.upcoming->reload();
        QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 3, 20000);
        QCOMPARE(shell.upcoming->events().size(), 2);
        QCOMPARE(sortedIdentifiers(notifications.pendingReminderIdentifiers()),
                 sortedIdentifiers({all.at(0), all.at(2)}));

        // The calendar switched off: no meeting offered, no reminder left.
        shell.rig.settings->setCalendarEnabled(false);
        QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 4, 20000);
        QVERIFY(!idle::prepareButton(view.get())->isVisible());
        QVERIFY(notifications.pendingReminderIdentifiers().isEmpty());
        QVERIFY(listener.received().isEmpty());

        // On again: the reminders come back with the read.
        shell.rig.settings->setCalendarEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 5, 20000);
        QCOMPARE(notifications.pendingReminderIdentifiers().size(), 2);
        // Reads come again every 15 minutes, whether the screen is shown or not.
        auto* reload = shell.upcoming->findChild<QTimer*>(QStringLiteral("calendarReloadTimer"));
        QVERIFY(reload && reload->isActive());
        QCOMPARE(reload->interval(), 15 * 60 * 1000);
        view->hide();
        QVERIFY(reload->isActive());
    }

    // A read that fails says nothing about the calendar: nothing is offered meanwhile, and the
    // reminders of the last good read stay.
    void aFailedReadKeepsTheReminders() {
        NotificationListener listener;
        QVERIFY2(listener.isListening(), qPrintable(listener.errorString()));
        auto calendar = freshCalendar(QStringLiteral("Kept"));
        QVERIFY(calendar);
        QString error;
        auto broken = TestCalendar::createUnreadableCalendar(
            QStringLiteral("Broken ") + QUuid::createUuid().toString(), &error);
        QVERIFY2(broken, qPrintable(error));
        const QDateTime start = wholeSecondsFromNow(30 * 60);
        QVERIFY(!addMeeting(*calendar, QStringLiteral("Budget"), start, start.addSecs(1800)).isEmpty());
        Shell shell;
        QVERIFY2(shell.rig.problem().isEmpty(), qPrintable(shell.rig.problem()));
        QCoro::waitFor(shell.desktopNotifications.requestAuthorization());
        QVERIFY(shell.desktopNotifications.authorized());
        shell.useCalendar(*calendar);
        const auto screen = shell.idleScreen();
        screen->show();
        QCoro::waitFor(shell.upcoming->reload());
        QCOMPARE(shell.upcoming->outcome(), UpcomingMeetings::Outcome::read);
        QVERIFY(shownTrayRows(*shell.tray).contains(QStringLiteral("Budget")));
        const QStringList pending = shell.desktopNotifications.pendingReminderIdentifiers();
        QCOMPARE(pending.size(), 1);

        // Only the unreadable calendar chosen; the desktop lists it a moment after it is made.
        shell.rig.settings->setEnabledCalendarIDs({broken->id()});
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QCoro::waitFor(shell.upcoming->reload());
                return shell.upcoming->outcome() == UpcomingMeetings::Outcome::readFailed;
            }(),
            20000);
        QVERIFY2(shell.upcoming->error().startsWith(
                     QStringLiteral("The desktop calendar could not complete the request: ")),
                 qPrintable(shell.upcoming->error()));
        QVERIFY(shell.upcoming->events().isEmpty());
        QVERIFY(!idle::prepareButton(screen.get())->isVisible());
        QVERIFY(!shownTrayRows(*shell.tray).contains(QStringLiteral("Up Next")));
        QCOMPARE(shell.desktopNotifications.pendingReminderIdentifiers(), pending);
    }

    // The reads are the application's: a screen deleted while the calendar still answers is left
    // alone, and the answer still reaches the meetings and their reminders. A newer read supersedes
    // an older one still on its way.
    void lateAnswersOutliveTheScreen() {
        NotificationListener listener;
        QVERIFY2(listener.isListening(), qPrintable(listener.errorString()));
        auto calendar = freshCalendar(QStringLiteral("Late"));
        QVERIFY(calendar);
        QVERIFY(!addMeeting(*calendar, QStringLiteral("Retro"), wholeSecondsFromNow(3600),
                            wholeSecondsFromNow(5400))
                     .isEmpty());
        auto store = std::make_shared<SlowStore>(400);
        Shell shell(store);
        QVERIFY2(shell.rig.problem().isEmpty(), qPrintable(shell.rig.problem()));
        QCoro::waitFor(shell.desktopNotifications.requestAuthorization());
        QVERIFY(shell.desktopNotifications.authorized());
        shell.useCalendar(*calendar);
        QSignalSpy applied(shell.upcoming.get(), &UpcomingMeetings::eventsApplied);

        {
            const auto view = shell.idleScreen();
            view->show();
            QTRY_COMPARE_WITH_TIMEOUT(store->readsStarted.load(), 1, 10000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 1, 10000);
        QCOMPARE(store->reads.load(), 1);
        QCOMPARE(shell.upcoming->events().size(), 1);
        QCOMPARE(shell.desktopNotifications.pendingReminderIdentifiers().size(), 1);

        const auto view = shell.idleScreen();
        view->show();
        shell.upcoming->reload();
        shell.upcoming->reload();
        QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 2, 20000);
        // The superseded read has answered by now, and applied nothing.
        QVERIFY(test::backgroundWorkDone());
        QCOMPARE(applied.count(), 2);
        QCOMPARE(shell.upcoming->events().size(), 1);
        QCOMPARE(labelText(view.get(), "prepareTitle"), QStringLiteral("Retro"));
        QCOMPARE(shell.desktopNotifications.pendingReminderIdentifiers().size(), 1);
    }
};

NUVRA_TEST(UpcomingMeetingsTest)
#include "UpcomingMeetingsTest.moc"
