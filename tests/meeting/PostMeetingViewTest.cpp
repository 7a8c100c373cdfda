// The review of a finished meeting: what a session shows, the cards' copy and fold, tag edits that
// reach the meeting file, "New Meeting" guarding an unsaved meeting, plain text everywhere, and the
// screenshots of a full review.
#include "ContentViewRig.h"
#include "NamedChild.h"
#include "RecordingTestKit.h"
#include "ReviewParts.h"
#include "SaveDialogs.h"
#include "ScriptedRecognitionEngine.h"
#include "SessionManagerTestSeam.h"
#include "SpeechFixture.h"
#include "TestRunner.h"
#include "Waiting.h"

#include "core/MeetingText.h"
#include "engine/TranscriptLogger.h"
#include "meeting/AudioPlayerView.h"
#include "meeting/CardRowsView.h"
#include "meeting/ExportMenu.h"
#include "meeting/PostMeetingView.h"
#include "meeting/SectionCard.h"
#include "ui/NuvraTheme.h"
#include "ui/SymbolIcon.h"

#include <QCoro/QCoroTask>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace nuvra;
using namespace nuvra::test;
using Phase = SessionManager::Phase;

namespace {

// Gives each utterance a fresh id, so two lines with equal text stay separate entries. The
// timestamp is in seconds into the meeting, with fractions.
Utterance utterance(const QString& speaker, const QString& text, double timestamp) {
    return Utterance{QUuid::createUuid(), speaker, text, timestamp};
}

// Archived suggestions still count in the header's figure but get no row in the card, so the flag
// lets one session test both rules.
Suggestion suggestion(SuggestionCategory category, const QString& text, bool archived = false) {
    Suggestion s;
    s.id = QUuid::createUuid();
    s.category = category;
    s.text = text;
    s.isArchived = archived;
    return s;
}

// The time is fixed at 100 seconds after the start that finishedMeeting() uses, so no test depends
// on the clock.
MeetingSession::ChatMessage chat(const QString& question, const QString& answer) {
    return {QUuid::createUuid(), question, answer, Date::fromSecondsSinceReference(800000100)};
}

// The shared sample, with values picked to sit on the edges of the display rules. Each call makes
// new ids for utterances, suggestions and chat messages, so tests that call it again compare only
// texts with the session on screen.
MeetingSession finishedMeeting() {
    MeetingSession session;
    session.title = QStringLiteral("Quarterly planning");
    session.startTime = Date::fromSecondsSinceReference(800000000);
    // 3725.9 seconds is 62 minutes (3720) and 5.9 seconds. The header must show "62:05": the
    // fraction is dropped, not rounded up to 06, and minutes run past 59 instead of turning into
    // hours.
    session.endTime = session.startTime->addingSeconds(3725.9);
    // 59.99 must read as 00:59 in the transcript; rounding would give 01:00. The second timestamp
    // equals the meeting's length, so both go through the same cut to whole seconds.
    session.utterances = {utterance(QStringLiteral("Speaker 1"), QStringLiteral("Let's begin."), 59.99),
                          utterance(QStringLiteral("Speaker 2"), QStringLiteral("Budget first."), 3725.9)};
    // Only the first speaker gets a name. The transcript must show "Ada" for that one and fall
    // back to the raw "Speaker 2" for the other.
    session.speakerNames.insert(QStringLiteral("Speaker 1"), QStringLiteral("Ada"));
    // The blank line, the nested bullet and the trailing spaces are all lost in the card, which
    // shows three bare lines, but must survive in what its copy button takes.
    session.summary = QStringLiteral("Intro\n\n- Point one\n  - Point two  ");
    // One leading marker is taken off for display, and no more: "- [ ] - [ ] Call" becomes "- [ ]
    // Call". An asterisk is not a marker here, so "* Call" is shown unchanged.
    session.actionItems = {QStringLiteral("- [ ] Call the vendor"), QStringLiteral("- Send the deck"),
                           QStringLiteral("- [ ] - [ ] Call"), QStringLiteral("* Call")};
    // The fact stands before the questions on purpose: the card groups by category and puts
    // Question first, whatever the order in the session. The archived question makes the header
    // say 3 while the card shows 2.
    session.suggestions = {suggestion(SuggestionCategory::fact, QStringLiteral("Budget is 5k")),
                           suggestion(SuggestionCategory::question, QStringLiteral("Who owns it?")),
                           suggestion(SuggestionCategory::question, QStringLiteral("Old one"), true)};
    session.chatMessages = {chat(QStringLiteral("What was decided?"), QStringLiteral("The budget.")),
                            chat(QStringLiteral("Who calls?"), QStringLiteral("Ada."))};
    session.tags = {QStringLiteral("planning")};
    return session;
}

// Collects the texts of one kind of row, whether a card draws its rows as labels or in a single
// document. Labels come first in the result, then document rows, so the order matches the screen
// only where a kind uses one of the two. A null parent gives an empty list, so a missing card
// fails a comparison instead of crashing the test.
QStringList texts(QWidget* parent, const QString& objectName) {
    QStringList found;
    if (!parent)
        return found;
    for (QLabel* label : parent->findChildren<QLabel*>(objectName))
        found.append(label->text());
    // Cards of many rows draw them in one document, where each row keeps its kind.
    for (CardRowsView* rows : parent->findChildren<CardRowsView*>())
        found.append(rows->rowTexts(objectName));
    return found;
}

// Returns -1 when the chat card has no rows document, so that case can't pass for a card with zero
// dividers. The card itself must exist, as it is used without a check.
int chatDividers(PostMeetingView& view) {
    auto* rows = reviewPart::chatCard(view)->content()->findChild<CardRowsView*>();
    return rows ? rows->dividerCount() : -1;
}

// The tags shown, read from each chip's label. Chips with an empty "tag" property are not tags and
// are skipped. The check is isHidden() and not isVisible() because the tag test never shows its
// view: there every chip is invisible through its parent, yet not hidden itself.
QStringList chipTexts(PostMeetingView& view) {
    QStringList found;
    for (QFrame* chip : reviewPart::tagsRow(view)->findChildren<QFrame*>(QStringLiteral("tagChip")))
        if (!chip->property("tag").toString().isEmpty() && !chip->isHidden())
            found.append(chip->findChild<QLabel*>(QStringLiteral("tagText"))->text());
    return found;
}

} // namespace

