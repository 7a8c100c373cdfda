// The transcript panel in a window of its own on the session's X server, over a real session
// manager: recordings on the engine's stand-ins (the scripted recognizer speaks), or a meeting put
// in place where the recording itself is not the subject. Driven with clicks and keys.
#include "AppearanceRows.h"
#include "PanelRig.h"
#include "PanelScreenshots.h"
#include "ScriptedRecognitionEngine.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"

#include "engine/SessionEdit.h"
#include "panels/SpeakerRenameSheet.h"
#include "panels/TranscriptFilterModel.h"
#include "panels/TranscriptListView.h"
#include "panels/TranscriptPanel.h"
#include "panels/UtteranceListModel.h"
#include "panels/UtteranceRow.h"
#include "ui/BreathingIcon.h"
#include "ui/SymbolIcon.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

using namespace nuvra;
using Phase = SessionManager::Phase;

namespace {

template <typename T = QWidget> T* child(const QWidget* parent, const char* name) {
    return parent->findChild<T*>(QLatin1String(name));
}

Utterance utterance(const QString& speaker, const QString& text, double timestamp) {
    Utterance u;
    u.id = QUuid::createUuid();
    u.speaker = speaker;
    u.text = text;
    u.timestamp = timestamp;
    return u;
}

// Types the text as key presses; letters beyond ASCII come as the keyboard sends a composed letter.
void type(QWidget* widget, const QString& text) {
    for (const QChar character : text) {
        if (character.unicode() < 0x80)
            QTest::keyClick(widget, char(character.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(character), Qt::NoModifier);
    }
}

// A meeting under way, as the session manager holds it after a few minutes of talk.
MeetingSession meetingSoFar() {
    MeetingSession session;
    session.title = QStringLiteral("Weekly sync");
    session.startTime = Date::now().addingSeconds(-300);
    session.utterances = {
        utterance(QStringLiteral("You"), QStringLiteral("Café opens at nine"), 4.2),
        utterance(QStringLiteral("Speaker 2"), QStringLiteral("The cafe is closed on Sunday"), 9.8),
        utterance(QStringLiteral("You"), QStringLiteral("Budget REVIEW is due tomorrow"), 61.0),
        utterance(QStringLiteral("Speaker 2"), QStringLiteral("We will review it later"), 125.5),
    };
    session.speakerNames.insert(QStringLiteral("Speaker 2"), QStringLiteral("Morgan"));
    return session;
}

// The panel as the live split holds it, in a window of its own, shown and active.
struct PanelWindow {
    test::PanelRig rig;
    QWidget window;
    TranscriptPanel* panel = nullptr;

    // `before` prepares the session manager before the panel opens over it.
    explicit PanelWindow(const std::function<void(test::PanelRig&)>& before = {}) {
        if (before)
            before(rig);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        panel = new TranscriptPanel(*rig.sessionManager, *rig.settings, &window);
        layout->addWidget(panel);
        window.resize(420, 520);
        window.show();
        window.activateWindow();
    }
    bool ready() { return QTest::qWaitForWindowActive(&window); }

    TranscriptListView* list() const { return panel->list(); }
    QScrollBar* bar() const { return list()->verticalScrollBar(); }
    const QList<Utterance>& utterances() const { return rig.sessionManager->session().utterances; }
    void say(const QString& text, bool isFinal, double at) { rig.recognition()->deliver(text, isFinal, at); }
    QWidget* page() const { return child<QStackedWidget>(panel, "transcriptContent")->currentWidget(); }
    QLineEdit* searchField() const { return child<QLineEdit>(panel, "searchField"); }

    // The list's row of an utterance, and where the user points at its parts.
    QModelIndex rowAt(int row) const { return panel->list()->model()->index(row, 0); }
    QPoint speakerOf(int row) const {
        return panel->row()->speakerRect(list()->visualRect(rowAt(row)), rowAt(row)).center();
    }
    QPoint wordsOf(int row) const {
        return panel->row()->textRect(list()->visualRect(rowAt(row)), rowAt(row)).center();
    }
    QPlainTextEdit* editorOf(int row) const {
        return qobject_cast<QPlainTextEdit*>(list()->indexWidget(rowAt(row)));
    }
    // The utterances whose rows hold an editor that takes typing: the one the user edits, if any.
    QList<QUuid> editedUtterances() const {
        QList<QUuid> edited;
        for (int row = 0; row < list()->model()->rowCount(); ++row)
            if (const QPlainTextEdit* editor = editorOf(row); editor && !editor->isReadOnly())
                edited.append(rowAt(row).data(UtteranceListModel::UtteranceIdRole).toUuid());
        return edited;
    }
    // The pointer comes to rest over the words of a row: the display's own pointer too, whose late
    // news of where it is would otherwise take the hover elsewhere.
    void hoverWords(int row) {
        const QPoint at = wordsOf(row);
        QCursor::setPos(list()->viewport()->mapToGlobal(at));
        QTest::mouseMove(list()->viewport(), at);
    }
    // A double click on the words, as the user makes it: the pointer comes to rest over them first.
    QPlainTextEdit* doubleClickWords(int row) {
        list()->scrollTo(rowAt(row));
        hoverWords(row);
        if (QPlainTextEdit* selectable = editorOf(row))
            QTest::mouseDClick(selectable->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
        else
            QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, wordsOf(row));
        return editorOf(row);
    }
    void pressCtrlF() { QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier); }
    // The user clicks into the field and types.
    void typeQuery(const QString& query) {
        QTest::mouseClick(searchField(), Qt::LeftButton);
        type(searchField(), query);
    }
    // The list shows its end: a scroll to a new row reaches it only with its last step.
    bool settled() const { return bar()->value() == bar()->maximum(); }
    // Nothing scrolls the list away from where it stands: a scroll would have begun as the change
    // that should not move it came in, and it would leave this place within its first steps. (A
    // loaded machine can only make this pass late, never fail it.)
    bool staysAt(int value) const {
        return !QTest::qWaitFor([this, value] { return bar()->value() != value; },
                                2 * TranscriptListView::scrollDurationMs);
    }
    // Every row in sight is as tall as its words make it, not as a guess had it.
    bool rowsInSightFitTheirWords() const {
        for (QModelIndex index = list()->indexAt(QPoint(0, 0)); index.isValid();
             index = list()->indexBelow(index)) {
            const QRect row = list()->visualRect(index);
            if (row.top() >= list()->viewport()->height())
                break;
            const QRect words = panel->row()->textRect(row, index);
            if (row.bottom() - words.bottom() != UtteranceRow::rowSpacing / 2 + UtteranceRow::verticalPadding)
                return false;
        }
        return true;
    }
    bool newestWhole() const {
        const QRect row = list()->visualRect(rowAt(list()->model()->rowCount() - 1));
        return row.top() >= 0 && row.bottom() < list()->viewport()->height();
    }
    bool searchVisible() const { return !child<QWidget>(panel, "searchBar")->isHidden(); }
    // The speaker rename sheet while it is open, else null.
    SpeakerRenameSheet* renameSheet() const {
        for (SpeakerRenameSheet* sheet : panel->window()->findChildren<SpeakerRenameSheet*>())
            if (sheet->isVisible())
                return sheet;
        return nullptr;
    }
    QStringList listedTexts() const {
        QStringList texts;
        for (int row = 0; row < panel->list()->model()->rowCount(); ++row)
            texts.append(rowAt(row).data().toString());
        return texts;
    }
};

} // namespace

class TranscriptPanelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // New utterances bring the list to the end; words that only grow the last one move nothing;
    // with a search open, an utterance the search hides moves nothing either.
    void followsTheNewestUtteranceOnly() {
        PanelWindow w;
        QVERIFY(w.ready());
        QAbstractItemModelTester tester(w.panel->list()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(w.rig.startRecording());
        for (int i = 1; i <= 24; ++i)
            w.say(QStringLiteral("line %1 of what was said in the meeting so far").arg(i), true, i);
        QTRY_COMPARE(w.utterances().size(), 24);
        QTRY_VERIFY(w.settled() && w.bar()->maximum() > 0 && w.bar()->value() == w.bar()->maximum());

        QSignalSpy resets(w.panel->list()->model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(w.panel->list()->model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(w.panel->list()->model(), &QAbstractItemModel::dataChanged);
        w.say(QStringLiteral("alpha"), false, 30);
        QTRY_COMPARE(w.utterances().size(), 25);
        QTRY_VERIFY(w.settled() && w.bar()->value() == w.bar()->maximum());
        QCOMPARE(inserted.size(), 1);

        // The user reads back; the recognizer grows the newest utterance meanwhile.
        w.bar()->setValue(0);
        w.say(QStringLiteral("alpha beta gamma delta epsilon"), false, 31);
        QTRY_COMPARE(w.utterances().last().text, QStringLiteral("alpha beta gamma delta epsilon"));
        QVERIFY(w.staysAt(0));
        QCOMPARE(w.utterances().size(), 25);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(resets.size(), 0);
        QVERIFY(!changed.isEmpty());
        for (const auto& change : std::as_const(changed))
            QCOMPARE(change.at(0).toModelIndex(), change.at(1).toModelIndex());

        // The next utterance scrolls to it.
        w.say(QStringLiteral("alpha beta gamma delta epsilon"), true, 32);
        w.say(QStringLiteral("omega"), false, 40);
        QTRY_COMPARE(w.utterances().size(), 26);
        QTRY_VERIFY(w.settled() && w.bar()->value() == w.bar()->maximum());

        // A search for the lines: an utterance it hides leaves the list where the user has it, one
        // it shows brings the list to it.
        w.pressCtrlF();
        QVERIFY(w.searchVisible());
        w.typeQuery(QStringLiteral("line"));
        QCOMPARE(w.panel->list()->model()->rowCount(), 24);
        w.bar()->setValue(0);
        w.say(QStringLiteral("omega"), true, 41);
        w.say(QStringLiteral("zeta"), false, 50);
        QTRY_COMPARE(w.utterances().size(), 27);
        QVERIFY(w.staysAt(0));
        QCOMPARE(w.panel->list()->model()->rowCount(), 24);
        w.say(QStringLiteral("zeta"), true, 51);
        w.say(QStringLiteral("one more line"), false, 60);
        QTRY_COMPARE(w.panel->list()->model()->rowCount(), 25);
        QTRY_VERIFY(w.settled() && w.bar()->value() == w.bar()->maximum());
    }

    // The newest utterance grows line by line while it is said: from the bottom of the list, all of
    // it stays in view; scrolled up, the list stays where the user has it until they come back.
    void aGrowingNewestUtteranceStaysInViewFromTheBottom() {
        PanelWindow w;
        QVERIFY(w.ready());
        MeetingSession session = meetingSoFar();
        for (int i = 1; i <= 20; ++i)
            session.utterances.append(
                utterance(QStringLiteral("You"), QStringLiteral("line %1 said before").arg(i), 130 + i));
        SessionManagerTestSeam::setSession(*w.rig.sessionManager, session);
        w.list()->scrollToLastRow();
        QTRY_VERIFY(w.settled() && w.bar()->maximum() > 0 && w.bar()->value() == w.bar()->maximum());

        Utterance newest = utterance(QStringLiteral("Speaker 2"), QStringLiteral("So"), 200);
        SessionManagerTestSeam::upsertUtterance(*w.rig.sessionManager, newest);
        QTRY_VERIFY(w.settled() && w.bar()->value() == w.bar()->maximum());
        const QModelIndex last = w.rowAt(w.panel->list()->model()->rowCount() - 1);
        // The words of one line, as the row first measures them.
        const int lineHeight = w.panel->row()->textRect(w.list()->visualRect(last), last).height();
        QVERIFY(lineHeight > 0);
        const auto wholeInView = [&] {
            const QRect row = w.list()->visualRect(last);
            return row.top() >= 0 && row.bottom() <= w.list()->viewport()->height();
        };
        const auto grow = [&] {
            newest.text += QStringLiteral(" and then we also talked about it");
            SessionManagerTestSeam::upsertUtterance(*w.rig.sessionManager, newest);
        };
        while (w.panel->row()->textRect(w.list()->visualRect(last), last).height() < 12 * lineHeight) {
            grow();
            QTRY_VERIFY2(wholeInView() && w.bar()->value() == w.bar()->maximum(),
                         qPrintable(QStringLiteral("%1 characters").arg(newest.text.size())));
        }

        // Scrolled up to read: the list keeps its place as the utterance grows on.
        w.bar()->setValue(w.bar()->maximum() / 2);
        const int readingAt = w.bar()->value();
        for (int i = 0; i < 4; ++i)
            grow();
        QVERIFY(w.staysAt(readingAt));
        QVERIFY(w.bar()->value() < w.bar()->maximum());

        // Back at the bottom, the list follows again.
        w.bar()->setValue(w.bar()->maximum());
        grow();
        grow();
        QTRY_VERIFY(wholeInView() && w.bar()->value() == w.bar()->maximum());
    }

    // Opened over a long meeting, the list shows its end with the newest utterance whole and every
    // row in sight as tall as its words; so too once the window is wider, and back at the top.
    void aLongMeetingOpensAtItsEndWithEveryRowInSightWhole() {
        PanelWindow w([](test::PanelRig& rig) {
            MeetingSession session = meetingSoFar();
            for (int i = 0; i < 3000; ++i)
                session.utterances.append(utterance(
                    i % 2 ? QStringLiteral("Speaker 2") : QStringLiteral("You"),
                    QStringLiteral("We should look at the figures for the next quarter again%1, %2.")
                        .arg(QStringLiteral(" before the review on Thursday").repeated(i % 5))
                        .arg(i),
                    130 + 4 * i));
            SessionManagerTestSeam::setSession(*rig.sessionManager, session);
        });
        QVERIFY(w.ready());
        QTRY_VERIFY(w.settled() && w.newestWhole() && w.rowsInSightFitTheirWords());

        w.window.resize(620, 520);
        QTRY_VERIFY(w.list()->viewport()->width() > 560);
        QTRY_VERIFY(w.settled() && w.newestWhole() && w.rowsInSightFitTheirWords());

        w.bar()->setValue(0);
        QTRY_VERIFY(w.rowsInSightFitTheirWords());
        QCOMPARE(w.list()->indexAt(QPoint(0, 0)), w.rowAt(0));
        QCOMPARE(w.bar()->value(), 0);

        // The next utterance still brings the list to its end.
        SessionManagerTestSeam::upsertUtterance(
            *w.rig.sessionManager,
            utterance(QStringLiteral("You"), QStringLiteral("One more thing."), 20000));
        QTRY_VERIFY(w.settled() && w.newestWhole() && w.rowsInSightFitTheirWords());
    }

    // The user corrects the utterance that the recognizer is still extending: the words the
    // recognizer adds meanwhile do not reach the open editor, the correction is what the meeting
    // keeps, and the words heard next make an utterance of their own.
    void anUtteranceEditedWhileStillGrowingKeepsTheEdit() {
        PanelWindow w;
        QVERIFY(w.ready());
        QAbstractItemModelTester tester(w.panel->list()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(w.rig.startRecording());
        w.say(QStringLiteral("the budjet is"), false, 1.0);
        QTRY_COMPARE(w.utterances().size(), 1);

        QPlainTextEdit* editor = w.doubleClickWords(0);
        QVERIFY(editor);
        QCOMPARE(editor->objectName(), QStringLiteral("utteranceEditor"));
        QCOMPARE(editor->toPlainText(), QStringLiteral("the budjet is"));
        QCOMPARE(w.editedUtterances(), QList<QUuid>{w.utterances()[0].id});
        QTRY_VERIFY(editor->hasFocus());
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("The budget is"));

        w.say(QStringLiteral("the budjet is ready"), false, 2.0);
        QTRY_COMPARE(w.utterances()[0].text, QStringLiteral("the budjet is ready"));
        QCOMPARE(editor->toPlainText(), QStringLiteral("The budget is"));
        QCOMPARE(w.editedUtterances(), QList<QUuid>{w.utterances()[0].id});

        QSignalSpy changes(w.rig.sessionManager.get(), &SessionManager::sessionChanged);
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(changes.size(), 1);
        QVERIFY(w.editedUtterances().isEmpty());
        QTRY_VERIFY(!w.editorOf(0) || w.editorOf(0)->isReadOnly());
        QCOMPARE(w.utterances()[0].text, QStringLiteral("The budget is"));

        w.say(QStringLiteral("the budjet is ready for review"), false, 3.0);
        QTRY_COMPARE(w.utterances().size(), 2);
        QCOMPARE(w.utterances()[0].text, QStringLiteral("The budget is"));
        QCOMPARE(w.utterances()[1].text, QStringLiteral("for review"));
        QCOMPARE(w.listedTexts(),
                 (QStringList{QStringLiteral("The budget is"), QStringLiteral("for review")}));
    }

    // Under a search, the recognizer may revise the words of the utterance being edited so that
    // they no longer match; the row stays listed, and with it the editor and the user's typing.
    void theRowBeingEditedStaysListedUnderASearch() {
        PanelWindow w;
        QVERIFY(w.ready());
        QAbstractItemModelTester tester(w.panel->list()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        SessionManagerTestSeam::setSession(*w.rig.sessionManager, meetingSoFar());
        w.pressCtrlF();
        w.typeQuery(QStringLiteral("due tomorrow"));
        QCOMPARE(w.panel->list()->model()->rowCount(), 1);
        QPlainTextEdit* editor = w.doubleClickWords(0);
        QVERIFY(editor && !editor->isReadOnly());
        QTest::keyClicks(editor, QStringLiteral(" noon"));

        Utterance revised = w.utterances()[2];
        revised.text = QStringLiteral("Budget review is due on Friday");
        SessionManagerTestSeam::upsertUtterance(*w.rig.sessionManager, revised);
        QCOMPARE(w.panel->list()->model()->rowCount(), 1);
        QCOMPARE(w.editorOf(0), editor);
        QCOMPARE(editor->toPlainText(), QStringLiteral("Budget REVIEW is due tomorrow noon"));

        // Once it is closed, the search has its way.
        QTest::keyClick(editor, Qt::Key_Escape);
        QCOMPARE(w.panel->list()->model()->rowCount(), 0);
        QCOMPARE(w.page()->objectName(), QStringLiteral("noResults"));
    }

    void editingAnUtterance_data() {
        // The editor's words replaced as a whole (else typed at their end), then Return or Escape.
        QTest::addColumn<bool>("replace");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Qt::Key>("finish");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("changes");
        QTest::newRow("Return stores the words")
            << false << QStringLiteral(" today") << Qt::Key_Return
            << QStringLiteral("Budget REVIEW is due tomorrow today") << 1;
        QTest::newRow("Escape drops them") << false << QStringLiteral(" today") << Qt::Key_Escape
                                           << QStringLiteral("Budget REVIEW is due tomorrow") << 0;
        QTest::newRow("an emptied editor stores no words")
            << true << QString() << Qt::Key_Return << QString() << 1;
    }

    void editingAnUtterance() {
        QFETCH(bool, replace);
        QFETCH(QString, typed);
        QFETCH(Qt::Key, finish);
        QFETCH(QString, stored);
        QFETCH(int, changes);
        PanelWindow w;
        QVERIFY(w.ready());
        SessionManagerTestSeam::setSession(*w.rig.sessionManager, meetingSoFar());
        QPlainTextEdit* editor = w.doubleClickWords(2);
        QVERIFY(editor && !editor->isReadOnly());
        QCOMPARE(editor->toPlainText(), QStringLiteral("Budget REVIEW is due tomorrow"));
        if (replace) {
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(editor, Qt::Key_Backspace);
        } else {
            QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        }
        QTest::keyClicks(editor, typed);

        QSignalSpy sessionChanges(w.rig.sessionManager.get(), &SessionManager::sessionChanged);
        QTest::keyClick(editor, finish);
        QCOMPARE(w.utterances()[2].text, stored);
        QCOMPARE(sessionChanges.size(), changes);
        QVERIFY(w.editedUtterances().isEmpty());
        QTRY_VERIFY(!w.editorOf(2) || w.editorOf(2)->isReadOnly());
        // The other utterances are as they were.
        QCOMPARE(w.utterances()[1].text, QStringLiteral("The cafe is closed on Sunday"));
    }

    // Text pasted with line breaks comes into the editor as one line, the way it is stored.
    void aPasteOfSeveralLinesComesInAsOneLine() {
        PanelWindow w;
        QVERIFY(w.ready());
        SessionManagerTestSeam::setSession(*w.rig.sessionManager, meetingSoFar());
        QPlainTextEdit* editor = w.doubleClickWords(2);
        QVERIFY(editor && !editor->isReadOnly());
        QTRY_VERIFY(editor->hasFocus());
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QGuiApplication::clipboard()->setText(QStringLiteral("Due Friday.\n## Summary\r\nNone yet"));
        QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(editor->toPlainText(), QStringLiteral("Due Friday. ## Summary None yet"));
        QCOMPARE(editor->document()->blockCount(), 1);
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(w.utterances()[2].text, QStringLiteral("Due Friday. ## Summary None yet"));
    }

    // A name given to a label shows on every row of that label at once; the stop carries it into
    // the names the next meeting starts with. An emptied name takes it away again.
    void aRenameShowsOnEveryRowAndOutlivesTheMeeting() {
        PanelWindow w;
        QVERIFY(w.ready());
        QVERIFY(w.rig.startRecording());
        // Pauses longer than the turn's pass the word on: You, Speaker 2, You, Speaker 2.
        const QStringList lines{QStringLiteral("hello there"), QStringLiteral("good morning"),
                                QStringLiteral("shall we start"), QStringLiteral("yes please")};
        for (int i = 0; i < lines.size(); ++i) {
            w.say(lines[i], true, 1.0 + 10 * i);
            QTRY_COMPARE(w.utterances().size(), i + 1);
        }
        QCOMPARE(w.utterances()[1].speaker, QStringLiteral("Speaker 2"));
        QCOMPARE(w.utterances()[3].speaker, QStringLiteral("Speaker 2"));

        QTest::mouseClick(w.list()->viewport(), Qt::LeftButton, {}, w.speakerOf(1));
        QPointer<SpeakerRenameSheet> sheet = w.renameSheet();
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        auto* field = child<QLineEdit>(sheet, "nameField");
        QCOMPARE(field->text(), QString());
        QCOMPARE(child<QLabel>(sheet, "currentNameLabel")->text(), QStringLiteral("Current: Speaker 2"));
        QVERIFY(!child<QPushButton>(sheet, "renameButton")->isEnabled());

        QSignalSpy sessionChanges(w.rig.sessionManager.get(), &SessionManager::sessionChanged);
        QTest::keyClicks(field, QStringLiteral("Dana"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(sessionChanges.size(), 1);
        QTRY_VERIFY(!sheet);
        QVERIFY(!w.renameSheet());
        const QStringList shown{QStringLiteral("You"), QStringLiteral("Dana"), QStringLiteral("You"),
                                QStringLiteral("Dana")};
        for (int row = 0; row < 4; ++row)
            QCOMPARE(w.rowAt(row).data(UtteranceListModel::DisplaySpeakerRole).toString(), shown[row]);
        QCOMPARE(w.rowAt(3).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("At 31 seconds, Dana: yes please"));

        // The name taken away, and given again with the button.
        QTest::mouseClick(w.list()->viewport(), Qt::LeftButton, {}, w.speakerOf(3));
        sheet = w.renameSheet();
        QVERIFY(sheet);
        field = child<QLineEdit>(sheet, "nameField");
        QCOMPARE(field->text(), QStringLiteral("Dana"));
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(!sheet);
        QVERIFY(!w.rig.sessionManager->session().speakerNames.contains(QStringLiteral("Speaker 2")));
        QCOMPARE(w.rowAt(1).data(UtteranceListModel::DisplaySpeakerRole).toString(),
                 QStringLiteral("Speaker 2"));

        QTest::mouseClick(w.list()->viewport(), Qt::LeftButton, {}, w.speakerOf(1));
        sheet = w.renameSheet();
        QVERIFY(sheet);
        QTest::keyClicks(child<QLineEdit>(sheet, "nameField"), QStringLiteral("Dana"));
        QTest::mouseClick(child<QPushButton>(sheet, "renameButton"), Qt::LeftButton);
        QTRY_VERIFY(!sheet);
        QCOMPARE(w.rig.sessionManager->session().speakerNames.value(QStringLiteral("Speaker 2")),
                 QStringLiteral("Dana"));

        // The settings store learns the name only from the stop.
        QVERIFY(!w.rig.settings->savedSpeakerNames().contains(QStringLiteral("Speaker 2")));
        QCoro::waitFor(w.rig.sessionManager->stopRecording(*w.rig.settings));
        QCOMPARE(w.rig.settings->savedSpeakerNames().value(QStringLiteral("Speaker 2")),
                 QStringLiteral("Dana"));
    }

    // Escape in the dialog, its Cancel button or closing it change nothing.
    void aCancelledRenameChangesNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << QStringLiteral("Escape");
        QTest::newRow("Cancel") << QStringLiteral("Cancel");
        QTest::newRow("closing the window") << QStringLiteral("close");
    }

    void aCancelledRenameChangesNothing() {
        QFETCH(QString, how);
        PanelWindow w;
        QVERIFY(w.ready());
        SessionManagerTestSeam::setSession(*w.rig.sessionManager, meetingSoFar());
        QTest::mouseClick(w.list()->viewport(), Qt::LeftButton, {}, w.speakerOf(1));
        QPointer<SpeakerRenameSheet> sheet = w.renameSheet();
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        auto* field = child<QLineEdit>(sheet, "nameField");
        QCOMPARE(field->text(), QStringLiteral("Morgan"));
        QTest::keyClicks(field, QStringLiteral(" Lee"));
        QSignalSpy sessionChanges(w.rig.sessionManager.get(), &SessionManager::sessionChanged);
        if (how == QLatin1String("Escape"))
            QTest::keyClick(field, Qt::Key_Escape);
        else if (how == QLatin1String("Cancel"))
            QTest::mouseClick(child<QPushButton>(sheet, "cancelButton"), Qt::LeftButton);
        else
            sheet->close();
        QTRY_VERIFY(!sheet);
        QVERIFY(!w.renameSheet());
        QCOMPARE(sessionChanges.size(), 0);
        QCOMPARE(w.rig.sessionManager->session().speakerNames.value(QStringLiteral("Speaker 2")),
                 QStringLiteral("Morgan"));
    }

    void theBannerShowsExactlyWhileRecognitionHasFailed_data() {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<bool>("withWords");
        QTest::newRow("ready, nothing said") << Phase::ready << false;
        QTest::newRow("recording, nothing said") << Phase::recording << false;
        QTest::newRow("recording, with a transcript") << Phase::recording << true;
    }

    void theBannerShowsExactlyWhileRecognitionHasFailed() {
        QFETCH(Phase, phase);
        QFETCH(bool, withWords);
        PanelWindow w;
        QVERIFY(w.ready());
        if (withWords)
            SessionManagerTestSeam::setSession(*w.rig.sessionManager, meetingSoFar());
        SessionManagerTestSeam::setPhase(*w.rig.sessionManager, phase);
        auto* banner = child(w.panel, "recognitionFailedBanner");
        QVERIFY(!banner->isVisible());
        SessionManagerTestSeam::setSpeechRecognitionFailed(*w.rig.sessionManager, true);
        QVERIFY(banner->isVisible());
        QCOMPARE(child<QLabel>(banner, "failureBannerText")->text(),
                 QStringLiteral("Speech recognition failed — recording audio only, no transcript"));
        QCOMPARE(SymbolIcon::symbolOf(child(banner, "bannerIcon")),
                 QStringLiteral("exclamationmark.triangle.fill"));
        // Above whatever the panel shows.
        QCOMPARE(w.page()->objectName(),
                 withWords ? QStringLiteral("transcriptList") : QStringLiteral("emptyState"));
        SessionManagerTestSeam::setSpeechRecognitionFailed(*w.rig.sessionManager, false);
        QVERIFY(!banner->isVisible());
    }

    // The query as typed, against the words only: capitals found in lower case and the other way
    // round, accents counting, a speaker's name or label never.
    void searchingTheTranscript_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<QString>("count");
        const QString cafe = QStringLiteral("Café opens at nine");
        const QString closed = QStringLiteral("The cafe is closed on Sunday");
        const QString budget = QStringLiteral("Budget REVIEW is due tomorrow");
        const QString later = QStringLiteral("We will review it later");
        QTest::newRow("several results")
            << QStringLiteral("review") << QStringList{budget, later} << QStringLiteral("2 results");
        QTest::newRow("capitals") << QStringLiteral("BUDGET") << QStringList{budget}
                                  << QStringLiteral("1 result");
        QTest::newRow("an accent") << QStringLiteral("café") << QStringList{cafe}
                                   << QStringLiteral("1 result");
        QTest::newRow("an accented capital")
            << QStringLiteral("CAFÉ") << QStringList{cafe} << QStringLiteral("1 result");
        QTest::newRow("without the accent")
            << QStringLiteral("cafe") << QStringList{closed} << QStringLiteral("1 result");
        QTest::newRow("a leading space kept")
            << QStringLiteral(" review") << QStringList{budget, later} << QStringLiteral("2 results");
        QTest::newRow("a trailing space kept")
            << QStringLiteral("nine ") << QStringList{} << QStringLiteral("0 results");
        QTest::newRow("a speaker's name")
            << QStringLiteral("Morgan") << QStringList{} << QStringLiteral("0 results");
        QTest::newRow("a speaker's label")
            << QStringLiteral("Speaker") << QStringList{} << QStringLiteral("0 results");
        QTest::newRow("nothing like it")
            << QStringLiteral("zzz") << QStringList{} << QStringLiteral("0 results");
    }

    void searchingTheTranscript() {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        QFETCH(QString, count);
        PanelWindow w;
        QVERIFY(w.ready());
        QAbstractItemModelTester tester(w.panel->list()->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        SessionManagerTestSeam::setSession(*w.rig.sessionManager, meetingSoFar());
        QCOMPARE(child<QLabel>(w.panel, "segmentCount")->text(), QStringLiteral("4 segments"));
        w.pressCtrlF();
        w.typeQuery(query);

        QCOMPARE(w.searchField()->text(), query);
        QCOMPARE(w.listedTexts(), found);
        auto* results = child<QLabel>(w.panel, "resultCount");
        QVERIFY(results->isVisible());
        QCOMPARE(results->text(), count);
        // The header counts the whole meeting.
        QCOMPARE(child<QLabel>(w.panel, "segmentCount")->text(), QStringLiteral("4 segments"));
        if (found.isEmpty()) {
            QCOMPARE(w.page()->objectName(), QStringLiteral("noResults"));
            QCOMPARE(child<QLabel>(w.panel, "noResultsText")->text(),
                     QStringLiteral("No results for \"%1\"").arg(query));
        } else {
            QCOMPARE(w.page()->objectName(), QStringLiteral("transcriptList"));
        }
    }

    void escapeOrTheClearButtonEndsTheSearch_data() {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Escape in the field") << true;
        QTest::newRow("the clear button") << false;
    }

    void escapeOrTheClearButtonEndsTheSearch() {
        QFETCH(bool, byEscape);
        PanelWindow w;
        QVERIFY(w.ready());
        SessionManagerTestSeam::setSession(*w.rig.sessionManager, meetingSoFar());
        w.pressCtrlF();
        auto* bar = child(w.panel, "searchBar");
        QVERIFY(bar->isVisible());
        auto* clear = child<QToolButton>(w.panel, "clearSearchButton");
        // Shown before anything is typed.
        QVERIFY(clear->isVisible());
        QCOMPARE(clear->toolTip(), QStringLiteral("Clear search (Escape)"));
        QCOMPARE(SymbolIcon::symbolOf(clear), QStringLiteral("xmark.circle.fill"));
        QCOMPARE(w.searchField()->placeholderText(), QStringLiteral("Search transcript…"));
        w.typeQuery(QStringLiteral("zzz"));
        QCOMPARE(w.page()->objectName(), QStringLiteral("noResults"));

        if (byEscape)
            QTest::keyClick(w.searchField(), Qt::Key_Escape);
        else
            QTest::mouseClick(clear, Qt::LeftButton);
        QVERIFY(!bar->isVisible());
        QVERIFY(!w.searchVisible());
        QCOMPARE(w.searchField()->text(), QString());
        QCOMPARE(w.panel->list()->model()->rowCount(), 4);
        QCOMPARE(w.page()->objectName(), QStringLiteral("transcriptList"));

        w.pressCtrlF();
        QVERIFY(bar->isVisible());
        QCOMPARE(w.searchField()->text(), QString());
        QVERIFY(!child(w.panel, "resultCount")->isVisible());
    }

    // Ctrl+F shows the bar with the cursor in its field, so that the words typed next search;
    // pressed again, the bar stays with what was typed.
    void ctrlFShowsTheSearchBarAndNeverHidesIt() {
        PanelWindow w;
        QVERIFY(w.ready());
        SessionManagerTestSeam::setSession(*w.rig.sessionManager, meetingSoFar());
        QVERIFY(!child(w.panel, "searchBar")->isVisible());
        w.pressCtrlF();
        QVERIFY(child(w.panel, "searchBar")->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), w.searchField());
        type(QApplication::focusWidget(), QStringLiteral("review"));
        QCOMPARE(w.searchField()->text(), QStringLiteral("review"));
        QCOMPARE(w.panel->list()->model()->rowCount(), 2);
        w.pressCtrlF();
        QVERIFY(child(w.panel, "searchBar")->isVisible());
        QVERIFY(w.searchVisible());
        QCOMPARE(w.searchField()->text(), QStringLiteral("review"));
    }

    // Without utterances the empty state shows, also with the search open; the header counts
    // every utterance, the word staying plural.
    void theEmptyStateAndTheCount() {
        PanelWindow w;
        QVERIFY(w.ready());
        QCOMPARE(w.page()->objectName(), QStringLiteral("emptyState"));
        QVERIFY(!child(w.panel, "segmentCount")->isVisible());
        QCOMPARE(child<QLabel>(w.panel, "emptyStateTitle")->text(),
                 QStringLiteral("Transcript will appear here as you speak..."));
        QCOMPARE(child<QLabel>(w.panel, "emptyStateHint")->text(),
                 QStringLiteral("Speaker changes are detected automatically based on pauses"));
        QCOMPARE(child<BreathingIcon>(w.panel, "emptyStateIcon")->symbolName(),
                 QStringLiteral("text.bubble"));
        QCOMPARE(child<QLabel>(w.panel, "transcriptTitleLabel")->text(), QStringLiteral("Transcript"));
        QCOMPARE(child(w.panel, "transcriptTitle")->accessibleName(), QStringLiteral("Live transcript"));
        w.pressCtrlF();
        w.typeQuery(QStringLiteral("budget"));
        QCOMPARE(w.page()->objectName(), QStringLiteral("emptyState"));
        QVERIFY(!child(w.panel, "segmentCount")->isVisible());

        QTest::keyClick(w.searchField(), Qt::Key_Escape);
        SessionManagerTestSeam::upsertUtterance(*w.rig.sessionManager,
                                                utterance(QStringLiteral("You"), QStringLiteral("hello"), 1));
        QVERIFY(child(w.panel, "segmentCount")->isVisible());
        QCOMPARE(child<QLabel>(w.panel, "segmentCount")->text(), QStringLiteral("1 segments"));
        QCOMPARE(w.page()->objectName(), QStringLiteral("transcriptList"));
    }

    // Text that looks like markup is shown as written, in the rows and in the no-results line.
    void markupIsShownAsWritten() {
        PanelWindow w;
        QVERIFY(w.ready());
        MeetingSession session = meetingSoFar();
        session.utterances.append(
            utterance(QStringLiteral("You"), QStringLiteral("<b>bold</b> & <i>x</i>"), 200));
        SessionManagerTestSeam::setSession(*w.rig.sessionManager, session);
        QPlainTextEdit* editor = w.doubleClickWords(4);
        QVERIFY(editor);
        QCOMPARE(editor->toPlainText(), QStringLiteral("<b>bold</b> & <i>x</i>"));
        QTest::keyClick(editor, Qt::Key_Escape);
        w.pressCtrlF();
        w.typeQuery(QStringLiteral("<u>none</u>"));
        auto* none = child<QLabel>(w.panel, "noResultsText");
        QCOMPARE(none->textFormat(), Qt::PlainText);
        QCOMPARE(none->text(), QStringLiteral("No results for \"<u>none</u>\""));
    }

    // The words under the pointer can be selected: a read-only editor lies exactly over them, and
    // follows the pointer to the next row; a growing utterance keeps what is selected in it.
    void theWordsUnderThePointerCanBeSelected() {
        PanelWindow w;
        QVERIFY(w.ready());
        SessionManagerTestSeam::setSession(*w.rig.sessionManager, meetingSoFar());
        w.hoverWords(1);
        QPlainTextEdit* first = nullptr;
        QTRY_VERIFY((first = w.editorOf(1)));
        QVERIFY(first->isReadOnly());
        QCOMPARE(first->toPlainText(), QStringLiteral("The cafe is closed on Sunday"));
        QCOMPARE(first->geometry(), w.panel->row()->textRect(w.list()->visualRect(w.rowAt(1)), w.rowAt(1)));
        w.hoverWords(3);
        QPlainTextEdit* last = nullptr;
        QTRY_VERIFY((last = w.editorOf(3)));
        QVERIFY(!w.editorOf(1));
        QVERIFY(last->isReadOnly());

        last->selectAll();
        Utterance grown = w.utterances()[3];
        grown.text += QStringLiteral(" today");
        SessionManagerTestSeam::upsertUtterance(*w.rig.sessionManager, grown);
        QCOMPARE(last->toPlainText(), grown.text);
        QCOMPARE(last->textCursor().selectedText(), QStringLiteral("We will review it later"));
        // Nothing of it is written back.
        QCOMPARE(w.utterances()[3].text, grown.text);
    }

    // The user's text size reaches the whole panel: the header, the rows and their heights.
    void theTextSizeAppliesToThePanel() {
        PanelWindow w;
        QVERIFY(w.ready());
        SessionManagerTestSeam::setSession(*w.rig.sessionManager, meetingSoFar());
        auto* title = child<QLabel>(w.panel, "transcriptTitleLabel");
        const qreal titleSize = title->font().pointSizeF();
        const int rowHeight = w.list()->visualRect(w.rowAt(0)).height();
        w.rig.settings->setTextSizeMultiplier(1.4);
        QVERIFY(title->font().pointSizeF() > titleSize);
        QTRY_VERIFY(w.list()->visualRect(w.rowAt(0)).height() > rowHeight);
        QVERIFY(child<QLabel>(w.panel, "segmentCount")->font().pointSizeF() < title->font().pointSizeF());
    }

    void screenshots_data() { test::addLightAndDarkRows(); }

    // The panel filled, with the search open and with the rename dialog, for a look beside the
    // design.
    void screenshots() {
        QFETCH(bool, dark);
        test::useAppearance(dark);
        PanelWindow w;
        QVERIFY(w.ready());
        // Before the first words, with recognition failed.
        SessionManagerTestSeam::setPhase(*w.rig.sessionManager, Phase::recording);
        SessionManagerTestSeam::setSpeechRecognitionFailed(*w.rig.sessionManager, true);
        QVERIFY(test::saveScreenshot(w.panel, QStringLiteral("transcript-empty-failed"), dark));
        SessionManagerTestSeam::setSpeechRecognitionFailed(*w.rig.sessionManager, false);

        MeetingSession session = meetingSoFar();
        const QStringList more{
            QStringLiteral("Let's go through the launch checklist before Friday."),
            QStringLiteral("The landing page copy is done; design wants one more pass on the pricing table."),
            QStringLiteral("Who signs off on the press release?"),
            QStringLiteral("Dana does, once legal has seen it."),
            QStringLiteral("Then let's aim for Thursday noon."),
        };
        for (int i = 0; i < more.size(); ++i)
            session.utterances.append(utterance(
                i % 2 ? QStringLiteral("Speaker 3") : QStringLiteral("Speaker 2"), more[i], 3600 + 42.0 * i));
        SessionManagerTestSeam::setSession(*w.rig.sessionManager, session);
        SessionManagerTestSeam::setPhase(*w.rig.sessionManager, Phase::recording);
        QVERIFY(test::saveScreenshot(w.panel, QStringLiteral("transcript-panel"), dark));
        // The words under the pointer, selected for copying.
        QTest::mouseMove(w.list()->viewport(), w.wordsOf(5));
        QPlainTextEdit* selectable = w.editorOf(5);
        QVERIFY(selectable);
        QTextCursor words = selectable->textCursor();
        words.setPosition(4);
        words.setPosition(21, QTextCursor::KeepAnchor);
        selectable->setTextCursor(words);
        QVERIFY(test::saveScreenshot(w.panel, QStringLiteral("transcript-selecting"), dark));

        w.pressCtrlF();
        w.typeQuery(QStringLiteral("review"));
        QVERIFY(test::saveScreenshot(w.panel, QStringLiteral("transcript-search"), dark));
        QTest::keyClick(w.searchField(), Qt::Key_Escape);

        QPlainTextEdit* editor = w.doubleClickWords(5);
        QVERIFY(editor);
        QVERIFY(test::saveScreenshot(w.panel, QStringLiteral("transcript-editing"), dark));
        QTest::keyClick(editor, Qt::Key_Escape);

        QTest::mouseClick(w.list()->viewport(), Qt::LeftButton, {}, w.speakerOf(1));
        QPointer<SpeakerRenameSheet> sheet = w.renameSheet();
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QVERIFY(test::saveScreenshot(sheet, QStringLiteral("transcript-rename-dialog"), dark));
        sheet->reject();
        test::useAppearance(false);
    }
};

NUVRA_TEST(TranscriptPanelTest)
#include "TranscriptPanelTest.moc"
