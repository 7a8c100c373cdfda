// The review's page as it stands on the display: every card shows every one of its rows whatever the
// window's width and whenever the content lands, many tags wrap instead of pushing the header's
// buttons out of the window, a long title keeps all its lines as the window narrows, and the
// transcript preview is as tall as its rows up to a cap that ends on a whole row. Measured in widget
// geometry at real sizes with text of real length, with screenshots light and dark.
#include "ContentViewProbe.h"
#include "ContentViewRig.h"
#include "ReviewParts.h"
#include "SessionManagerTestSeam.h"
#include "SpeechFixture.h"
#include "TestRunner.h"
#include "Waiting.h"

#include "meeting/AudioPlayerState.h"
#include "meeting/AudioPlayerView.h"
#include "meeting/CardRowsView.h"
#include "meeting/ContentView.h"
#include "meeting/PostMeetingView.h"
#include "meeting/SectionCard.h"
#include "ui/NuvraTheme.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>

#include <cmath>
#include <memory>

using namespace nuvra;
using namespace nuvra::test;

namespace reviewlayout {

// Sentences as a meeting's summary, answers and transcript hold them.
const QStringList sentences = {
    QStringLiteral("We agreed to move the launch of the new onboarding flow to the second week of March "
                   "so that support has time to update the help centre articles."),
    QStringLiteral("Priya will check with finance whether the remaining budget for the contractor can be "
                   "carried over into the next quarter."),
    QStringLiteral("The team still has to decide whether the mobile release waits for the payment "
                   "provider's new API or ships with the current integration."),
    QStringLiteral("Marco raised that the crash reports from older Android devices doubled after the last "
                   "release and asked for a fix before any new feature work."),
    QStringLiteral("Follow up with the design agency about the icon set."),
    QStringLiteral("Customer interviews showed that people mostly open the dashboard on Monday mornings "
                   "to check what changed over the weekend."),
};

// Joins `count` sentences from index `from`, starting over after the sixth: paragraph(5, 3) takes
// sentences 5, 0 and 1. A count above six repeats them, which is how a very long row is made.
// `from` must not be negative, since the remainder would then be a negative index.
QString paragraph(int from, int count) {
    QStringList picked;
    for (int index = 0; index < count; ++index)
        picked.append(sentences.at((from + index) % sentences.size()));
    return picked.join(u' ');
}

// Speakers go round in threes and the last value grows by 17 with each index: index 4 is "Speaker
// 2" at 68.0. Each call makes a new id, so rows with the same text remain separate utterances.
Utterance spoken(int index, const QString& text) {
    return Utterance{QUuid::createUuid(), QStringLiteral("Speaker %1").arg(index % 3 + 1), text,
                     index * 17.0};
}

// The parts a review fills in when its summary lands: the summary, two action items and the chat.
void addLateContent(MeetingSession& session) {
    // Assigned and not appended, so the function can be given a session that already has
    // utterances and suggestions without touching them.
    session.summary = QStringLiteral("- ") + sentences.at(0) + QStringLiteral("\n- ") + sentences.at(1) +
                      QStringLiteral("\n- ") + sentences.at(2) + QStringLiteral("\n- ") + sentences.at(4);
    session.actionItems = {QStringLiteral("- [ ] ") + sentences.at(1),
                           QStringLiteral("- [ ] ") + sentences.at(3)};
    // The first answer holds a blank line and a single line break, so one chat entry spans several
    // paragraphs of different length and its height is not that of a single block.
    session.chatMessages = {
        {QUuid::createUuid(), QStringLiteral("What did we decide about the launch date?"),
         paragraph(0, 3) + QStringLiteral("\n\n") + paragraph(3, 2) + QStringLiteral("\n") + sentences.at(5),
         Date::fromSecondsSinceReference(800000100)},
        {QUuid::createUuid(), QStringLiteral("Who follows up with finance?"), sentences.at(1),
         Date::fromSecondsSinceReference(800000200)}};
}

// The tests expect one card of rows without the late content and four with it. Adding or removing
// content here changes the counts they pass to cardsFault.
MeetingSession meetingOfRealLength(bool withLateContent) {
    MeetingSession session;
    session.title = QStringLiteral("Roadmap sync with product and engineering");
    session.startTime = Date::fromSecondsSinceReference(800000000);
    session.endTime = session.startTime->addingSeconds(1830);
    // Lengths go round one, two and three sentences, so the rows wrap to different numbers of
    // lines.
    for (int index = 0; index < 8; ++index)
        session.utterances.append(spoken(index, paragraph(index, 1 + index % 3)));
    for (int index = 0; index < 5; ++index) {
        Suggestion suggestion;
        suggestion.id = QUuid::createUuid();
        // The cast relies on the enum having the values 0 to 2; the five suggestions get 0, 1, 2,
        // 0 and 1.
        suggestion.category = SuggestionCategory(index % 3);
        suggestion.text = sentences.at(index);
        session.suggestions.append(suggestion);
    }
    session.tags = {QStringLiteral("roadmap")};
    if (withLateContent)
        addLateContent(session);
    return session;
}

// What is wrong with a card's rows as they stand, or nothing: the rows view is exactly as tall as its
// text at its width, unscrolled, and inside its card and the page.
QString rowsFault(CardRowsView* rows) {
    const QString name = rows->objectName();
    if (!rows->isVisible())
        return name + QStringLiteral(" is not visible");
    // The text is measured on a clone, because setting a text width on the view's own document
    // would lay it out anew and could hide the fault being looked for.
    std::unique_ptr<QTextDocument> copy(rows->document()->clone());
    copy->setTextWidth(rows->viewport()->width());
    // Rounded up, as a widget has whole pixels: text 143.2 high needs 144, and 143 would cut its
    // last line. The comparison uses the viewport, so a frame around it does not count.
    const int exact = int(std::ceil(copy->size().height()));
    if (rows->viewport()->height() != exact)
        return QStringLiteral("%1 is %2 tall at width %3, its text %4")
            .arg(name)
            .arg(rows->viewport()->height())
            .arg(rows->viewport()->width())
            .arg(exact);
    if (rows->verticalScrollBar()->value() != 0)
        return name + QStringLiteral(" is scrolled by %1").arg(rows->verticalScrollBar()->value());
    // The card is taken to be exactly two parents above the rows view. Another container between
    // them would make this check measure against the wrong widget.
    QWidget* card = rows->parentWidget()->parentWidget();
    const QRect inCard(rows->mapTo(card, QPoint(0, 0)), rows->size());
    if (!card->rect().contains(inCard))
        return name + QStringLiteral(" reaches out of its card");
    return {};
}

QString cardsFault(QWidget* view, int expectedCards) {
    // The count comes first, since the loop alone would pass when a card is missing. An empty
    // string means no fault, which lets QTRY_COMPARE poll the function and print the first fault
    // it still finds when time runs out.
    const QList<CardRowsView*> all = view->findChildren<CardRowsView*>();
    if (all.size() != expectedCards)
        return QStringLiteral("%1 cards of rows, not %2").arg(all.size()).arg(expectedCards);
    for (CardRowsView* rows : all)
        if (const QString fault = rowsFault(rows); !fault.isEmpty())
            return fault;
    return {};
}

// The widget's rectangle as the window shows it: inside the scroll area's viewport, scrolled to it.
bool shownWhole(QScrollArea* scroll, QWidget* widget) {
    // Scrolls the page as a side effect and leaves it there. It can move sideways too, so it says
    // nothing about a page wider than the window; a widget larger than the viewport fails.
    scroll->ensureWidgetVisible(widget, 0, 0);
    QWidget* viewport = scroll->viewport();
    const QRect rect(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
    return widget->isVisible() && viewport->rect().contains(rect);
}

// A meeting's title as a calendar event names it, long enough to take three lines at 820 px.
const QString longTitle = QStringLiteral("Quarterly planning review with product and engineering");

// The lines the title's text takes at the width its label has.
int titleLines(QLabel* title) {
    // Lays the text out in a rectangle of the label's width and practically no height limit.
    // Rounding absorbs the small difference between text height and line spacing: 88 px of text at
    // a spacing of 30 is 2.93, counted as 3.
    const QRect needed = title->fontMetrics().boundingRect(
        QRect(0, 0, title->contentsRect().width(), QWIDGETSIZE_MAX), Qt::TextWordWrap, title->text());
    return int(std::lround(double(needed.height()) / title->fontMetrics().lineSpacing()));
}

// What is wrong with the review's title as it stands, or nothing: its label is as tall as its
// wrapped text, every widget it stands in holds it whole, and the figures below do not cover it.
QString titleFault(PostMeetingView* review) {
    QLabel* title = reviewPart::titleLabel(*review);
    if (!title->isVisible())
        return QStringLiteral("the title is not visible");
    const QRect area = title->contentsRect();
    const int needed =
        title->fontMetrics()
            .boundingRect(QRect(0, 0, area.width(), QWIDGETSIZE_MAX), Qt::TextWordWrap, title->text())
            .height();
    // Only a label that is too short is a fault; spare height is accepted.
    if (area.height() < needed)
        return QStringLiteral("the title is %1 tall at width %2, its %3 lines %4")
            .arg(area.height())
            .arg(area.width())
            .arg(titleLines(title))
            .arg(needed);
    QWidget* page = review->findChild<QScrollArea*>(QStringLiteral("reviewScroll"))->widget();
    // A label of the right height can still be cut by a container that did not grow with it, so
    // each one up to and including the page is checked. The climb stops there because the page may
    // rightly be taller than the scroll area's viewport.
    for (QWidget* holder = title->parentWidget(); holder; holder = holder->parentWidget()) {
        const QRect inHolder(title->mapTo(holder, QPoint(0, 0)), title->size());
        if (!holder->rect().contains(inHolder))
            return QStringLiteral("the title reaches out of %1").arg(holder->objectName());
        if (holder == page)
            break;
    }
    // Both heights are taken in the page's coordinates. The foot is the first pixel below the
    // label, so a foot at 120 with figures at 120 means they touch without overlapping.
    const int bottom = title->mapTo(page, QPoint(0, title->height())).y();
    const int figures = reviewPart::durationFigure(*review)->mapTo(page, QPoint(0, 0)).y();
    if (bottom > figures)
        return QStringLiteral("the title's foot at %1 runs under the figures at %2").arg(bottom).arg(figures);
    return {};
}

// QVERIFY returns only from this function, so a failed save marks the test as failed while the
// caller carries on. The name is the whole file name, so a second shot under the same name
// replaces the first.
void saveShot(QWidget* page, const QString& name) {
    const QString folder = QStringLiteral(NUVRA_SCREENSHOT_DIR);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(page->grab().save(folder + u'/' + name + QStringLiteral(".png"), "PNG"));
}

} // namespace reviewlayout

// The cases put a made-up session into review, either in a PostMeetingView of its own or inside
// the main window, and then poll fault functions that describe what is wrong in words. Polling is
// needed because layouts settle over several turns of the event loop; some cases read again after
// a delay to catch a page that settles and then shifts.
class ReviewLayoutTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ContentViewRig> m_rig;
    // Declared after m_rig so that it is destroyed first, as the window works on the rig's session
    // manager. It also owns the review that reviewInWindow returns as a plain pointer.
    std::unique_ptr<ContentView> m_window;
    QPalette m_palette;

