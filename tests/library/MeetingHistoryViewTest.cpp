// The history window on a real session manager and real files: when it loads, its states, the day
// groups, and archiving, deleting and revealing a meeting as a user does it, with the pointer on the
// session's X server.
#include "LibraryRig.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"
#include "UrlCatcher.h"
#include "Waiting.h"

#include "library/MeetingHistoryModel.h"
#include "library/MeetingHistoryView.h"
#include "library/MeetingRow.h"
#include "library/MeetingSearchService.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace nuvra;
using namespace nuvra::test;

// groupsByDay keeps an optional date in a data column, and QTest hands column values around
// through Qt's meta-type system, which has to know the type.
Q_DECLARE_METATYPE(std::optional<QDateTime>)

namespace {

using Phase = SessionManager::Phase;

// The same moment at which the rig's clock starts. The tests place meetings relative to it: an
// hour earlier is 09:00 and two hours earlier 08:00, both still on the same day.
const QDateTime wednesday(QDate(2025, 3, 12), QTime(10, 0));

// What the person sees of the view: its list, its Refresh button, whether it shows that it is
// scanning, the meetings it lists, and where a meeting's row and buttons are drawn on the list's
// viewport (empty when it has no row).
QListView* historyList(const MeetingHistoryView& view) {
    return view.findChild<QListView*>(QStringLiteral("meetingList"));
}

QAbstractButton* historyRefresh(const MeetingHistoryView& view) {
    return view.findChild<QAbstractButton*>(QStringLiteral("refreshButton"));
}

// The pages of the stacked widget are told apart by object name: emptyState, loadingState or
// meetingList, the last being the list itself.
QString shownState(const MeetingHistoryView& view) {
    return view.findChild<QStackedWidget*>()->currentWidget()->objectName();
}

bool historyLoading(const MeetingHistoryView& view) {
    return shownState(view) == QStringLiteral("loadingState");
}

// Day titles are rows of the model too, but carry no meeting under ResultRole, so they are
// skipped. An index into the result therefore counts meetings and not rows: with one title above
// it, the first meeting is row 1 in the model and 0 here.
QList<MeetingResult> historyMeetings(const MeetingHistoryView& view) {
    QList<MeetingResult> meetings;
    const QAbstractItemModel* model = historyList(view)->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QVariant meeting = model->index(row, 0).data(MeetingHistoryModel::ResultRole);
        if (meeting.isValid())
            meetings.append(meeting.value<MeetingResult>());
    }
    return meetings;
}

// Finds the row by the meeting's file URL, not by its position, so it still works after rows have
// moved. The rectangle holds only for the current layout and should be fetched again once the list
// has changed.
QRect historyRowRect(const MeetingHistoryView& view, const QUrl& id) {
    const QListView* list = historyList(view);
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        const QVariant meeting = index.data(MeetingHistoryModel::ResultRole);
        if (meeting.isValid() && meeting.value<MeetingResult>().id == id)
            return list->visualRect(index);
    }
    return {};
}

QRect historyArchiveRect(const MeetingHistoryView& view, const QUrl& id) {
    const QRect row = historyRowRect(view, id);
    // Without a row there is nothing to place a button in, so the empty rectangle is passed on
    // instead of one calculated from it. The place follows from the row's rectangle and the list's
    // font.
    return row.isEmpty() ? QRect() : MeetingRow::archiveButtonRect(row, historyList(view)->font());
}

QRect historyDeleteRect(const MeetingHistoryView& view, const QUrl& id) {
    const QRect row = historyRowRect(view, id);
    return row.isEmpty() ? QRect() : MeetingRow::deleteButtonRect(row, historyList(view)->font());
}

// The meeting whose buttons the rows show.
std::optional<QUrl> historyHovered(const MeetingHistoryView& view) {
    // The hover is kept by the delegate that draws the rows and not by the model, so this list's
    // delegate has to be a MeetingRow.
    return qobject_cast<const MeetingRow*>(historyList(view)->itemDelegate())->hoveredID();
}

// A history on the rig's library, shown with its top left corner at `at`.
std::unique_ptr<MeetingHistoryView> shownView(LibraryRig& rig, QPoint at = QPoint(0, 0)) {
    auto view = std::make_unique<MeetingHistoryView>(*rig.sessionManager, *rig.settings, *rig.library);
    // The closure keeps a reference to the rig, so the rig must outlive the view. The tests
    // declare the rig first, and locals are destroyed in reverse order.
    view->setClock([&rig] { return rig.now; });
    // Checks the model's consistency on its changes for as long as the view lives, and fails the
    // running test when the model breaks its own rules. The view is its parent and deletes it.
    new QAbstractItemModelTester(historyList(*view)->model(),
                                 QAbstractItemModelTester::FailureReportingMode::QtTest, view.get());
    view->resize(320, 480);
    view->move(at);
    view->show();
    // QVERIFY returns without a value and so cannot stand in a function that returns a view; a
    // history that never appears ends the run instead.
    if (!QTest::qWaitForWindowExposed(view.get()))
        qFatal("The history was not shown");
    return view;
}

QUrl fileURL(const QString& path) {
    return QUrl::fromLocalFile(path);
}

// Takes the text of every row, day titles included, so one comparison covers the groups, their
// order and the meetings in them.
QStringList rowTexts(const MeetingHistoryView& view) {
    QStringList texts;
    const QAbstractItemModel* model = historyList(view)->model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, 0).data().toString());
    return texts;
}

// Where a widget last saw the pointer move.
class MoveWatch : public QObject {
public:
    // Watches through an event filter, so the widget needs no subclass and its own handling stays
    // in place.
    explicit MoveWatch(QWidget* widget) { widget->installEventFilter(this); }
    std::optional<QPoint> last;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseMove)
            last = static_cast<QMouseEvent*>(event)->position().toPoint();
        // False lets the event travel on to the viewport, which has to see the motion itself for
        // the row to react.
        return false;
    }
};

// The pointer comes in over the list's top edge and rests at `at`, as a person's does; the display
// reports the motion. Each step is awaited: Qt merges motions that queue up and drops one to where
// it saw the pointer last, which may be where an earlier test left it. False when the list never
// saw the pointer arrive.
bool restPointer(MeetingHistoryView& view, const QPoint& at) {
    QWidget* viewport = historyList(view)->viewport();
    // Installed before the first motion, so that no arrival is missed.
    MoveWatch watch(viewport);
    const QPoint entry(viewport->width() / 2, 1);
    QCursor::setPos(viewport->mapToGlobal(entry));
    // Nothing comes when Qt saw the pointer there last; that is as good.
    (void)QTest::qWaitFor([&] { return watch.last == entry; }, 2000);
    // Only this second motion decides the result. The target has to be the exact point last seen,
    // so a pointer still on its way does not count as resting.
    QTest::mouseMove(viewport, at);
    return QTest::qWaitFor([&] { return watch.last == at; }, 10000);
}

