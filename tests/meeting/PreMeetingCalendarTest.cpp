// The idle screen with the desktop's calendar (the test session's Evolution Data Server): the meeting
// it offers, starts and prepares of calendar meetings, and screenshots of the screen. The reminders
// and the reads that the application's upcoming meetings make for it are tried with the tray in the
// application's tests (UpcomingMeetingsTest).
#include "ContentViewRig.h"
#include "IdleScreenParts.h"
#include "NamedChild.h"
#include "TestCalendar.h"
#include "TestRunner.h"

#include "meeting/AudioDropHighlight.h"
#include "meeting/PreMeetingView.h"
#include "meeting/ReadyOverlay.h"
#include "meeting/TemplateButton.h"
#include "services/EdsCalendarStore.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUuid>

using namespace nuvra;
using namespace nuvra::test;
using Phase = SessionManager::Phase;

namespace {

// Wraps one event in the least iCalendar text the test needs, each line ended by CR LF as the
// format requires. The title goes in exactly as given, so callers keep to titles without a comma,
// semicolon, backslash or line break, which iCalendar would want escaped.
QString vevent(const QString& title, const QDateTime& start, const QDateTime& end) {
    return QStringLiteral("BEGIN:VEVENT\r\nSUMMARY:") + title + QStringLiteral("\r\nDTSTART:") +
           TestCalendar::utc(start) + QStringLiteral("\r\nDTEND:") + TestCalendar::utc(end) +
           QStringLiteral("\r\nEND:VEVENT\r\n");
}

// A moment in whole seconds, as the calendar keeps it.
QDateTime fromNow(qint64 seconds) {
    // The moment stays in UTC, where taking the time of day apart and setting it again cannot land
    // in an hour skipped by daylight saving.
    QDateTime moment = QDateTime::currentDateTimeUtc().addSecs(seconds);
    // The three-part QTime has zero milliseconds, so 10:15:07.482 becomes 10:15:07. Without this
    // the end date a test hands in would differ by a fraction from the one read back out of
    // iCalendar text, which has no fractions.
    moment.setTime(QTime(moment.time().hour(), moment.time().minute(), moment.time().second()));
    return moment;
}

// Every call makes a calendar under a fresh random name, so tests and data rows that run one after
// another do not meet each other's events. On failure the reason is logged and null comes back,
// which callers check before they use it.
std::unique_ptr<TestCalendar> newCalendar() {
    QString error;
    auto calendar = TestCalendar::createLocalCalendar(
        QStringLiteral("Idle ") + QUuid::createUuid().toString(QUuid::WithoutBraces), &error);
    if (!calendar)
        qWarning().noquote() << "No test calendar:" << error;
    return calendar;
}

// Adds the event and returns its uid, or an empty string after logging the reason. QVERIFY cannot
// stand in here, since it leaves a function with a plain return and this one has a value to give,
// so the callers check the result for being empty.
QString addEvent(TestCalendar& calendar, const QString& title, const QDateTime& start, const QDateTime& end) {
    QString error;
    const QString uid = calendar.addEvent(vevent(title, start, end), &error);
    if (uid.isEmpty())
        qWarning().noquote() << "Event not added:" << error;
    return uid;
}

// Describes a widget for a failure message by name, class and place in its window. The two strings
// go in with one call; each number after that fills the lowest marker still left, %3 to %6.
QString placeOf(const QWidget* widget) {
    const QRect place = rectIn(widget, widget->window());
    return QStringLiteral("%1 (%2) at %3,%4 %5x%6")
        .arg(widget->objectName(), QString::fromLatin1(widget->metaObject()->className()))
        .arg(place.x())
        .arg(place.y())
        .arg(place.width())
        .arg(place.height());
}

// Not cut: as large as its content asks, and inside every widget that holds it up to `page`.
bool isWholeOnPage(const QWidget* widget, const QWidget* page) {
    // A wrapping label trades width for height, so its size hint says little about the width it
    // was given. It is measured by the height its text needs at its actual width: a label that
    // needs 40 at that width passes at 40 and fails at 20. Other widgets must reach their hint
    // both ways.
    const auto* label = qobject_cast<const QLabel*>(widget);
    const QSize hint = widget->sizeHint();
    const bool sized = label && label->wordWrap()
                           ? widget->height() >= widget->heightForWidth(widget->width())
                           : widget->width() >= hint.width() && widget->height() >= hint.height();
    if (!sized)
        return false;
    // Climbs from the direct parent and tests the widget's rectangle against each holder in turn,
    // because any one of them can clip it. The page itself is tested before the climb ends with
    // success.
    for (const QWidget* holder = widget->parentWidget(); holder; holder = holder->parentWidget()) {
        if (!holder->rect().contains(rectIn(widget, holder)))
            return false;
        if (holder == page)
            return true;
    }
    // The parents ran out before the page was met, so the widget does not belong to the page and
    // cannot count as whole on it.
    return false;
}

} // namespace

