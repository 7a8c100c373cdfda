// The search sheet on real files: indexing, the newest meetings, searching as the user types, the
// no-results text, the clear button and "Done", the rows' headline and capsule, and a burst of
// keystrokes against a busy service.
#include "LibraryRig.h"
#include "NamedChild.h"
#include "TestRunner.h"
#include "Waiting.h"

#include "library/MeetingResultModel.h"
#include "library/MeetingResultRow.h"
#include "library/MeetingSearchService.h"
#include "library/MeetingSearchView.h"

#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;

namespace {

// Every dated meeting is placed by whole days back from this fixed moment, so the expected
// newest-first order follows from the offsets and not from the clock of the machine running the
// tests.
const QDateTime wednesday(QDate(2025, 3, 12), QTime(10, 0));

QListView* resultList(const MeetingSearchView& view) {
    return namedChild<QListView>(view, "resultList");
}

// The body as shown: "loadingState", "searchingState", "noResultsState" or the list.
QWidget* currentBody(const MeetingSearchView& view) {
    // The stack is reached through one of its pages, because QStackedWidget becomes the parent of
    // each page added to it. This holds only while the "loadingState" page sits directly in the
    // stack; wrapping it in another widget would make the cast give null.
    return qobject_cast<QStackedWidget*>(namedChild<QWidget>(view, "loadingState")->parentWidget())
        ->currentWidget();
}

bool isLoading(const MeetingSearchView& view) {
    return currentBody(view)->objectName() == QStringLiteral("loadingState");
}

// Reads the rows through the list's own model, in row order, and returns copies. A caller can
// therefore keep the results while the model changes under later searches.
QList<MeetingResult> listedResults(const MeetingSearchView& view) {
    QList<MeetingResult> listed;
    const QAbstractItemModel* model = resultList(view)->model();
    for (int row = 0; row < model->rowCount(); ++row)
        listed.append(model->index(row, 0).data(MeetingResultModel::ResultRole).value<MeetingResult>());
    return listed;
}

// The highlighted row's file.
std::optional<QUrl> selectedURL(const MeetingSearchView& view) {
    // Only the first selected index is looked at, so this alone cannot tell one highlighted row
    // from several; a test that cares has to check the size of the selection as well.
    const QModelIndexList selected = resultList(view)->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return std::nullopt;
    return selected.first().data(MeetingResultModel::UrlRole).toUrl();
}

// The counter is declared before the view so that the view is destroyed first, and the dismiss
// callback never outlives the number it increments.
struct Sheet {
    int dismissed = 0;
    std::unique_ptr<MeetingSearchView> view;
};

// A sheet as the main window makes it; shown unless told otherwise.
std::unique_ptr<Sheet> makeSheet(LibraryRig& rig, bool show = true) {
    // The sheet lives on the heap because the callback below keeps a raw pointer to it; that
    // address stays the same when the owning pointer is returned to the test.
    auto sheet = std::make_unique<Sheet>();
    sheet->view = std::make_unique<MeetingSearchView>(*rig.settings, *rig.library,
                                                      [raw = sheet.get()] { ++raw->dismissed; });
    // Watches the model for the rest of the test and reports broken row signals or indexes as test
    // failures. The view is its parent, so it goes away together with the view.
    new QAbstractItemModelTester(resultList(*sheet->view)->model(),
                                 QAbstractItemModelTester::FailureReportingMode::QtTest, sheet->view.get());
    sheet->view->resize(560, 440);
    // Tests that need to see the indexing state pass false, block the worker with a WorkerHold and
    // show the view themselves. With the view shown here, the scan could be over before they look.
    if (show) {
        sheet->view->show();
        // Ends the whole run, since QVERIFY expands to a plain return and cannot be used in a
        // function that returns a value.
        if (!QTest::qWaitForWindowExposed(sheet->view.get()))
            qFatal("The sheet was not shown");
    }
    return sheet;
}

QStringList headlines(const MeetingSearchView& view) {
    QStringList texts;
    const QAbstractItemModel* model = resultList(view)->model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, 0).data().toString());
    return texts;
}

