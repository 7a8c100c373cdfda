// The screen the main window shows for each phase, the divider above the control bar, and the
// widths of the split views.
#include "AppearanceRows.h"
#include "ContentViewProbe.h"
#include "ContentViewRig.h"
#include "IdleScreenParts.h"
#include "LoopbackHttpServer.h"
#include "NamedChild.h"
#include "RecordingTestKit.h"
#include "ReviewParts.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"
#include "Waiting.h"

#include "meeting/PostMeetingView.h"
#include "meeting/PreMeetingView.h"
#include "panels/ControlBar.h"
#include "panels/CopilotPanel.h"
#include "panels/SuggestionListModel.h"
#include "panels/TranscriptFilterModel.h"
#include "panels/TranscriptListView.h"
#include "panels/TranscriptPanel.h"
#include "services/ProviderClientFactory.h"
#include "ui/NuvraTheme.h"
#include "ui/ProcessingStepsView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTreeView>

using namespace nuvra;
using namespace nuvra::test;

namespace {

using Phase = SessionManager::Phase;

// findChild() looks at descendants alone, so the screen itself is tried first. The name is
// compared as well because the idle screen is a splitter too. Null means that the current screen
// has no live split, which screenPerPhase() relies on.
QSplitter* liveSplitOf(const ContentView& view) {
    QWidget* screen = test::phaseScreen(view);
    if (auto* split = qobject_cast<QSplitter*>(screen);
        split && split->objectName() == QLatin1String("liveSplit"))
        return split;
    return screen ? screen->findChild<QSplitter*>(QStringLiteral("liveSplit")) : nullptr;
}

// A meeting well under way: two speakers, suggestions of every category and two chat exchanges.
MeetingSession liveMeeting() {
    MeetingSession session;
    session.title = QStringLiteral("Quarterly planning");
    // Fourteen minutes, or 840 seconds, back, so that the chat exchanges at 300 and 360 seconds
    // after the start lie in the past.
    const Date start = Date::now().addingSeconds(-14 * 60);
    session.startTime = start;
    const QList<std::pair<QString, QString>> lines = {
        {QStringLiteral("You"), QStringLiteral("Let's start with the budget for the next quarter.")},
        {QStringLiteral("Speaker 2"), QStringLiteral("We spent about eighty percent of it so far.")},
        {QStringLiteral("You"), QStringLiteral("Which items ran over the plan?")},
        {QStringLiteral("Speaker 2"),
         QStringLiteral("Mostly the cloud hosting, it grew with the new customers in March.")},
        {QStringLiteral("You"), QStringLiteral("Can we move some of that to the reserved plan?")},
        {QStringLiteral("Speaker 2"), QStringLiteral("Yes, that would save roughly a fifth each month.")},
        {QStringLiteral("You"), QStringLiteral("Then let's decide on it by Friday.")},
        {QStringLiteral("Speaker 2"), QStringLiteral("I'll send the numbers to everyone tomorrow.")},
    };
    // The eight lines get 3, 44, 85 and so on up to 290, in rising order.
    double at = 3;
    for (const auto& [speaker, text] : lines) {
        session.utterances.append(Utterance{QUuid::createUuid(), speaker, text, at});
        at += 41;
    }
    // The utterances keep "Speaker 2"; the display name is held beside them in the session.
    session.speakerNames.insert(QStringLiteral("Speaker 2"), QStringLiteral("Dana"));
    // Five suggestions in three categories, the numbers recordingWithLivePanels() checks. Two of
    // them quote words from the lines above and the others carry no quote, so both forms are
    // drawn.
    session.suggestions = {
        Suggestion::create(SuggestionCategory::question,
                           QStringLiteral("Ask which customers drove the growth."), 0.8,
                           QStringLiteral("grew with the new customers")),
        Suggestion::create(SuggestionCategory::question,
                           QStringLiteral("Ask who signs off on the reserved plan."), 0.7),
        Suggestion::create(SuggestionCategory::fact, QStringLiteral("Budget used so far: about 80%."), 0.9,
                           QStringLiteral("eighty percent")),
        Suggestion::create(SuggestionCategory::fact, QStringLiteral("Decision due by Friday."), 0.85),
        Suggestion::create(SuggestionCategory::connection,
                           QStringLiteral("Last quarter's review also flagged hosting costs."), 0.6),
    };
    session.chatMessages = {
        {QUuid::createUuid(), QStringLiteral("What did we decide so far?"),
         QStringLiteral("To move part of the hosting to the reserved plan, decided by Friday."),
         start.addingSeconds(300)},
        {QUuid::createUuid(), QStringLiteral("Who sends the numbers?"),
         QStringLiteral("Dana sends them to everyone tomorrow."), start.addingSeconds(360)},
    };
    return session;
}

} // namespace

class ContentViewScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // "screen" holds either an object name or a class name without its namespace. The two flags
    // are opposites in all five rows: a phase with the live split has no divider above the control
    // bar.
    void screenPerPhase_data() {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("divider");
        QTest::addColumn<bool>("liveSplit");
        QTest::newRow("idle") << Phase::idle << QStringLiteral("idleSplit") << true << false;
        QTest::newRow("ready") << Phase::ready << QStringLiteral("readyScreen") << false << true;
        QTest::newRow("recording") << Phase::recording << QStringLiteral("recordingScreen") << false << true;
        QTest::newRow("processing") << Phase::processing << QStringLiteral("ProcessingStepsView") << true
                                    << false;
        QTest::newRow("review") << Phase::review << QStringLiteral("PostMeetingView") << true << false;
    }
    // The view is made while the manager is idle and then moved to the row's phase, so every row
    // but "idle" tests a change of screen and not just a first build.
    void screenPerPhase() {
        QFETCH(Phase, phase);
        QFETCH(QString, screen);
        QFETCH(bool, divider);
        QFETCH(bool, liveSplit);
        ContentViewRig rig;
        auto view = rig.makeView();
        // Attached after the view was built, so the first idle screen is not counted.
        QSignalSpy rebuilt(view.get(), &ContentView::phaseScreenChanged);
        SessionManagerTestSeam::setPhase(*rig.sessionManager, phase);
        view->resize(1100, 700);
        view->show();

        // Named screens by their name, views of other folders by their class.
        QWidget* shown = test::phaseScreen(*view);
        QVERIFY2(shown->objectName() == screen ||
                     shown->inherits(qPrintable(QStringLiteral("nuvra::") + screen)),
                 shown->metaObject()->className());
        QVERIFY(test::phaseScreen(*view)->isVisible());
        // The old screen goes; only the current one is left in the window.
        QTRY_COMPARE(view->findChildren<PreMeetingView*>().size(), phase == Phase::idle ? 1 : 0);
        // Setting idle on an idle manager is no change and must not rebuild the screen; any other
        // phase rebuilds it exactly once.
        QCOMPARE(rebuilt.count(), phase == Phase::idle ? 0 : 1);
        // Guarded because the idle row has no recorded signal to read an argument from.
        if (phase != Phase::idle)
            QCOMPARE(rebuilt.first().first().value<Phase>(), phase);

        auto* line = view->findChild<QFrame*>(QStringLiteral("divider"));
        QVERIFY(line);
        // The line exists in every phase and is merely hidden in some, so its visibility is
        // compared rather than its presence.
        QCOMPARE(line->isVisible(), divider);
        QCOMPARE(liveSplitOf(*view) != nullptr, liveSplit);
        if (liveSplit) {
            // Index 0 is the left pane, so this also fixes the order: transcript on the left,
            // copilot on the right.
            QVERIFY(liveSplitOf(*view)->widget(0)->inherits("nuvra::TranscriptPanel"));
            QVERIFY(liveSplitOf(*view)->widget(1)->inherits("nuvra::CopilotPanel"));
        }
        // The steps begin at the first one, since the phase was set without any work being done.
        if (phase == Phase::processing) {
            auto* steps = qobject_cast<ProcessingStepsView*>(test::phaseScreen(*view));
            QCOMPARE(steps->steps(), ProcessingStepsView::meetingSteps());
            QCOMPARE(steps->currentStep(), 0);
        }

        // The control bar sits under every screen, below the divider, inset 16 and 10.
        auto* bar = view->findChild<ControlBar*>();
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(bar->parentWidget()->layout()->contentsMargins(), QMargins(16, 10, 16, 10));
        // QRect::bottom() is the last row inside the rectangle: a screen 600 high starting at 0
        // ends at 599, and a bar starting at 600 passes.
        QVERIFY(bar->mapTo(view.get(), QPoint()).y() >= test::phaseScreen(*view)->geometry().bottom());
    }

    // The rule above the control bar is a faint separator line, not one in the text colour, and the
    // review shows the window's own background rather than the palette's window grey.
    void reviewAndDividerFollowTheTheme_data() { addLightAndDarkRows(); }
    void reviewAndDividerFollowTheTheme() {
        QFETCH(bool, dark);
        const QPalette original = QApplication::palette();
        // A failed check returns from the test at once, so the palette is restored by a guard;
        // otherwise the tests after it would run in the wrong colours.
        const auto restore = qScopeGuard([&] { QApplication::setPalette(original); });
        QApplication::setPalette(dark ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette());
        ContentViewRig rig;
        auto view = rig.makeView();
        MeetingSession session = liveMeeting();
        // The session is set before the phase, so that the review screen finds the meeting when it
        // is built.
        SessionManagerTestSeam::setSession(*rig.sessionManager, session);
        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::review);
        view->resize(1100, 700);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        auto* review = qobject_cast<PostMeetingView*>(test::phaseScreen(*view));
        QVERIFY(review);
        // Direct children only, so that a line of the same name deeper inside the review cannot be
        // taken for the one above the control bar.
        auto* line = view->findChild<QFrame*>(QStringLiteral("divider"), Qt::FindDirectChildrenOnly);
        QVERIFY(line && line->isVisible());
        // The points below are widget coordinates used as pixel coordinates, which agree at a
        // device pixel ratio of 1.
        const QImage shot = view->grab().toImage();
        const QColor background = NuvraTheme::windowBackground(dark);

        // Allows 3 steps of 255 in each channel, for the rounding of the blend: 240 matches 243
        // but not 244.
        auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
                   std::abs(a.blue() - b.blue()) <= 3;
        };
        auto describe = [](QColor c) {
            return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
        };
        // The separator colour is partly transparent, so the picture shows it mixed with the
        // background. The expected colour is worked out in the same way: a black separator of
        // alpha 0.1 over white would come to 0.9 in each channel.
        const QColor separator = NuvraTheme::separator();
        const qreal alpha = separator.alphaF();
        const QColor rule =
            QColor::fromRgbF(float(separator.redF() * alpha + background.redF() * (1 - alpha)),
                             float(separator.greenF() * alpha + background.greenF() * (1 - alpha)),
                             float(separator.blueF() * alpha + background.blueF() * (1 - alpha)));
        // Both ends and the middle are sampled, so a rule that stops short or changes along the
        // way is noticed. The 40 pixels keep clear of the very edges.
        for (int x : {40, line->width() / 2, line->width() - 40}) {
            const QColor drawn = shot.pixelColor(line->mapTo(view.get(), QPoint(x, line->height() / 2)));
            QVERIFY2(near(drawn, rule),
                     qPrintable(describe(drawn) + QStringLiteral(" for ") + describe(rule)));
        }
        // The page's left margin, at a few heights down the review.
        for (int y : {review->height() / 4, review->height() / 2, review->height() * 3 / 4}) {
            const QColor drawn = shot.pixelColor(review->mapTo(view.get(), QPoint(8, y)));
            QVERIFY2(near(drawn, background),
                     qPrintable(describe(drawn) + QStringLiteral(" for ") + describe(background)));
        }
    }

    // Each phase starts its screen afresh: back in idle, the preparation starts over.
    void everyPhaseChangeBuildsANewScreen() {
        ContentViewRig rig;
        auto view = rig.makeView();
        // A QPointer turns null when its widget is deleted, which lets the test see the old screen
        // go without touching freed memory.
        QPointer<QWidget> firstIdle = test::phaseScreen(*view);
        QSignalSpy rebuilt(view.get(), &ContentView::phaseScreenChanged);
        // Each phase differs from the one before it, the first from the initial idle, so five
        // settings mean five new screens. Ending in idle shows that the screen is built again and
        // the first one is not brought back.
        for (Phase phase : {Phase::ready, Phase::recording, Phase::processing, Phase::review, Phase::idle})
            SessionManagerTestSeam::setPhase(*rig.sessionManager, phase);
        QCOMPARE(rebuilt.count(), 5);
        // Retried because the old screen need not be deleted within the phase change itself.
        QTRY_VERIFY(!firstIdle);
        QVERIFY(test::phaseScreen(*view) != nullptr);
        QCOMPARE(test::phaseScreen(*view)->objectName(), QStringLiteral("idleSplit"));
        // The ready and recording screens had splitters too; a count of one shows that none of
        // them is left behind in the view.
        QCOMPARE(view->findChildren<QSplitter*>().size(), 1);
    }

    // The history pane may be 200 to 300 wide and starts at 250. The start is retried because the
    // splitter gets its real sizes once the window is laid out.
    void idleSplitLimits() {
        ContentViewRig rig;
        auto view = rig.makeView();
        view->resize(1100, 700);
        view->show();
        auto* split = qobject_cast<QSplitter*>(test::phaseScreen(*view));
        QVERIFY(split);
        QWidget* history = split->widget(0);
        QVERIFY(history->inherits("nuvra::MeetingHistoryView"));
        QVERIFY(qobject_cast<PreMeetingView*>(split->widget(1)));
        QCOMPARE(history->minimumWidth(), 200);
        QCOMPARE(history->maximumWidth(), 300);
        QTRY_COMPARE(split->sizes().first(), 250);
    }

    // The transcript pane starts at the stored width, held inside its limits, and dragging the
    // divider is forgotten by the next split.
    void liveSplitStartsAtStoredWidth_data() {
        QTest::addColumn<double>("stored");
        QTest::addColumn<int>("start");
        // Minus one stands for nothing stored: the test then leaves the setting alone and expects
        // the default of 300. The last two rows lie outside the limits of 200 and 400 and are
        // brought to the nearer one.
        QTest::newRow("default") << -1.0 << 300;
        QTest::newRow("inside the limits") << 340.0 << 340;
        QTest::newRow("below the minimum") << 120.0 << 200;
        QTest::newRow("above the maximum") << 900.0 << 400;
    }
    void liveSplitStartsAtStoredWidth() {
        QFETCH(double, stored);
        QFETCH(int, start);
        ContentViewRig rig;
        // Stored before the view exists, as it would be from an earlier run.
        if (stored > 0)
            rig.settings->setSplitPosition(stored);
        auto view = rig.makeView();
        view->resize(1200, 700);
        view->show();
        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::recording);

        QSplitter* split = liveSplitOf(*view);
        QVERIFY(split);
        QCOMPARE(split->widget(0)->minimumWidth(), 200);
        QCOMPARE(split->widget(0)->maximumWidth(), 400);
        QCOMPARE(split->widget(1)->minimumWidth(), 300);
        QTRY_COMPARE(split->sizes().first(), start);

        // Read back rather than taken from the row, because the first row stores nothing and the
        // setting then reports its own default.
        const double before = rig.settings->splitPosition();
        // The new width has to differ from the start and stay within 200 to 400: the row starting
        // at 200 goes to 380, those starting at 300, 340 and 400 go to 210. QSplitter shares out
        // left-over space by the weight of the sizes, so the result can be larger than asked, and
        // the next check wants no exact number.
        split->setSizes({start == 200 ? 380 : 210, 800});
        QTRY_VERIFY(split->sizes().first() != start);
        QCOMPARE(rig.settings->splitPosition(), before);

        // Passing through processing drops the live screen, so the second recording phase has to
        // build a new split.
        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::processing);
        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::recording);
        // The split is looked up again, since `split` belongs to the screen that was replaced.
        QTRY_COMPARE(liveSplitOf(*view)->sizes().first(), start);
    }

    // In the smallest main window the copilot header keeps every control whole inside the panel:
    // the filter's two segments with their counts, beside the title and the buttons.
    void copilotHeaderFitsTheSmallestWindow() {
        ContentViewRig rig;
        rig.giveConsent();
        rig.completeOnboarding();
        // The phase is set before the window is made, so the view is built straight into the
        // recording screen.
        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::recording);
        QList<Suggestion> suggestions;
        // Twelve suggestions make the count two digits wide, which needs more room in the filter
        // than a single digit.
        for (int index = 0; index < 12; ++index)
            suggestions.append(Suggestion::create(SuggestionCategory::fact,
                                                  QStringLiteral("Fact number %1.").arg(index), 0.8, {}));
        SessionManagerTestSeam::appendSuggestions(*rig.sessionManager, suggestions);
        auto window = rig.makeMainWindow(QSize(700, 500));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // A window manager may give a window another size than it asked for; in a larger window
        // the checks below would prove nothing.
        QCOMPARE(window->size(), QSize(700, 500));
        auto* header = window->findChild<QWidget*>(QStringLiteral("copilotHeader"));
        QVERIFY(header);
        QTRY_VERIFY(header->isVisible() && header->width() > 0);
        QVERIFY(window->findChild<QWidget*>(QStringLiteral("suggestionFilter"))->isVisible());
        // Takes in descendants at every depth, so the parts inside the filter are measured as well
        // as the header's direct children.
        for (QWidget* part : header->findChildren<QWidget*>()) {
            if (!part->isVisible())
                continue;
            // Positions are brought into the header's own coordinates first, because a nested
            // part's geometry is relative to its direct parent.
            const QRect inHeader(part->mapTo(header, QPoint()), part->size());
            QVERIFY2(header->rect().contains(inHeader), qPrintable(QStringLiteral("%1 at %2..%3 of %4")
                                                                       .arg(part->objectName())
                                                                       .arg(inHeader.left())
                                                                       .arg(inHeader.right())
                                                                       .arg(header->width())));
            // A button can lie inside the header and still be squeezed until its text is cut, so
            // one with text must also have the width it asks for. Buttons without text are checked
            // for position alone.
            if (auto* button = qobject_cast<QAbstractButton*>(part); button && !button->text().isEmpty())
                QVERIFY2(button->width() >= button->sizeHint().width(),
                         qPrintable(QStringLiteral("%1: %2 of %3")
                                        .arg(button->text())
                                        .arg(button->width())
                                        .arg(button->sizeHint().width())));
        }
        const QString folder = QStringLiteral(NUVRA_SCREENSHOT_DIR);
        QVERIFY(QDir().mkpath(folder));
        for (const bool dark : {false, true}) {
            QApplication::setPalette(dark ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette());
            // Waits for the new palette to take effect, so that the picture does not show the old
            // colours.
            QVERIFY(test::appearanceApplied());
            QVERIFY(window->grab().save(folder + (dark ? QStringLiteral("/main-700x500-recording-dark.png")
                                                       : QStringLiteral("/main-700x500-recording-light.png")),
                                        "PNG"));
        }
        QApplication::setPalette(NuvraTheme::lightPalette());
    }

    // The manager holds a titled session from the start, yet the idle form must not show its
    // title; the review must, and must follow when the title changes.
    void framesNameThePhaseAndTitle() {
        ContentViewRig rig;
        MeetingSession session;
        session.title = QStringLiteral("Design review");
        SessionManagerTestSeam::setSession(*rig.sessionManager, session);
        auto view = rig.makeView();
        // The idle screen names no phase and no session: it is the form of the next meeting.
        auto* pre = view->findChild<PreMeetingView*>();
        QVERIFY(pre);
        QCOMPARE(pre->objectName(), QStringLiteral("PreMeetingView"));
        QVERIFY(idle::startButton(pre) && idle::titleField(pre) && idle::vaultWarning(pre));
        QCOMPARE(idle::templateButtons(pre).size(), 6);
        QCOMPARE(idle::captureModeButtons(pre).size(), 2);
        QVERIFY(idle::titleField(pre)->text().isEmpty());
        // Goes through every label, so the title may not turn up anywhere on the form, not just in
        // the title field.
        for (QLabel* label : pre->findChildren<QLabel*>())
            QVERIFY(!label->text().contains(QStringLiteral("Design review")));

        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::review);
        auto* post = qobject_cast<PostMeetingView*>(test::phaseScreen(*view));
        QVERIFY(post);
        QCOMPARE(reviewPart::titleLabel(*post)->text(), QStringLiteral("Design review"));
        session.title = QStringLiteral("Design review, part two");
        SessionManagerTestSeam::setSession(*rig.sessionManager, session);
        // Reads the same review screen as before and does not retry: the title has to change in
        // place, by the time setSession() returns.
        QCOMPARE(reviewPart::titleLabel(*post)->text(), QStringLiteral("Design review, part two"));
    }

    // The recording screen as the user sees it mid-meeting, light and dark: both panels filled and
    // the live chat open below the suggestions.
    void recordingWithLivePanels() {
        ContentViewRig rig;
        // Switched on before the view is made, as the chat section checked further down depends on
        // it.
        rig.settings->setLiveChatEnabled(true);
        SessionManagerTestSeam::setSession(*rig.sessionManager, liveMeeting());
        auto view = rig.makeView();
        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::recording);
        view->resize(1100, 720);
        view->show();

        auto* transcript = test::phaseScreen(*view)->findChild<TranscriptPanel*>();
        auto* copilot = test::phaseScreen(*view)->findChild<CopilotPanel*>();
        QVERIFY(transcript && copilot);
        // One row for each of the eight utterances in liveMeeting().
        QCOMPARE(transcript->list()->model()->rowCount(), 8);
        const auto* suggestions = qobject_cast<SuggestionListModel*>(
            copilot->findChild<QTreeView*>(QStringLiteral("suggestionList"))->model());
        QVERIFY(suggestions);
        // The five suggestions are counted apart from the rows: the model's top level has three,
        // as many as there are categories in use.
        QCOMPARE(suggestions->suggestionCount(), 5);
        QCOMPARE(suggestions->rowCount(), 3);
        QCOMPARE(copilot->findChild<QTreeView*>(QStringLiteral("chatMessageList"))->model()->rowCount(), 2);
        auto* chat = copilot->findChild<QWidget*>(QStringLiteral("chatSection"));
        QVERIFY(chat);
        // isVisibleTo() asks whether the section is shown as far as the panel itself goes; the
        // retried isVisible() then waits until it really is on the screen.
        QVERIFY(chat->isVisibleTo(copilot));
        QTRY_VERIFY(chat->isVisible());

        const QString folder = QStringLiteral(NUVRA_SCREENSHOT_DIR);
        QVERIFY(QDir().mkpath(folder));
        // Kept so that the tests that follow get back the palette they started with.
        const QPalette before = QApplication::palette();
        for (const bool dark : {false, true}) {
            QApplication::setPalette(dark ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette());
            QVERIFY(test::appearanceApplied());
            const QString file = folder + (dark ? QStringLiteral("/recording-live-dark.png")
                                                : QStringLiteral("/recording-live-light.png"));
            QVERIFY(view->grab().save(file, "PNG"));
        }
        QApplication::setPalette(before);
    }

    // A provider that takes the summary request and stays silent would hold the processing screen for
    // its whole time-out. While the summary is asked for, the screen offers "Skip Summary"; a click
    // has the meeting written at once, without a summary.
    void skipSummaryWritesTheMeetingAtOnce() {
        ContentViewRig rig;
        rig.giveConsent();
        rig.completeOnboarding();
        // Replaces the session manager, so it comes before the window is made and before `manager`
        // is bound below; either would otherwise be left with the old one.
        rig.recordOnStandIns();
        LoopbackHttpServer provider;
        QVERIFY(provider.listen());
        // A request is told apart by the text of its prompt. The summary request gets no answer,
        // while any other is answered at once with an empty list of suggestions, so that nothing
        // but the summary holds up the meeting.
        provider.setHandler([](const RecordedRequest& request) {
            if (QString::fromUtf8(request.body).contains(QStringLiteral("You are a meeting assistant.")))
                return Reply::hang();
            return Reply::json(200, ollamaReply(QStringLiteral(R"({"suggestions": []})")));
        });
        // The factory builds the application's own provider client, so the request really travels
        // over HTTP to the local server. Its address is read after listen(), once the server has
        // its port.
        rig.settings->setAIProviderFactory(makeProviderClient);
        rig.settings->setAiProvider(AIProviderType::ollama);
        rig.settings->setOllamaBaseURL(provider.baseUrl().toString());
        // The meeting is written into this folder, inside the rig's temporary one; the file is
        // read back at the end.
        const QString vault = rig.folder.filePath(QStringLiteral("vault"));
        QVERIFY(QDir().mkpath(vault));
        rig.settings->setVaultURL(QUrl::fromLocalFile(vault));
        const std::unique_ptr<QMainWindow> window = rig.makeMainWindow(QSize(900, 640));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        SessionManager& manager = *rig.sessionManager;

        // The recording is started without waiting for its task; the wait below lasts until its
        // capture and loops exist, and the rig's recognizer is used after that.
        manager.startRecording(*rig.settings, QStringLiteral("Silent provider"));
        QVERIFY(rig.waitForRecordingSetUp());
        rig.recognizer->deliver(QStringLiteral("we agreed on the budget"), true, 1.0);
        // Stopping before the line has reached the session could leave the meeting without the
        // text that the file is checked for.
        QTRY_COMPARE_WITH_TIMEOUT(manager.session().utterances.size(), 1, 10000);
        // Not waited for either: the stop cannot finish while the provider is silent, and the test
        // has to click in the meantime.
        manager.stopRecording(*rig.settings);
        QTRY_COMPARE(manager.phase(), Phase::processing);
        // Not before the provider is asked: until then there is nothing to skip.
        const auto skipShown = [&] {
            // Looked up afresh at each try, because the button may not exist yet when the waiting
            // begins.
            auto* skip = window->findChild<QPushButton*>(QStringLiteral("skipSummaryButton"));
            return skip && skip->isVisible();
        };
        QTRY_VERIFY_WITH_TIMEOUT(skipShown(), 15000);
        QVERIFY(manager.isAwaitingSummary());
        auto* skip = namedChild<QPushButton>(window.get(), "skipSummaryButton");
        QCOMPARE(skip->text(), QStringLiteral("Skip Summary"));
        // The unanswered request keeps the processing screen in place while both pictures are
        // taken.
        QVERIFY(saveScreens(*window, QStringLiteral("processing-skip-summary")));

        QTest::mouseMove(skip);
        QTest::mouseClick(skip, Qt::LeftButton);
        // Long before the provider's two minutes are up.
        QTRY_COMPARE_WITH_TIMEOUT(manager.phase(), Phase::review, 20000);
        // Skipping is a choice and not a failure, so there is neither a summary nor an error text,
        // and the review shows no failure card.
        QVERIFY(!manager.session().summary);
        QCOMPARE(manager.summaryError(), QString());
        // Checked before it is dereferenced on the next line; without a file there would be no URL
        // to open.
        QVERIFY(manager.meetingFileURL());
        QFile file(manager.meetingFileURL()->toLocalFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString markdown = QString::fromUtf8(file.readAll());
        // The spoken line shows that the transcript was saved, and the absent heading that no
        // empty summary section was written. On failure the whole file is printed.
        QVERIFY2(markdown.contains(QStringLiteral("we agreed on the budget")), qPrintable(markdown));
        QVERIFY2(!markdown.contains(QStringLiteral("## Summary")), qPrintable(markdown));
        QVERIFY(!window->findChild<QWidget*>(QStringLiteral("summaryFailureCard")));
    }
};

// The class is declared in a .cpp file, so the code moc generates for it is included here, below
// the complete class.
NUVRA_TEST(ContentViewScreenTest)
#include "ContentViewScreenTest.moc"
