// The copilot panel on the session's X server: its empty states and filter, archiving and restoring
// a card or a section, the keyboard over the listed suggestions, copying to the display's clipboard,
// the cards' badge and tooltips, and the live chat's handle and area.
#include "AppearanceRows.h"
#include "LoopbackHttpServer.h"
#include "PanelRig.h"
#include "PanelScreenshots.h"
#include "ScriptedRecognitionEngine.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"
#include "Waiting.h"

#include "core/AIProviderType.h"
#include "engine/SessionEdit.h"
#include "panels/ChatMessageListModel.h"
#include "panels/ChatResizeHandle.h"
#include "panels/ConfidenceBadge.h"
#include "panels/CopilotPanel.h"
#include "panels/PanelTicker.h"
#include "panels/PlainText.h"
#include "panels/SuggestionCardDelegate.h"
#include "panels/SuggestionListModel.h"
#include "panels/SuggestionListing.h"
#include "services/ProviderClientFactory.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace nuvra;
using Phase = SessionManager::Phase;
using Part = SuggestionCardDelegate::Part;

namespace {

// A panel in a window of its own over the rig's session manager, as the live split hosts it.
struct PanelWindow {
    // The rig must outlive this object, as the panel works on its session manager and settings and
    // a raw pointer to the manager is kept. The window does not wait to be exposed, so a test that
    // needs geometry, the pointer or the keyboard waits for that itself.
    explicit PanelWindow(test::PanelRig& rig, QSize size = {460, 640}) {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // Without margins the panel fills the window, so the size given to the constructor is the
        // panel's size too.
        layout->setContentsMargins(0, 0, 0, 0);
        panel = new CopilotPanel(*rig.sessionManager, rig.sessionManager->liveChat(), *rig.settings,
                                 window.get());
        manager = rig.sessionManager.get();
        layout->addWidget(panel);
        // From here on the testers watch both models and report a broken row, index or signal as a
        // failure of the running test. Every test that opens a panel therefore checks the models
        // as well, whatever else it is about.
        suggestionTester = std::make_unique<QAbstractItemModelTester>(
            model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        chatTester = std::make_unique<QAbstractItemModelTester>(
            panel->findChild<QTreeView*>(QStringLiteral("chatMessageList"))->model(),
            QAbstractItemModelTester::FailureReportingMode::QtTest);
        window->resize(size);
        window->show();
    }

    QTreeView* list() const { return panel->findChild<QTreeView*>(QStringLiteral("suggestionList")); }
    // The cast succeeds only while the list shows the suggestion model directly. A proxy model in
    // between would make this null and break the helpers that build on it; the delegate below is
    // under the same rule.
    SuggestionListModel* model() const { return qobject_cast<SuggestionListModel*>(list()->model()); }
    SuggestionCardDelegate* delegate() const {
        return qobject_cast<SuggestionCardDelegate*>(list()->itemDelegate());
    }
    QWidget* chatSection() const { return panel->findChild<QWidget*>(QStringLiteral("chatSection")); }
    // The chat's height, which the panel fixes and the drag of its handle changes.
    int chatHeight() const { return chatSection()->maximumHeight(); }
    // The listed suggestions in their order, and where the keyboard's selection stands among them.
    QList<Suggestion> visible() const {
        // Worked out anew from the session with the model's own filter and order, so the result
        // holds only until the next change. It runs in order of arrival across the categories,
        // which is not the order of the rows under their sections.
        return visibleSuggestions(manager->session(), model()->showArchived(), model()->newestFirst());
    }
    // Turns the delegate's selected id into a position in the listing. There is none when nothing
    // is selected, and none when the selected suggestion is not listed under the current filter.
    std::optional<int> selectedIndex() const {
        const QUuid id = delegate()->selectedId();
        const QList<Suggestion> listed = visible();
        for (int index = 0; index < listed.size(); ++index) {
            if (!id.isNull() && listed[index].id == id)
                return index;
        }
        return std::nullopt;
    }
    // Whether the list answers the arrow keys, which it does only once it has settled on screen. A
    // Down key probes it; the selection it makes is cleared again by another listing.
    bool takesKeys() const {
        // Keys are sent to the list, so it needs the focus before the probe can be answered.
        list()->setFocus();
        key(Qt::Key_Down);
        if (delegate()->selectedId().isNull())
            return false;
        // Switching twice leaves the filter as it was, while the new listings drop the selection
        // made by the probe. When the probe was not answered there is no selection to undo.
        model()->setShowArchived(!model()->showArchived());
        model()->setShowArchived(!model()->showArchived());
        return true;
    }
    // Clicks the archived or the active segment of the filter, the pointer moved onto it first.
    void showArchived(bool archived) const {
        QToolButton* segment = button(archived ? "archivedSegment" : "activeSegment");
        QTest::mouseMove(segment);
        QTest::mouseClick(segment, Qt::LeftButton);
    }
    // The suggestion list is itself one of the stacked pages, which is why tests compare this
    // result with list() as well as with the names of the empty states.
    QWidget* page() const {
        return panel->findChild<QStackedWidget*>(QStringLiteral("copilotBody"))->currentWidget();
    }
    QToolButton* button(const char* name) const {
        return panel->findChild<QToolButton*>(QLatin1String(name));
    }

    // The list row of a suggestion.
    QModelIndex cardOf(const QUuid& id) const {
        // The model has two levels: sections at the top and cards as their children. The search
        // covers only what the present filter lists, and an invalid index means the card is not
        // there. An index goes stale when the listing changes, so tests look the card up again
        // after each archive or filter switch.
        const SuggestionListModel* listed = model();
        for (int section = 0; section < listed->rowCount(); ++section) {
            const QModelIndex parent = listed->index(section, 0);
            for (int row = 0; row < listed->rowCount(parent); ++row) {
                const QModelIndex index = listed->index(row, 0, parent);
                if (index.data(SuggestionListModel::SuggestionIdRole).toUuid() == id)
                    return index;
            }
        }
        return {};
    }
    // Clicks a part of a card or a section row where the delegate draws it.
    void click(const QModelIndex& index, Part part, bool twice = false) const {
        // Positions below are in the viewport's coordinates, so the row is scrolled into view
        // before its rectangle is read. Read the other way round, the rectangle would belong to
        // the old scroll position.
        list()->scrollTo(index);
        const QRect row = list()->visualRect(index);
        QPoint point;
        if (SuggestionListModel::isSection(index)) {
            // Everything on a section row that is not asked for as its button is aimed at 40
            // pixels from the left, at mid-height, where the row opens and closes.
            point = part == Part::sectionButton ? delegate()->sectionButtonRect(row, index).center()
                                                : QPoint(row.left() + 40, row.center().y());
        } else {
            const auto geometry = delegate()->cardGeometry(row, index);
            // Any part other than the two buttons gets a point in the card's lower left corner, 6
            // pixels in and 4 up. This method does not aim at the text; pointOf does.
            point = part == Part::copyButton ? geometry.copyButton.center()
                    : part == Part::archiveButton
                        ? geometry.archiveButton.center()
                        : QPoint(geometry.card.left() + 6, geometry.card.bottom() - 4);
        }
        // Asks the delegate what it sees at the point before pressing. If the layout has moved
        // another part there, the failure is reported here and no click is sent that could archive
        // or copy by mistake.
        QCOMPARE(delegate()->partAt(row, index, point), part);
        if (twice)
            QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, point);
        else
            QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, point);
    }
    void key(int key) const { QTest::keyClick(list(), Qt::Key(key)); }

