// The copilot panel's live chat against a loopback server standing in for Ollama: what a question
// sends, what lands in the meeting, and where an answer goes when the panel or the meeting has gone.
#include "Await.h"
#include "LoopbackHttpServer.h"
#include "PanelRig.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"

#include "core/AIProviderType.h"
#include "engine/LiveChat.h"
#include "panels/ControlBar.h"
#include "panels/CopilotPanel.h"
#include "services/OllamaProvider.h"
#include "services/ProviderClientFactory.h"
#include "ui/SymbolIcon.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace nuvra;
using Phase = SessionManager::Phase;

namespace {

// Builds one complete chat answer, not a streamed piece, with done already true. The text goes
// through QJsonDocument, which escapes it, so a reply with a newline at its end still arrives as
// valid JSON and is read back unchanged.
QByteArray ollamaReply(const QString& text) {
    return QJsonDocument(QJsonObject{{QStringLiteral("model"), QStringLiteral("llama3")},
                                     {QStringLiteral("message"),
                                      QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                                  {QStringLiteral("content"), text}}},
                                     {QStringLiteral("done"), true}})
        .toJson(QJsonDocument::Compact);
}

// A recording's copilot panel with live chat on, its provider Ollama at the loopback server.
struct ChatRig {
    // withBar: the recording's control bar below the panel, next in the window's focus chain.
    explicit ChatRig(bool withBar = false) {
        // The server listens before its address goes into the settings, since baseUrl is read only
        // once here.
        QVERIFY(server.listen());
        // The real client factory, so a question travels over HTTP to the loopback server and the
        // tests can look at the request itself.
        rig.settings->setAIProviderFactory(makeProviderClient);
        rig.settings->setAiProvider(AIProviderType::ollama);
        rig.settings->setOllamaBaseURL(server.baseUrl().toString());
        rig.settings->setAiModel(QStringLiteral("llama3:8b"));
        rig.settings->setLiveChatEnabled(true);
        // The phase is set from outside, without a start, so the panel sees a recording while no
        // audio parts run behind it.
        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::recording);
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // The window is the parent and deletes the panel; the QPointer member turns null when that
        // happens.
        panel = new CopilotPanel(*rig.sessionManager, rig.sessionManager->liveChat(), *rig.settings,
                                 window.get());
        layout->addWidget(panel);
        if (withBar) {
            bar = new ControlBar(*rig.sessionManager, *rig.settings, *rig.recording, *rig.windows,
                                 window.get());
            layout->addWidget(bar);
        }
        // Watches the message model through the whole test and reports a broken row or index
        // signal as a test failure. It needs the panel's list, so it comes after the panel.
        tester = std::make_unique<QAbstractItemModelTester>(
            chatList()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        window->resize(460, 700);
        window->show();
    }
    // The panel and the bar go first, while the objects they refer to still exist and before the
    // phase changes under them. PanelRig's destructor runs after this one and would stop a meeting
    // still in the recording phase, so the phase must be idle by then.
    ~ChatRig() {
        window.reset();
        // The seam's recording has no parts to stop.
        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::idle);
    }

    // Found by object name on each call. It needs a living panel, so neither this nor chatList may
    // be used once the window has been reset.
    QLineEdit* field() const { return panel->findChild<QLineEdit*>(QStringLiteral("chatField")); }
    QTreeView* chatList() const { return panel->findChild<QTreeView*>(QStringLiteral("chatMessageList")); }
    // Whether the meeting's question waits for its answer, which the panel shows.
    bool answering() const { return rig.sessionManager->liveChat().isAnswering(); }
    // Sends the keys to the field itself, wherever the focus goes meanwhile, and adds them to what
    // the field already holds. Return then submits, as it does for a person.
    void ask(const QString& question) const {
        field()->setFocus();
        QTest::keyClicks(field(), question);
        QTest::keyClick(field(), Qt::Key_Return);
    }
    // Read from the session manager's current meeting and not from the panel, so it still works
    // after the panel has gone, and it shows the new meeting's messages once the meeting is
    // replaced.
    QList<MeetingSession::ChatMessage> messages() const { return rig.sessionManager->session().chatMessages; }

    // Declared first and so destroyed last: the panel and the bar keep working with its settings
    // and session manager until they are gone.
    test::PanelRig rig;
    test::LoopbackHttpServer server;
    std::unique_ptr<QWidget> window;
    QPointer<CopilotPanel> panel;
    std::unique_ptr<QAbstractItemModelTester> tester;
    // Owned by the window; stays null unless the rig was made with withBar.
    ControlBar* bar = nullptr;
};