    std::unique_ptr<PostMeetingView> showReview(const MeetingSession& session, int width, int height = 900) {
        // The view is built on this rig's manager and settings, so the rig has to outlive it. It
        // does: the caller's unique_ptr ends with the test function, before cleanup resets m_rig.
        m_rig = std::make_unique<ContentViewRig>();
        SessionManagerTestSeam::setSession(*m_rig->sessionManager, session);
        SessionManagerTestSeam::setPhase(*m_rig->sessionManager, SessionManager::Phase::review);
        auto view = std::make_unique<PostMeetingView>(*m_rig->sessionManager, *m_rig->settings);
        view->resize(width, height);
        view->show();
        // Null tells the caller that the window never came up, which is why each caller verifies
        // the result before using it.
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        return view;
    }

    // The main window, `width` wide, entering the review of `session` as a recovered meeting does: it
    // builds the review then and shows it before its layout has given it a size.
    PostMeetingView* reviewInWindow(const MeetingSession& session, int width) {
        m_rig = std::make_unique<ContentViewRig>();
        m_rig->giveConsent();
        m_rig->completeOnboarding();
        m_window = m_rig->makeView();
        m_window->resize(width, 760);
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get()))
            return nullptr;
        // The session goes in before the phase, because the change of phase builds the review and
        // it should find its content there. The window is already on display by then, which is the
        // situation this helper is for.
        SessionManagerTestSeam::setSession(*m_rig->sessionManager, session);
        SessionManagerTestSeam::setPhase(*m_rig->sessionManager, SessionManager::Phase::review);
        // Read without waiting, so the window has to change its screen during setPhase. The cast
        // gives null if another kind of screen is up.
        return qobject_cast<PostMeetingView*>(test::phaseScreen(*m_window));
    }

    static QWidget* page(PostMeetingView& view) {
        return view.findChild<QScrollArea*>(QStringLiteral("reviewScroll"))->widget();
    }