    // Where a part of a card is drawn, in the list's viewport.
    QPoint pointOf(const QModelIndex& index, Part part) const {
        // Unlike click, this neither scrolls nor presses: it gives the point for the row's present
        // position. The text's point lies 2 pixels right of and 4 below its corner, so that it
        // falls on the first line.
        const auto geometry = delegate()->cardGeometry(list()->visualRect(index), index);
        switch (part) {
        case Part::copyButton:
            return geometry.copyButton.center();
        case Part::archiveButton:
            return geometry.archiveButton.center();
        case Part::text:
            return geometry.text.topLeft() + QPoint(2, 4);
        default:
            return {geometry.card.left() + 6, geometry.card.bottom() - 4};
        }
    }
    // Moves the pointer onto a point of a card from outside the list, as a person's pointer arrives
    // before a press, and gives the widget that then lies under it: the card's text selector opens
    // on the row under the pointer.
    QWidget* arrive(const QModelIndex& index, const QPoint& point) const {
        list()->scrollTo(index);
        // A busy display may merge or drop a motion, as it does for a hand that moves on at once;
        // the pointer then comes again, from above the list, as a person's would.
        bool opened = false;
        // Each round waits at most 5 seconds for the pointer to leave and 5 for the selector to
        // open, so four rounds end after about 40 seconds at worst.
        for (int attempt = 0; attempt < 4 && !opened; ++attempt) {
            // A spot 2 pixels below the panel's top edge, outside the list. The pointer has to
            // leave the viewport first, because a row is reported as entered only when the pointer
            // comes onto it.
            const QPoint above = panel->mapToGlobal(QPoint(panel->width() / 2, 2));
            QCursor::setPos(above);
            (void)QTest::qWaitFor(
                [&] { return QCursor::pos() == above && !list()->viewport()->underMouse(); }, 5000);
            QTest::mouseMove(list()->viewport(), point);
            // The selector is set as the row's index widget, so its presence there shows that the
            // list noticed the pointer.
            opened = QTest::qWaitFor([&] { return list()->indexWidget(index) != nullptr; }, 5000);
        }
        if (!opened)
            return nullptr;
        // Gives the selector, or a widget inside it, when one covers the point. Over a bare part
        // of the row there is no child and the viewport takes the press. Null is returned earlier
        // for one case only: the selector never opened.
        QWidget* under = list()->viewport()->childAt(point);
        return under ? under : list()->viewport();
    }

    // Members are destroyed from the last to the first, so the testers let go of the models before
    // the window deletes the panel. Keep the window declared ahead of the testers.
    std::unique_ptr<QWidget> window;
    // Owned by the window as its child widget; it must not be deleted here.
    CopilotPanel* panel = nullptr;
    SessionManager* manager = nullptr;
    std::unique_ptr<QAbstractItemModelTester> suggestionTester;
    std::unique_ptr<QAbstractItemModelTester> chatTester;
};

// Builds the suggestion before it enters the session, so the test knows its id and can find its
// card later. An empty trigger stands for a suggestion without context.
Suggestion made(SuggestionCategory category, const QString& text, double confidence = 0.9,
                const QString& trigger = {}) {
    Suggestion suggestion = Suggestion::create(category, text, confidence, trigger);
    return suggestion;
}

// What another application reads from the display's clipboard.
QString displayClipboard() {
    // A separate process does the reading because an application that owns the clipboard gets its
    // own data back without asking the display. Only an outside reader shows that the text can
    // really be fetched.
    QProcess probe;
    probe.start(QStringLiteral(NUVRA_CLIPBOARD_PROBE), {});
    // The copying process answers the probe's request from its event loop, so it must keep running.
    if (!QTest::qWaitFor([&] { return probe.state() == QProcess::NotRunning; }, 10000))
        return QStringLiteral("<probe hung>");
    // A probe that could not be started is not running either, so it ends up here with an empty
    // string and not with the text for a hung probe.
    return QString::fromUtf8(probe.readAllStandardOutput());
}

// Tags, a bare ampersand and a link in one string. Treated as rich text it would read "bold & x
// link", so any place that interprets the text instead of showing it as written gives itself away.
const QString markup = QStringLiteral("<b>bold</b> & <i>x</i> <a href='http://a'>link</a>");

} // namespace