// Each private slot is a test, and a slot ending in _data supplies the rows for its namesake. A
// test holds its view in a local variable while the rig with the session manager and settings
// stays in the fixture. The class sits in a .cpp file, so its moc output is included at the
// bottom, after the definition.
class PostMeetingViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ContentViewRig> m_rig;

    // Builds a new rig, puts the session into its manager, moves it to the review phase and only
    // then makes the view, which thus finds a finished meeting from the start. The view is not
    // shown; tests that need visibility or real layout call show() themselves. Each call replaces
    // m_rig, so m_rig->sessionManager belongs to the view made last.
    std::unique_ptr<PostMeetingView> review(const MeetingSession& session) {
        m_rig = std::make_unique<ContentViewRig>();
        SessionManagerTestSeam::setSession(*m_rig->sessionManager, session);
        SessionManagerTestSeam::setPhase(*m_rig->sessionManager, Phase::review);
        auto view = std::make_unique<PostMeetingView>(*m_rig->sessionManager, *m_rig->settings);
        view->resize(900, 1400);
        return view;
    }

private Q_SLOTS:
    // Qt Test runs this after each test and each data row. By then the test's local view is gone,
    // so the manager and settings it refers to are destroyed after it.
    void cleanup() { m_rig.reset(); }

    // The figures are listed as duration, segments, suggestions, and the cards by their titles in
    // the order in which the test asks for them.
    void showsWhatTheSessionHolds_data() {
        QTest::addColumn<MeetingSession>("session");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("figures");
        QTest::addColumn<QStringList>("cards");

        QTest::newRow("full meeting")
            << finishedMeeting() << "Quarterly planning"
            << QStringList{"62:05", "2 segments", "3 suggestions"}
            << QStringList{"Summary", "Action Items", "AI Suggestions", "Live Chat", "Transcript"};
        // A default session has no title, no start and no end: the title falls back to "Meeting
        // Complete" and the duration to 00:00, and no card is made.
        MeetingSession empty;
        QTest::newRow("empty: header, tags and divider only")
            << empty << "Meeting Complete" << QStringList{"00:00", "0 segments", "0 suggestions"}
            << QStringList{};
        // A lone archived suggestion keeps the header's count at 1 but must not bring up a
        // suggestions card with nothing in it. The segments label has no singular form, hence "1
        // segments".
        MeetingSession archivedOnly;
        archivedOnly.utterances = {utterance(QStringLiteral("You"), QStringLiteral("Hi."), 1)};
        archivedOnly.suggestions = {suggestion(SuggestionCategory::fact, QStringLiteral("x"), true)};
        archivedOnly.summary = QString();
        QTest::newRow("one segment, archived suggestions counted but no card")
            << archivedOnly << "Meeting Complete" << QStringList{"00:00", "1 segments", "1 suggestions"}
            << QStringList{"Transcript"};
    }
    void showsWhatTheSessionHolds() {
        QFETCH(MeetingSession, session);
        QFETCH(QString, title);
        QFETCH(QStringList, figures);
        QFETCH(QStringList, cards);
        auto view = review(session);
        QCOMPARE(reviewPart::titleLabel(*view)->text(), title);
        // The extra parentheses are needed: the preprocessor splits macro arguments at commas
        // inside braces, so without them QCOMPARE would see too many arguments.
        QCOMPARE(
            (QStringList{reviewPart::durationFigure(*view)->text(), reviewPart::segmentsFigure(*view)->text(),
                         reviewPart::suggestionsFigure(*view)->text()}),
            figures);
        // A card the session has no content for is null rather than an empty widget, so the titles
        // of the non-null ones tell which cards were made.
        QStringList shown;
        for (SectionCard* card : {reviewPart::summaryCard(*view), reviewPart::actionItemsCard(*view),
                                  reviewPart::suggestionsCard(*view), reviewPart::chatCard(*view),
                                  reviewPart::transcriptCard(*view)})
            if (card)
                shown.append(namedChild<QLabel>(card, "titleLabel")->text());
        QCOMPARE(shown, cards);
        // None of the rows sets an audio file URL, and without one the view must not offer a
        // player.
        QVERIFY(!reviewPart::audioPlayerView(*view));
    }

    void cardContentsFollowTheRules() {
        auto view = review(finishedMeeting());
        QCOMPARE(texts(reviewPart::summaryCard(*view), QStringLiteral("summaryLine")),
                 (QStringList{"Intro", "Point one", "Point two"}));
        QCOMPARE(texts(reviewPart::actionItemsCard(*view), QStringLiteral("actionItem")),
                 (QStringList{"Call the vendor", "Send the deck", "- [ ] Call", "* Call"}));
        // The clipboard is read straight after the click, so the copy has to happen within the
        // press itself and not in a later event.
        const auto copied = [](SectionCard* card) {
            QTest::mouseClick(card->copyButton(), Qt::LeftButton);
            return QGuiApplication::clipboard()->text();
        };
        // Copying takes the session's source text, markers included, with one item per line. This
        // is deliberately different from the stripped rows just compared.
        QCOMPARE(copied(reviewPart::actionItemsCard(*view)), finishedMeeting().actionItems.join(u'\n'));
        QCOMPARE(copied(reviewPart::summaryCard(*view)), finishedMeeting().summary);
        QCOMPARE(texts(reviewPart::suggestionsCard(*view), QStringLiteral("categoryHeading")),
                 (QStringList{"Question", "Fact"}));
        QCOMPARE(texts(reviewPart::suggestionsCard(*view), QStringLiteral("suggestionText")),
                 (QStringList{"Who owns it?", "Budget is 5k"}));
        // The suggestions card offers no copy button, so copyButton() can be null and callers must
        // allow for that.
        QVERIFY(!reviewPart::suggestionsCard(*view)->copyButton());
        QVERIFY(reviewPart::chatCard(*view)->findChild<QToolButton*>(QStringLiteral("chevronButton")));
        QCOMPARE(texts(reviewPart::chatCard(*view), QStringLiteral("chatQuestion")),
                 (QStringList{"What was decided?", "Who calls?"}));
        QCOMPARE(texts(reviewPart::chatCard(*view), QStringLiteral("chatAnswer")),
                 (QStringList{"The budget.", "Ada."}));
        // Dividers stand between exchanges, not after each one: two exchanges give one.
        QCOMPARE(chatDividers(*view), 1);
        // Each row keeps its symbol: the category's, the asker's and the answerer's.
        auto* suggestionRows = reviewPart::suggestionsCard(*view)->findChild<CardRowsView*>();
        // Four symbols for two headings with one suggestion under each: the heading and its row
        // carry the same category symbol, and the archived question adds none.
        QCOMPARE(suggestionRows->rowSymbols(),
                 (QStringList{"questionmark.bubble.fill", "questionmark.bubble.fill", "checkmark.seal.fill",
                              "checkmark.seal.fill"}));
        QCOMPARE(reviewPart::chatCard(*view)->findChild<CardRowsView*>()->rowSymbols(),
                 (QStringList{"person.fill", "brain.head.profile", "person.fill", "brain.head.profile"}));

        // One exchange: no divider.
        MeetingSession one = finishedMeeting();
        one.chatMessages.removeLast();
        view = review(one);
        QCOMPARE(chatDividers(*view), 0);
    }

    // The preview does not exist until the toggle is first opened, which spares the cost for
    // anyone who never looks. For a transcript this short the text is there as soon as click()
    // returns, so the test reads it without waiting.
    void transcriptPreviewIsBuiltWhenOpened() {
        auto view = review(finishedMeeting());
        QVERIFY(!reviewPart::transcriptPreview(*view));
        QVERIFY(!reviewPart::previewToggle(*view)->isChecked());
        reviewPart::previewToggle(*view)->click();
        QTextBrowser* preview = reviewPart::transcriptPreview(*view);
        QVERIFY(preview);
        const QString text = preview->toPlainText();
        // Time and speaker are separated by a tab. The first row proves both the cut to 00:59 and
        // the replacement of "Speaker 1" by the name given to it.
        QVERIFY2(text.contains(QStringLiteral("00:59\tAda")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("62:05\tSpeaker 2")));
        QVERIFY(text.contains(QStringLiteral("Budget first.")));
        // Without audio the times are no links.
        QVERIFY(!preview->document()->toHtml().contains(QStringLiteral("nuvra-time")));
    }

    // Checks the filling in stages: the first rows come with the click and the remainder later
    // from the event loop. 230 rows are more than the first stage takes, so both parts are
    // exercised, and the signal marks the end of the fill.
    void aLongTranscriptFillsThePreviewInOrder() {
        MeetingSession session = finishedMeeting();
        session.utterances.clear();
        for (int index = 0; index < 230; ++index)
            session.utterances.append(
                utterance(QStringLiteral("Speaker 1"), QStringLiteral("Line %1").arg(index), index * 2.0));
        auto view = review(session);
        view->show();
        // The spy is connected before the click, so the signal can't be missed however fast the
        // fill ends.
        QSignalSpy built(view.get(), &PostMeetingView::transcriptPreviewBuilt);
        reviewPart::previewToggle(*view)->click();
        // The first rows at once, the rest from the event loop, in order and each once.
        QTextBrowser* preview = reviewPart::transcriptPreview(*view);
        QVERIFY(preview->toPlainText().contains(QStringLiteral("Line 0")));
        QVERIFY(built.wait(5000));
        QCOMPARE(built.size(), 1);
        // Each utterance is one text block, so exactly 230 means none was lost or repeated and no
        // empty block trails at the end.
        QCOMPARE(preview->document()->blockCount(), 230);
        QVERIFY(preview->toPlainText().endsWith(QStringLiteral("Line 229")));
        QVERIFY(preview->document()->findBlockByNumber(117).text().endsWith(QStringLiteral("Line 117")));

        // A session replaced during a fill takes the rest of it with the old preview.
        reviewPart::previewToggle(*view)->click();
        // The first of these two clicks closed the preview and this one opens it again, so the
        // session is replaced while its preview is open.
        reviewPart::previewToggle(*view)->click();
        MeetingSession other = finishedMeeting();
        SessionManagerTestSeam::setSession(*m_rig->sessionManager, other);
        // The new meeting's preview, opened, fills after anything the old fill had left to do.
        reviewPart::previewToggle(*view)->click();
        // The spy keeps counting across both sessions: one signal came from the 230 rows, and the
        // second has to come from the new meeting.
        QTRY_COMPARE(built.size(), 2);
        // The preview is looked up anew on each attempt and may be null in between, as replacing
        // the session replaces the widget. Two blocks stand for the two utterances of the sample
        // meeting.
        QTRY_VERIFY(reviewPart::transcriptPreview(*view) &&
                    reviewPart::transcriptPreview(*view)->document()->blockCount() == 2);
        QVERIFY(!reviewPart::transcriptPreview(*view)->toPlainText().contains(QStringLiteral("Line ")));
    }

    // Compares each rows view's height with an independent measurement of its text, first as the
    // window appears and then after a resize. A view that is too low would cut off its last lines,
    // and one that is too high would leave a gap.
    void cardRowsTakeTheirRealHeightOnScreen() {
        MeetingSession session = finishedMeeting();
        // The index modulo 3 deals the 60 suggestions out over three categories, 20 each, and at a
        // width of 420 the text has to wrap, so the height really depends on the width.
        for (int index = 0; index < 60; ++index)
            session.suggestions.append(suggestion(
                SuggestionCategory(index % 3),
                QStringLiteral(
                    "A suggestion long enough to wrap onto a second line in a narrow window, number %1")
                    .arg(index)));
        auto view = review(session);
        view->resize(420, 900);
        view->show();
        // As it shows, every card's rows stand at the height of their text at their width.
        const QList<CardRowsView*> all = view->findChildren<CardRowsView*>();
        // Keeps the comparison below from passing because the list came back empty or short.
        QCOMPARE(all.size(), 4);
        // Measures on a clone, since setting the text width on the live document would itself
        // change the layout under test. The layout's height can be fractional and a widget's
        // can't, so it is rounded up.
        auto exact = [](CardRowsView* rows) {
            std::unique_ptr<QTextDocument> copy(rows->document()->clone());
            copy->setTextWidth(rows->width());
            return int(std::ceil(copy->size().height()));
        };
        for (CardRowsView* rows : all)
            QCOMPARE(rows->height(), exact(rows));
        // And again at a new width.
        view->resize(800, 900);
        // The first check after show() allows no delay, but the new width reaches the rows through
        // layout events, so this one polls.
        QTRY_VERIFY(std::all_of(all.cbegin(), all.cend(),
                                [&](CardRowsView* rows) { return rows->height() == exact(rows); }));
    }

    // Puts markup into the title, summary, chat and a suggestion and expects to see it character
    // for character. Then it changes the session under the open view to see what follows and what
    // is left standing.
    void followsTheSessionAndIsPlainText() {
        MeetingSession session = finishedMeeting();
        session.title = QStringLiteral("<b>Budget</b> <img src=\"file:///etc/x.png\"> review");
        session.summary = QStringLiteral("<i>not italic</i>\n- <img src=\"x.png\">");
        session.chatMessages = {chat(QStringLiteral("<b>q</b>"), QStringLiteral("<a href=\"x\">a</a>"))};
        session.suggestions = {
            suggestion(SuggestionCategory::fact, QStringLiteral("<img src=\"x.png\">\nsecond line"))};
        auto view = review(session);
        QCOMPARE(reviewPart::titleLabel(*view)->text(), session.title);
        QCOMPARE(reviewPart::titleLabel(*view)->textFormat(), Qt::PlainText);
        // Checks the layout as well as the format flag: the title's hint must have room for the
        // literal tags, which a label that interpreted them would not draw.
        QVERIFY(
            reviewPart::titleLabel(*view)->sizeHint().width() >=
            reviewPart::titleLabel(*view)->fontMetrics().horizontalAdvance(QStringLiteral("<b>Budget</b>")));
        // Labels without text are exempt, because their format has nothing to act on. For all
        // others the default format would not do, as Qt then guesses from the text whether it is
        // rich.
        for (QLabel* label : view->findChildren<QLabel*>())
            QVERIFY2(label->textFormat() == Qt::PlainText || label->text().isEmpty(),
                     qPrintable(label->text()));
        QCOMPARE(texts(reviewPart::summaryCard(*view), QStringLiteral("summaryLine")),
                 (QStringList{"<i>not italic</i>", "<img src=\"x.png\">"}));
        // The rows drawn in one document are shown as written too, a line break staying in its row,
        // and can be selected but not edited.
        QCOMPARE(texts(reviewPart::chatCard(*view), QStringLiteral("chatQuestion")), QStringList{"<b>q</b>"});
        QCOMPARE(texts(reviewPart::chatCard(*view), QStringLiteral("chatAnswer")),
                 QStringList{"<a href=\"x\">a</a>"});
        // One list entry with a line break inside, not two entries: the break must not start a new
        // row.
        QCOMPARE(texts(reviewPart::suggestionsCard(*view), QStringLiteral("suggestionText")),
                 QStringList{"<img src=\"x.png\">\nsecond line"});
        const QList<CardRowsView*> documents = view->findChildren<CardRowsView*>();
        QCOMPARE(documents.size(), 4);
        for (CardRowsView* rows : documents) {
            QVERIFY(rows->isReadOnly());
            QVERIFY(rows->textInteractionFlags() & Qt::TextSelectableByMouse);
            QVERIFY(!(rows->textInteractionFlags() & Qt::TextEditable));
            // toHtml() escapes literal text, so a typed "<img" comes out as "&lt;img". An
            // unescaped tag in the output can therefore only be a real image or link in the
            // document.
            const QString html = rows->document()->toHtml();
            QVERIFY(!html.contains(QStringLiteral("<img")));
            QVERIFY(!html.contains(QStringLiteral("<a ")));
        }

        // The title follows the session; only the tags row is rebuilt by a tag edit.
        QLabel* summaryLine =
            reviewPart::summaryCard(*view)->findChild<QLabel*>(QStringLiteral("summaryLine"));
        session.title = QStringLiteral("Design review, part two");
        // Starts from the manager's current session, so the title is the only thing that differs
        // and the update is a rename of the same meeting.
        MeetingSession renamed = m_rig->sessionManager->session();
        renamed.title = session.title;
        SessionManagerTestSeam::setSession(*m_rig->sessionManager, renamed);
        QCOMPARE(reviewPart::titleLabel(*view)->text(), QStringLiteral("Design review, part two"));
        // A QPointer turns null when its object is deleted. After the tag edit the lookup must
        // give the same card, and the separate check that it is non-null is needed because two
        // nulls would also compare equal.
        QPointer<SectionCard> card = reviewPart::summaryCard(*view);
        m_rig->sessionManager->editSession(renamed.id, SessionEdits::AddTag{QStringLiteral("x")});
        QCOMPARE(reviewPart::summaryCard(*view), card.data());
        QVERIFY(card);
        Q_UNUSED(summaryLine);
    }

    // Follows the button through its whole cycle: the text reaches the clipboard, the label and
    // icon change to a confirmation, and the label returns after SectionCard::copiedMs.
    void copyPutsTheTextOnTheClipboardForAMoment() {
        auto view = review(finishedMeeting());
        SectionCard* card = reviewPart::actionItemsCard(*view);
        QToolButton* copy = card->copyButton();
        QVERIFY(copy);
        QCOMPARE(copy->text(), QStringLiteral("Copy"));
        QCOMPARE(SymbolIcon::symbolOf(copy), QStringLiteral("doc.on.doc"));
        // A known text goes in first, so a click that copies nothing can't pass on something left
        // from an earlier copy.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::mouseClick(copy, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), finishedMeeting().actionItems.join(u'\n'));
        QCOMPARE(copy->text(), QStringLiteral("Copied!"));
        QCOMPARE(SymbolIcon::symbolOf(copy), QStringLiteral("checkmark"));
        // Still marked when a timer a little shorter than the mark, started after the press, fires;
        // back when one of the mark's length has.
        QCOMPARE(test::readWhenDue(
                     SectionCard::copiedMs - 300, [copy] { return copy->text(); }, QString()),
                 QStringLiteral("Copied!"));
        // The wait before this one took copiedMs less 300 ms, so another 300 ms brings the total
        // to the full length of the mark.
        QVERIFY(test::outlastTimersOf(300));
        QCOMPARE(copy->text(), QStringLiteral("Copy"));

        // A card that goes before its reset is not touched by it: the reset falls due while the
        // timer below runs.
        QTest::mouseClick(reviewPart::summaryCard(*view)->copyButton(), Qt::LeftButton);
        view.reset();
        QVERIFY(test::outlastTimersOf(SectionCard::copiedMs));
    }

    // A summary of a megabyte (under the cap a provider's reply may have) would be laid out whole at
    // every width the window takes. The card shows its head, says the rest is not shown, and its copy
    // still takes all of it.
    void aVeryLongSummaryShowsItsHeadAndCopiesWhole_data() {
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("lastShown");
        QString points;
        // The number is padded to five digits so that each line keeps its 64 characters. 15,625 of
        // them make exactly 1,000,000, where the loop stops, and any cut at a multiple of 64 falls
        // between two lines.
        for (int i = 0; points.size() < 1000 * 1000; ++i)
            points += QStringLiteral("- Point %1 of a summary that went on and on, and on and on!!\n")
                          .arg(i, 5, 10, QLatin1Char('0'));
        // Points of 64 characters each: the cut falls between two, and the last one shown is whole.
        QTest::newRow("a megabyte of points") << points.trimmed() << QStringLiteral(" and on and on!!");
        // One line of words: cut at a word, never inside one.
        QString line;
        // The three words with their spaces take 21 characters, so 47,620 repeats reach 1,000,020,
        // without a single line break to cut at.
        while (line.size() < 1000 * 1000)
            line += QStringLiteral("budget vendor launch ");
        // The word before the ellipsis depends on where the limit falls within the 21-character
        // cycle, so a changed limit may call for another of the three words here. The leading
        // space shows that the word is whole.
        QTest::newRow("one megabyte-long line") << line.trimmed() << QStringLiteral(" launch\u2026");
    }

    void aVeryLongSummaryShowsItsHeadAndCopiesWhole() {
        QFETCH(QString, summary);
        QFETCH(QString, lastShown);
        MeetingSession session = finishedMeeting();
        session.summary = summary;
        auto view = review(session);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        SectionCard* card = reviewPart::summaryCard(*view);
        QVERIFY(card);
        const QStringList shown = texts(card, QStringLiteral("summaryLine"));
        QVERIFY(!shown.isEmpty());
        // Bounds the text that gets laid out, summed over all rows without their line breaks. The
        // limit that the card applies must stay below this.
        QVERIFY(shown.join(QString()).size() < 64 * 1024);
        QVERIFY2(shown.last().endsWith(lastShown), qPrintable(shown.last().right(40)));
        QCOMPARE(texts(card, QStringLiteral("summaryCut")),
                 QStringList{QStringLiteral(
                     "This summary is too long to show here in full. Copy and Export take all of it.")});
        // Only one of the two data rows takes the picture, as both would save under the same name.
        if (qstrcmp(QTest::currentDataTag(), "a megabyte of points") == 0) {
            // The end of the card, where the note stands.
            if (auto* page = view->findChild<QScrollArea*>(); page && page->widget()) {
                // ensureVisible() expects coordinates of the scrolled page, not of the card, so
                // the card's lower corner is mapped to it first.
                const QPoint end = card->mapTo(page->widget(), card->rect().bottomLeft());
                page->ensureVisible(end.x(), end.y(), 0, 40);
            }
            QVERIFY(saveScreens(*view, QStringLiteral("review-long-summary")));
        }
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QTest::mouseMove(card->copyButton());
        QTest::mouseClick(card->copyButton(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), summary);

        // A summary of ordinary length is shown whole, with no such note.
        view = review(finishedMeeting());
        QVERIFY(texts(reviewPart::summaryCard(*view), QStringLiteral("summaryCut")).isEmpty());
    }

    // The view is shown because the test relies on isVisible(), which is false for any child of a
    // window that is not on screen.
    void chevronFoldsTheContent() {
        auto view = review(finishedMeeting());
        view->show();
        SectionCard* card = reviewPart::chatCard(*view);
        QVERIFY(card->isExpanded());
        QCOMPARE(SymbolIcon::symbolOf(namedChild<QToolButton>(card, "chevronButton")),
                 QStringLiteral("chevron.down"));
        QVERIFY(!reviewPart::summaryCard(*view)->findChild<QToolButton*>(QStringLiteral("chevronButton")));
        QTest::mouseClick(namedChild<QToolButton>(card, "chevronButton"), Qt::LeftButton);
        QVERIFY(!card->isExpanded());
        QCOMPARE(SymbolIcon::symbolOf(namedChild<QToolButton>(card, "chevronButton")),
                 QStringLiteral("chevron.right"));
        // The expanded state flips with the click, but the content may take a moment to disappear,
        // so only this check polls. The title has to stay visible, or nothing would be left to
        // open the card with.
        QTRY_VERIFY(card->content()->isHidden());
        QVERIFY(namedChild<QLabel>(card, "titleLabel")->isVisible());
        QTest::mouseClick(namedChild<QToolButton>(card, "chevronButton"), Qt::LeftButton);
        QTRY_VERIFY(card->content()->isVisible());
    }

    // Follows tags through typing, duplicates, removal and a missing file. At each stage the
    // meeting file must equal the original bytes with nothing but its tags line exchanged.
    void tagEditsFollowAndReachTheMeetingFile() {
        MeetingSession session = finishedMeeting();
        auto view = review(session);
        // The meeting file as the stop wrote it, and then edited by the user.
        const QString path = m_rig->folder.filePath(QStringLiteral("meeting.md"));
        // The note ends in a carriage return and line feed while the rest uses plain line feeds,
        // so a save that re-renders the meeting or normalises line ends would show up as a
        // difference.
        const QByteArray userEdit = "\nMy own note, written after the meeting.\r\n";
        const QByteArray original = TranscriptLogger::renderMarkdown(session).toUtf8() + userEdit;
        {
            // The inner scope closes the file, which flushes it to disk before the manager is told
            // where it is.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(original);
        }
        SessionManagerTestSeam::setMeetingFileURL(*m_rig->sessionManager, QUrl::fromLocalFile(path));

        QLineEdit* field = reviewPart::tagField(*view);
        QCOMPARE(field->placeholderText(), QStringLiteral("Add tag..."));
        QCOMPARE(field->width(), 80);
        // The surrounding blanks must be trimmed: the chip reads "budget".
        QTest::keyClicks(field, QStringLiteral("  budget  "));
        QTest::keyClick(reviewPart::tagField(*view), Qt::Key_Return);
        QCOMPARE(chipTexts(*view), (QStringList{"planning", "budget"}));
        // The field is looked up again at each step because a tag edit rebuilds the tags row, so
        // the pointer taken earlier must not be used after the first Return.
        QVERIFY(reviewPart::tagField(*view)->text().isEmpty());
        // Adding a tag that is already there changes nothing in the list, but the field is still
        // cleared.
        QTest::keyClicks(reviewPart::tagField(*view), QStringLiteral("budget"));
        QTest::keyClick(reviewPart::tagField(*view), Qt::Key_Return);
        QCOMPARE(chipTexts(*view), (QStringList{"planning", "budget"}));
        QVERIFY(reviewPart::tagField(*view)->text().isEmpty());

        MeetingSession expected = m_rig->sessionManager->session();
        // Takes the tags line from a fresh rendering of a session, so the expected file follows
        // the logger's own format and none of it is spelled out here.
        const auto tagsLine = [](const MeetingSession& s) {
            for (const QString& line : TranscriptLogger::renderMarkdown(s).split(u'\n'))
                if (line.startsWith(QStringLiteral("tags:")))
                    return line.toUtf8();
            return QByteArray();
        };
        QByteArray want = original;
        want.replace(tagsLine(session), tagsLine(expected));
        // Makes sure the expected content really differs. If the replacement had found nothing,
        // the comparison below would pass on a file that was never written.
        QVERIFY(want != original);
        // Opens the file anew on each call and gives an empty array if that fails, so the polling
        // comparisons just try again while a save is under way.
        const auto read = [&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTRY_COMPARE(read(), want);

        // The chip's xmark removes the tag, and the file follows.
        QToolButton* remove = nullptr;
        // Chips are found by their "tag" property, which names the tag they stand for, and the
        // button is then taken from inside that chip.
        for (QFrame* chip : reviewPart::tagsRow(*view)->findChildren<QFrame*>(QStringLiteral("tagChip")))
            if (chip->property("tag") == QStringLiteral("planning"))
                remove = chip->findChild<QToolButton*>(QStringLiteral("removeTagButton"));
        QVERIFY(remove);
        QTest::mouseClick(remove, Qt::LeftButton);
        QTRY_COMPARE(chipTexts(*view), QStringList{"budget"});
        // Starts from the original again, because the tags line to be replaced is the original one
        // and no longer occurs in the previous expectation.
        want = original;
        want.replace(tagsLine(session), tagsLine(m_rig->sessionManager->session()));
        QTRY_COMPARE(read(), want);

        // A file that is gone is left gone, and the user is told.
        QVERIFY(QFile::remove(path));
        QTest::keyClicks(reviewPart::tagField(*view), QStringLiteral("late"));
        QTest::keyClick(reviewPart::tagField(*view), Qt::Key_Return);
        QTRY_VERIFY(reviewPart::alert(*view));
        QVERIFY2(reviewPart::alert(*view)->text().startsWith(QStringLiteral("Failed to save tags: ")),
                 qPrintable(reviewPart::alert(*view)->text()));
        // Checked only after the alert, when the attempt to save has ended, so a file created late
        // in that attempt would be noticed.
        QVERIFY(!QFile::exists(path));
    }

    // A tag edit may change an existing tags line in the front matter but must not invent one. The
    // user gets the same alert as for a missing file, and the bytes stay as they were.
    void aFileWithoutATagsLineIsLeftAlone() {
        auto view = review(finishedMeeting());
        const QString path = m_rig->folder.filePath(QStringLiteral("edited.md"));
        // The front matter ends at the second "---" and holds only a title. The "tags:" line
        // further down is body text, which a search through the whole file would wrongly take for
        // the real one.
        const QByteArray content = "---\ntitle: mine\n---\n\ntags: [not front matter]\n";
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        SessionManagerTestSeam::setMeetingFileURL(*m_rig->sessionManager, QUrl::fromLocalFile(path));
        QTest::keyClicks(reviewPart::tagField(*view), QStringLiteral("more"));
        QTest::keyClick(reviewPart::tagField(*view), Qt::Key_Return);
        QTRY_VERIFY(reviewPart::alert(*view));
        QVERIFY(reviewPart::alert(*view)->text().startsWith(QStringLiteral("Failed to save tags: ")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }

    // A meeting whose file could not be written says so and why, and "Try Again" writes it once the
    // notes folder takes it; its crash copy goes only then.
    void aMeetingThatWasNotSavedSaysWhyAndTriesAgain() {
        const MeetingSession session = finishedMeeting();
        auto view = review(session);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QVERIFY(!reviewPart::meetingFileErrorRow(*view)->isVisible());

        const QString reason =
            QStringLiteral("Failed to write transcript file: The file “m.md” could not be saved "
                           "(No space left on device).");
        // The crash copy has to exist before the retry, or its absence at the end would prove
        // nothing.
        m_rig->storeCrashCopy(session);
        SessionManagerTestSeam::setMeetingFileError(*m_rig->sessionManager, reason);
        QVERIFY(reviewPart::meetingFileErrorRow(*view)->isVisible());
        QCOMPARE(reviewPart::meetingFileErrorLabel(*view)->text(),
                 QStringLiteral("This meeting could not be saved to your notes folder: ") + reason);
        QCOMPARE(reviewPart::meetingFileErrorLabel(*view)->textFormat(), Qt::PlainText);
        QCOMPARE(reviewPart::saveAsButton(*view)->text(), QStringLiteral("Save As…"));
        QVERIFY(reviewPart::saveAsButton(*view)->isVisible());

        const QString vault = m_rig->folder.filePath(QStringLiteral("vault"));
        // The folder is made before the settings point to it, so the retry finds a place it can
        // write to.
        QVERIFY(QDir().mkpath(vault));
        m_rig->settings->setVaultPath(vault);
        QTest::mouseMove(reviewPart::tryAgainButton(*view));
        QTest::mouseClick(reviewPart::tryAgainButton(*view), Qt::LeftButton);
        QTRY_VERIFY(!reviewPart::meetingFileErrorRow(*view)->isVisible());
        // The URL is optional, so it is checked before the next line dereferences it.
        QVERIFY(m_rig->sessionManager->meetingFileURL());
        QVERIFY(QFile::exists(m_rig->sessionManager->meetingFileURL()->toLocalFile()));
        // Not polled: once the error row has gone and the file exists, the crash copy must be gone
        // too.
        QVERIFY(!m_rig->hasCrashCopy());
    }

    // A recording whose summary the provider refused (the loopback server answers 500) shows, in the
    // summary's place, that there is none and why.
    void aFailedSummarySaysSoAndWhy() {
        // Uses a full recording rig in place of m_rig, since the failure has to come out of a real
        // stop with its summary request. The rig, manager and view are locals in that order, so
        // the view is destroyed first and the rig last.
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        // Set before the recording stops, because the stop is what sends the summary request.
        rig.summaryStatus = 500;
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager));
        rig.recognition->deliver(QStringLiteral("We agreed on the budget."), true, 1.0);
        // Waits until the delivered text is in the session, so the meeting is not empty when it is
        // stopped.
        QTRY_VERIFY(!manager->session().utterances.isEmpty());
        // The loops are collected while the recording still runs, so that after the stop the test
        // can check that those same loops have ended.
        const auto loops = recordingLoops(*manager);
        QCoro::waitFor(manager->stopRecording(*rig.settings));
        QTRY_VERIFY(allEnded(loops));
        QCOMPARE(manager->phase(), Phase::review);
        // Exactly one request: a refusal with status 500 is not retried.
        QCOMPARE(rig.summaryRequests().size(), 1);

        PostMeetingView view(*manager, *rig.settings);
        view.resize(800, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* reason = view.findChild<QLabel*>(QStringLiteral("summaryErrorLabel"));
        QVERIFY(reason);
        QVERIFY(reason->isVisible());
        QVERIFY2(reason->text().startsWith(
                     QStringLiteral("No summary could be made for this meeting: API error (500)")),
                 qPrintable(reason->text()));
        QCOMPARE(reason->textFormat(), Qt::PlainText);
        QVERIFY(reviewPart::summaryCard(view));
        QCOMPARE(namedChild<QLabel>(reviewPart::summaryCard(view), "titleLabel")->text(),
                 QStringLiteral("Summary"));
        // There is no summary to copy, so either form will do: no button at all, or one that is
        // not visible.
        QVERIFY(!reviewPart::summaryCard(view)->copyButton() ||
                !reviewPart::summaryCard(view)->copyButton()->isVisible());
    }

    void newMeetingAsksOnlyForAnUnsavedMeeting() {
        // Saved: resets at once.
        auto view = review(finishedMeeting());
        // Having a file URL is what counts as saved. The test never creates the file, so the
        // decision can't rest on looking for it on disk.
        SessionManagerTestSeam::setMeetingFileURL(*m_rig->sessionManager,
                                                  QUrl::fromLocalFile(m_rig->folder.filePath("m.md")));
        QTest::mouseClick(reviewPart::newMeetingButton(*view), Qt::LeftButton);
        QVERIFY(!reviewPart::discardQuestion(*view));
        QCOMPARE(m_rig->sessionManager->phase(), Phase::idle);

        // Nowhere on disk (recovered, transcribed, no vault, a failed write): asks first.
        view = review(finishedMeeting());
        view->show();
        QTest::mouseClick(reviewPart::newMeetingButton(*view), Qt::LeftButton);
        // The question is found as soon as the click returns, so it must be opened without
        // blocking; a nested exec() would stop the test at the click.
        QMessageBox* question = reviewPart::discardQuestion(*view);
        QVERIFY(question);
        QCOMPARE(question->text(), QStringLiteral("Discard this meeting?"));
        QCOMPARE(question->informativeText(),
                 QStringLiteral("It has not been saved to your vault. Export it first to keep it."));
        QAbstractButton* cancel = nullptr;
        QAbstractButton* discard = nullptr;
        for (QAbstractButton* button : question->buttons()) {
            if (button->text() == QStringLiteral("Cancel"))
                cancel = button;
            if (button->text() == QStringLiteral("Discard"))
                discard = button;
        }
        QVERIFY(cancel && discard);
        // Cancel only closes the question and leaves the meeting in review.
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY(!reviewPart::discardQuestion(*view));
        QCOMPARE(m_rig->sessionManager->phase(), Phase::review);

        QTest::mouseClick(reviewPart::newMeetingButton(*view), Qt::LeftButton);
        // The second press brings up a question of its own, so the buttons found in the first one
        // are not used again.
        question = reviewPart::discardQuestion(*view);
        QVERIFY(question);
        for (QAbstractButton* button : question->buttons())
            if (button->text() == QStringLiteral("Discard"))
                QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(m_rig->sessionManager->phase(), Phase::idle);
        // Discarding also clears the session: the title is empty again, so nothing of the old
        // meeting carries over into the next.
        QVERIFY(m_rig->sessionManager->session().title.isEmpty());
    }

    void exportMenuHasItsPlace() {
        auto view = review(finishedMeeting());
        // The review brings its own export menu, on a copy of the meeting it shows.
        auto* own = qobject_cast<ExportMenu*>(reviewPart::exportMenu(*view));
        QVERIFY(own);
        QCOMPARE(own->parentWidget()->objectName(), QStringLiteral("exportMenuSlot"));
        // Its save proposes the name of the meeting shown.
        own->menu()->findChild<QAction*>(QStringLiteral("saveMarkdown"))->trigger();
        // Held in a QPointer, as a dialog can be deleted once it is closed. It is looked up below
        // the export menu, which is its parent.
        QPointer<QFileDialog> dialog = own->findChild<QFileDialog*>(QStringLiteral("saveFileDialog"));
        QVERIFY(dialog);
        QCOMPARE(proposedName(dialog), ExportMenu::proposedFileName(m_rig->sessionManager->session(),
                                                                    ExportMenu::ExportFormat::markdown));
        // Closes the dialog without writing a file.
        dialog->reject();
        // Created without a parent: setExportMenu() puts it into the slot, whose child it becomes,
        // and Qt then deletes it along with the view.
        auto* menu = new QPushButton(QStringLiteral("Export"));
        view->setExportMenu(menu);
        QCOMPARE(reviewPart::exportMenu(*view), menu);
        QCOMPARE(menu->parentWidget()->objectName(), QStringLiteral("exportMenuSlot"));
    }

    // The celebration is tied to the view being shown, not to its making, so it must be absent
    // before show() and start again after a hide and a second show.
    void celebratesEachTimeItAppears() {
        auto view = review(finishedMeeting());
        QVERIFY(!reviewPart::showCelebration(*view));
        view->show();
        QVERIFY(reviewPart::showCelebration(*view));
        QPointer<QWidget> first = reviewPart::celebration(*view);
        // The two negations cancel out: this requires the attribute to be set, so that clicks pass
        // through the overlay to the review beneath it.
        QVERIFY(!first->testAttribute(Qt::WA_TransparentForMouseEvents) == false);
        // Waits for the overlay to be deleted, not just hidden: the QPointer turns null only then.
        // The limit is the display time plus the fade, with one second to spare.
        QTRY_VERIFY_WITH_TIMEOUT(!first,
                                 PostMeetingView::celebrationMs + PostMeetingView::celebrationFadeMs + 1000);
        view->hide();
        view->show();
        QVERIFY(reviewPart::showCelebration(*view));
    }

    void screenshots() {
        MeetingSession session = finishedMeeting();
        session.tags = {QStringLiteral("planning"), QStringLiteral("budget")};
        // Declared before the view, so the folder with the recording is removed only after the
        // view and its player are gone.
        QTemporaryDir audio;
        const QString recording = SpeechFixture::silence(95.4, audio.path(), 16000);
        QVERIFY(!recording.isEmpty());
        session.audioFileURL = QUrl::fromLocalFile(recording);
        auto view = review(session);
        // The player gets ready some time after the view is made, and the pictures should show it
        // loaded.
        QTRY_VERIFY(reviewPart::audioPlayerState(*view)->hasPlayer());
        const QString folder = QStringLiteral(NUVRA_SCREENSHOT_DIR);
        QVERIFY(QDir().mkpath(folder));
        // The palette belongs to the whole application, so it is put back at the end for the tests
        // that run later.
        const QPalette before = QApplication::palette();
        // Stands outside the loop because the preview is filled only once. In the second pass the
        // spy already holds a signal, and the wait then rests on the preview being visible.
        QSignalSpy built(view.get(), &PostMeetingView::transcriptPreviewBuilt);
        for (const bool dark : {false, true}) {
            QApplication::setPalette(dark ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette());
            view->resize(900, 1500);
            view->show();
            reviewPart::previewToggle(*view)->click();
            // Filled on its first opening, and shown.
            QTRY_VERIFY(!built.isEmpty() && reviewPart::transcriptPreview(*view) &&
                        reviewPart::transcriptPreview(*view)->isVisible());
            // The new palette has to reach the widgets before grab(), or the picture could still
            // show the previous colours.
            QVERIFY(test::appearanceApplied());
            const QString file =
                folder + (dark ? QStringLiteral("/review-dark.png") : QStringLiteral("/review-light.png"));
            QVERIFY(view->grab().save(file, "PNG"));
            // Closes the preview again, so the click at the start of the next pass opens it.
            reviewPart::previewToggle(*view)->click();
        }
        QApplication::setPalette(before);
    }
};

NUVRA_TEST(PostMeetingViewTest)
#include "PostMeetingViewTest.moc"