// Sends one key event per character, so a word of six letters edits the field six times and can
// start a search for each prefix on the way.
void type(MeetingSearchView& view, const QString& text) {
    QTest::keyClicks(namedChild<QLineEdit>(view, "searchField"), text);
}

} // namespace

// Each test slot builds its own rig and sheet, so none depends on what another left behind. As the
// class is declared in a source file, its moc output has to be included at the end of that file.
class MeetingSearchViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void indexesThenListsTheNewest() {
        LibraryRig rig;
        rig.vault.add(wednesday.addDays(-2), QStringLiteral("Budget review"),
                      QStringLiteral("The budget is tight."));
        rig.vault.add(wednesday.addDays(-1), QStringLiteral("Standup"),
                      QStringLiteral("Status of the launch."));
        auto sheet = makeSheet(rig, false);
        MeetingSearchView& view = *sheet->view;
        // Taken after the view is built but before it is shown, so the scan cannot finish and the
        // loading page stays up for the checks that follow.
        WorkerHold hold(*rig.library);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(isLoading(view));
        QCOMPARE(currentBody(view)->objectName(), QStringLiteral("loadingState"));
        QCOMPARE(view.findChild<QLabel*>(QStringLiteral("indexingLabel"))->text(),
                 QStringLiteral("Indexing meetings..."));
        QVERIFY(saveScreens(view, QStringLiteral("search-indexing")));
        hold.release();
        // The meeting of one day back comes before that of two days back, although they were added
        // the other way round.
        QTRY_COMPARE(headlines(view),
                     QStringList({QStringLiteral("Standup"), QStringLiteral("Budget review")}));
        QVERIFY(!isLoading(view));
        QCOMPARE(currentBody(view), resultList(view));
        // With nothing typed the preview is the start of the transcript, time and speaker
        // included; once a query is typed, it follows the match instead.
        QCOMPARE(listedResults(view)[0].preview, QStringLiteral("[00:00] You: Status of the launch."));
        QVERIFY(saveScreens(view, QStringLiteral("search-newest")));