// Each test has its own rig and, where it needs one, its own panel window. Suggestions, phases and
// flags are put into the session manager through the seam, and the panel has to follow them;
// presses go to the places where the delegate draws its parts. Tests that use the keyboard first
// wait until takesKeys succeeds, because keys sent earlier are lost.
class CopilotPanelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Takes the body through its pages: no suggestions at all, the list, an archived view with
    // nothing in it, and an active view whose suggestions have all been archived. The last one has
    // its own page because the session is not empty.
    void emptyStatesAndTheFilterFollowTheSuggestions() {
        test::PanelRig rig;
        PanelWindow view(rig);
        QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));
        QCOMPARE(view.page()->objectName(), QStringLiteral("noSuggestionsState"));
        QVERIFY(!view.panel->findChild<QWidget*>(QStringLiteral("suggestionFilter"))->isVisible());

        // The first suggestion brings the filter and a section.
        const Suggestion first = made(SuggestionCategory::fact, QStringLiteral("Revenue grew 12%."));
        SessionManagerTestSeam::appendSuggestions(*rig.sessionManager, {first});
        QCOMPARE(view.page(), view.list());
        QVERIFY(view.panel->findChild<QWidget*>(QStringLiteral("suggestionFilter"))->isVisible());
        QCOMPARE(view.button("activeSegment")->text(), QStringLiteral("Active (1)"));
        QCOMPARE(view.button("archivedSegment")->text(), QStringLiteral("Archived (0)"));
        // The top level counts sections and not cards; one fact makes one section.
        QCOMPARE(view.model()->rowCount(), 1);

        // The archived view of an all-active session: its own empty state, the filter stays.
        QTest::mouseClick(view.button("archivedSegment"), Qt::LeftButton);
        QVERIFY(view.model()->showArchived());
        QCOMPARE(view.page()->objectName(), QStringLiteral("noArchivedState"));
        QVERIFY(view.button("archivedSegment")->isVisible());

        // Archiving the only active suggestion, then "View Archived".
        QTest::mouseClick(view.button("activeSegment"), Qt::LeftButton);
        // The filter is back on active before this lookup, since cardOf finds listed cards only
        // and would give an invalid index in the archived view.
        view.click(view.cardOf(first.id), Part::archiveButton);
        QCOMPARE(view.page()->objectName(), QStringLiteral("allArchivedState"));
        QCOMPARE(view.button("activeSegment")->text(), QStringLiteral("Active (0)"));
        QCOMPARE(view.button("archivedSegment")->text(), QStringLiteral("Archived (1)"));
        QTest::mouseClick(view.panel->findChild<QToolButton*>(QStringLiteral("viewArchivedButton")),
                          Qt::LeftButton);
        QVERIFY(view.model()->showArchived());
        QVERIFY(view.button("archivedSegment")->isChecked());
        QCOMPARE(view.page(), view.list());
        QVERIFY(view.cardOf(first.id).isValid());
        // In the archived view the same section button restores, so its label has to follow the
        // filter.
        QCOMPARE(view.delegate()->sectionButtonText(), QStringLiteral("Restore All"));
    }

    void theHeaderShowsTheCopilotsState() {
        test::PanelRig rig;
        PanelWindow view(rig);
        QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));
        auto* spinner = view.panel->findChild<QProgressBar*>(QStringLiteral("generatingSpinner"));
        auto* paused = view.panel->findChild<QLabel*>(QStringLiteral("copilotPausedBadge"));
        QVERIFY(!spinner->isVisible() && !paused->isVisible());

        QToolButton* pause = view.button("copilotPauseButton");
        QCOMPARE(pause->toolTip(), QStringLiteral("Pause AI Copilot"));
        QTest::mouseClick(pause, Qt::LeftButton);
        QVERIFY(rig.sessionManager->isCopilotPaused());
        QCOMPARE(SymbolIcon::symbolOf(pause), QStringLiteral("play.circle.fill"));
        QCOMPARE(pause->toolTip(), QStringLiteral("Resume AI Copilot"));
        QVERIFY(paused->isVisible());
        // Both flags: the spinner wins.
        SessionManagerTestSeam::setIsGeneratingSuggestions(*rig.sessionManager, true);
        QVERIFY(spinner->isVisible());
        QVERIFY(!paused->isVisible());
        QCOMPARE(spinner->accessibleName(), QStringLiteral("Generating suggestions"));

        QToolButton* order = view.button("orderButton");
        // The tooltip and the arrow name the order now in force, not the one a press would bring:
        // after the press the list is oldest first and the tooltip says so.
        QCOMPARE(order->toolTip(), QStringLiteral("Newest first"));
        QCOMPARE(SymbolIcon::symbolOf(order), QStringLiteral("arrow.down"));
        QTest::mouseClick(order, Qt::LeftButton);
        QVERIFY(!view.model()->newestFirst());
        QCOMPARE(order->toolTip(), QStringLiteral("Oldest first"));
        QCOMPARE(SymbolIcon::symbolOf(order), QStringLiteral("arrow.up"));
    }

    void archiveAndRestoreMakeOneChangeEach_data() {
        QTest::addColumn<bool>("wholeSection");
        QTest::newRow("one card") << false;
        QTest::newRow("a section") << true;
    }

    // Archiving a whole section must be a single edit of the session: three cards change and
    // sessionChanged is sent once, not three times. The restore is held to the same rule.
    void archiveAndRestoreMakeOneChangeEach() {
        QFETCH(bool, wholeSection);
        test::PanelRig rig;
        QList<Suggestion> suggestions;
        for (int i = 0; i < 3; ++i)
            suggestions.append(made(SuggestionCategory::question, QStringLiteral("Question %1?").arg(i)));
        // The order becomes Question 0, the fact, Question 1, Question 2. The fact thus sits
        // between the questions, which shows that the section's button goes by category and not by
        // a run of neighbours, and suggestions[2] is Question 1.
        suggestions.insert(1, made(SuggestionCategory::fact, QStringLiteral("A fact.")));
        SessionManagerTestSeam::appendSuggestions(*rig.sessionManager, suggestions);
        PanelWindow view(rig);
        QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));
        // Counts in the session itself, so a card that only disappeared from the view would not
        // pass as archived.
        const auto archivedCount = [&] {
            int count = 0;
            for (const Suggestion& suggestion : rig.sessionManager->session().suggestions)
                count += suggestion.isArchived ? 1 : 0;
            return count;
        };

        // Set up after the suggestions were appended, so those changes are not counted.
        QSignalSpy changes(rig.sessionManager.get(), &SessionManager::sessionChanged);
        const QModelIndex questions = view.model()->sectionIndex(SuggestionCategory::question);
        if (wholeSection)
            view.click(questions, Part::sectionButton);
        else
            view.click(view.cardOf(suggestions[2].id), Part::archiveButton);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(archivedCount(), wholeSection ? 3 : 1);
        QVERIFY(!rig.sessionManager->session().suggestions[1].isArchived); // the fact stays
        QCOMPARE(view.button("archivedSegment")->text(),
                 QStringLiteral("Archived (%1)").arg(wholeSection ? 3 : 1));

        // Back from the archived view: the card's button restores, the section's says "Restore All".
        view.showArchived(true);
        // Emptied after the filter switch, so that the count of one further down covers the
        // restore alone.
        changes.clear();
        // Looked up again because the earlier index belonged to the active listing, which the
        // filter has replaced.
        const QModelIndex archived = view.model()->sectionIndex(SuggestionCategory::question);
        const QRect row = view.list()->visualRect(view.cardOf(suggestions[2].id));
        const auto geometry = view.delegate()->cardGeometry(row, view.cardOf(suggestions[2].id));
        QCOMPARE(
            view.delegate()->toolTipAt(row, view.cardOf(suggestions[2].id), geometry.archiveButton.center()),
            QStringLiteral("Restore"));
        if (wholeSection)
            view.click(archived, Part::sectionButton);
        else
            view.click(view.cardOf(suggestions[2].id), Part::archiveButton);
        QCOMPARE(changes.count(), 1);
        // Zero in both rows: the single card was the only one archived in its row, and the
        // section's button brings back all three in the other.
        QCOMPARE(archivedCount(), 0);
        QCOMPARE(view.page()->objectName(), QStringLiteral("noArchivedState"));
    }

    void aSectionOpensAndClosesAndKeepsItsState() {
        test::PanelRig rig;
        const Suggestion fact = made(SuggestionCategory::fact, QStringLiteral("A fact."));
        SessionManagerTestSeam::appendSuggestions(*rig.sessionManager, {fact});
        PanelWindow view(rig);
        QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));
        const QModelIndex section = view.model()->sectionIndex(SuggestionCategory::fact);
        QVERIFY(view.list()->isExpanded(section));
        // The toggle changes the view and not the model, so the same section index may be used
        // again afterwards.
        view.click(section, Part::sectionToggle);
        QVERIFY(!view.list()->isExpanded(section));
        // Archived away and back: the section returns closed.
        view.click(section, Part::sectionButton);
        // The archived fact stays archived. It is the new one that gives the category a listed
        // suggestion again and so brings its section back.
        SessionManagerTestSeam::appendSuggestions(
            *rig.sessionManager, {made(SuggestionCategory::fact, QStringLiteral("Another."))});
        // The index is fetched anew, as the section's old row was removed together with its last
        // listed card.
        QVERIFY(!view.list()->isExpanded(view.model()->sectionIndex(SuggestionCategory::fact)));
    }

    void theKeyboardWalksTheListedSuggestionsAsAWhole() {
        test::PanelRig rig;
        // Arrival order question, fact, question, connection: newest first lists connection,
        // question, fact, question, which the sections show as question (2), fact, connection.
        const QList<Suggestion> suggestions = {made(SuggestionCategory::question, QStringLiteral("Q1")),
                                               made(SuggestionCategory::fact, QStringLiteral("F1")),
                                               made(SuggestionCategory::question, QStringLiteral("Q2")),
                                               made(SuggestionCategory::connection, QStringLiteral("C1"))};
        SessionManagerTestSeam::appendSuggestions(*rig.sessionManager, suggestions);
        PanelWindow view(rig);
        QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));
        // Straight after the window is exposed the list does not answer keys yet, and this holds
        // it to that. The next line repeats the probe until it is answered, and the probe leaves
        // no selection behind.
        QVERIFY(!view.takesKeys());
        QTRY_VERIFY_WITH_TIMEOUT(view.takesKeys(), 3000);

        const auto selectedText = [&] {
            const auto visible = view.visible();
            const auto index = view.selectedIndex();
            return index ? visible.at(*index).text : QString();
        };
        // Up on a fresh list takes the last, down on a fresh list the first.
        view.key(Qt::Key_Up);
        // Newest first, the positions are C1 at 0, Q2 at 1, F1 at 2 and Q1 at 3, so the last of
        // the four is the oldest suggestion.
        QCOMPARE(view.selectedIndex(), std::optional<int>(3));
        QCOMPARE(selectedText(), QStringLiteral("Q1"));
        // The delegate stores the id and the index is derived from it, so both are checked.
        QCOMPARE(view.delegate()->selectedId(), suggestions[0].id);
        view.key(Qt::Key_Down); // at the bottom it stays
        QCOMPARE(view.selectedIndex(), std::optional<int>(3));

        // Through the whole list in its own order, across the sections.
        QStringList walked;
        for (int i = 0; i < 3; ++i) {
            view.key(Qt::Key_Up);
            walked.append(selectedText());
        }
        // From position 3 the keys reach 2, 1 and 0. On screen Q2 stands above Q1 in the same
        // section, yet F1 comes between them: the selection follows the listing and jumps from one
        // section to another.
        QCOMPARE(walked, (QStringList{QStringLiteral("F1"), QStringLiteral("Q2"), QStringLiteral("C1")}));
        view.key(Qt::Key_Up); // at the top it stays
        QCOMPARE(view.selectedIndex(), std::optional<int>(0));

        // A new suggestion moves the indices: the selection goes.
        SessionManagerTestSeam::appendSuggestions(*rig.sessionManager,
                                                  {made(SuggestionCategory::fact, QStringLiteral("F2"))});
        // With newest first, F2 takes position 0 and C1 moves from 0 to 1. A selection kept by its
        // position would now stand on a different suggestion.
        QCOMPARE(view.selectedIndex(), std::nullopt);
        QVERIFY(view.delegate()->selectedId().isNull());
        view.key(Qt::Key_Down);
        // With the selection gone, Down starts at the top again, and that is now the new
        // suggestion.
        QCOMPARE(selectedText(), QStringLiteral("F2"));
    }

    void returnCopiesExactlyTheSelectedText() {
        test::PanelRig rig;
        // Spaces at the front, a space and a tab at the end, tags and a long dash: trimming,
        // stripping of tags or a wrong encoding would each change the copy.
        const QString text = QStringLiteral("  Ask about the <b>Q3</b> budget — owner? \t");
        SessionManagerTestSeam::appendSuggestions(*rig.sessionManager,
                                                  {made(SuggestionCategory::question, text)});
        PanelWindow view(rig);
        QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(view.takesKeys(), 3000);

        // A known text goes in first, so that a Return without a selection can be seen to leave
        // the clipboard alone.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        view.key(Qt::Key_Return); // no selection: nothing copied
        QCOMPARE(displayClipboard(), QStringLiteral("before"));
        view.key(Qt::Key_Down);
        view.key(Qt::Key_Return);
        QCOMPARE(displayClipboard(), text);
        // Return neither archives nor marks the card.
        QVERIFY(!rig.sessionManager->session().suggestions[0].isArchived);
        // The mark belongs to the copy button and the double click; the keyboard copies without
        // it.
        QVERIFY(!view.delegate()->isMarkedCopied(rig.sessionManager->session().suggestions[0].id));
    }

    void theCopyButtonAndADoubleClickCopyAndMarkTheCard() {
        test::PanelRig rig;
        const Suggestion first = made(SuggestionCategory::fact, QStringLiteral("The contract ends in May."));
        const Suggestion second = made(SuggestionCategory::fact, QStringLiteral("Dana owns the budget."));
        SessionManagerTestSeam::appendSuggestions(*rig.sessionManager, {first, second});
        PanelWindow view(rig);
        QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));

        constexpr int markMs = SuggestionCardDelegate::copiedMarkMs;
        const SuggestionCardDelegate* delegate = view.delegate();
        // Captures the delegate's pointer and the id by value, because the check is run again
        // later, from within the timed waits.
        const auto firstMarked = [delegate, id = first.id] { return delegate->isMarkedCopied(id); };
        view.click(view.cardOf(first.id), Part::copyButton);
        QVERIFY(firstMarked());
        QVERIFY(!view.delegate()->isMarkedCopied(second.id));
        // The mark stands its whole time: it is still there when a timer a little shorter, started
        // after the press, fires.
        QVERIFY(test::readWhenDue(markMs - 300, firstMarked, false));
        // Pressed when the first mark has only about 300 milliseconds left, so the card is marked
        // just before and just after this press.
        view.click(view.cardOf(first.id), Part::copyButton);
        QVERIFY(firstMarked());
        // The second press does not lengthen the first one's mark: the mark has gone when a timer
        // of the mark's length, started at the second press, fires.
        QVERIFY(!test::readWhenDue(markMs, firstMarked, true));
        // Read last: reading the display's clipboard from another process can outlast the mark.
        QCOMPARE(displayClipboard(), first.text);

        // The clipboard holds the first card's text at this point, so the second card's text can
        // only come from the double click.
        view.click(view.cardOf(second.id), Part::card, true);
        QCOMPARE(displayClipboard(), second.text);
    }

    // The archived column sets the card's state and the filter together. Archive and restore thus
    // press the same part of the card and differ only in where the card starts.
    void aPointerThatArrivesFirstWorksTheCard_data() {
        QTest::addColumn<Part>("part");
        QTest::addColumn<bool>("twice");
        QTest::addColumn<bool>("archived");
        QTest::newRow("copy") << Part::copyButton << false << false;
        QTest::newRow("archive") << Part::archiveButton << false << false;
        QTest::newRow("restore") << Part::archiveButton << false << true;
        QTest::newRow("double click on the card") << Part::card << true << false;
        QTest::newRow("double click on the text") << Part::text << true << false;
    }

    // Here the press goes to whatever widget lies under the pointer, while PanelWindow::click
    // sends it straight to the viewport. Once the pointer has arrived, the text selector may cover
    // the point, and the card has to work through it.
    void aPointerThatArrivesFirstWorksTheCard() {
        QFETCH(Part, part);
        QFETCH(bool, twice);
        QFETCH(bool, archived);
        test::PanelRig rig;
        Suggestion card = made(SuggestionCategory::fact, QStringLiteral("The contract ends in May."));
        card.isArchived = archived;
        // This second card stays active in every row, so the counts on the segments show that only
        // the pressed card moved.
        const Suggestion other = made(SuggestionCategory::fact, QStringLiteral("Dana owns the budget."));
        SessionManagerTestSeam::appendSuggestions(*rig.sessionManager, {card, other});
        PanelWindow view(rig);
        // Sets the filter that lists the card; under the other one cardOf would not find it.
        view.showArchived(archived);
        QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));

        const QModelIndex index = view.cardOf(card.id);
        const QPoint point = view.pointOf(index, part);
        // Checked before the pointer moves, so a wrong point is told apart from a press that did
        // not work.
        QCOMPARE(view.delegate()->partAt(view.list()->visualRect(index), index, point), part);
        QWidget* under = view.arrive(index, point);
        QVERIFY2(under, "the text selector did not open under the pointer");
        // The point was computed for the viewport, but the event goes to the widget found there,
        // which counts from its own corner. When that widget is the viewport itself, the point
        // stays the same.
        const QPoint local = under->mapFrom(view.list()->viewport(), point);
        if (twice) {
            // A real double click begins with an ordinary press and release, so those are sent
            // first; the single click must not spoil what the double click does.
            QTest::mouseClick(under, Qt::LeftButton, {}, local);
            QTest::mouseDClick(under, Qt::LeftButton, {}, local);
        } else {
            QTest::mouseClick(under, Qt::LeftButton, {}, local);
        }

        if (part == Part::archiveButton) {
            QCOMPARE(rig.sessionManager->session().suggestions[0].isArchived, !archived);
            QCOMPARE(view.button("archivedSegment")->text(),
                     QStringLiteral("Archived (%1)").arg(archived ? 0 : 1));
            // Archiving takes the segments from 2 active and 0 archived to 1 and 1; restoring
            // takes them from 1 and 1 to 2 and 0.
            QCOMPARE(view.button("activeSegment")->text(),
                     QStringLiteral("Active (%1)").arg(archived ? 2 : 1));
        } else {
            QVERIFY(view.delegate()->isMarkedCopied(card.id));
            QVERIFY(!rig.sessionManager->session().suggestions[0].isArchived);
            QCOMPARE(displayClipboard(), card.text);
        }
    }

    void aCardsTextIsSelectedByADrag() {
        test::PanelRig rig;
        const Suggestion card = made(SuggestionCategory::fact, QStringLiteral("The contract ends in May."));
        SessionManagerTestSeam::appendSuggestions(*rig.sessionManager, {card});
        PanelWindow view(rig);
        QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));

        const QModelIndex index = view.cardOf(card.id);
        const QPoint from = view.pointOf(index, Part::text);
        QWidget* under = view.arrive(index, from);
        // The cast is null when the point fell to the viewport or to another kind of widget, since
        // only the selector is expected to be a label there.
        auto* selector = qobject_cast<QLabel*>(under);
        QVERIFY2(selector, "no text selector under the pointer");
        QCOMPARE(selector->objectName(), QStringLiteral("suggestionTextSelector"));
        // The point lies 2 pixels inside the text, so taking 2 off puts the press at its left edge
        // and the selection begins with the first letter.
        const QPoint start = selector->mapFrom(view.list()->viewport(), from) - QPoint(2, 0);
        QTest::mousePress(selector, Qt::LeftButton, {}, start);
        // The end is measured in the selector's own font, so the drag covers the same words
        // whatever font the desktop uses.
        const int end = QFontMetrics(selector->font()).horizontalAdvance(QStringLiteral("The contract"));
        for (int x = start.x(); x <= end; x += 8)
            QTest::mouseMove(selector, QPoint(x, start.y()));
        // The steps of 8 pixels can stop short of the end. With an end at 75, a drag from 0 would
        // reach 72, and this last move covers the rest.
        QTest::mouseMove(selector, QPoint(end, start.y()));
        QTest::mouseRelease(selector, Qt::LeftButton, {}, QPoint(end, start.y()));
        // A part of the text, from its start to about where the pointer let go.
        const QString selected = selector->selectedText();
        // "The contr" is enough, since rounding in the font's widths may cost a letter or two at
        // the end. The selection must still be shorter than the 25 characters of the whole text,
        // or the drag would have taken everything.
        QVERIFY2(selected.startsWith(QStringLiteral("The contr")) && selected.size() < card.text.size(),
                 qPrintable(selected));
        // A drag is no click: the card is neither copied nor archived.
        QVERIFY(!view.delegate()->isMarkedCopied(card.id));
        QVERIFY(!rig.sessionManager->session().suggestions[0].isArchived);
    }

    // The roles are read from the model, so the window need not be exposed for this test.
    void theCardSpeaksItsCategoryAndText() {
        test::PanelRig rig;
        const Suggestion suggestion = made(SuggestionCategory::question, QStringLiteral("Who signs off?"));
        SessionManagerTestSeam::appendSuggestions(*rig.sessionManager, {suggestion});
        PanelWindow view(rig);
        const QModelIndex card = view.cardOf(suggestion.id);
        QCOMPARE(card.data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Question suggestion: Who signs off?"));
        QCOMPARE(card.data(Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("Double-click to copy to clipboard"));
    }

    // Each limit is tried on the value itself and just under it: 0.8 is still High and 0.7999 is
    // Med, 0.5 is still Med and 0.4999 is Low. The secondary colour comes from the light palette,
    // so the test has to ask the badge with that same palette.
    void theBadgeReadsTheConfidence_data() {
        QTest::addColumn<double>("confidence");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        const QColor secondary = StyleKit::secondaryText(NuvraTheme::lightPalette());
        QTest::newRow("1") << 1.0 << QStringLiteral("High") << NuvraTheme::green();
        QTest::newRow("0.8") << 0.8 << QStringLiteral("High") << NuvraTheme::green();
        QTest::newRow("0.7999") << 0.7999 << QStringLiteral("Med") << NuvraTheme::accent();
        QTest::newRow("0.5") << 0.5 << QStringLiteral("Med") << NuvraTheme::accent();
        QTest::newRow("0.4999") << 0.4999 << QStringLiteral("Low") << secondary;
        QTest::newRow("0") << 0.0 << QStringLiteral("Low") << secondary;
    }

    void theBadgeReadsTheConfidence() {
        QFETCH(double, confidence);
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        // The badge answers from the number and a palette alone, so no rig or panel is built.
        const ConfidenceBadge badge(confidence);
        QCOMPARE(badge.text(), text);
        QCOMPARE(badge.color(NuvraTheme::lightPalette()), colour);
    }

    void aTriggerContextIsShownAsWritten() {
        test::PanelRig rig;
        const Suggestion withContext = made(SuggestionCategory::connection, markup, 0.6, markup);
        const Suggestion without = made(SuggestionCategory::connection, QStringLiteral("Plain."), 0.6);
        SessionManagerTestSeam::appendSuggestions(*rig.sessionManager, {withContext, without});
        PanelWindow view(rig);
        QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));

        const QModelIndex card = view.cardOf(withContext.id);
        const QRect row = view.list()->visualRect(card);
        const auto geometry = view.delegate()->cardGeometry(row, card);
        // The mark has a rectangle only when the suggestion carries a trigger context; the second
        // card, made without one, must give an empty rectangle.
        QVERIFY(!geometry.infoMark.isEmpty());
        const QString tip = view.delegate()->toolTipAt(row, card, geometry.infoMark.center());
        QTextDocument shown;
        // Tooltips render rich text, so the context has to be escaped to survive. Reading the tip
        // as HTML undoes the escaping: a correct tip gives the markup back letter by letter, an
        // unescaped one would lose its tags.
        shown.setHtml(tip);
        QCOMPARE(shown.toPlainText(), QStringLiteral("Triggered by: \"%1\"").arg(markup));
        QCOMPARE(view.delegate()->toolTipAt(row, card, geometry.copyButton.center()),
                 QStringLiteral("Copy to clipboard"));
        QCOMPARE(view.delegate()->toolTipAt(row, card, geometry.archiveButton.center()),
                 QStringLiteral("Archive"));
        const QModelIndex plain = view.cardOf(without.id);
        QVERIFY(view.delegate()->cardGeometry(view.list()->visualRect(plain), plain).infoMark.isEmpty());

        // The text selector that opens under the pointer shows the text as written too.
        // (The view reports the row under the pointer through `entered`; another test's window on
        // the shared display may stand where the pointer is, so the row is entered directly.)
        Q_EMIT view.list()->entered(card);
        QVERIFY(view.list()->indexWidget(card));
        auto* selector = qobject_cast<QLabel*>(view.list()->indexWidget(card));
        QVERIFY(selector);
        // Plain text is demanded outright because a label left to detect the format itself would
        // take these tags for rich text.
        QCOMPARE(selector->textFormat(), Qt::PlainText);
        QCOMPARE(selector->text(), markup);
        QVERIFY(selector->textInteractionFlags() & Qt::TextSelectableByMouse);
    }

    // The ticker runs only while two things hold together: the session is recording and the panel
    // can be seen. The test takes each of them away in turn and expects the ticker to stop at
    // once.
    void theAgesMoveWithTheSharedTickerWhileRecording() {
        test::PanelRig rig;
        SessionManagerTestSeam::appendSuggestions(
            *rig.sessionManager, {made(SuggestionCategory::fact, QStringLiteral("A fact."))});
        PanelWindow view(rig);
        QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));
        // The ticker is looked up by session manager, so this is the same one the panel uses and
        // not a second clock made for the test.
        PanelTicker& ticker = PanelTicker::of(*rig.sessionManager);
        QVERIFY(!ticker.isRunning());
        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::recording);
        QVERIFY(ticker.isRunning());
        view.window->hide();
        QVERIFY(!ticker.isRunning());
        // The phase did not change while the window was hidden, so showing it again must be enough
        // to restart the ticker.
        view.window->show();
        QVERIFY(ticker.isRunning());
        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::idle);
        QVERIFY(!ticker.isRunning());
    }

    void theTextSizeSettingScalesThePanel() {
        test::PanelRig rig;
        const Suggestion suggestion = made(SuggestionCategory::fact, QStringLiteral("A fact that wraps."));
        SessionManagerTestSeam::appendSuggestions(*rig.sessionManager, {suggestion});
        PanelWindow view(rig);
        QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));
        auto* title = view.panel->findChild<QLabel*>(QStringLiteral("copilotTitleText"));
        const qreal titleSize = title->font().pointSizeF();
        // Taken before the change, since the height depends on the font and how the text wraps,
        // and no fixed number would hold.
        const int cardHeight = view.list()->visualRect(view.cardOf(suggestion.id)).height();
        rig.settings->setTextSizeMultiplier(1.4);
        QVERIFY(title->font().pointSizeF() > titleSize);
        // The label's font is compared at once but the row's height is polled, because an item
        // view may put its layout off until the event loop runs.
        QTRY_VERIFY(view.list()->visualRect(view.cardOf(suggestion.id)).height() > cardHeight);
    }

    void theHandleSetsTheChatHeightOneToOne() {
        test::PanelRig rig;
        rig.settings->setLiveChatEnabled(true);
        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::recording);
        // Taller than the other windows here, so that the chat has room to grow to its upper limit
        // of 400 beside the suggestions.
        PanelWindow view(rig, {460, 900});
        QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));
        auto* handle = view.panel->findChild<ChatResizeHandle*>();
        auto* chat = view.panel->findChild<QWidget*>(QStringLiteral("chatSection"));
        QVERIFY(handle->isVisible());
        QCOMPARE(handle->height(), ChatResizeHandle::hitHeight);
        QCOMPARE(handle->cursor().shape(), Qt::SizeVerCursor);
        QCOMPARE(view.chatHeight(), 180);
        QCOMPARE(chat->height(), 180);

        const QPoint start = handle->mapToGlobal(QPoint(handle->width() / 2, 6));
        // The handle moves as the chat grows: each move is aimed at the screen, not at the handle.
        const auto moveTo = [&](int dy) {
            QTest::mouseMove(handle, handle->mapFromGlobal(start + QPoint(0, dy)));
            // Lets the layout move the handle to its new place before the next position is worked
            // out from it.
            QCoreApplication::processEvents();
        };
        QTest::mousePress(handle, Qt::LeftButton, {}, handle->mapFromGlobal(start));
        moveTo(-5); // under the drag's minimum distance
        QCOMPARE(view.chatHeight(), 180);
        moveTo(-300);
        // 180 plus 300 would be 480, so the upper limit of 400 holds it.
        QCOMPARE(view.chatHeight(), 400);
        moveTo(-100);
        // The height is counted from the press, 180 plus 100, and not from the last move. Coming
        // back 200 pixels from the limited 400 would have given 200, and the handle would no
        // longer match the pointer.
        QCOMPARE(view.chatHeight(), 280);
        // The fixed height changes with the drag, while the widget's real height follows when the
        // layout has run, so only this one is polled.
        QTRY_COMPARE(chat->height(), 280);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(start + QPoint(0, -100)));

        // The handle has moved with the chat, so the second drag takes its starting point from the
        // new place.
        const QPoint again = handle->mapToGlobal(QPoint(handle->width() / 2, 6));
        QTest::mousePress(handle, Qt::LeftButton, {}, handle->mapFromGlobal(again));
        QTest::mouseMove(handle, handle->mapFromGlobal(again + QPoint(0, 120)));
        // The second drag starts from the 280 left by the first one: 280 minus 120 is 160.
        QCOMPARE(view.chatHeight(), 160);
        QTest::mouseMove(handle, handle->mapFromGlobal(again + QPoint(0, 300)));
        // 280 minus 300 would fall below zero; the lower limit keeps 100.
        QCOMPARE(view.chatHeight(), 100);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromGlobal(again + QPoint(0, 300)));
        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::idle);
    }

    // Both conditions are needed: the chat shows only with the setting on and the session
    // recording. One row turns the setting off and the rest try other phases, among them
    // processing, which follows a recording.
    void theChatAreaFollowsTheSettingAndThePhase_data() {
        QTest::addColumn<bool>("liveChat");
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<bool>("shown");
        QTest::newRow("on, recording") << true << Phase::recording << true;
        QTest::newRow("off, recording") << false << Phase::recording << false;
        QTest::newRow("on, ready") << true << Phase::ready << false;
        QTest::newRow("on, processing") << true << Phase::processing << false;
        QTest::newRow("on, idle") << true << Phase::idle << false;
    }

    void theChatAreaFollowsTheSettingAndThePhase() {
        QFETCH(bool, liveChat);
        QFETCH(Phase, phase);
        QFETCH(bool, shown);
        test::PanelRig rig;
        PanelWindow view(rig);
        QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));
        auto* handle = view.panel->findChild<ChatResizeHandle*>();
        auto* chat = view.panel->findChild<QWidget*>(QStringLiteral("chatSection"));
        QVERIFY(!handle->isVisible() && !chat->isVisible());

        // The panel already exists here, so the setting and the phase must both be followed live
        // and not only read when it is built.
        rig.settings->setLiveChatEnabled(liveChat);
        SessionManagerTestSeam::setPhase(*rig.sessionManager, phase);
        QCOMPARE(handle->isVisible(), shown);
        QCOMPARE(chat->isVisible(), shown);
        QCOMPARE(view.chatSection()->isVisibleTo(view.panel), shown);
        // Either switch takes it away at once; the height outlives it.
        rig.settings->setLiveChatEnabled(!liveChat);
        // In the row that began with the setting off, this flip turns it on during a recording, so
        // the chat appears. In the rows that began with it on, it goes or stays hidden.
        QCOMPARE(chat->isVisible(), !liveChat && phase == Phase::recording);
        rig.settings->setLiveChatEnabled(true);
        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::idle);
        QVERIFY(!chat->isVisible());
        // The height is kept apart from the visibility: the chat is hidden by now and its 180
        // still stands.
        QCOMPARE(view.chatHeight(), 180);
    }

    // A provider that fails every request leaves the empty state up; one quiet line under the header
    // says why, on one line however long the reason, until a request succeeds again.
    void aFailingProviderIsShownInOneQuietLine() {
        test::PanelRig rig;
        test::LoopbackHttpServer server;
        QVERIFY(server.listen());
        bool failing = true;
        // The flag is captured by reference and read at each request, so the test can mend the
        // provider in the middle of a recording without changing the handler.
        server.setHandler([&failing](const test::RecordedRequest&) {
            // The body has a line break between its two fields and 300 filler letters, so the
            // panel has to fold the break and cut the text to get it onto one line.
            if (failing)
                return test::Reply::json(500, "{\"error\": \"model crashed\",\n\"detail\": \"" +
                                                  QByteArray(300, 'x') + "\"}");
            const QJsonObject suggestion{{QStringLiteral("category"), QStringLiteral("question")},
                                         {QStringLiteral("text"), QStringLiteral("Who signs off?")},
                                         {QStringLiteral("confidence"), 0.8}};
            // The suggestions travel as JSON text inside the message's content, so they are turned
            // into a string first and then placed in the outer object, which is serialised again.
            const QByteArray content =
                QJsonDocument(QJsonObject{{QStringLiteral("suggestions"), QJsonArray{suggestion}}})
                    .toJson(QJsonDocument::Compact);
            const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                                      {QStringLiteral("content"), QString::fromUtf8(content)}};
            return test::Reply::json(
                200, QJsonDocument(QJsonObject{{QStringLiteral("model"), QStringLiteral("llama3")},
                                               {QStringLiteral("done"), true},
                                               {QStringLiteral("message"), message}})
                         .toJson(QJsonDocument::Compact));
        });
        // Puts in the real client factory, so that requests go over HTTP to the loopback server
        // and its status and body reach the panel the way a provider's would.
        rig.settings->setAIProviderFactory(makeProviderClient);
        rig.settings->setAiProvider(AIProviderType::ollama);
        rig.settings->setOllamaBaseURL(server.baseUrl().toString());
        rig.settings->setAiModel(QStringLiteral("llama3"));
        // A round every second lets the first failure, and later the recovery, fall well within
        // the 20-second waits.
        rig.settings->setSuggestionIntervalSeconds(1);
        PanelWindow view(rig);
        QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));
        auto* line = view.panel->findChild<QLabel*>(QStringLiteral("suggestionFailureLine"));
        QVERIFY(line);
        QVERIFY(!line->isVisible());

        QVERIFY(rig.startRecording());
        rig.recognition()->deliver(QStringLiteral("Who signs off on the budget?"), true, 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), 20000);
        QCOMPARE(line->textFormat(), Qt::PlainText);
        // The tooltip carries the reason that the line itself has to cut, so the text from the
        // server is looked for here.
        QVERIFY2(line->toolTip().startsWith(QStringLiteral("Suggestions are failing: API error (500): ")),
                 qPrintable(line->toolTip()));
        QVERIFY(line->toolTip().contains(QStringLiteral("model crashed")));
        QVERIFY(!line->text().contains(QLatin1Char('\n')));
        // The last character is the ellipsis, the sign that the text was shortened and did not
        // merely fit.
        QVERIFY(line->text().endsWith(QChar(0x2026)));
        // A label of two lines would be at least twice the line spacing high, so a smaller height
        // proves a single line.
        QVERIFY(line->height() < 2 * line->fontMetrics().lineSpacing());
        QVERIFY(line->width() <= view.panel->width());
        QCOMPARE(view.page(), view.panel->findChild<QWidget*>(QStringLiteral("noSuggestionsState")));

        failing = false;
        // Waits for the suggestion in the session and not for the line to go. The line must then
        // already be hidden, with no further wait.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.sessionManager->session().suggestions.isEmpty(), 20000);
        QVERIFY(!line->isVisible());
    }

    // The empty state's title and line under it read at 3 to 1 or more on the panel in both
    // appearances, measured in the panel's pixels: the strongest ink of each label against the
    // panel's ground around it.
    void emptyStateReadsInBothAppearances_data() { test::addLightAndDarkRows(); }
    void emptyStateReadsInBothAppearances() {
        QFETCH(bool, dark);
        test::useAppearance(dark);
        // A failed check returns from the test at once, so the light appearance is restored by the
        // guard and not by a last statement.
        const auto restore = qScopeGuard([] { test::useAppearance(false); });
        test::PanelRig rig;
        PanelWindow view(rig);
        QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));
        QCOMPARE(view.page()->objectName(), QStringLiteral("noSuggestionsState"));
        QVERIFY(test::appearanceApplied());
        // The grab shows the whole window, and the label areas are mapped into that window below.
        // One widget pixel is read as one image pixel, which holds at a device pixel ratio of 1.
        const QImage image = view.window->grab().toImage();
        QVERIFY(test::saveScreenshot(view.panel, QStringLiteral("copilot-empty"), dark));
        for (const char* name : {"emptyTitle", "emptyDetail"}) {
            auto* label = view.page()->findChild<QLabel*>(QLatin1String(name));
            QVERIFY(label && label->isVisible());
            const QRect area(label->mapTo(view.window.get(), QPoint()), label->size());
            // One pixel inside the label's corner, taken as bare ground; the colour there is what
            // the text is measured against.
            const QColor ground = image.pixelColor(area.left() + 1, area.top() + 1);
            // Two equal colours have a contrast of 1, the lowest there is, so a label without
            // visible ink stays at 1 and fails.
            qreal strongest = 1;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    strongest = std::max(strongest, StyleKit::contrast(image.pixelColor(x, y), ground));
            // The strongest pixel counts because the edges of the letters are blended with the
            // ground and would pull an average down.
            QVERIFY2(strongest >= 3,
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name)).arg(strongest)));
        }
    }

    void screenshotsLightAndDark_data() { test::addLightAndDarkRows(); }

    void screenshotsLightAndDark() {
        QFETCH(bool, dark);
        test::useAppearance(dark);
        test::PanelRig rig;
        rig.settings->setLiveChatEnabled(true);
        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::recording);
        // By the badge's limits of 0.8 and 0.5 these confidences give High, Med, Low and High, so
        // the picture holds each kind of badge. The second one also has a trigger context and so
        // shows the info mark.
        SessionManagerTestSeam::appendSuggestions(
            *rig.sessionManager,
            {made(SuggestionCategory::question,
                  QStringLiteral("Ask who owns the migration plan after the reorg."), 0.85),
             made(SuggestionCategory::fact, QStringLiteral("Last quarter's churn was 3.1%, down from 4.0%."),
                  0.55, QStringLiteral("churn went down")),
             made(
                 SuggestionCategory::connection,
                 QStringLiteral("This matches the vendor review notes from March: the same latency concern."),
                 0.3),
             made(SuggestionCategory::question, QStringLiteral("Is the launch date still the 14th?"), 0.9)});
        MeetingSession::ChatMessage exchange;
        exchange.id = QUuid::createUuid();
        exchange.question = QStringLiteral("What did Dana say about the budget?");
        exchange.answer = QStringLiteral("Dana said the budget is fixed at 40k until the review in June.");
        exchange.timestamp = Date::now();
        // The exchange goes in as an edit addressed to the session's id, before the panel is
        // built, so the chat has to show what the session already holds.
        rig.sessionManager->editSession(rig.sessionManager->session().id,
                                        SessionEdits::AppendChatMessage{exchange});
        PanelWindow view(rig, {480, 820});
        QVERIFY(QTest::qWaitForWindowExposed(view.window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(view.takesKeys(), 3000);
        // The probe before this left nothing selected, so this key puts the selection on the first
        // listed card for the picture.
        view.key(Qt::Key_Down);
        // Marks the fact about churn as copied. The mark lasts a limited time, so the picture is
        // taken straight after this check, with no wait in between.
        view.click(view.cardOf(rig.sessionManager->session().suggestions[1].id), Part::copyButton);
        QVERIFY(view.delegate()->isMarkedCopied(rig.sessionManager->session().suggestions[1].id));
        QVERIFY(test::saveScreenshot(view.panel, QStringLiteral("copilot-panel"), dark));
        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::idle);
        test::useAppearance(false);
    }
};

NUVRA_TEST(CopilotPanelTest)
#include "CopilotPanelTest.moc"