// The pointer comes to rest over the row, which shows its buttons; false when it never did.
[[nodiscard]] bool hover(MeetingHistoryView& view, const QUrl& id) {
    // Waits in two steps: first for the motion to arrive at the row's centre, then for the
    // delegate to name this meeting as hovered. If the pointer never arrives, the second wait is
    // skipped.
    return restPointer(view, historyRowRect(view, id).center()) &&
           QTest::qWaitFor([&] { return historyHovered(view) == id; }, 10000);
}

QMenu* openMenu(MeetingHistoryView& view, const QUrl& id) {
    QWidget* viewport = historyList(view)->viewport();
    const QPoint position = historyRowRect(view, id).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, position, viewport->mapToGlobal(position));
    // sendEvent delivers the event at once, so the menu is looked up right afterwards without
    // waiting. The position is given twice, relative to the viewport and on the screen. The result
    // is null when no menu came up.
    QCoreApplication::sendEvent(viewport, &event);
    return view.findChild<QMenu*>(QStringLiteral("meetingMenu"));
}

QStringList menuTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("---") : action->text());
    return texts;
}

// Clicks the item where the menu draws it instead of triggering the action, so the item has to be
// reachable with the mouse. The menu must not be null. QFAIL marks the test as failed but leaves
// only this helper; the calling test runs on.
void choose(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("No menu item ") + text));
}

// Looks again on each round, because the box may not exist yet when the wait begins, and asks for
// it to be visible as well as present. Callers check the result, which is null when no box was
// ever found.
QMessageBox* deleteAlert(MeetingHistoryView& view) {
    QMessageBox* alert = nullptr;
    (void)QTest::qWaitFor([&] {
        alert = view.findChild<QMessageBox*>(QStringLiteral("deleteAlert"));
        return alert && alert->isVisible();
    });
    return alert;
}

// The button is picked by its object name, so the choice does not hang on its label or its place
// in the box.
void answer(QMessageBox* alert, const char* button) {
    QTest::mouseClick(alert->findChild<QAbstractButton*>(QLatin1String(button)), Qt::LeftButton);
}

// The same wait as in deleteAlert, for the box that reports a failed archive or delete.
QMessageBox* fileErrorAlert(MeetingHistoryView& view) {
    QMessageBox* alert = nullptr;
    (void)QTest::qWaitFor([&] {
        alert = view.findChild<QMessageBox*>(QStringLiteral("fileErrorAlert"));
        return alert && alert->isVisible();
    });
    return alert;
}

// A key pressed as a person presses it: on whatever holds the focus, else on the active window, as
// the display delivers it. False when no window is active.
[[nodiscard]] bool pressKey(Qt::Key key) {
    QWidget* focused =
        QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    if (!focused)
        return false;
    QTest::keyClick(focused, key);
    return true;
}

// The session's display runs no window manager, which would give a window that opens, or the one
// left when another closes, the keyboard's focus; the test does it in its place. False when the
// window never got it.
[[nodiscard]] bool giveFocus(QWidget* window) {
    window->activateWindow();
    return QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 10000);
}

// The row the keyboard is on, as a screen reader hears of it.
QAccessibleInterface* focusedRow(QListView* list) {
    // Callers ask again after each key press, since the interface they get stands for one row and
    // the focus moves on to another. Null when the list offers no accessible interface.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(list);
    return access ? access->focusChild() : nullptr;
}

// Passes the bytes straight to the system. A QString path would have to be decoded first, and a
// name that is not valid UTF-8 does not survive that.
bool nativeFileExists(const QByteArray& path) {
    return ::access(path.constData(), F_OK) == 0;
}

void writeNativeFile(const QByteArray& path, const QByteArray& bytes) {
    // O_EXCL refuses a name that already exists, so two names meant to be different cannot
    // silently end up as one file.
    const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (file < 0 || ::write(file, bytes.constData(), size_t(bytes.size())) != bytes.size())
        qFatal("Could not write %s", path.constData());
    ::close(file);
}

// Gives a copy of the first meeting with this title, so it stays usable after the list has
// changed. Tests use it where the file's path cannot be written as a QString.
std::optional<MeetingResult> meetingTitled(const MeetingHistoryView& view, const QString& title) {
    for (const MeetingResult& meeting : historyMeetings(view))
        if (meeting.title == title)
            return meeting;
    return std::nullopt;
}

} // namespace

