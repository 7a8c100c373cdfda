// The compact window on a real recording over the engine's stand-ins, under a real X server,
// hosted as the application hosts it.
#include "NamedChild.h"
#include "PanelRig.h"
#include "PanelScreenshots.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"

#include "engine/SessionEdit.h"
#include "panels/CompactTranscriptDelegate.h"
#include "panels/CompactView.h"
#include "panels/SuggestionListModel.h"
#include "panels/UtteranceListModel.h"
#include "ui/NuvraTheme.h"
#include "ui/SymbolIcon.h"

#include <QAction>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace nuvra;
using Phase = SessionManager::Phase;

namespace {

// Gives null when no descendant has both the name and the type. A QToolButton is not a
// QPushButton, so tool buttons and labels need the type spelled out.
template <typename T = QPushButton> T* child(const QWidget* parent, const char* name) {
    return parent->findChild<T*>(QLatin1String(name));
}

// Passes a null window on as a null view.
CompactView* viewIn(QWidget* window) {
    return window ? window->findChild<CompactView*>() : nullptr;
}

// Gives an empty string when the label is hidden, so one comparison covers both what it says and
// whether it is in sight. A label inside a hidden page counts as hidden too.
QString emptyText(const CompactView* view) {
    auto* label = child<QLabel>(view, "emptySuggestionsLabel");
    return label->isVisible() ? label->text() : QString();
}

// True only if the program started, ended within 30 seconds, did not crash and returned 0. A
// machine without xdotool therefore gets false.
bool xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// The real pointer, through the X server: moved onto the widget, and once the widget has it,
// pressed there.
bool clickWithThePointer(QWidget* widget) {
    // xdotool works in screen coordinates, so the widget's centre is mapped to them first.
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    if (!xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                  QString::number(at.y())}))
        return false;
    // The pointer may have arrived on the server before the application has handled the event that
    // says so. Waiting here runs the event loop, which the blocking xdotool call does not.
    return QTest::qWaitFor([widget] { return widget->underMouse(); }, 10000) &&
           xdotool({QStringLiteral("click"), QStringLiteral("1")});
}

// How the data-driven closing test shuts the window.
enum class Closing { button, escape, ctrlW };
// How the recording was stopped before that; "none" leaves it running.
enum class Road { none, menu, hotKey };

// A meeting an hour in, its utterances as long as people talk.
MeetingSession meetingAnHourIn(int utterances) {
    // The start lies one hour back and the utterances are a minute apart, so 60 of them end at
    // 3540 seconds, just inside that hour. The running number keeps the texts distinct.
    MeetingSession session;
    session.title = QStringLiteral("Planning");
    session.startTime = Date::now().addingSeconds(-3600);
    for (int i = 0; i < utterances; ++i)
        session.utterances.append(
            {QUuid::createUuid(), i % 2 ? QStringLiteral("Speaker 2") : QStringLiteral("You"),
             QStringLiteral("We should look at the figures for the next quarter again before the review, %1.")
                 .arg(i),
             60.0 * i});
    return session;
}

} // namespace

// Needed so that the enums can travel through the test data table, which stores its values by meta
// type.
Q_DECLARE_METATYPE(Closing)
Q_DECLARE_METATYPE(Road)

class CompactViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsNotRecordingUntilARecordingStartsElsewhere() {
        test::PanelRig rig;
        CompactView* view = viewIn(rig.openCompactWindow());
        QVERIFY(QTest::qWaitForWindowExposed(rig.compactWindow));
        QVERIFY(child<QLabel>(view, "notRecordingLabel")->isVisible());
        QCOMPARE(child<QLabel>(view, "notRecordingLabel")->text(), QStringLiteral("Not Recording"));
        QVERIFY(!child(view, "stopButton")->isVisible());

        // The window is already open on its "Not Recording" page, so it has to follow the change
        // of phase by itself.
        QVERIFY(rig.startRecording());
        QVERIFY(child<QWidget>(view, "liveColumn")->isVisible());
        QVERIFY(child(view, "stopButton")->isVisible());
        QCOMPARE(child(view, "stopButton")->accessibleName(), QStringLiteral("Stop recording"));
        QCOMPARE(SymbolIcon::symbolOf(child(view, "stopButton")), QStringLiteral("stop.fill"));