// Types into whatever holds the keyboard focus, as a person does.
void typeIntoTheFocus(const QString& keys) {
    // The focus is asked for again before each key. If one key moves the focus, the next lands in
    // the new widget, which is how a test notices keys leaking out of the field.
    for (const QChar key : keys) {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY2(focus, "nothing holds the focus");
        QTest::keyClicks(focus, QString(key));
    }
}

// Speaker 2 has the display name Dana here, yet the expected message below says "Speaker 2:". The
// transcript goes out with the stored labels, not with the given names.
MeetingSession meetingWith(const QList<Utterance>& utterances) {
    MeetingSession session;
    session.title = QStringLiteral("Planning");
    session.utterances = utterances;
    session.speakerNames.insert(QStringLiteral("Speaker 2"), QStringLiteral("Dana"));
    return session;
}

} // namespace

// Each test builds its own ChatRig, so no server queue, settings or meeting carries over. Replies
// are queued before the question that uses them, and a delay on a reply holds the answering state
// open long enough to be checked.
class LiveChatTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aQuestionSendsTheTranscriptAndStoresTheReply_data() {
        QTest::addColumn<QList<Utterance>>("utterances");
        QTest::addColumn<QString>("userMessage");
        // Two utterances become two lines of label and text between the dashes; their times, 1.5
        // and 4.0, are not sent. The markup and the ampersand must go out as written, without
        // escaping.
        QTest::newRow("transcript") << QList<Utterance>{{QUuid::createUuid(), QStringLiteral("You"),
                                                         QStringLiteral("Where are we on the budget?"), 1.5},
                                                        {QUuid::createUuid(), QStringLiteral("Speaker 2"),
                                                         QStringLiteral("It is <b>40k</b> & fixed."), 4.0}}
                                    << QStringLiteral(
                                           "Meeting transcript so far:\n---\nYou: Where are we on the "
                                           "budget?\nSpeaker 2: It is <b>40k</b> & fixed.\n---\n\nMy "
                                           "question: What is the  budget?");
        // With nothing said yet the frame of the message stays: an empty line stands between the
        // two rows of dashes, and the question follows as usual.
        QTest::newRow("empty transcript")
            << QList<Utterance>{}
            << QStringLiteral("Meeting transcript so far:\n---\n\n---\n\nMy question: "
                              "What is the  budget?");
    }

    void aQuestionSendsTheTranscriptAndStoresTheReply() {
        QFETCH(QList<Utterance>, utterances);
        QFETCH(QString, userMessage);
        ChatRig chat;
        SessionManagerTestSeam::setSession(*chat.rig.sessionManager, meetingWith(utterances));
        // The delay keeps the answer away while the checks right after the question look at the
        // waiting panel. The spaces and the newline around the text are there to show that the
        // answer is not trimmed.
        chat.server.enqueue(
            test::Reply::json(200, ollamaReply(QStringLiteral("  It is <b>40k</b>.\n"))).withDelay(300));

        // The space and tab in front and the two spaces at the end must be cut; the double space
        // inside the question must survive.
        chat.ask(QStringLiteral(" \tWhat is the  budget?  "));
        // Asking: the field is cleared, the spinner stands in for the send button.
        QVERIFY(chat.answering());
        QCOMPARE(chat.field()->text(), QString());
        QVERIFY(chat.panel->findChild<QProgressBar*>(QStringLiteral("chatSpinner"))->isVisible());
        QVERIFY(!chat.panel->findChild<QToolButton*>(QStringLiteral("sendButton"))->isVisible());

        // The wait ends when the answer is stored, so by then the server has the whole request and
        // lastRequest can be read.
        QTRY_COMPARE_WITH_TIMEOUT(chat.messages().size(), 1, 10000);
        const auto request = chat.server.lastRequest();
        QCOMPARE(request.pathOnly(), QStringLiteral("/api/chat"));
        const QJsonObject body = request.json().object();
        QCOMPARE(body.value(QStringLiteral("model")).toString(), QStringLiteral("llama3:8b"));
        const QJsonArray sent = body.value(QStringLiteral("messages")).toArray();
        QCOMPARE(sent.size(), 2);
        const QString system = sent[0].toObject().value(QStringLiteral("content")).toString();
        // The length is pinned beside the comparison with the constant. That comparison would
        // follow any edit of the prompt, while the number makes such an edit fail here.
        QCOMPARE(system.size(), 164);
        QCOMPARE(system, LiveChat::systemPrompt);
        QCOMPARE(sent[1].toObject().value(QStringLiteral("content")).toString(), userMessage);

        // The question is stored trimmed and the answer exactly as it came, with its spaces and
        // newline.
        const MeetingSession::ChatMessage stored = chat.messages().first();
        QCOMPARE(stored.question, QStringLiteral("What is the  budget?"));
        QCOMPARE(stored.answer, QStringLiteral("  It is <b>40k</b>.\n"));
        // Waited for on its own, because the wait above ended on the stored message and not on
        // this state.
        QTRY_VERIFY(!chat.answering());
        QVERIFY(chat.field()->isEnabled());
        QTreeView* list = chat.chatList();
        QCOMPARE(list->model()->rowCount(), 1);
        // The answer's selectable text shows the reply as written.
        const QModelIndex row = list->model()->index(0, 0);
        // Stands in for the mouse moving onto the row. After it the answer's label is expected as
        // the row's index widget.
        Q_EMIT list->entered(row);
        auto* answer = qobject_cast<QLabel*>(list->indexWidget(row));
        QVERIFY(answer);
        // A label left to detect the format itself could take the b tags for markup and hide them.
        QCOMPARE(answer->textFormat(), Qt::PlainText);
        QCOMPARE(answer->text(), stored.answer);
    }

    void theFieldKeepsTheKeysThroughAQuestion() {
        // The bar gives the focus somewhere to go: without another widget after the panel, a field
        // that lost the focus would not show where the keys end up.
        ChatRig chat(true);
        chat.server.enqueue(test::Reply::json(200, ollamaReply(QStringLiteral("About 40k."))).withDelay(500));
        // Only an active window has a focus widget, and the typing below depends on one.
        chat.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(chat.window.get()));
        QLineEdit* field = chat.field();
        const QPoint middle = field->rect().center();
        QTest::mouseMove(field, middle);
        QTest::mouseClick(field, Qt::LeftButton, {}, middle);
        QTRY_VERIFY(field->hasFocus());

        typeIntoTheFocus(QStringLiteral("What is the budget?"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(chat.answering());
        // The next question is typed while the answer is awaited; Return cannot send it yet, and no
        // key reaches the bar (a space there would pause the recording).
        QCOMPARE(QApplication::focusWidget(), field);
        // The space at the end is deliberate: it is the key that would press a focused button. It
        // must also stay in the draft until the question is sent.
        typeIntoTheFocus(QStringLiteral("And who pays? "));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The early Return neither sends nor clears the text.
        QCOMPARE(field->text(), QStringLiteral("And who pays? "));
        QVERIFY(chat.answering());

        // The first answer arrives and adds one message; the focus and the half-finished draft
        // must come through it untouched.
        QTRY_VERIFY_WITH_TIMEOUT(!chat.answering(), 10000);
        QCOMPARE(chat.messages().size(), 1);
        QVERIFY(field->hasFocus());
        QCOMPARE(field->text(), QStringLiteral("And who pays? "));
        chat.server.enqueue(test::Reply::json(200, ollamaReply(QStringLiteral("Finance."))));
        // The same draft is sent by the same key now that nothing is awaited, and it is stored
        // without its last space.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(chat.messages().size(), 2, 10000);
        QCOMPARE(chat.messages().last().question, QStringLiteral("And who pays?"));
        // Neither a pause nor a new window came from the keys, so none of them worked a control of
        // the bar.
        QVERIFY(!chat.rig.sessionManager->isPaused());
        QVERIFY(chat.rig.openedWindows.isEmpty());
    }

    // A failure is stored as a message like any answer, with "Error: " before the client's own
    // description. The same 404 is queued twice, once for the panel's question and once for the
    // direct call, so the expected text comes from the client and is not copied here.
    void aFailedRequestStoresTheClientsDescription() {
        ChatRig chat;
        const QByteArray error = R"({"error":"model 'llama3:8b' not found"})";
        chat.server.enqueue(test::Reply::json(404, error));
        chat.server.enqueue(test::Reply::json(404, error));
        chat.ask(QStringLiteral("Summarise"));
        QTRY_COMPARE_WITH_TIMEOUT(chat.messages().size(), 1, 10000);

        // What the client itself says about the same reply.
        OllamaProvider client(chat.server.baseUrl().toString());
        // The prompt texts do not matter, as the queued reply is the same whatever is asked.
        auto asking =
            client.sendMessage(QStringLiteral("s"), QStringLiteral("u"), QStringLiteral("llama3:8b"));
        const Result<QString> direct = test::awaitTask(std::move(asking));
        QVERIFY(!direct);
        QCOMPARE(chat.messages().first().answer, QStringLiteral("Error: ") + direct.error().description());
        QVERIFY(!chat.answering());
    }

    void aWebProviderWithoutAKeyAnswersAtOnceAndSendsNothing() {
        // The rig's keychain is in memory and gets no key here, so switching to a web provider
        // leaves the chat without a client.
        ChatRig chat;
        chat.rig.settings->setAiProvider(AIProviderType::openAI);
        chat.ask(QStringLiteral("Anything?"));
        // Checked without waiting: the fixed answer must be stored before ask returns, and the
        // panel must not be left waiting.
        QCOMPARE(chat.messages().size(), 1);
        QCOMPARE(chat.messages().first().answer, LiveChat::noProviderAnswer);
        QCOMPARE(chat.messages().first().question, QStringLiteral("Anything?"));
        QVERIFY(!chat.answering());
        QVERIFY(chat.field()->isEnabled());
        // A question to a provider that can answer comes after it: by its request, any the first
        // question had sent late would have come too.
        chat.rig.settings->setAiProvider(AIProviderType::ollama);
        chat.server.enqueue(test::Reply::json(200, ollamaReply(QStringLiteral("Yes."))));
        chat.ask(QStringLiteral("And now?"));
        QTRY_COMPARE_WITH_TIMEOUT(chat.messages().size(), 2, 10000);
        QCOMPARE(chat.messages().last().answer, QStringLiteral("Yes."));
        // Two questions, one request: the one that reached the server is the second.
        QCOMPARE(chat.server.requestCount(), 1);
    }

    void aQuestionOfSpacesDoesNothing() {
        ChatRig chat;
        auto* send = chat.panel->findChild<QToolButton*>(QStringLiteral("sendButton"));
        chat.field()->setFocus();
        // Typed, a tab would move the focus on; pasted, it stands in the field.
        chat.field()->setText(QStringLiteral("   \t "));
        // Whitespace counts as empty for the button and for Return alike, and the text stays in
        // the field instead of being cleared.
        QVERIFY(!send->isEnabled());
        QTest::keyClick(chat.field(), Qt::Key_Return);
        QCOMPARE(chat.field()->text(), QStringLiteral("   \t "));
        QVERIFY(!chat.answering());
        QVERIFY(chat.messages().isEmpty());
        // A real question sent after it is the only one asked, and the only one stored.
        chat.server.enqueue(test::Reply::json(200, ollamaReply(QStringLiteral("Noted."))));
        // One character among spaces is enough to enable the button; the question stored is "x"
        // without them.
        chat.field()->setText(QStringLiteral("  x"));
        QVERIFY(send->isEnabled());
        QTest::keyClick(chat.field(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(chat.messages().size(), 1, 10000);
        QCOMPARE(chat.messages().first().question, QStringLiteral("x"));
        QCOMPARE(chat.server.requestCount(), 1);
    }

    // Ollama is the local one, with the lock symbol and no provider name in its text. The other
    // six rows name their service and show the cloud.
    void theHeaderFollowsTheProvider_data() {
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("claudeCLI") << AIProviderType::claudeCLI << QStringLiteral("Chat via Claude CLI (Max)")
                                   << QStringLiteral("icloud");
        QTest::newRow("anthropic") << AIProviderType::anthropic << QStringLiteral("Chat via Anthropic API")
                                   << QStringLiteral("icloud");
        QTest::newRow("openAI") << AIProviderType::openAI << QStringLiteral("Chat via OpenAI")
                                << QStringLiteral("icloud");
        QTest::newRow("grok") << AIProviderType::grok << QStringLiteral("Chat via Grok (xAI)")
                              << QStringLiteral("icloud");
        QTest::newRow("gemini") << AIProviderType::gemini << QStringLiteral("Chat via Google Gemini")
                                << QStringLiteral("icloud");
        QTest::newRow("ollama") << AIProviderType::ollama << QStringLiteral("Chat (local)")
                                << QStringLiteral("lock.shield");
        QTest::newRow("openRouter") << AIProviderType::openRouter << QStringLiteral("Chat via OpenRouter")
                                    << QStringLiteral("icloud");
    }

    // The rig starts on Ollama, so setting the row's provider directly would change nothing in the
    // Ollama row. Going through Grok, or through Gemini for the Grok row, makes the last step a
    // real change.
    void theHeaderFollowsTheProvider() {
        QFETCH(AIProviderType, provider);
        QFETCH(QString, text);
        QFETCH(QString, symbol);
        ChatRig chat;
        // From another provider, so that each row sees the change arrive.
        chat.rig.settings->setAiProvider(provider == AIProviderType::grok ? AIProviderType::gemini
                                                                          : AIProviderType::grok);
        chat.rig.settings->setAiProvider(provider);
        // Read straight after the setting, without a wait, so the header has to follow within the
        // same call.
        QCOMPARE(chat.panel->findChild<QLabel*>(QStringLiteral("chatHeaderText"))->text(), text);
        QCOMPARE(SymbolIcon::symbolOf(chat.panel->findChild<QLabel*>(QStringLiteral("chatHeaderIcon"))),
                 symbol);
    }

    void anAnswerForAReplacedMeetingIsDropped() {
        ChatRig chat;
        chat.server.enqueue(
            test::Reply::json(200, ollamaReply(QStringLiteral("Late answer."))).withDelay(500));
        chat.ask(QStringLiteral("Who decides?"));
        // The question must be on its way before the meeting is replaced, or the test would not be
        // about a late answer.
        QVERIFY(chat.server.waitForRequestCount(1));
        MeetingSession next;
        next.title = QStringLiteral("The next meeting");
        SessionManagerTestSeam::setSession(*chat.rig.sessionManager, next);
        QTRY_VERIFY_WITH_TIMEOUT(!chat.answering(), 10000);
        QCOMPARE(chat.rig.sessionManager->session().title, QStringLiteral("The next meeting"));
        // The late answer belongs to neither list: the new meeting holds no message and the panel
        // shows no row.
        QVERIFY(chat.messages().isEmpty());
        QCOMPARE(chat.chatList()->model()->rowCount(), 0);
    }

    // The chat is reached through the session manager and not through the panel, so the request
    // goes on when the panel is deleted and its answer still lands in the meeting.
    void anAnswerOutlivesItsPanel() {
        ChatRig chat;
        chat.server.enqueue(
            test::Reply::json(200, ollamaReply(QStringLiteral("Still stored."))).withDelay(300));
        chat.ask(QStringLiteral("Anything left?"));
        // The request has arrived but its answer is held back, so the panel goes in the middle of
        // the wait.
        QVERIFY(chat.server.waitForRequestCount(1));
        // The stop rebuilds the screen: the panel goes while its question waits.
        chat.window.reset();
        QVERIFY(!chat.panel);
        QTRY_COMPARE_WITH_TIMEOUT(chat.messages().size(), 1, 10000);
        QCOMPARE(chat.messages().first().answer, QStringLiteral("Still stored."));
        QCOMPARE(chat.messages().first().question, QStringLiteral("Anything left?"));
    }
};

NUVRA_TEST(LiveChatTest)
#include "LiveChatTest.moc"