// Each test builds its own rig with its own temporary vault, so no files pass from one test to the
// next; the display's pointer does. QTRY checks wait for what comes back from the library's
// worker, while a plain QCOMPARE or QVERIFY states what must already hold at that moment, often
// right after such a wait. Changing one kind into the other changes what is tested.
class MeetingHistoryViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsNoMeetingsWithoutANotesFolder() {
        LibraryRig rig(false);
        // Has to listen before the view is shown, because showing it is what starts the load that
        // prints the line.
        ConsoleLines console;
        auto view = shownView(rig);
        // Waiting for this line shows that a load did look for the folder; an empty list on its
        // own could also mean that nothing had run yet.
        QTRY_VERIFY(console.contains(QStringLiteral(
            "[MeetingHistory] meetingsURL is nil — vaultURL=nil, subfolder=Context/Meetings")));
        QCOMPARE(shownState(*view), QStringLiteral("emptyState"));
        QVERIFY(view->findChild<QLabel*>(QStringLiteral("emptyLabel"))->isVisible());
        QCOMPARE(view->findChild<QLabel*>(QStringLiteral("emptyLabel"))->text(),
                 QStringLiteral("No meetings yet"));
        QVERIFY(historyRefresh(*view)->isEnabled());
        QVERIFY(saveScreens(*view, QStringLiteral("history-empty")));
    }

    // A freshly scanned list of one folder, then another folder chosen: the list is the new one's at
    // once, fresh scan or not.
    void reloadsWhenTheNotesFolderChanges_data() {
        QTest::addColumn<bool>("subfolder");
        QTest::newRow("notes folder") << false;
        QTest::newRow("meetings subfolder") << true;
    }
    void reloadsWhenTheNotesFolderChanges() {
        QFETCH(bool, subfolder);
        // The flag also decides how the test begins: with a vault of one meeting when the
        // subfolder is to change, and with no notes folder at all when the folder itself is.
        LibraryRig rig(subfolder);
        if (subfolder)
            rig.vault.add(wednesday.addDays(-1), QStringLiteral("Old"));
        auto view = shownView(rig);
        QTRY_COMPARE(historyMeetings(*view).size(), subfolder ? 1 : 0);
        // Lets the first load finish, so that the change below meets a settled list and not a load
        // still under way.
        QTRY_VERIFY(!historyLoading(*view));

        MeetingVault other;
        if (subfolder) {
            // The path is relative to the meetings folder Context/Meetings, so "../Calls" lands
            // beside it in Context/Calls, the subfolder chosen below.
            rig.vault.addFile(QStringLiteral("../Calls/2025-03-11_090000_call.md"),
                              "---\ntitle: Elsewhere\n---\n");
            rig.vault.addFile(QStringLiteral("../Calls/2025-03-10_090000_call.md"),
                              "---\ntitle: Older\n---\n");
            rig.settings->setMeetingsSubfolder(QStringLiteral("Context/Calls"));
        } else {
            other.add(wednesday.addDays(-1), QStringLiteral("Elsewhere"));
            other.add(wednesday.addDays(-2), QStringLiteral("Older"));
            rig.settings->setVaultURL(QUrl::fromLocalFile(other.vaultPath()));
        }
        // The rig's clock has not moved, so by age alone the earlier scan would still count as
        // fresh. The new titles can only appear if the change of folder overrides that.
        QTRY_COMPARE(historyMeetings(*view).size(), 2);
        QCOMPARE(historyMeetings(*view)[0].title, QStringLiteral("Elsewhere"));
        QCOMPARE(shownState(*view), QStringLiteral("meetingList"));
    }

    void loadsWhenShownThenKeepsAFreshListForAMinute() {
        LibraryRig rig;
        rig.vault.add(wednesday.addDays(-1));
        rig.vault.add(wednesday.addDays(-2));
        const QString folder = rig.vault.meetingsPath();
        ConsoleLines console;
        auto view = shownView(rig);
        QTRY_COMPARE(historyMeetings(*view).size(), 2);
        // The whole output is compared, so a second load started by showing the window would be
        // noticed here.
        QCOMPARE(console.lines(),
                 QStringList(
                     {QStringLiteral("[MeetingHistory] Loading meetings from: %1, force=false").arg(folder),
                      QStringLiteral("[MeetingHistory] Loaded 2 meetings")}));

        // Shown again 60 seconds after the scan: the list stands as it is.
        rig.vault.add(wednesday.addDays(-3));
        // The limit includes its end: at an age of exactly 60 seconds the list is still fresh, and
        // at 61, further down, it is read again. The meeting just added is on disk but must not
        // show up yet.
        rig.now = rig.now.addSecs(60);
        console.clear();
        view->hide();
        view->show();
        // Two lines are due, one for the load that begins and one for the scan it skips. Waiting
        // for both means the load is over when the count below is taken.
        QTRY_COMPARE(console.lines().size(), 2);
        QCOMPARE(console.lines().last(), QStringLiteral("[MeetingHistory] Skipped scan (cache fresh)"));
        QCOMPARE(historyMeetings(*view).size(), 2);

        // A second later the scan is stale.
        rig.now = rig.now.addSecs(1);
        view->hide();
        view->show();
        QTRY_COMPARE(historyMeetings(*view).size(), 3);

        // Refresh and a return to idle always scan.
        rig.vault.add(wednesday.addDays(-4));
        // The clock stands still from here on, so the list is fresh and only a forced load can
        // find the new meeting. Clearing the console also starts the count taken at the end of the
        // test.
        console.clear();
        QTest::mouseClick(historyRefresh(*view), Qt::LeftButton);
        QTRY_COMPARE(historyMeetings(*view).size(), 4);
        QCOMPARE(console.lines().first(),
                 QStringLiteral("[MeetingHistory] Loading meetings from: %1, force=true").arg(folder));
        rig.vault.add(wednesday.addDays(-5));
        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::recording);
        // A scan would run on the library's worker and have answered by now.
        QVERIFY(test::backgroundWorkDone());
        QCOMPARE(historyMeetings(*view).size(), 4);
        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::idle);
        QTRY_COMPARE(historyMeetings(*view).size(), 5);
        // Two loads since the console was cleared: one for Refresh and one for the return to idle.
        // The start of the recording added none.
        QCOMPARE(console.startingWith(QStringLiteral("[MeetingHistory] Loaded")).size(), 2);
    }

    void showsScanningWithRefreshDisabledWhileLoading() {
        LibraryRig rig;
        rig.vault.add(wednesday.addSecs(-3600), QStringLiteral("Standup"));
        auto view = shownView(rig);
        QTRY_COMPARE(historyMeetings(*view).size(), 1);

        // Parks the worker before the click, so the load cannot finish and the scanning state
        // stands still for the checks and the screenshot.
        WorkerHold hold(*rig.library);
        QTest::mouseClick(historyRefresh(*view), Qt::LeftButton);
        // Checked without waiting: the view must show that it is scanning, with Refresh disabled,
        // by the time the click returns.
        QVERIFY(historyLoading(*view));
        QVERIFY(!historyRefresh(*view)->isEnabled());
        QCOMPARE(shownState(*view), QStringLiteral("loadingState"));
        QVERIFY(view->findChild<QLabel*>(QStringLiteral("scanningLabel"))->isVisible());
        QVERIFY(saveScreens(*view, QStringLiteral("history-scanning")));
        hold.release();
        QTRY_VERIFY(!historyLoading(*view));
        QVERIFY(historyRefresh(*view)->isEnabled());
        QCOMPARE(shownState(*view), QStringLiteral("meetingList"));
    }

    void anOvertakenLoadWritesNothing() {
        LibraryRig rig;
        rig.vault.add(wednesday.addSecs(-3600));
        auto view = shownView(rig);
        QTRY_COMPARE(historyMeetings(*view).size(), 1);

        int writes = 0;
        // Starts at -1 so that "loading never ended" can be told from "loading ended before
        // anything was written", which would give 0.
        int writesWhenDone = -1;
        connect(view.get(), &MeetingHistoryView::meetingsChanged, this, [&] { ++writes; });
        connect(view.get(), &MeetingHistoryView::isLoadingChanged, this, [&] {
            if (!historyLoading(*view))
                writesWhenDone = writes;
        });
        // With the worker held, both loads are asked for before either can answer, which makes the
        // second overtake the first on every run and not just by luck of timing.
        WorkerHold hold(*rig.library);
        view->loadMeetings(true);
        rig.vault.add(wednesday.addSecs(-7200));
        view->loadMeetings(true);
        hold.release();
        QTRY_VERIFY(!historyLoading(*view));
        // Two loads were asked for, but the list was written once: the overtaken one leaves it
        // alone.
        QCOMPARE(writes, 1);
        // Loading ends with the newest load, once it has written.
        QCOMPARE(writesWhenDone, 1);
        QCOMPARE(historyMeetings(*view).size(), 2);
    }

    // The idle screen's pane and the history window side by side on one library: the second lists
    // the first one's scan, and a scan or an archive that one asks for shows in both.
    void thePaneAndTheWindowShareOneLibrary() {
        LibraryRig rig;
        rig.vault.add(wednesday.addSecs(-7200), QStringLiteral("Kept"));
        const QString archived = rig.vault.add(wednesday.addSecs(-3600), QStringLiteral("Archived"));
        // Counts how often the library reads the folder, which is what tells a shared scan from
        // two separate ones that happen to give equal lists.
        QSignalSpy scans(rig.library.get(), &MeetingSearchService::indexChanged);
        auto pane = shownView(rig);
        QTRY_COMPARE(historyMeetings(*pane).size(), 2);
        QTRY_VERIFY(!historyLoading(*pane));
        // The views are 320 wide, so 400 puts the window to the right of the pane and neither
        // covers the other when the pointer goes there.
        auto window = shownView(rig, QPoint(400, 0));
        QTRY_COMPARE(historyMeetings(*window).size(), 2);
        QTRY_VERIFY(!historyLoading(*window));
        // Still one scan although two views have loaded: the second took its list from the first
        // one's read.
        QCOMPARE(scans.size(), 1);

        // Archived in the window: gone from the pane at once, with no scan.
        QVERIFY(hover(*window, fileURL(archived)));
        QTest::mouseClick(historyList(*window)->viewport(), Qt::LeftButton, {},
                          historyArchiveRect(*window, fileURL(archived)).center());
        QTRY_COMPARE(historyMeetings(*window).size(), 1);
        // No wait here: once the window has dropped the row, the pane must have dropped it too.
        QCOMPARE(historyMeetings(*pane).size(), 1);
        QCOMPARE(rowTexts(*pane), QStringList({QStringLiteral("Today"), QStringLiteral("Kept")}));
        QCOMPARE(scans.size(), 1);

        // A meeting written and the return to idle: both reload, from one read of the folder.
        rig.vault.add(wednesday.addSecs(-600), QStringLiteral("Written"));
        // Both views follow the session manager, so the return to idle makes each of them ask for
        // a load. The count of scans may still rise by only one, from 1 to 2.
        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::recording);
        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::idle);
        QTRY_COMPARE(historyMeetings(*pane).size(), 2);
        QTRY_COMPARE(historyMeetings(*window).size(), 2);
        QTRY_VERIFY(!historyLoading(*pane) && !historyLoading(*window));
        QCOMPARE(scans.size(), 2);
        QCOMPARE(historyMeetings(*window)[0].title, QStringLiteral("Written"));

        // Refresh in the pane: the window, which asked for nothing, shows what it read.
        rig.vault.add(wednesday.addSecs(-60), QStringLiteral("Newest"));
        QTest::mouseMove(historyRefresh(*pane));
        QTest::mouseClick(historyRefresh(*pane), Qt::LeftButton);
        QTRY_COMPARE(historyMeetings(*window).size(), 3);
        QCOMPARE(historyMeetings(*window)[0].title, QStringLiteral("Newest"));
        QVERIFY(!historyLoading(*window));
        QTRY_COMPARE(historyMeetings(*pane).size(), 3);
        // Three reads in all: the first load, the return to idle and Refresh in the pane.
        QCOMPARE(scans.size(), 3);
    }

    void groupsByDay_data() {
        QTest::addColumn<std::optional<QDateTime>>("date");
        QTest::addColumn<QString>("group");
        // The reference time is Wednesday at 10:00. "Today" and "Yesterday" go by the calendar day
        // and not by elapsed time: a meeting an hour ahead is still today, and midnight of the
        // 11th is yesterday although it lies 34 hours back.
        QTest::newRow("earlier today") << std::optional(wednesday.addSecs(-3600)) << QStringLiteral("Today");
        QTest::newRow("later today") << std::optional(wednesday.addSecs(3600)) << QStringLiteral("Today");
        QTest::newRow("yesterday at midnight")
            << std::optional(QDateTime(QDate(2025, 3, 11), QTime(0, 0))) << QStringLiteral("Yesterday");
        QTest::newRow("monday") << std::optional(wednesday.addDays(-2)) << QStringLiteral("This Week");
        // "This Week" is a sliding week and not a calendar one. From Wednesday the 12th at 10:00
        // it reaches back to Wednesday the 5th at 10:00, that moment included: 11:00 and 10:00 on
        // the 5th are inside, and 09:00 is "Earlier".
        QTest::newRow("last wednesday at 11:00")
            << std::optional(QDateTime(QDate(2025, 3, 5), QTime(11, 0))) << QStringLiteral("This Week");
        QTest::newRow("last wednesday at 10:00")
            << std::optional(QDateTime(QDate(2025, 3, 5), QTime(10, 0))) << QStringLiteral("This Week");
        QTest::newRow("last wednesday at 09:00")
            << std::optional(QDateTime(QDate(2025, 3, 5), QTime(9, 0))) << QStringLiteral("Earlier");
        // A later day is neither today nor yesterday, yet not older than a week, so it falls into
        // "This Week". A meeting without a date has nothing to compare and goes to "Earlier".
        QTest::newRow("tomorrow") << std::optional(wednesday.addDays(1)) << QStringLiteral("This Week");
        QTest::newRow("undated") << std::optional<QDateTime>() << QStringLiteral("Earlier");
    }
    void groupsByDay() {
        QFETCH(std::optional<QDateTime>, date);
        QFETCH(QString, group);
        MeetingResult meeting;
        meeting.date = date;
        // The grouping gets the meetings, the present time and the time zone as arguments, so it
        // is tested here without a window, a vault or a clock.
        const auto groups =
            MeetingHistoryView::groupedMeetings({meeting}, wednesday, QTimeZone::systemTimeZone());
        // One meeting gives one group, so groups with nothing in them are left out.
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups[0].title, group);
    }

    void listsTheGroupsInOrder() {
        LibraryRig rig;
        rig.vault.add(QDateTime(QDate(2025, 3, 1), QTime(9, 0)), QStringLiteral("Old review"));
        rig.vault.add(wednesday.addSecs(-7200), QStringLiteral("Standup"));
        rig.vault.add(wednesday.addDays(-1), QStringLiteral("Planning"));
        rig.vault.add(wednesday.addSecs(-3600), QStringLiteral("Design"));
        // A file without front matter is still listed. It has no date and no title, so it comes
        // last under "Earlier" and shows its file name.
        rig.vault.addFile(QStringLiteral("notes.md"), "Loose notes\n");
        MeetingVault::Meeting memo;
        memo.start = wednesday.addDays(-2);
        memo.mode = CaptureMode::memo;
        memo.lines = {QStringLiteral("Remember the milk")};
        rig.vault.add(memo);

        auto view = shownView(rig);
        // Six meetings: the four added with a title, the loose note and the memo. They are added
        // out of order, so the order checked below cannot come from the order of writing.
        QTRY_COMPARE(historyMeetings(*view).size(), 6);
        QCOMPARE(shownState(*view), QStringLiteral("meetingList"));
        // The newest comes first: Design at 09:00, Standup at 08:00, Planning on the 11th and then
        // the memo on the 10th, at index 3.
        const MeetingResult memoResult = historyMeetings(*view)[3];
        // Ten rows: four day titles and six meetings. The memo was given no title, so its row
        // shows its formatted date instead.
        QCOMPARE(rowTexts(*view), QStringList({QStringLiteral("Today"), QStringLiteral("Design"),
                                               QStringLiteral("Standup"), QStringLiteral("Yesterday"),
                                               QStringLiteral("Planning"), QStringLiteral("This Week"),
                                               memoResult.formattedDate(), QStringLiteral("Earlier"),
                                               QStringLiteral("Old review"), QStringLiteral("notes.md")}));
        QCOMPARE(memoResult.captureMode, QStringLiteral("memo"));
        // Under the pointer, the row's buttons take the duration's place.
        QVERIFY(hover(*view, memoResult.id));
        QCOMPARE(historyHovered(*view), std::optional(memoResult.id));
        QVERIFY(saveScreens(*view, QStringLiteral("history-list")));
    }

    // Under the pointer a row takes its tint gradually and gives it back the same way, rather than
    // switching; the pointer moving on to the next row fades one out as the other fades in.
    void rowsFadeIntoAndOutOfTheirHoveredLook() {
        LibraryRig rig;
        const QString first = rig.vault.add(wednesday.addSecs(-3600), QStringLiteral("Design"));
        const QString second = rig.vault.add(wednesday.addSecs(-7200), QStringLiteral("Standup"));
        auto view = shownView(rig);
        QTRY_COMPARE(historyMeetings(*view).size(), 2);
        QWidget* viewport = historyList(*view)->viewport();
        // A point of the tinted rectangle that nothing is drawn on: between its edge and the symbol.
        auto tintPoint = [&](const QString& path) {
            const QRect row = historyRowRect(*view, fileURL(path));
            return QPoint(row.left() + 6, row.center().y());
        };
        // Draws one pixel of the viewport at the moment of the call, so repeated calls give the
        // colours the row passes through.
        auto shade = [&](const QString& path) {
            return viewport->grab(QRect(tintPoint(path), QSize(1, 1))).toImage().pixelColor(0, 0);
        };
        // Adds up the differences of the three colour channels; 0 means the same colour as far as
        // red, green and blue go.
        auto distance = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue());
        };
        // Taken before the pointer comes in. Both rows must start with the same colour, since it
        // serves below as the resting colour of either.
        const QColor rest = shade(first);
        QCOMPARE(shade(second), rest);

        // The colours a row passes through until it settles, sampled as fast as they can be drawn.
        auto watch = [&](const QString& path, QList<QColor>& seen) {
            QElapsedTimer clock;
            clock.start();
            // Four times the length of a fade, so the last sample is taken after the row has
            // settled. Only changes of colour are kept, which makes last() the settled colour.
            while (clock.elapsed() < 4 * MeetingRow::hoverFadeMs) {
                const QColor now = shade(path);
                if (seen.isEmpty() || seen.last() != now)
                    seen.append(now);
            }
        };
        // A colour counts as in between when it differs from both ends and is nearer to each than
        // they are to one another. With ends 12 apart, a shade 5 from one and 7 from the other
        // counts; a row that switched at once would show only the ends, at 0 and 12, and fail.
        auto between = [&](const QList<QColor>& seen, const QColor& from, const QColor& to) {
            const int whole = distance(from, to);
            return std::any_of(seen.cbegin(), seen.cend(), [&](const QColor& colour) {
                return distance(colour, from) > 0 && distance(colour, to) > 0 &&
                       distance(colour, from) < whole && distance(colour, to) < whole;
            });
        };

        QList<QColor> fadingIn;
        // Uses restPointer and not hover, which would go on waiting for the hovered row and let
        // part of the fade pass before the sampling starts.
        QVERIFY(restPointer(*view, historyRowRect(*view, fileURL(first)).center()));
        watch(first, fadingIn);
        QCOMPARE(historyHovered(*view), std::optional(fileURL(first)));
        const QColor hovered = fadingIn.last();
        // The tint must differ clearly enough to leave room for shades between the two colours; at
        // a distance of 1 there could be none.
        QVERIFY2(distance(hovered, rest) >= 4, "the hovered row is tinted");
        QVERIFY2(between(fadingIn, rest, hovered), "the tint fades in");
        QVERIFY(saveScreens(*view, QStringLiteral("history-row-hovered")));

        QList<QColor> fadingOut;
        QList<QColor> nextIn;
        QTest::mouseMove(viewport, historyRowRect(*view, fileURL(second)).center());
        QVERIFY(QTest::qWaitFor([&] { return historyHovered(*view) == fileURL(second); }, 10000));
        // The rows are sampled one after the other, and the first takes four fade lengths. By then
        // the second has settled, so only its final colour is checked and not the shades on the
        // way.
        watch(first, fadingOut);
        watch(second, nextIn);
        QCOMPARE(fadingOut.last(), rest);
        QCOMPARE(nextIn.last(), hovered);
        QVERIFY2(between(fadingOut, hovered, rest), "the tint fades out");
    }

    void archivesIntoTheArchiveFolder() {
        LibraryRig rig;
        const QString kept = rig.vault.add(wednesday.addSecs(-7200), QStringLiteral("Kept"));
        const QString archived = rig.vault.add(wednesday.addSecs(-3600), QStringLiteral("Archived"));
        auto view = shownView(rig);
        QTRY_COMPARE(historyMeetings(*view).size(), 2);

        // The buttons belong to the hovered row, so the pointer has to rest there before a click
        // at the button's place means Archive.
        QVERIFY(hover(*view, fileURL(archived)));
        QTest::mouseClick(historyList(*view)->viewport(), Qt::LeftButton, {},
                          historyArchiveRect(*view, fileURL(archived)).center());
        QTRY_COMPARE(historyMeetings(*view).size(), 1);
        QVERIFY(!QFile::exists(archived));
        // The file keeps its name and moves into the Archive folder inside the meetings folder.
        // The list no longer shows it there.
        QVERIFY(QFile::exists(rig.vault.meetingsPath() + QStringLiteral("/Archive/") +
                              QFileInfo(archived).fileName()));
        QCOMPARE(historyMeetings(*view)[0].title, QStringLiteral("Kept"));
        QCOMPARE(rowTexts(*view), QStringList({QStringLiteral("Today"), QStringLiteral("Kept")}));
        QVERIFY(QFile::exists(kept));
    }

    // After an archive the next row slides up under the resting pointer, its duration where the
    // Archive button was. A click there is aimed at what was on screen: it reveals that meeting, and
    // only a click once its buttons show archives it.
    void aRowThatSlidUnderThePointerTakesTheClickAsItsOwn() {
        LibraryRig rig;
        const QString next = rig.vault.add(wednesday.addSecs(-7200), QStringLiteral("Next"));
        const QString first = rig.vault.add(wednesday.addSecs(-3600), QStringLiteral("First"));
        auto view = shownView(rig);
        QTRY_COMPARE(historyMeetings(*view).size(), 2);
        // The row that slides up must have a duration to draw where the button was, or the case
        // under test would not arise.
        QVERIFY(!historyMeetings(*view)[1].duration.isEmpty());
        UrlCatcher catcher;
        // Takes over links to files, so revealing a meeting is recorded here and starts no file
        // manager.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "openUrl");
        // Runs also when a failed check leaves the test early. It is declared after the catcher
        // and so goes first, which keeps Qt from holding a handler that no longer exists.
        const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });

        // Worked out once and used for all three clicks: the point must stay the same while the
        // rows move under it.
        const QPoint archive = historyArchiveRect(*view, fileURL(first)).center();
        QVERIFY(restPointer(*view, archive));
        QTRY_COMPARE(historyHovered(*view), std::optional(fileURL(first)));
        QTest::mouseClick(historyList(*view)->viewport(), Qt::LeftButton, {}, archive);
        QTRY_COMPARE(historyMeetings(*view).size(), 1);
        QVERIFY(historyRowRect(*view, fileURL(next)).contains(archive));
        // The row has moved but the pointer has not, so no row counts as hovered yet.
        QCOMPARE(historyHovered(*view), std::nullopt);

        QTest::mouseClick(historyList(*view)->viewport(), Qt::LeftButton, {}, archive);
        QTRY_COMPARE(catcher.opened.size(), 1);
        QCOMPARE(catcher.opened[0], QUrl::fromLocalFile(rig.vault.meetingsPath()));
        // If the click had started an archive by mistake, it would be finished by now and the
        // checks below would see it.
        QVERIFY(test::backgroundWorkDone());
        QCOMPARE(historyMeetings(*view).size(), 1);
        QVERIFY(QFile::exists(next));
        // That click also made the row the hovered one, so the next click at the same point meets
        // its Archive button.
        QCOMPARE(historyHovered(*view), std::optional(fileURL(next)));

        QTest::mouseClick(historyList(*view)->viewport(), Qt::LeftButton, {}, archive);
        QTRY_COMPARE(historyMeetings(*view).size(), 0);
        QVERIFY(!QFile::exists(next));
        // The last click archived and did nothing else: the folder was not opened a second time.
        QCOMPARE(catcher.opened.size(), 1);
    }

    void keepsTheRowWhenArchivingFails() {
        LibraryRig rig;
        const QString path = rig.vault.add(wednesday.addSecs(-3600), QStringLiteral("Twice"));
        const QString name = QFileInfo(path).fileName();
        // A file of the same name already lies in the archive, so the move has no free place to go
        // to.
        rig.vault.addFile(QStringLiteral("Archive/") + name, "the older copy\n");
        auto view = shownView(rig);
        QTRY_COMPARE(historyMeetings(*view).size(), 1);

        ConsoleLines console;
        QMenu* menu = openMenu(*view, fileURL(path));
        QVERIFY(menu);
        QCOMPARE(menuTexts(menu),
                 QStringList({QStringLiteral("Show in File Manager"), QStringLiteral("Archive"),
                              QStringLiteral("---"), QStringLiteral("Delete")}));
        choose(menu, QStringLiteral("Archive"));
        // Only the beginning up to the colon is compared; the reason that follows it is left open.
        QTRY_COMPARE(
            console.startingWith(QStringLiteral("[MeetingHistory] Could not archive ") + name + u':').size(),
            1);
        QVERIFY(QFile::exists(path));
        // The older copy has to come through unchanged: a failed archive may neither replace nor
        // alter what the archive holds.
        QFile older(rig.vault.meetingsPath() + QStringLiteral("/Archive/") + name);
        QVERIFY(older.open(QIODevice::ReadOnly));
        QCOMPARE(older.readAll(), QByteArray("the older copy\n"));
        QCOMPARE(historyMeetings(*view).size(), 1);
        // Two rows, the day title and the meeting that could not be moved.
        QCOMPARE(rowTexts(*view).size(), 2);
        QMessageBox* alert = fileErrorAlert(*view);
        QVERIFY(alert);
        QCOMPARE(alert->text(), QStringLiteral("Could Not Archive Meeting"));
        QVERIFY2(alert->informativeText().contains(QStringLiteral("Twice")),
                 qPrintable(alert->informativeText()));
        QVERIFY2(alert->informativeText().contains(QStringLiteral("already holds")),
                 qPrintable(alert->informativeText()));
    }

    // Beside a file whose name is not valid UTF-8 lies one named as that name reads once decoded with
    // replacement characters: archive and delete must reach the first and leave the second alone.
    void actsOnAFileWhoseNameIsNotUtf8_data() {
        QTest::addColumn<bool>("archive");
        QTest::newRow("archive") << true;
        QTest::newRow("delete") << false;
    }
    void actsOnAFileWhoseNameIsNotUtf8() {
        QFETCH(bool, archive);
        LibraryRig rig;
        const QByteArray folder = QFile::encodeName(rig.vault.meetingsPath());
        // \xE9 is é in Latin-1 but not valid UTF-8 when it stands alone. Decoding turns it into
        // the replacement character, whose UTF-8 bytes are EF BF BD, just what the second name
        // holds. Each escape ends at the u, which is not a hexadecimal digit.
        const QByteArray latin1 = folder + "/2025-03-12_090000_r\xE9union.md";
        const QByteArray lookalike = folder + "/2025-03-12_090000_r\xEF\xBF\xBDunion.md";
        writeNativeFile(latin1, "---\ntitle: Latin\n---\n\nFrom the old machine.\n");
        writeNativeFile(lookalike, "---\ntitle: Lookalike\n---\n\nNamed with the replacement character.\n");
        auto view = shownView(rig);
        QTRY_COMPARE(historyMeetings(*view).size(), 2);
        // The titles inside the files tell the two apart, since their decoded names look alike.
        // The id is taken from the listed meeting and not put together from a path.
        const std::optional<MeetingResult> found = meetingTitled(*view, QStringLiteral("Latin"));
        QVERIFY(found);
        const MeetingResult meeting = *found;

        choose(openMenu(*view, meeting.id), archive ? QStringLiteral("Archive") : QStringLiteral("Delete"));
        // Only deleting asks first; archiving goes ahead straight from the menu.
        if (!archive) {
            QMessageBox* alert = deleteAlert(*view);
            QVERIFY(alert);
            answer(alert, "deleteButton");
        }
        QTRY_COMPARE(historyMeetings(*view).size(), 1);
        QCOMPARE(historyMeetings(*view)[0].title, QStringLiteral("Lookalike"));
        QVERIFY(!nativeFileExists(latin1));
        // The expected value is the flag itself: after archiving, the file is in the archive under
        // its original bytes, and after deleting it is not there either.
        QCOMPARE(nativeFileExists(folder + "/Archive/2025-03-12_090000_r\xE9union.md"), archive);
        QVERIFY(nativeFileExists(lookalike));
        QVERIFY(!nativeFileExists(folder + "/Archive/2025-03-12_090000_r\xEF\xBF\xBDunion.md"));
        QVERIFY(!view->findChild<QMessageBox*>(QStringLiteral("fileErrorAlert")));
    }

    void deletesOnlyAfterConfirmation() {
        LibraryRig rig;
        const QString path = rig.vault.add(wednesday.addSecs(-3600), QStringLiteral("Doomed"));
        auto view = shownView(rig);
        QTRY_COMPARE(historyMeetings(*view).size(), 1);

        QVERIFY(hover(*view, fileURL(path)));
        QTest::mouseClick(historyList(*view)->viewport(), Qt::LeftButton, {},
                          historyDeleteRect(*view, fileURL(path)).center());
        QMessageBox* alert = deleteAlert(*view);
        QVERIFY(alert);
        QCOMPARE(alert->text(), QStringLiteral("Delete Meeting?"));
        QCOMPARE(alert->informativeText(),
                 QStringLiteral("\u201CDoomed\u201D (") + QFileInfo(path).fileName() +
                     QStringLiteral(")\n\nThis will permanently delete the transcript file. This cannot "
                                    "be undone."));
        // Room for the title beside a window manager's buttons, where a box sized to its question cut it.
        QFont titleFont = alert->font();
        titleFont.setBold(true);
        // Measures the title in bold and adds 200 pixels, so a longer title or another font raises
        // the limit by itself.
        QVERIFY2(alert->width() >= QFontMetrics(titleFont).horizontalAdvance(alert->windowTitle()) + 200,
                 qPrintable(QString::number(alert->width())));
        QVERIFY(saveScreens(*alert, QStringLiteral("history-delete-alert")));
        answer(alert, "cancelButton");
        // Lets background work finish first, so a deletion started in spite of Cancel would show
        // in the checks below.
        QVERIFY(test::backgroundWorkDone());
        QVERIFY(QFile::exists(path));
        QCOMPARE(historyMeetings(*view).size(), 1);

        // The first question came from the row's button and this one comes from the menu, so both
        // ways are seen to ask.
        choose(openMenu(*view, fileURL(path)), QStringLiteral("Delete"));
        alert = deleteAlert(*view);
        QVERIFY(alert);
        answer(alert, "deleteButton");
        QTRY_COMPARE(historyMeetings(*view).size(), 0);
        QVERIFY(!QFile::exists(path));
        // No Archive folder has appeared, so deleting does not move the file there on the way.
        QVERIFY(!QFile::exists(rig.vault.meetingsPath() + QStringLiteral("/Archive")));
        QCOMPARE(shownState(*view), QStringLiteral("emptyState"));
    }

    // Someone on the keyboard alone: Tab reaches the list, the arrows pass over the day titles, A
    // archives the row the keyboard is on and Delete deletes it once the question is answered, as
    // the buttons do. A screen reader hears each row with its keys and can ask for the same actions.
    void archivesAndDeletesWithTheKeyboardAlone() {
        LibraryRig rig;
        const QString kept = rig.vault.add(wednesday.addDays(-1), QStringLiteral("Kept"));
        const QString doomed = rig.vault.add(wednesday.addSecs(-7200), QStringLiteral("Doomed"));
        const QString archived = rig.vault.add(wednesday.addSecs(-3600), QStringLiteral("Archived"));
        auto view = shownView(rig);
        QTRY_COMPARE(historyMeetings(*view).size(), 3);
        QVERIFY(giveFocus(view.get()));

        QListView* list = historyList(*view);
        // Four presses at most, so a list that Tab cannot reach fails the check below instead of
        // looping for ever.
        for (int tabs = 0; tabs < 4 && QApplication::focusWidget() != list; ++tabs)
            QVERIFY(pressKey(Qt::Key_Tab));
        QCOMPARE(QApplication::focusWidget(), list);

        // The keyboard lands on the first meeting, not on its day's title.
        QAccessibleInterface* row = focusedRow(list);
        QVERIFY(row);
        QCOMPARE(row->text(QAccessible::Name), QStringLiteral("Archived"));
        QCOMPARE(row->role(), QAccessible::ListItem);
        QVERIFY(row->state().focused);
        QCOMPARE(row->text(QAccessible::Description),
                 QStringLiteral("Press A to archive or Delete to delete."));
        QAccessibleActionInterface* actions = row->actionInterface();
        QVERIFY(actions);
        QCOMPARE(actions->actionNames(), QStringList({QStringLiteral("Show in File Manager"),
                                                      QStringLiteral("Archive"), QStringLiteral("Delete")}));
        QCOMPARE(actions->keyBindingsForAction(QStringLiteral("Archive")), QStringList(QStringLiteral("A")));
        QCOMPARE(actions->keyBindingsForAction(QStringLiteral("Delete")),
                 QStringList(QStringLiteral("Delete")));
        // Child 0 is the day's title. It is announced as a heading and offers no actions, as there
        // is no file behind it.
        QAccessibleInterface* title = QAccessible::queryAccessibleInterface(list)->child(0);
        QCOMPARE(title->text(QAccessible::Name), QStringLiteral("Today"));
        QCOMPARE(title->role(), QAccessible::Heading);
        QVERIFY(title->actionInterface()->actionNames().isEmpty());
        QVERIFY(saveScreens(*view, QStringLiteral("history-keyboard")));

        QVERIFY(pressKey(Qt::Key_A));
        QTRY_VERIFY(!QFile::exists(archived));
        QVERIFY(QFile::exists(rig.vault.meetingsPath() + QStringLiteral("/Archive/") +
                              QFileInfo(archived).fileName()));
        QTRY_COMPARE(historyMeetings(*view).size(), 2);
        // The keyboard stays on a meeting, the next one; down passes over "Yesterday", up comes back.
        QCOMPARE(focusedRow(list)->text(QAccessible::Name), QStringLiteral("Doomed"));
        QVERIFY(pressKey(Qt::Key_Down));
        QCOMPARE(focusedRow(list)->text(QAccessible::Name), QStringLiteral("Kept"));
        QVERIFY(pressKey(Qt::Key_Up));
        QCOMPARE(focusedRow(list)->text(QAccessible::Name), QStringLiteral("Doomed"));

        // Delete asks first; Escape keeps the file.
        QVERIFY(pressKey(Qt::Key_Delete));
        QMessageBox* alert = deleteAlert(*view);
        QVERIFY(alert);
        // The key goes to whatever holds the focus, so without this step Escape would not be sure
        // to reach the question.
        QVERIFY(giveFocus(alert));
        QVERIFY(pressKey(Qt::Key_Escape));
        QTRY_VERIFY(!alert->isVisible());
        QVERIFY(test::backgroundWorkDone());
        QVERIFY(QFile::exists(doomed));

        QVERIFY(giveFocus(view.get()));
        // The list has the focus again without any Tab, so the next Delete acts on the row the
        // keyboard was on.
        QCOMPARE(QApplication::focusWidget(), list);
        QVERIFY(pressKey(Qt::Key_Delete));
        alert = deleteAlert(*view);
        QVERIFY(alert);
        QVERIFY(giveFocus(alert));
        auto* deleteButton = alert->findChild<QAbstractButton*>(QStringLiteral("deleteButton"));
        // Tabs to the button and does not count on where the focus starts in the box; Space then
        // presses it, as it does any focused button.
        for (int tabs = 0; tabs < 4 && QApplication::focusWidget() != deleteButton; ++tabs)
            QVERIFY(pressKey(Qt::Key_Tab));
        QCOMPARE(QApplication::focusWidget(), deleteButton);
        QVERIFY(pressKey(Qt::Key_Space));
        QTRY_VERIFY(!QFile::exists(doomed));
        QVERIFY(!QFile::exists(rig.vault.meetingsPath() + QStringLiteral("/Archive/") +
                               QFileInfo(doomed).fileName()));
        QTRY_COMPARE(historyMeetings(*view).size(), 1);

        // A screen reader's Archive does what the key does.
        QAccessibleInterface* last =
            QAccessible::queryAccessibleInterface(list)->child(list->model()->rowCount() - 1);
        QCOMPARE(last->text(QAccessible::Name), QStringLiteral("Kept"));
        last->actionInterface()->doAction(QStringLiteral("Archive"));
        QTRY_VERIFY(!QFile::exists(kept));
        QVERIFY(QFile::exists(rig.vault.meetingsPath() + QStringLiteral("/Archive/") +
                              QFileInfo(kept).fileName()));
        QTRY_COMPARE(shownState(*view), QStringLiteral("emptyState"));
    }

    void keepsTheRowWhenDeletingFails() {
        LibraryRig rig;
        const QString path = rig.vault.add(wednesday.addSecs(-3600), QStringLiteral("Replaced"));
        auto view = shownView(rig);
        QTRY_COMPARE(historyMeetings(*view).size(), 1);
        // Meanwhile the name has become a folder with something in it.
        QVERIFY(QFile::remove(path));
        // A folder that is not empty can be removed neither as a file nor as an empty folder, so
        // the deletion is bound to fail. No scan has run since, and the list still offers the old
        // row.
        QVERIFY(QDir().mkpath(path));
        rig.vault.addFile(QFileInfo(path).fileName() + QStringLiteral("/inside.txt"), "x");

        ConsoleLines console;
        choose(openMenu(*view, fileURL(path)), QStringLiteral("Delete"));
        QMessageBox* alert = deleteAlert(*view);
        QVERIFY(alert);
        answer(alert, "deleteButton");
        QTRY_COMPARE(console.startingWith(QStringLiteral("[MeetingHistory] Could not delete ")).size(), 1);
        // What now stands under the name is left in place, and the row stays too: a meeting leaves
        // the list only when its deletion worked.
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(historyMeetings(*view).size(), 1);
        QMessageBox* error = fileErrorAlert(*view);
        QVERIFY(error);
        QCOMPARE(error->text(), QStringLiteral("Could Not Delete Meeting"));
    }

    void aClickAndTheMenuRevealTheSameFolder() {
        LibraryRig rig;
        const QString path = rig.vault.add(wednesday.addSecs(-3600), QStringLiteral("Shown"));
        auto view = shownView(rig);
        QTRY_COMPARE(historyMeetings(*view).size(), 1);
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "openUrl");
        const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });

        const QRect row = historyRowRect(*view, fileURL(path));
        QVERIFY(hover(*view, fileURL(path)));
        // Twelve pixels in from the row's left edge, a place away from the buttons, so the click
        // is on the row itself.
        QTest::mouseClick(historyList(*view)->viewport(), Qt::LeftButton, {},
                          QPoint(row.left() + 12, row.center().y()));
        QTRY_COMPARE(catcher.opened.size(), 1);
        QCOMPARE(catcher.opened[0], QUrl::fromLocalFile(rig.vault.meetingsPath()));

        choose(openMenu(*view, fileURL(path)), QStringLiteral("Show in File Manager"));
        QTRY_COMPARE(catcher.opened.size(), 2);
        // Both ways must open the same address, which is the meetings folder and not the file.
        QCOMPARE(catcher.opened[1], catcher.opened[0]);
        QVERIFY(QFile::exists(path));
    }
};

NUVRA_TEST(MeetingHistoryViewTest)
#include "MeetingHistoryViewTest.moc"