        auto* pause = child(view, "pauseButton");
        QCOMPARE(SymbolIcon::symbolOf(pause), QStringLiteral("pause.fill"));
        QCOMPARE(pause->accessibleName(), QStringLiteral("Pause recording"));
        // Icon and accessible name tell what the next click does, not the current state: a running
        // recording shows pause, a paused one shows play.
        QTest::mouseClick(pause, Qt::LeftButton);
        QVERIFY(rig.sessionManager->isPaused());
        QCOMPARE(SymbolIcon::symbolOf(pause), QStringLiteral("play.fill"));
        QCOMPARE(pause->accessibleName(), QStringLiteral("Resume recording"));
        QTest::mouseClick(pause, Qt::LeftButton);
        QVERIFY(!rig.sessionManager->isPaused());

        // A stop from elsewhere leaves the window open, back at "Not Recording".
        QCoro::waitFor(rig.sessionManager->stopRecording(*rig.settings));
        // A stop that did not come from this window's own button neither closes it nor asks for
        // the main window. The stop has been waited for to its end, so the phase change is already
        // through.
        QVERIFY(rig.compactWindow && rig.compactWindow->isVisible());
        QVERIFY(child<QLabel>(view, "notRecordingLabel")->isVisible());
        QVERIFY(rig.mainWindowRequests.isEmpty());
    }

    void thePinKeepsTheWindowOnTopWhereItStands() {
        test::PanelRig rig;
        QWidget* window = rig.openCompactWindow();
        // A known place, so the comparisons below show whether pinning moves the window.
        window->move(120, 90);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QPoint before = window->pos();
        CompactView* view = viewIn(window);
        // The pin needs only the live page, so the phase is set directly and no engine has to run.
        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::recording);
        auto* pin = child<QToolButton>(view, "pinButton");
        QCOMPARE(SymbolIcon::symbolOf(pin), QStringLiteral("pin"));
        QCOMPARE(pin->accessibleName(), QStringLiteral("Pin window on top"));

        QTest::mouseClick(pin, Qt::LeftButton);
        QVERIFY(view->property("alwaysOnTop").toBool());
        QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // Qt hides a window when its flags change, so pinning has to show it again, and the test
        // waits for it to be exposed before it compares the position.
        QVERIFY(window->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->pos(), before);
        QCOMPARE(SymbolIcon::symbolOf(pin), QStringLiteral("pin.fill"));
        QCOMPARE(pin->accessibleName(), QStringLiteral("Unpin window"));
        // Re-flagging hid and showed the window; that is no closing.
        QVERIFY(rig.mainWindowRequests.isEmpty());

        // Unpinning changes the flags a second time, so visibility and position are checked again.
        QTest::mouseClick(pin, Qt::LeftButton);
        QVERIFY(!window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(window->isVisible());
        QCOMPARE(window->pos(), before);

        // Pinned, closed and opened again: a new window, unpinned.
        QTest::mouseClick(pin, Qt::LeftButton);
        window->close();
        // Closing destroys the window, and this pointer turns null with it.
        QTRY_VERIFY(!rig.compactWindow);
        // One request in all: the three flag changes before it, each of which hid the window for a
        // moment, added none.
        QCOMPARE(rig.mainWindowRequests.size(), 1);
        window = rig.openCompactWindow();
        // The old button went with the old window, so it has to be looked up again in the new one.
        pin = child<QToolButton>(viewIn(window), "pinButton");
        QVERIFY(!window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(SymbolIcon::symbolOf(pin), QStringLiteral("pin"));
        QCOMPARE(pin->accessibleName(), QStringLiteral("Pin window on top"));
    }

    void theCopilotSectionListsByCategory() {
        test::PanelRig rig;
        SessionManager& manager = *rig.sessionManager;
        SessionManagerTestSeam::setPhase(manager, Phase::recording);
        CompactView* view = viewIn(rig.openCompactWindow());
        QVERIFY(QTest::qWaitForWindowExposed(rig.compactWindow));
        // The text for an empty list depends on the mode: "Listening..." while active, "Copilot
        // paused" when paused, and "No archived suggestions" in the archive, which wins even
        // though the Copilot is still paused.
        QCOMPARE(emptyText(view), QStringLiteral("Listening..."));
        QCOMPARE(child<QLabel>(view, "copilotTitle")->text(), QStringLiteral("Copilot"));

        auto* copilotPause = child<QToolButton>(view, "copilotPauseButton");
        QCOMPARE(SymbolIcon::symbolOf(copilotPause), QStringLiteral("pause.circle"));
        QTest::mouseClick(copilotPause, Qt::LeftButton);
        QVERIFY(manager.isCopilotPaused());
        QCOMPARE(SymbolIcon::symbolOf(copilotPause), QStringLiteral("play.circle.fill"));
        QCOMPARE(copilotPause->toolTip(), QStringLiteral("Resume Copilot"));
        QVERIFY(child<QLabel>(view, "copilotPausedBadge")->isVisible());
        QCOMPARE(emptyText(view), QStringLiteral("Copilot paused"));
        auto* archive = child<QToolButton>(view, "archiveToggle");
        QCOMPARE(SymbolIcon::symbolOf(archive), QStringLiteral("archivebox"));
        QTest::mouseClick(archive, Qt::LeftButton);
        QCOMPARE(emptyText(view), QStringLiteral("No archived suggestions"));
        QCOMPARE(child<QLabel>(view, "copilotTitle")->text(), QStringLiteral("Archived"));
        QCOMPARE(SymbolIcon::symbolOf(archive), QStringLiteral("tray.full.fill"));
        QCOMPARE(archive->toolTip(), QStringLiteral("Show active"));
        // Archive and pause are both switched back, so the suggestions added next land in the
        // active list of a running Copilot.
        QTest::mouseClick(archive, Qt::LeftButton);
        QTest::mouseClick(copilotPause, Qt::LeftButton);
        QVERIFY(!manager.isCopilotPaused());

        const Suggestion q1 =
            test::suggestionOf(SuggestionCategory::question, QStringLiteral("Who owns it?"));
        const Suggestion f1 = test::suggestionOf(SuggestionCategory::fact, QStringLiteral("May launch."));
        const Suggestion q2 = test::suggestionOf(SuggestionCategory::question, QStringLiteral("Which team?"));
        // The categories arrive mixed, question, fact, question, and still give two sections. The
        // count in each header is the number of suggestions below it.
        SessionManagerTestSeam::appendSuggestions(manager, {q1, f1, q2});
        QVERIFY(emptyText(view).isEmpty());
        auto* list = child<QTreeView>(view, "suggestionList");
        auto* model = qobject_cast<SuggestionListModel*>(list->model());
        QVERIFY(model);
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Question (2)"));
        QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("Fact (1)"));
        // Sections start open.
        QVERIFY(list->isExpanded(model->index(0, 0)));

        // A click on the header closes the fact section; its header stays with its count.
        const QModelIndex factSection = model->sectionIndex(SuggestionCategory::fact);
        // Item views take their mouse events on the viewport, and visualRect() is given in its
        // coordinates, so the click goes there and not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(factSection).center());
        QCOMPARE(factSection.data().toString(), QStringLiteral("Fact (1)"));
        QVERIFY(!list->isExpanded(factSection));
        // Every fact archived: no section. A new fact: its section comes back closed.
        rig.sessionManager->editSession(manager.session().id, SessionEdits::ArchiveSuggestion{f1.id, true});
        // Archiving removes the section's row, which makes the index taken earlier useless; from
        // here on the section is looked up by its category again.
        QVERIFY(!model->sectionIndex(SuggestionCategory::fact).isValid());
        SessionManagerTestSeam::appendSuggestions(
            manager, {test::suggestionOf(SuggestionCategory::fact, QStringLiteral("Budget is 40k."))});
        QVERIFY(model->sectionIndex(SuggestionCategory::fact).isValid());
        // The closed state outlives the row: it is remembered for the category, so a section that
        // returns does not spring open. The question section keeps its own state.
        QVERIFY(!list->isExpanded(model->sectionIndex(SuggestionCategory::fact)));
        QVERIFY(list->isExpanded(model->sectionIndex(SuggestionCategory::question)));

        // Oldest first, then newest first again.
        auto* order = child<QToolButton>(view, "orderButton");
        // Unlike the pause buttons, this one shows the order in force: arrow down for newest
        // first, arrow up for oldest first.
        QCOMPARE(SymbolIcon::symbolOf(order), QStringLiteral("arrow.down"));
        QCOMPARE(order->toolTip(), QStringLiteral("Newest first"));
        QTest::mouseClick(order, Qt::LeftButton);
        QCOMPARE(SymbolIcon::symbolOf(order), QStringLiteral("arrow.up"));
        // After one click the oldest question, q1, comes first, although q2 was added later.
        QCOMPARE(model->index(0, 0, model->sectionIndex(SuggestionCategory::question)).data().toString(),
                 q1.text);
    }

    // 3725.4 seconds is 62 minutes and 5 seconds, shown without an hour part. The rename to "Dana"
    // is made in the session, yet the row still carries the raw label, unlike the saved documents,
    // which use the chosen names.
    void theTranscriptShowsRawLabelsAndWholeMinutes() {
        test::PanelRig rig;
        SessionManager& manager = *rig.sessionManager;
        SessionManagerTestSeam::setPhase(manager, Phase::recording);
        CompactView* view = viewIn(rig.openCompactWindow());
        SessionManagerTestSeam::upsertUtterance(manager, {QUuid::createUuid(), QStringLiteral("Speaker 2"),
                                                          QStringLiteral("Budget first."), 3725.4});
        manager.editSession(manager.session().id,
                            SessionEdits::RenameSpeaker{QStringLiteral("Speaker 2"), QStringLiteral("Dana")});
        auto* list = child<QTreeView>(view, "transcriptList");
        const QModelIndex row = list->model()->index(0, 0);
        QCOMPARE(row.data(UtteranceListModel::TimestampTextRole).toString(), QStringLiteral("62:05"));
        QCOMPARE(row.data(UtteranceListModel::SpeakerRole).toString(), QStringLiteral("Speaker 2"));
        // A height above 0 shows that the list really lays the row out, not just that the model
        // holds it.
        QVERIFY(list->visualRect(row).height() > 0);
    }

    void textFollowsTheTextSizeSetting() {
        test::PanelRig rig;
        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::recording);
        CompactView* view = viewIn(rig.openCompactWindow());
        auto* clock = child<QLabel>(view, "elapsedClock");
        auto* title = child<QLabel>(view, "copilotTitle");
        const qreal clockBefore = clock->font().pointSizeF();
        const qreal titleBefore = title->font().pointSizeF();
        // Sizes are read again without a wait, so open labels have to follow the setting at once.
        rig.settings->setTextSizeMultiplier(1.4);
        QVERIFY(clock->font().pointSizeF() > clockBefore);
        QVERIFY(title->font().pointSizeF() > titleBefore);
        // A scaled font has to keep its weight; one built anew from the size alone would lose it.
        QCOMPARE(title->font().weight(), QFont::Medium);
    }

    // Uses a real recording, since the stop must take its time: the window may go only once the
    // stop has finished.
    void stopClosesTheWindowAndThenBringsTheMainWindowForward() {
        test::PanelRig rig;
        QVERIFY(rig.startRecording());
        CompactView* view = viewIn(rig.openCompactWindow());
        QVERIFY(QTest::qWaitForWindowExposed(rig.compactWindow));
        QTest::mouseClick(child(view, "stopButton"), Qt::LeftButton);
        // Nothing happens to the windows until the stop is through.
        QVERIFY(rig.compactWindow);
        QVERIFY(rig.mainWindowRequests.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!rig.compactWindow, 15000);
        QVERIFY(!rig.mainWindowRequests.isEmpty());
        // The rig notes the phase with each request. A request made too early would carry a phase
        // other than review.
        for (Phase phase : rig.mainWindowRequests)
            QCOMPARE(phase, Phase::review);
    }

    void closingTheWindowBringsTheMainWindowForward() {
        test::PanelRig rig;
        QVERIFY(rig.startRecording());
        QWidget* window = rig.openCompactWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Closing only changes which window is in front. The recording is not stopped, as the
        // phase below shows.
        window->close();
        QCOMPARE(rig.mainWindowRequests.size(), 1);
        QCOMPARE(rig.sessionManager->phase(), Phase::recording);
    }

    // Covers the three ways to close, with the window on its "Not Recording" page after a stop and
    // on the live page during a recording.
    void theWindowClosesFromItselfAfterAStopFromAnyRoad_data() {
        QTest::addColumn<Road>("stoppedBy");
        QTest::addColumn<Closing>("closedBy");
        QTest::newRow("its button after a stop from the menu") << Road::menu << Closing::button;
        QTest::newRow("Escape after a stop by the hot key") << Road::hotKey << Closing::escape;
        QTest::newRow("Ctrl+W after a stop from the menu") << Road::menu << Closing::ctrlW;
        QTest::newRow("its button while recording") << Road::none << Closing::button;
        QTest::newRow("Ctrl+W while recording") << Road::none << Closing::ctrlW;
    }

    // The window has no title bar: its own button, Escape and Ctrl+W close it in every phase, and
    // closing it brings the main window forward. A running recording goes on.
    void theWindowClosesFromItselfAfterAStopFromAnyRoad() {
        QFETCH(Road, stoppedBy);
        QFETCH(Closing, closedBy);
        // Checked before anything is set up, so the test fails with a clear message and not later
        // on a click that does nothing.
        QVERIFY2(xdotool({QStringLiteral("version")}), "needs xdotool");
        test::PanelRig rig;
        QVERIFY(rig.startRecording());
        QWidget* window = rig.openCompactWindow();
        window->move(200, 150);
        window->activateWindow();
        // Keys sent through the X server go to the window with the focus, so the test waits until
        // this one is active.
        QVERIFY(QTest::qWaitForWindowActive(window));
        if (stoppedBy != Road::none) {
            QAction* stop = stoppedBy == Road::menu ? rig.recording->startStopRecording()
                                                    : rig.recording->toggleRecording();
            stop->trigger();
            // The stop runs on after the trigger, so the test waits up to 15 seconds for the
            // review before it looks at the window.
            QTRY_COMPARE_WITH_TIMEOUT(rig.sessionManager->phase(), Phase::review, 15000);
        }
        // Kept from before the closing: the main window must be requested in this phase, and the
        // phase must be the same afterwards.
        const Phase phase = rig.sessionManager->phase();
        CompactView* view = viewIn(window);
        // The button is searched inside the page that is showing, so a close button on the hidden
        // page cannot be picked by mistake.
        QWidget* page =
            test::namedChild<QWidget>(view, phase == Phase::recording ? "liveColumn" : "notRecordingPage");
        QTRY_VERIFY(page->isVisible());
        // Neither the menu nor the hot key may close the window or bring the main one forward;
        // only the closing below does that.
        QVERIFY(rig.compactWindow);
        QVERIFY(rig.mainWindowRequests.isEmpty());

        switch (closedBy) {
        case Closing::button: {
            auto* close = test::namedChild<QToolButton>(page, "closeButton");
            QCOMPARE(close->accessibleName(), QStringLiteral("Close window"));
            QCOMPARE(SymbolIcon::symbolOf(close), QStringLiteral("xmark"));
            // The click goes through the X server and not straight to the widget, so it also fails
            // if something else covers the button.
            QVERIFY(clickWithThePointer(close));
            break;
        }
        case Closing::escape:
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
            break;
        case Closing::ctrlW:
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+w")}));
            break;
        }
        QTRY_VERIFY(!rig.compactWindow);
        // Compares the whole list, so a second request for the same closing would fail too.
        QCOMPARE(rig.mainWindowRequests, QList<Phase>{phase});
        QCOMPARE(rig.sessionManager->phase(), phase);
    }

    // The transcript opens at the newest utterance, and keeps it whole in view while it grows line
    // by line, also when the list's scroll bar comes and narrows the rows.
    void theTranscriptKeepsTheNewestUtteranceWholeInView() {
        test::PanelRig rig;
        SessionManager& manager = *rig.sessionManager;
        // Sixty utterances are far more than the window holds, so the list has to scroll to show
        // the newest.
        SessionManagerTestSeam::setSession(manager, meetingAnHourIn(60));
        SessionManagerTestSeam::setPhase(manager, Phase::recording);
        QWidget* window = rig.openCompactWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* list = test::namedChild<QTreeView>(viewIn(window), "transcriptList");
        // True when the last row has the height its delegate asks for now and its end is in sight.
        // It is polled, because layout and scrolling may follow a change with a delay.
        const auto newestWhole = [list] {
            const QModelIndex last = list->model()->index(list->model()->rowCount() - 1, 0);
            const QRect row = list->visualRect(last);
            // Laid out at the width the rows have now, not at one they had before.
            const int height =
                list->itemDelegateForIndex(last)->sizeHint(QStyleOptionViewItem(), last).height();
            // A row taller than the list shows its end.
            const int viewport = list->viewport()->height();
            // QRect::bottom() is the last row of pixels inside the rectangle, so a row ending
            // exactly at the viewport's edge has bottom equal to the height minus 1, hence the
            // strict comparison.
            return row.height() == height && row.bottom() < viewport &&
                   (row.top() >= 0 || row.height() > viewport);
        };
        QTRY_VERIFY(newestWhole());

        // A copy that keeps its id, so each upsert below changes the same row and adds none.
        Utterance newest = manager.session().utterances.last();
        for (int i = 0; i < 6; ++i) {
            newest.text += QStringLiteral(" and then we also talked about the hiring plan for spring");
            SessionManagerTestSeam::upsertUtterance(manager, newest);
            // Waited for after each growth step, so a failure names the text length at which the
            // row slipped out of view.
            QTRY_VERIFY2(newestWhole(), qPrintable(QStringLiteral("%1 characters").arg(newest.text.size())));
        }

        // A new meeting of a few short lines has no scroll bar; as its newest line grows past the
        // bottom, the bar comes.
        MeetingSession shortMeeting = meetingAnHourIn(2);
        // Replaces the session under the open window, so the list has to drop its old rows and its
        // scroll position.
        SessionManagerTestSeam::setSession(manager, shortMeeting);
        QTRY_VERIFY(newestWhole());
        QTRY_VERIFY(!list->verticalScrollBar()->isVisible());
        newest = shortMeeting.utterances.last();
        // The text limit ends the loop even if the bar never comes; the wait for its visibility
        // below then fails instead of the test running on forever.
        while (list->verticalScrollBar()->maximum() == 0 && newest.text.size() < 4000) {
            newest.text += QStringLiteral(" and the plan for spring");
            SessionManagerTestSeam::upsertUtterance(manager, newest);
            QTRY_VERIFY2(newestWhole(), qPrintable(QStringLiteral("%1 characters").arg(newest.text.size())));
        }
        QTRY_VERIFY(list->verticalScrollBar()->isVisible());
        // The bar takes width from the rows, which can add a line to the newest one, so the end is
        // checked once more with the bar in place.
        QTRY_VERIFY(newestWhole());
    }

    // Opened late in a long meeting, the transcript shows its end with the newest utterance whole and
    // every row in sight as tall as its words make it, not as a guess had it; so too at a new width,
    // and back at the top, where it stays while the rows below are measured.
    void aLongMeetingOpensAtItsEndWithEveryRowInSightWhole() {
        test::PanelRig rig;
        SessionManager& manager = *rig.sessionManager;
        // With this many rows, heights may be estimated first and measured later, which is the
        // case this test is about.
        MeetingSession session = meetingAnHourIn(3000);
        // The lengths differ from row to row, from none to six extra phrases, so one height taken
        // for each row would not fit its neighbours.
        for (int i = 0; i < session.utterances.size(); ++i)
            session.utterances[i].text += QStringLiteral(" and the hiring plan for spring").repeated(i % 7);
        SessionManagerTestSeam::setSession(manager, session);
        SessionManagerTestSeam::setPhase(manager, Phase::recording);
        QWidget* window = rig.openCompactWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* list = test::namedChild<QTreeView>(viewIn(window), "transcriptList");
        QScrollBar* bar = list->verticalScrollBar();
        // Rows laid out line by line, as a delegate that guesses none lays them out.
        CompactTranscriptDelegate laidOut(*rig.settings, list);
        // Walks from the row at the top edge down to the first one that starts below the viewport
        // and compares each height with the reference delegate. An empty list would pass, so it is
        // used together with a check that a certain row is in place.
        const auto rowsInSightFit = [list, &laidOut] {
            for (QModelIndex index = list->indexAt(QPoint(0, 0)); index.isValid();
                 index = list->indexBelow(index)) {
                const QRect row = list->visualRect(index);
                if (row.top() >= list->viewport()->height())
                    break;
                if (row.height() != laidOut.sizeHint(QStyleOptionViewItem(), index).height())
                    return false;
            }
            return true;
        };
        // Stricter than in the test before: the bar must stand at its maximum and the whole row
        // must be in sight, with no exception for rows taller than the list.
        const auto newestWhole = [list, bar] {
            const QRect row = list->visualRect(list->model()->index(list->model()->rowCount() - 1, 0));
            return bar->value() == bar->maximum() && row.top() >= 0 &&
                   row.bottom() < list->viewport()->height();
        };
        // Both conditions are polled together, since measuring a row can shift the end of the list
        // and either one alone may hold for just a moment.
        QTRY_VERIFY(newestWhole() && rowsInSightFit());
        QVERIFY(test::saveScreenshot(window, QStringLiteral("compact-long-meeting"), false));

        window->resize(640, 450);
        // Waits for the new width to reach the rows; otherwise the next check could pass on the
        // old layout.
        QTRY_VERIFY(list->viewport()->width() > 560);
        QTRY_VERIFY(newestWhole() && rowsInSightFit());
        QVERIFY(test::saveScreenshot(window, QStringLiteral("compact-long-meeting-wide"), false));

        bar->setValue(0);
        QTRY_VERIFY(rowsInSightFit());
        // Rows below are still being measured, which changes the length of the scroll range. The
        // first row must stay at the top edge and the bar at 0 meanwhile.
        QCOMPARE(list->indexAt(QPoint(0, 0)), list->model()->index(0, 0));
        QCOMPARE(bar->value(), 0);

        // The next utterance still brings the list to its end.
        SessionManagerTestSeam::upsertUtterance(
            manager, {QUuid::createUuid(), QStringLiteral("You"), QStringLiteral("One more thing."), 20000});
        QTRY_VERIFY(newestWhole() && rowsInSightFit());
    }

    void screenshots() {
        for (const bool dark : {false, true}) {
            // Set before the rig is made, so the window is built in the chosen appearance.
            test::useAppearance(dark);
            test::PanelRig rig;
            SessionManager& manager = *rig.sessionManager;
            MeetingSession running;
            // 754 seconds is 12 minutes and 34 seconds.
            running.startTime = Date::now().addingSeconds(-754);
            SessionManagerTestSeam::setSession(manager, running);
            SessionManagerTestSeam::setPhase(manager, Phase::recording);
            QWidget* window = rig.openCompactWindow();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            AudioLevel level;
            level.rms = 0.04f;
            level.peak = 0.2f;
            SessionManagerTestSeam::setAudioLevel(manager, level);
            SessionManagerTestSeam::appendSuggestions(
                manager,
                {test::suggestionOf(SuggestionCategory::question,
                                    QStringLiteral("Who signs off the budget?")),
                 test::suggestionOf(SuggestionCategory::fact,
                                    QStringLiteral("The launch moved to May, two weeks after the review.")),
                 test::suggestionOf(SuggestionCategory::connection,
                                    QStringLiteral("Ties in with the hiring plan from last week's notes."))});
            const QStringList lines{QStringLiteral("Let's start with the budget."),
                                    QStringLiteral("We are about ten percent over on contractors."),
                                    QStringLiteral("Can we move the launch instead?")};
            const QStringList speakers{QStringLiteral("You"), QStringLiteral("Speaker 2"),
                                       QStringLiteral("Speaker 3")};
            // The lines start at 700, 720 and 740 seconds, before the 754 that have passed, so the
            // picture shows a plausible meeting.
            for (int i = 0; i < lines.size(); ++i)
                SessionManagerTestSeam::upsertUtterance(
                    manager, {QUuid::createUuid(), speakers[i], lines[i], 700.0 + 20 * i});
            // Pinning hides the window and shows it again, so it has to be exposed once more
            // before a picture is taken.
            QTest::mouseClick(child<QToolButton>(viewIn(window), "pinButton"), Qt::LeftButton);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            // The pinned window comes back with its list at its end, the newest utterance whole.
            auto* list = test::namedChild<QTreeView>(viewIn(window), "transcriptList");
            const QModelIndex newest = list->model()->index(list->model()->rowCount() - 1, 0);
            // The whole rectangle of the newest row must lie in the viewport, so a list that came
            // back at its top or cut the last line would fail.
            QTRY_VERIFY(list->isVisible() && list->viewport()->rect().contains(list->visualRect(newest)));
            QVERIFY(test::saveScreenshot(window, QStringLiteral("compact-pinned"), dark));
            // Going straight to idle shows the "Not Recording" page without running a real stop.
            SessionManagerTestSeam::setPhase(manager, Phase::idle);
            QTRY_VERIFY(test::namedChild<QWidget>(viewIn(window), "notRecordingPage")->isVisible());
            QVERIFY(test::saveScreenshot(window, QStringLiteral("compact-not-recording"), dark));
        }
        // The appearance reaches beyond this test's own windows, so the light one is set again at
        // the end.
        test::useAppearance(false);
    }
};

NUVRA_TEST(CompactViewTest)
#include "CompactViewTest.moc"