private Q_SLOTS:
    void initTestCase() { m_palette = QApplication::palette(); }
    // Runs after each test and data row, also after one that stopped at a failed check, so a dark
    // palette set for a screenshot cannot leak into the next. The window goes before the rig it
    // works on.
    void cleanup() {
        QApplication::setPalette(m_palette);
        m_window.reset();
        m_rig.reset();
    }

    void cardsShowEveryRow_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("late");
        // Three widths, each with both orders of arrival, make six rows. The tag of one of them is
        // compared as text further down to choose the row that takes screenshots, so a change of
        // wording here has to be made there too.
        for (const int width : {560, 820, 1100}) {
            QTest::addRow("%d px, content at once", width) << width << false;
            QTest::addRow("%d px, summary after the review shows", width) << width << true;
        }
    }
    void cardsShowEveryRow() {
        QFETCH(int, width);
        QFETCH(bool, late);
        auto view = showReview(reviewlayout::meetingOfRealLength(!late), width);
        QVERIFY(view);
        if (late) {
            // Waits for the review to settle with its single card first, so that the summary
            // really lands on a finished page and not during its first layout.
            QTRY_COMPARE(reviewlayout::cardsFault(view.get(), 1), QString());
            // A changed copy of the current session is put back, so the utterances and suggestions
            // keep their ids and only the late parts are new.
            MeetingSession landed = m_rig->sessionManager->session();
            reviewlayout::addLateContent(landed);
            SessionManagerTestSeam::setSession(*m_rig->sessionManager, landed);
        }
        QTRY_COMPARE(reviewlayout::cardsFault(view.get(), 4), QString());
        // Stays so once the page's own timers have run, and at the other widths the window takes.
        QCOMPARE(test::readWhenDue(
                     200, [&] { return reviewlayout::cardsFault(view.get(), 4); }, QStringLiteral("stalled")),
                 QString());
        // From 820 this goes to 690, 990 and back to 820. Narrowing makes rows taller and widening
        // makes them shorter, so a height kept from an earlier width shows up either way.
        for (const int other : {width - 130, width + 170, width}) {
            view->resize(other, 900);
            QTRY_COMPARE(reviewlayout::cardsFault(view.get(), 4), QString());
        }
        QCOMPARE(texts(reviewPart::actionItemsCard(*view)), 2);

        // One row is enough for the pictures, and the file names are fixed, so further rows would
        // overwrite them.
        if (QTest::currentDataTag() == QByteArrayLiteral("820 px, summary after the review shows")) {
            for (const bool dark : {false, true}) {
                QApplication::setPalette(dark ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette());
                QTRY_COMPARE(reviewlayout::cardsFault(view.get(), 4), QString());
                QVERIFY(test::appearanceApplied());
                // Grabs the page inside the scroll area and not the view, so the picture holds the
                // cards below the visible part too.
                reviewlayout::saveShot(page(*view), dark ? QStringLiteral("review-cards-dark")
                                                         : QStringLiteral("review-cards-light"));
            }
        }
    }

    // The main window builds the review as a recovered meeting enters it, and shows it before its
    // layout has given it a size.
    void aRecoveredMeetingShowsEveryRow() {
        auto* review = reviewInWindow(reviewlayout::meetingOfRealLength(true), 980);
        QVERIFY(review);
        QTRY_COMPARE(reviewlayout::cardsFault(review, 4), QString());
        QCOMPARE(test::readWhenDue(
                     200, [&] { return reviewlayout::cardsFault(review, 4); }, QStringLiteral("stalled")),
                 QString());
    }

    // The main window narrowed until the title takes a third line, and widened again: every line of
    // it stays in view, above the figures.
    void aLongTitleShowsEveryLineAtEveryWidth() {
        MeetingSession session = reviewlayout::meetingOfRealLength(true);
        session.title = reviewlayout::longTitle;
        auto* review = reviewInWindow(session, 1100);
        QVERIFY(review);
        ContentView* window = m_window.get();
        // The second 1100 covers the way back, when the title has to give up its third line again.
        for (const int width : {1100, 820, 1100}) {
            window->resize(width, 760);
            // Makes sure the window took the width asked for; a minimum size that held it wider
            // would otherwise leave the narrow case untested.
            QTRY_COMPARE(window->width(), width);
            QTRY_COMPARE(reviewlayout::titleFault(review), QString());
            QCOMPARE(test::readWhenDue(
                         200, [&] { return reviewlayout::titleFault(review); }, QStringLiteral("stalled")),
                     QString());
            const int lines = reviewlayout::titleLines(reviewPart::titleLabel(*review));
            // Guards the test's own premise: if the fonts in use did not give three lines at 820
            // and fewer at 1100, the fault checks would pass without the title ever having wrapped
            // anew.
            QVERIFY2(width == 820 ? lines == 3 : lines < 3,
                     qPrintable(QStringLiteral("%1 lines at %2 px")
                                    .arg(lines)
                                    .arg(reviewPart::titleLabel(*review)->width())));
            if (width != 820)
                continue;
            for (const bool dark : {false, true}) {
                QApplication::setPalette(dark ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette());
                QTRY_COMPARE(reviewlayout::titleFault(review), QString());
                QVERIFY(test::appearanceApplied());
                reviewlayout::saveShot(window, dark ? QStringLiteral("review-title-dark")
                                                    : QStringLiteral("review-title-light"));
            }
        }
    }

    void manyTagsWrapAndKeepTheHeaderInTheWindow() {
        MeetingSession session = reviewlayout::meetingOfRealLength(true);
        session.tags = {QStringLiteral("planning"),
                        QStringLiteral("q3-roadmap"),
                        QStringLiteral("engineering"),
                        QStringLiteral("design review"),
                        QStringLiteral("customer feedback"),
                        QStringLiteral("hiring"),
                        QStringLiteral("budget"),
                        QStringLiteral("mobile"),
                        QStringLiteral("infrastructure"),
                        QStringLiteral("launch"),
                        QStringLiteral("follow-up"),
                        QStringLiteral("okrs"),
                        QStringLiteral("partners")};
        // Declared before the view, so the folder and the recording in it are removed only after
        // the view that plays it is gone.
        QTemporaryDir audio;
        const QString recording = SpeechFixture::silence(95.4, audio.path(), 16000);
        QVERIFY(!recording.isEmpty());
        session.audioFileURL = QUrl::fromLocalFile(recording);
        auto view = showReview(session, 1100);
        QVERIFY(view);
        // The player's duration label is among the widgets checked below, so the recording has to
        // be loaded first.
        QTRY_VERIFY(reviewPart::audioPlayerState(*view)->hasPlayer());
        auto* scroll = view->findChild<QScrollArea*>(QStringLiteral("reviewScroll"));

        // Chips that were hidden but are still children of the row are left out. isHidden() looks
        // at the chip's own state, so the count does not depend on whether the row or the window
        // is on display.
        const auto chips = [&] {
            QList<QFrame*> shown;
            for (QFrame* chip : reviewPart::tagsRow(*view)->findChildren<QFrame*>(QStringLiteral("tagChip")))
                if (!chip->isHidden())
                    shown.append(chip);
            return shown;
        };
        // Returns early on a failed check, but only from the lambda: the failure is recorded and
        // the test goes on with its next step.
        const auto checkHeader = [&](int tags) {
            QTRY_COMPARE(chips().size(), tags);
            // With the page exactly as wide as the viewport there is nothing to scroll sideways.
            // Without this, shownWhole could bring a button that was pushed out on the right into
            // view and call it visible.
            QTRY_COMPARE(scroll->widget()->width(), scroll->viewport()->width());
            // The chips stand on more than one line, each whole inside the row, none over another.
            QSet<int> lines;
            const QList<QFrame*> all = chips();
            for (QFrame* chip : all) {
                // geometry() is relative to the chip's parent, so comparing it with the row's rect
                // holds only while the chips are direct children of the row.
                QVERIFY(reviewPart::tagsRow(*view)->rect().contains(chip->geometry()));
                // Each different y counts as one line, which needs the chips of a line to share
                // the same top.
                lines.insert(chip->y());
                for (QFrame* other : all)
                    QVERIFY(chip == other || !chip->geometry().intersects(other->geometry()));
            }
            QVERIFY2(lines.size() > 1, "the chips stand on one line");
            QList<QWidget*> wanted = {
                reviewPart::exportMenu(*view), reviewPart::newMeetingButton(*view),
                reviewPart::tagField(*view),
                reviewPart::audioPlayerView(*view)->findChild<QLabel*>(QStringLiteral("durationLabel"))};
            for (SectionCard* card : {reviewPart::summaryCard(*view), reviewPart::actionItemsCard(*view)})
                wanted.append(card->copyButton());
            for (QWidget* widget : wanted)
                QVERIFY2(reviewlayout::shownWhole(scroll, widget), qPrintable(widget->objectName()));
        };
        checkHeader(13);

        // A fourteenth typed into the field joins them, and the field stays in the window.
        scroll->ensureWidgetVisible(reviewPart::tagField(*view));
        // A widget has keyboard focus only in the active window, so the click and the wait for
        // focus below would fail without this.
        view->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        QTest::mouseMove(reviewPart::tagField(*view));
        QTest::mouseClick(reviewPart::tagField(*view), Qt::LeftButton);
        QTRY_VERIFY(reviewPart::tagField(*view)->hasFocus());
        // hasFocus() is also true for a field that passes its focus on to a proxy, so the keys are
        // sent to whichever widget really holds it.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("vendor contracts"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The session is checked before the chips, so a tag that never reached it is told apart
        // from one that was stored but not drawn.
        QTRY_COMPARE(m_rig->sessionManager->session().tags.size(), 14);
        checkHeader(14);

        scroll->verticalScrollBar()->setValue(0);
        for (const bool dark : {false, true}) {
            QApplication::setPalette(dark ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette());
            // A change of appearance makes the chips anew, in the same lines.
            checkHeader(14);
            QTRY_COMPARE(reviewlayout::cardsFault(view.get(), 4), QString());
            QVERIFY(test::appearanceApplied());
            reviewlayout::saveShot(view.get(), dark ? QStringLiteral("review-tags-dark")
                                                    : QStringLiteral("review-tags-light"));
        }
    }

    void transcriptPreviewTakesItsRowsHeight_data() {
        QTest::addColumn<QList<Utterance>>("rows");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("short rows")
            << QList<Utterance>{reviewlayout::spoken(0, QStringLiteral("Let's begin.")),
                                reviewlayout::spoken(1, QStringLiteral("Budget first."))}
            << false;
        // Forty rows, every fourth of them a single word and the others one to three sentences, so
        // their heights are uneven and the cap is unlikely to meet the edge of a row by chance.
        QList<Utterance> meeting;
        for (int index = 0; index < 40; ++index)
            meeting.append(reviewlayout::spoken(index, index % 4 == 3
                                                           ? QStringLiteral("Right.")
                                                           : reviewlayout::paragraph(index, 1 + index % 3)));
        QTest::newRow("real-length rows, more than fit") << meeting << true;
        // The sentences four times over in a single row. It is expected whole and without
        // scrolling: the cap gives way when the first row alone is taller than it.
        QTest::newRow("one row taller than the cap")
            << QList<Utterance>{reviewlayout::spoken(0, reviewlayout::paragraph(0, 24))} << false;
    }
    void transcriptPreviewTakesItsRowsHeight() {
        QFETCH(QList<Utterance>, rows);
        QFETCH(bool, scrolls);
        MeetingSession session = reviewlayout::meetingOfRealLength(true);
        session.utterances = rows;
        auto view = showReview(session, 820);
        QVERIFY(view);
        auto* scroll = view->findChild<QScrollArea*>(QStringLiteral("reviewScroll"));
        // Set up before the click, so the signal is counted even if it is sent while the click is
        // being handled.
        QSignalSpy built(view.get(), &PostMeetingView::transcriptPreviewBuilt);
        QToolButton* toggle = reviewPart::previewToggle(*view);
        scroll->ensureWidgetVisible(toggle);
        QTest::mouseMove(toggle);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTRY_VERIFY(built.size() == 1);
        // A change of appearance replaces the preview, and a QPointer turns null when the old one
        // is destroyed. The lambda below captures it by reference, so it measures the new preview
        // once this variable is set again.
        QPointer<QTextBrowser> preview = reviewPart::transcriptPreview(*view);
        QTRY_VERIFY(preview->isVisible());

        // Where the preview is wrong as it stands, or nothing.
        const auto fault = [&]() -> QString {
            QTextDocument* document = preview->document();
            QAbstractTextDocumentLayout* layout = document->documentLayout();
            const int shown = preview->viewport()->height();
            const qreal whole = layout->documentSize().height();
            const int range = preview->verticalScrollBar()->maximum();
            if ((range > 0) != scrolls)
                return QStringLiteral("scroll range %1").arg(range);
            // One pixel of play, because the document's height may be a fraction while the
            // viewport's is whole.
            if (!scrolls && std::abs(shown - whole) > 1)
                return QStringLiteral("%1 tall for rows %2 tall").arg(shown).arg(whole);
            // The cap of 420 applies to the whole widget with its frame, while `shown` is the
            // viewport alone. That is why the frame is added again when asking whether another row
            // would have fitted.
            if (scrolls && preview->height() > 420)
                return QStringLiteral("%1 tall, past its cap").arg(preview->height());
            // The edge ends on a whole row, and one more would not have fitted under the cap.
            // It opens on the first rows.
            const int value = preview->verticalScrollBar()->value();
            // Checked before the rows, because block rectangles are in document coordinates and
            // match the viewport only while it is not scrolled.
            if (value != 0)
                return QStringLiteral("scrolled by %1 of %2, %3 tall").arg(value).arg(range).arg(shown);
            for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
                const QRectF rect = layout->blockBoundingRect(block);
                // A row is cut when it starts above the edge and ends below it: with 410 px shown,
                // a row from 395 to 415 is cut and one from 410 to 430 is not. Half a pixel is
                // allowed for fractions.
                if (rect.bottom() > shown + 0.5 && rect.top() < shown - 0.5)
                    return QStringLiteral("row %1 cut at the edge (%2 to %3 in %4)")
                        .arg(block.blockNumber())
                        .arg(rect.top())
                        .arg(rect.bottom())
                        .arg(shown);
                // The first row wholly below the edge. With a frame of 1, one ending at 417 would
                // need 419 px and should have been shown, while one ending at 430 would need 432
                // and is rightly left out. Later rows lie lower still, so the loop can stop.
                if (scrolls && rect.top() >= shown - 0.5) {
                    if (rect.bottom() + 2 * preview->frameWidth() <= 420)
                        return QStringLiteral("row %1 would have fitted").arg(block.blockNumber());
                    break;
                }
            }
            return {};
        };
        QTRY_COMPARE(fault(), QString());
        // Narrower rows wrap to more lines and wider ones to fewer, so the height has to be worked
        // out anew each time; whether the preview scrolls must not change at either width.
        view->resize(560, 900);
        QTRY_COMPARE(fault(), QString());
        view->resize(1100, 900);
        QTRY_COMPARE(fault(), QString());
        if (QTest::currentDataTag() == QByteArrayLiteral("real-length rows, more than fit")) {
            for (const bool dark : {false, true}) {
                // A change of appearance builds the open preview anew, which keeps to the same rules.
                QApplication::setPalette(dark ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette());
                // Waits for a different widget and not just for any, since the old preview can
                // still be found for a moment and would pass the checks on its old layout.
                QTRY_VERIFY(reviewPart::transcriptPreview(*view) &&
                            reviewPart::transcriptPreview(*view) != preview);
                preview = reviewPart::transcriptPreview(*view);
                QTRY_VERIFY(preview->isVisible());
                QTRY_COMPARE(fault(), QString());
                QTRY_COMPARE(reviewlayout::cardsFault(view.get(), 4), QString());
                QVERIFY(test::appearanceApplied());
                reviewlayout::saveShot(reviewPart::transcriptCard(*view),
                                       dark ? QStringLiteral("review-preview-dark")
                                            : QStringLiteral("review-preview-light"));
            }
        }
    }

private:
    // Counts the rows marked as action items in the card's rows view. The card must already have
    // one, as the pointer is not checked; the caller asks only after cardsFault has found the
    // cards in place.
    static int texts(SectionCard* card) {
        return int(card->findChild<CardRowsView*>()->rowTexts(QStringLiteral("actionItem")).size());
    }
};

NUVRA_TEST(ReviewLayoutTest)
#include "ReviewLayoutTest.moc"