        type(view, QStringLiteral("budget"));
        QTRY_COMPARE(headlines(view), QStringList{QStringLiteral("Budget review")});
        // The first match is the title's, in the front matter.
        QVERIFY2(listedResults(view)[0].preview.startsWith(
                     QStringLiteral("--- type: fleeting source_file: nuvra title: Budget")),
                 qPrintable(listedResults(view)[0].preview));
        QVERIFY(saveScreens(view, QStringLiteral("search-results")));
    }

    void withoutAMeetingsFolderTypingFindsNothing() {
        // The rig is made without a meetings folder. There is nothing to scan, so the sheet goes
        // straight to an empty list; the no-results page needs a query as well as zero rows.
        LibraryRig rig(false);
        auto sheet = makeSheet(rig);
        MeetingSearchView& view = *sheet->view;
        QVERIFY(!isLoading(view));
        QCOMPARE(currentBody(view), resultList(view));
        QCOMPARE(listedResults(view).size(), 0);

        // The query looks like markup on purpose. QLabel's default format guesses whether text is
        // rich, so the label has to be set to plain text for the user to see exactly what was
        // typed.
        type(view, QStringLiteral("<b>plan</b>"));
        QTRY_COMPARE(currentBody(view)->objectName(), QStringLiteral("noResultsState"));
        QCOMPARE(namedChild<QLabel>(view, "noResultsLabel")->text(),
                 QStringLiteral("No meetings found for \"<b>plan</b>\""));
        QCOMPARE(namedChild<QLabel>(view, "noResultsLabel")->textFormat(), Qt::PlainText);
        QVERIFY(saveScreens(view, QStringLiteral("search-no-results")));
    }

    void theClearButtonShowsOnlyWithText() {
        LibraryRig rig;
        rig.vault.add(wednesday.addDays(-2), QStringLiteral("Alpha"), QStringLiteral("apples"));
        rig.vault.add(wednesday.addDays(-1), QStringLiteral("Beta"), QStringLiteral("bananas"));
        auto sheet = makeSheet(rig);
        MeetingSearchView& view = *sheet->view;
        QTRY_COMPARE(listedResults(view).size(), 2);
        QVERIFY(!namedChild<QAbstractButton>(view, "clearButton")->isVisible());

        type(view, QStringLiteral("zzz"));
        // Checked at once, without waiting: the button follows the text in the field, not the
        // answer of the search.
        QVERIFY(namedChild<QAbstractButton>(view, "clearButton")->isVisible());
        QTRY_COMPARE(currentBody(view)->objectName(), QStringLiteral("noResultsState"));
        QTest::mouseClick(namedChild<QAbstractButton>(view, "clearButton"), Qt::LeftButton);
        QCOMPARE(namedChild<QLineEdit>(view, "searchField")->text(), QString());
        QVERIFY(!namedChild<QAbstractButton>(view, "clearButton")->isVisible());
        // Emptying the field brings back both meetings, newest first, and replaces the no-results
        // page with the list.
        QTRY_COMPARE(headlines(view), QStringList({QStringLiteral("Beta"), QStringLiteral("Alpha")}));
        QCOMPARE(currentBody(view), resultList(view));

        // Return searches again what is typed.
        type(view, QStringLiteral("apples"));
        QTRY_COMPARE(headlines(view), QStringList{QStringLiteral("Alpha")});
        // The rows already show the match and will not change when the same query runs again, so
        // the signal is what proves that Return started a search.
        QSignalSpy answered(&view, &MeetingSearchView::resultsChanged);
        QTest::keyClick(namedChild<QLineEdit>(view, "searchField"), Qt::Key_Return);
        QTRY_COMPARE(answered.size(), 1);
        QCOMPARE(headlines(view), QStringList{QStringLiteral("Alpha")});
    }

    void rowsShowTheTitleOrElseTheDate() {
        LibraryRig rig;
        // A memo without a title, so its row has to fall back to the formatted date for a
        // headline.
        MeetingVault::Meeting memo;
        memo.start = wednesday.addDays(-1);
        memo.mode = CaptureMode::memo;
        memo.lines = {QStringLiteral("A thought.")};
        rig.vault.add(memo);
        rig.vault.add(wednesday.addDays(-2), QStringLiteral("Titled"));
        // A file with neither title nor date. It is listed all the same, after the dated meetings,
        // with its file name as the headline.
        rig.vault.addFile(QStringLiteral("notes.md"), "Loose notes\n");
        auto sheet = makeSheet(rig);
        MeetingSearchView& view = *sheet->view;
        QTRY_COMPARE(listedResults(view).size(), 3);

        const QList<MeetingResult>& results = listedResults(view);
        QCOMPARE(headlines(view), QStringList({results[0].formattedDate(), QStringLiteral("Titled"),
                                               QStringLiteral("notes.md")}));
        QVERIFY(!headlines(view)[0].contains(QStringLiteral(".md")));
        const QFont font = resultList(view)->font();
        const QRect rect(0, 0, 500, 60);
        // The layout is computed from a rectangle, a font and a result, which lets the symbol,
        // headline and capsule be checked without painting anything.
        const auto memoRow = MeetingResultRow::layoutOf(rect, font, results[0]);
        QCOMPARE(memoRow.symbol, QStringLiteral("mic.fill"));
        QVERIFY(!memoRow.capsule.isEmpty());
        const auto titledRow = MeetingResultRow::layoutOf(rect, font, results[1]);
        QCOMPARE(titledRow.symbol, QStringLiteral("phone.fill"));
        QCOMPARE(titledRow.headlineText, QStringLiteral("Titled"));
        const auto undatedRow = MeetingResultRow::layoutOf(rect, font, results[2]);
        QCOMPARE(undatedRow.headlineText, QStringLiteral("notes.md"));
        QVERIFY(undatedRow.capsule.isEmpty());

        // One row highlighted at a time.
        resultList(view)->scrollToTop();
        // visualRect answers in viewport coordinates, so the click goes to the viewport and not to
        // the list widget around it.
        QTest::mouseClick(resultList(view)->viewport(), Qt::LeftButton, {},
                          resultList(view)->visualRect(resultList(view)->model()->index(1, 0)).center());
        QCOMPARE(selectedURL(view), std::optional(results[1].url));
        QTest::mouseClick(resultList(view)->viewport(), Qt::LeftButton, {},
                          resultList(view)->visualRect(resultList(view)->model()->index(2, 0)).center());
        QCOMPARE(selectedURL(view), std::optional(results[2].url));
        // Shows that the second click replaced the first selection and did not add to it, which
        // selectedURL cannot tell.
        QCOMPARE(resultList(view)->selectionModel()->selectedIndexes().size(), 1);
    }

    void doneCallsItsActionAndNothingElse() {
        LibraryRig rig;
        rig.vault.add(wednesday.addDays(-1), QStringLiteral("Kept"));
        auto sheet = makeSheet(rig);
        MeetingSearchView& view = *sheet->view;
        QTRY_COMPARE(listedResults(view).size(), 1);
        QSignalSpy typed(&view, &MeetingSearchView::resultsChanged);
        // One keystroke, one search: with more, each answer that comes back before the next key is
        // shown as it should be, and the spy below could hear the last of them.
        type(view, QStringLiteral("k"));
        QTRY_COMPARE(typed.size(), 1);
        // A fresh spy, started once the answer to the keystroke is in, so it counts only what is
        // signalled from the click on "Done" onwards.
        QSignalSpy answered(&view, &MeetingSearchView::resultsChanged);
        QTest::mouseClick(namedChild<QAbstractButton>(view, "doneButton"), Qt::LeftButton);
        QCOMPARE(sheet->dismissed, 1);
        // The search in flight has ended on the library's worker and its answer found no one.
        QVERIFY(test::backgroundWorkDone());
        // Looked at only after the background work is over; earlier, a count of zero could just
        // mean that an answer was still on its way.
        QCOMPARE(answered.size(), 0);
        QCOMPARE(namedChild<QLineEdit>(view, "searchField")->text(), QStringLiteral("k"));
        // The button only runs the callback it was given, which here just counts. Hiding or
        // closing the sheet is left to whoever supplied that callback.
        QVERIFY(view.isVisible());
    }

    void aBurstOfKeystrokesShowsTheLastQueryOnly() {
        LibraryRig rig;
        // All three titles begin with "S" and two with "Sta", so an answer to an early prefix of
        // "standup" could list more rows than the final query does.
        rig.vault.add(wednesday.addDays(-3), QStringLiteral("Status"), QStringLiteral("status report"));
        rig.vault.add(wednesday.addDays(-2), QStringLiteral("Standup"), QStringLiteral("standup notes"));
        rig.vault.add(wednesday.addDays(-1), QStringLiteral("Sales"), QStringLiteral("sales figures"));
        auto sheet = makeSheet(rig);
        MeetingSearchView& view = *sheet->view;
        QTRY_COMPARE(listedResults(view).size(), 3);

        QSignalSpy answered(&view, &MeetingSearchView::resultsChanged);
        // Keeps the worker busy while all seven keys arrive, so the searches pile up and none can
        // answer between two keystrokes.
        WorkerHold hold(*rig.library);
        type(view, QStringLiteral("standup"));
        QCOMPARE(answered.size(), 0);
        hold.release();
        QTRY_COMPARE(answered.size(), 1);
        QCOMPARE(headlines(view), QStringList{QStringLiteral("Standup")});
        QVERIFY(test::backgroundWorkDone());
        // Counted again once the worker is idle: the first check is met as soon as one answer
        // arrives and would miss a late one for an outdated prefix.
        QCOMPARE(answered.size(), 1);
    }

    // Indexing ends before the search typed meanwhile has answered: until that answer, the sheet says
    // it is searching, never that nothing was found.
    void aQueryTypedWhileIndexingWaitsForItsAnswer_data() {
        // Qt Test runs the test below once for each row. "customer" occurs in the transcript and
        // has to end on the list, "zebra" occurs nowhere and has to end on the no-results page.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("shown");
        QTest::newRow("found") << QStringLiteral("customer") << QStringLiteral("resultList");
        QTest::newRow("not found") << QStringLiteral("zebra") << QStringLiteral("noResultsState");
    }
    void aQueryTypedWhileIndexingWaitsForItsAnswer() {
        QFETCH(QString, query);
        QFETCH(QString, shown);
        LibraryRig rig;
        rig.vault.add(wednesday.addDays(-1), QStringLiteral("Call"), QStringLiteral("The customer called."));
        auto sheet = makeSheet(rig, false);
        MeetingSearchView& view = *sheet->view;
        // Blocks the worker ahead of the scan that showing the view starts. Together with the
        // second hold the order becomes first hold, scan, second hold, searches, so each stage can
        // be let go separately.
        WorkerHold indexing(*rig.library);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Held behind the scan: the searches wait while the sheet has already seen the scan end.
        WorkerHold searching(*rig.library);
        type(view, query);
        // A typed query does not replace the loading page while the scan is still pending.
        QCOMPARE(currentBody(view)->objectName(), QStringLiteral("loadingState"));

        QStringList bodies;
        // Connected before the scan is let go, so that every page change is recorded, even one too
        // brief for polling to catch.
        QObject::connect(view.findChild<QStackedWidget*>(), &QStackedWidget::currentChanged, &view,
                         [&] { bodies.append(currentBody(view)->objectName()); });
        indexing.release();
        QTRY_VERIFY(!isLoading(view));
        // The held search cannot answer, so nothing later can stand for "still searching".
        QVERIFY(test::holdsFor(
            300, [&] { return currentBody(view)->objectName() == QStringLiteral("searchingState"); }));
        QCOMPARE(view.findChild<QLabel*>(QStringLiteral("searchingLabel"))->text(),
                 QStringLiteral("Searching\u2026"));
        searching.release();
        QTRY_COMPARE(currentBody(view)->objectName(), shown);
        // The exact sequence matters, not just the last page. For "customer" it is
        // "searchingState" then "resultList"; a no-results page flashing up in between would add a
        // third entry.
        QCOMPARE(bodies, QStringList({QStringLiteral("searchingState"), shown}));
        QCOMPARE(listedResults(view).size(), shown == QStringLiteral("resultList") ? 1 : 0);
    }

    void aSheetClosedWhileIndexingHearsNothing() {
        LibraryRig rig;
        rig.vault.add(wednesday.addDays(-1));
        auto sheet = makeSheet(rig, false);
        // The hold comes before the view is shown, so the scan is certain to be unfinished when
        // the view is destroyed.
        auto hold = std::make_unique<WorkerHold>(*rig.library);
        sheet->view->show();
        QVERIFY(isLoading(*sheet->view));
        // Destroys only the view; the rig and its library live on, and the scan completes after
        // its listener is gone. No value is compared afterwards: the test is that the run gets
        // through this and the worker comes to rest.
        sheet->view.reset();
        hold->release();
        // The scan ends on the worker; nothing is left to answer.
        QVERIFY(test::backgroundWorkDone());
    }
};

NUVRA_TEST(MeetingSearchViewTest)
#include "MeetingSearchViewTest.moc"