// The tests share one order of steps: fill a calendar, make the rig, point its settings at that
// calendar, build the view, attach a spy to eventsApplied, show, and wait for the first signal.
// Checks on the offered meeting come after that wait, since the calendar is read asynchronously.
class PreMeetingCalendarTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // A failure in initTestCase makes Qt Test skip the test functions, so a missing display is
        // reported once with its reason.
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs on the test session's X server");
    }

    // A meeting that has ended is not offered, and the one running out while the screen is up
    // leaves the row when it ends. Its title is shown as written.
    void endedMeetingsAreNotOffered() {
        auto calendar = newCalendar();
        QVERIFY(calendar);
        // The three events cover the cases side by side: one that ended two minutes ago, one that
        // began ten minutes ago and has 15 seconds left, and one that starts in two hours.
        QVERIFY(
            !addEvent(*calendar, QStringLiteral("Long over"), fromNow(-40 * 60), fromNow(-2 * 60)).isEmpty());
        QVERIFY(!addEvent(*calendar, QStringLiteral("Ending now"), fromNow(-10 * 60), fromNow(15)).isEmpty());
        // A label left to detect the format by itself would take this for rich text, hide the tags
        // and try to load the image from the local path.
        const QString markup = QStringLiteral("<b>Budget</b> <img src=\"file:///etc/x.png\"> review");
        const QDateTime later = fromNow(2 * 3600);
        QVERIFY(!addEvent(*calendar, markup, later, later.addSecs(1800)).isEmpty());

        ContentViewRig rig;
        rig.settings->setCalendarEnabled(true);
        // The enabled list holds just this test's calendar, so that the count of events below
        // depends on nothing else in the session.
        rig.settings->setEnabledCalendarIDs({calendar->id()});
        PreMeetingView view(*rig.sessionManager, *rig.settings, *rig.upcomingMeetings);
        // A spy counts only the signals sent after it is made, so it is attached before the view
        // is shown.
        QSignalSpy applied(rig.upcomingMeetings.get(), &UpcomingMeetings::eventsApplied);
        view.show();
        QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 1, 20000);
        // The ended meeting is still among the events that were read. It is the choice of the
        // meeting to offer that passes over it, not the reading.
        QCOMPARE(rig.upcomingMeetings->events().size(), 3);
        auto* title = view.findChild<QLabel*>(QStringLiteral("prepareTitle"));
        QCOMPARE(title->text(), QStringLiteral("Ending now"));

        // Nothing is called between the two checks, so the row has to change by itself once the
        // event's 15 seconds are up. The 25 seconds of waiting leave room for that.
        QTRY_COMPARE_WITH_TIMEOUT(title->text(), markup, 25000);
        QCOMPARE(title->textFormat(), Qt::PlainText);
        // Drawn letter by letter, the markup needs at least this width. If the tags were taken as
        // formatting, the text left over would ask for less.
        QVERIFY(title->sizeHint().width() >= title->fontMetrics().horizontalAdvance(markup));
        // Only the beginning is compared; what follows " at " is left open.
        QVERIFY(idle::prepareButton(&view)->accessibleName().startsWith(QStringLiteral("Prepare meeting: ") +
                                                                        markup + QStringLiteral(" at ")));
        QCOMPARE(rig.upcomingMeetings->nextEvent()->title, markup);
    }

    // The starts and prepares of the idle screen: the title handed to the start, the calendar
    // context and end date the manager holds, and the phase.
    void startAndPrepare_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("withEvent");
        QTest::addColumn<bool>("calendarOn");
        QTest::addColumn<QString>("startedTitle");
        QTest::addColumn<bool>("calendarContext");
        QTest::addColumn<Phase>("phase");
        const QString event = QStringLiteral("Roadmap sync");
        // A typed title wins over the event's, yet the calendar context still comes from the
        // event.
        QTest::newRow("start, typed title, event")
            << QStringLiteral("start") << QStringLiteral("Budget") << true << true << QStringLiteral("Budget")
            << true << Phase::recording;
        // With the field empty the recording takes the event's title.
        QTest::newRow("start, empty title, event")
            << QStringLiteral("start") << QString() << true << true << event << true << Phase::recording;
        // Spaces count as a typed title: the two of them are kept as they are and the event's
        // title does not replace them.
        QTest::newRow("start, title of spaces, event")
            << QStringLiteral("start") << QStringLiteral("  ") << true << true << QStringLiteral("  ") << true
            << Phase::recording;
        QTest::newRow("start, typed title, no event")
            << QStringLiteral("start") << QStringLiteral("Budget") << false << true
            << QStringLiteral("Budget") << false << Phase::recording;
        QTest::newRow("start, empty title, no event") << QStringLiteral("start") << QString() << false << true
                                                      << QString() << false << Phase::recording;
        // The event is in the calendar here as well, so the row shows that the setting alone keeps
        // both its title and its context out of the recording.
        QTest::newRow("start, event, calendar off") << QStringLiteral("start") << QString() << true << false
                                                    << QString() << false << Phase::recording;
        // Preparing goes by the event: "Budget" is in the field, but the ready bar names "Roadmap
        // sync", just as in the row with an empty field.
        QTest::newRow("prepare, typed title") << QStringLiteral("prepare") << QStringLiteral("Budget") << true
                                              << true << event << true << Phase::ready;
        QTest::newRow("prepare, empty title")
            << QStringLiteral("prepare") << QString() << true << true << event << true << Phase::ready;
    }
    void startAndPrepare() {
        QFETCH(QString, action);
        QFETCH(QString, typed);
        QFETCH(bool, withEvent);
        QFETCH(bool, calendarOn);
        QFETCH(QString, startedTitle);
        QFETCH(bool, calendarContext);
        QFETCH(Phase, phase);

        auto calendar = newCalendar();
        QVERIFY(calendar);
        const QDateTime start = fromNow(30 * 60);
        const QDateTime end = start.addSecs(45 * 60);
        if (withEvent)
            QVERIFY(!addEvent(*calendar, QStringLiteral("Roadmap sync"), start, end).isEmpty());

        ContentViewRig rig;
        rig.giveConsent();
        rig.completeOnboarding();
        rig.recordOnStandIns();
        // The calendar stays in the enabled list even when the switch is off, so the switch is the
        // only difference in that row.
        rig.settings->setCalendarEnabled(calendarOn);
        rig.settings->setEnabledCalendarIDs({calendar->id()});
        // Declared after the rig, the window is destroyed before it, and so before the manager and
        // settings its views work with.
        auto window = rig.makeView();
        window->resize(1100, 760);
        auto* view = window->findChild<PreMeetingView*>();
        QVERIFY(view);
        QSignalSpy applied(rig.upcomingMeetings.get(), &UpcomingMeetings::eventsApplied);
        window->show();
        // The signal comes once in every row, also with no event or with the calendar off, so one
        // wait serves them all.
        QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 1, 20000);
        // After the wait a hidden button means that there is nothing to offer, not that the answer
        // is still on its way.
        QCOMPARE(idle::prepareButton(view)->isVisible(), withEvent && calendarOn);
        // An empty string sends no keys, which leaves the field untouched for the rows without a
        // title.
        QTest::keyClicks(idle::titleField(view), typed);

        if (action == QLatin1String("start")) {
            QTest::mouseClick(idle::startButton(view), Qt::LeftButton);
        } else {
            QTest::mouseClick(idle::prepareButton(view), Qt::LeftButton);
            // Checked without waiting: the click alone brings the manager to the ready phase, and
            // recording begins only with the second click, on the ready bar.
            QCOMPARE(rig.sessionManager->phase(), Phase::ready);
            // The ready bar names the event, and its start records under the event's title.
            auto* overlay = window->findChild<ReadyOverlay*>();
            QVERIFY(overlay);
            QCOMPARE(namedChild<QLabel>(*overlay, "readyTitle")->text(), QStringLiteral("Roadmap sync"));
            // The search starts at the overlay, so the idle screen's own start button cannot be
            // the one it finds.
            QTest::mouseClick(overlay->findChild<QPushButton*>(QStringLiteral("startButton")),
                              Qt::LeftButton);
            QCOMPARE(rig.sessionManager->phase(), Phase::recording);
            QVERIFY(rig.waitForRecordingSetUp());
        }
        if (phase == Phase::recording) {
            // The phase is compared directly after the click, with no wait before it. The rig's
            // wait for the set-up comes last.
            QCOMPARE(rig.sessionManager->phase(), Phase::recording);
            QCOMPARE(rig.sessionManager->session().title, startedTitle);
            QVERIFY(rig.waitForRecordingSetUp());
        }
        if (calendarContext) {
            // In the prepare rows this runs after the ready bar's start, so it also shows that the
            // context set by preparing lasts into the recording.
            QVERIFY(
                rig.sessionManager->calendarContext().startsWith(QStringLiteral("Meeting: Roadmap sync")));
            // An exact comparison, which works because fromNow() gave the event whole seconds. The
            // end is the start plus 45 minutes, so 75 minutes from now.
            QCOMPARE(rig.sessionManager->calendarEndDate(), std::optional<Date>(Date::fromDateTime(end)));
        } else {
            QVERIFY(rig.sessionManager->calendarContext().isEmpty());
            QVERIFY(!rig.sessionManager->calendarEndDate());
        }
    }

    // The idle screen in the main window at its first size, at a narrower one and at its smallest,
    // with a meeting to prepare, with and without a notes folder: no control is squeezed onto
    // another or cut, and each can be scrolled into sight. Screenshots of each, light and dark.
    void everyControlWholeAtTheWindowsSizes_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("folder");
        // Each size gives two rows, such as "900x600-folder" and "900x600-nofolder". The tags also
        // name the screenshots, so they have to stay unique or one row would overwrite another's
        // pictures.
        for (const QSize size : {QSize(900, 600), QSize(760, 600), QSize(700, 500), QSize(1100, 700)}) {
            const QString name =
                QString::number(size.width()) + QStringLiteral("x") + QString::number(size.height());
            QTest::newRow(qPrintable(name + QStringLiteral("-folder"))) << size << true;
            QTest::newRow(qPrintable(name + QStringLiteral("-nofolder"))) << size << false;
        }
    }
    void everyControlWholeAtTheWindowsSizes() {
        QFETCH(QSize, size);
        QFETCH(bool, folder);
        auto calendar = newCalendar();
        QVERIFY(calendar);
        const QDateTime start = fromNow(40 * 60);
        QVERIFY(!addEvent(*calendar, QStringLiteral("Quarterly roadmap review"), start, start.addSecs(3600))
                     .isEmpty());
        ContentViewRig rig;
        rig.giveConsent();
        rig.completeOnboarding();
        rig.settings->setCalendarEnabled(true);
        rig.settings->setEnabledCalendarIDs({calendar->id()});
        const QString vault = rig.folder.filePath(QStringLiteral("Notes"));
        // The folder has to exist, since a vault path that leads nowhere brings up the warning
        // just as an empty one does.
        QVERIFY(QDir().mkpath(vault));
        rig.settings->setVaultPath(folder ? vault : QString());

        const std::unique_ptr<QMainWindow> window = rig.makeMainWindow(size);
        auto* view = window->findChild<PreMeetingView*>();
        QVERIFY(view);
        QSignalSpy applied(rig.upcomingMeetings.get(), &UpcomingMeetings::eventsApplied);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 1, 20000);
        // A window whose content asks for more than the given size would have grown, and the
        // checks below would then pass at a size nobody asked for.
        QCOMPARE(window->size(), size);
        QVERIFY(idle::prepareButton(view)->isVisible());
        QCOMPARE(idle::vaultWarning(view)->isVisible(), !folder);

        QScrollArea* area = idle::scrollArea(view);
        QWidget* page = area->widget();
        QWidget* viewport = area->viewport();
        // Laid out for the meeting now offered: the page as tall as its content at its width, and
        // nothing beyond the pane's sides.
        QTRY_VERIFY(page->height() >= page->heightForWidth(page->width()));
        QVERIFY(page->width() <= viewport->width());
        QVERIFY(!area->horizontalScrollBar()->isVisible());

        auto* header = view->findChild<QWidget*>(QStringLiteral("header"));
        auto* templateRow = view->findChild<QWidget*>(QStringLiteral("templateRow"));
        // The slot represents the start row in the comparison of rows, because the button itself
        // changes size under the pointer.
        auto* startSlot = view->findChild<QWidget*>(QStringLiteral("startButtonSlot"));
        auto* picker = view->findChild<QWidget*>(QStringLiteral("captureModePicker"));
        QVERIFY(header && templateRow && startSlot && picker);
        QList<QWidget*> rows{header, picker, templateRow};
        // The warning takes up a place only when there is no folder, and then it belongs between
        // the templates and the start button.
        if (!folder)
            rows.append(idle::vaultWarning(view));
        rows << startSlot << idle::titleField(view) << idle::prepareButton(view);
        // The rows in their order, apart.
        for (qsizetype index = 1; index < rows.size(); ++index) {
            // QRect::bottom() is the last pixel row inside, so rows may touch but not share a
            // pixel: after a row that covers 0 to 99, one starting at 100 passes and one starting
            // at 99 fails.
            QVERIFY2(rectIn(rows.at(index - 1), page).bottom() < rectIn(rows.at(index), page).top(),
                     qPrintable(placeOf(rows.at(index - 1)) + QStringLiteral(" runs into ") +
                                placeOf(rows.at(index))));
        }

        QList<QWidget*> controls{view->findChild<QLabel*>(QStringLiteral("appIcon")),
                                 view->findChild<QLabel*>(QStringLiteral("headerTitle")),
                                 view->findChild<QLabel*>(QStringLiteral("headerSubtitle")),
                                 idle::startButton(view),
                                 idle::titleField(view),
                                 idle::prepareButton(view)};
        for (QAbstractButton* button : idle::captureModeButtons(view))
            controls.append(button);
        for (TemplateButton* tile : idle::templateButtons(view))
            controls.append(tile);
        if (!folder)
            controls.append(view->findChild<QLabel*>(QStringLiteral("vaultWarningText")));
        for (QWidget* control : std::as_const(controls)) {
            // The list is filled from lookups by name that give null when nothing matches, so this
            // check has to come before the control is used.
            QVERIFY(control);
            QVERIFY2(isWholeOnPage(control, page), qPrintable(placeOf(control)));
            // Scrolled as far as brings its whole height into sight.
            const QRect onPage = rectIn(control, page);
            QScrollBar* bar = area->verticalScrollBar();
            // The bar's value is the page row at the top of the viewport. With a viewport 400 high
            // and the bar at 0, a control ending at row 549 moves the bar to 549 + 1 - 400 = 150,
            // so that row 549 becomes the last in sight. A control starting at 120 then moves it
            // back to 120.
            if (onPage.bottom() - bar->value() >= viewport->height())
                bar->setValue(onPage.bottom() + 1 - viewport->height());
            else if (onPage.top() < bar->value())
                bar->setValue(onPage.top());
            // The bar stops at its maximum, so a control beyond the end of its range stays outside
            // and fails here, as does one taller than the viewport.
            QVERIFY2(viewport->rect().contains(rectIn(control, viewport)),
                     qPrintable(placeOf(control) + QStringLiteral(" cannot be scrolled into sight")));
        }
        // The tiles stand apart from each other, however they are laid out in rows.
        const QList<TemplateButton*> tiles = idle::templateButtons(view);
        // The inner loop starts one past the outer, so each pair is compared once and no tile with
        // itself.
        for (qsizetype first = 0; first < tiles.size(); ++first) {
            for (qsizetype second = first + 1; second < tiles.size(); ++second)
                QVERIFY(!tiles.at(first)->geometry().intersects(tiles.at(second)->geometry()));
        }
        // At the end of the page the prepare row keeps its distance from the divider under it.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        // Both bottoms are the last rows inside, so their difference is the number of free rows
        // between: a viewport ending at 399 and a button ending at 387 leave exactly 12.
        QVERIFY(viewport->rect().bottom() - rectIn(idle::prepareButton(view), viewport).bottom() >= 12);

        // The loop and the check above left the page scrolled, and the pictures are to show it
        // from its top.
        area->verticalScrollBar()->setValue(0);
        QVERIFY(saveScreens(*window, QStringLiteral("idle-") + QString::fromLatin1(QTest::currentDataTag())));
    }

    // The idle screen as the user sees it, light and dark: with a meeting to prepare, and with a
    // file dragged over it.
    void screenshots() {
        auto calendar = newCalendar();
        QVERIFY(calendar);
        const QDateTime start = fromNow(25 * 60);
        QVERIFY(!addEvent(*calendar, QStringLiteral("Design review"), start, start.addSecs(1800)).isEmpty());
        ContentViewRig rig;
        rig.giveConsent();
        rig.completeOnboarding();
        rig.settings->setCalendarEnabled(true);
        rig.settings->setEnabledCalendarIDs({calendar->id()});
        auto window = rig.makeView();
        window->resize(1100, 760);
        auto* view = window->findChild<PreMeetingView*>();
        QSignalSpy applied(rig.upcomingMeetings.get(), &UpcomingMeetings::eventsApplied);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 1, 20000);
        QVERIFY(idle::prepareButton(view)->isVisible());
        QVERIFY(saveScreens(*window, QStringLiteral("premeeting-prepare")));

        QMimeData files;
        // The test creates no such file. The highlight appears for the URL that the drag carries,
        // before anything is dropped.
        files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/Talk.wav"))});
        // The event goes straight to the view, with no drag through the X server. It only points
        // at the mime data, which therefore has to outlive it.
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &enter);
        QVERIFY(idle::dropHighlight(view)->isVisible());
        QVERIFY(saveScreens(*window, QStringLiteral("premeeting-drop")));
        // Ends the drag for the view while the mime data still exists.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(view, &leave);
    }
};

NUVRA_TEST(PreMeetingCalendarTest)
#include "PreMeetingCalendarTest.moc"
