/*
 * Tests how SuggestionEngine deals with its provider: what it sends, how replies and failures
 * become results, and how requests queue up. Typically a test scripts replies on a
 * ScriptedProvider, runs the engine's coroutine to its end, then checks both the result and the
 * requests the provider recorded. Test and engine share ownership of the provider, so its record
 * can still be read after the engine is gone. A test has to script one reply for each request it
 * expects to succeed, because the provider answers with an error once it runs out.
 */
#include "Await.h"
#include "TestRunner.h"

#include "core/AIProviderError.h"
#include "engine/ContextEngine.h"
#include "engine/SuggestionEngine.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <deque>

using namespace nuvra;

namespace {

// Stands in for a provider client: records every request, answers from a script after a short
// delay (so overlapping requests would show) and notes how many were in flight at once.
class ScriptedProvider : public AIProvider {
public:
    struct Request {
        QString system;
        QString userMessage;
        QString model;
    };

    // Taken from the front when a request's delay is over, not when the request is made.
    std::deque<Result<QString>> replies;
    QList<Request> requests;
    int inFlight = 0;
    int mostInFlight = 0;

    // A QCoro task starts running as soon as it is called, so the request is on record before the
    // caller gets the task back; only the answer needs the event loop.
    QCoro::Task<Result<QString>> sendMessage(QString system, QString userMessage, QString model) override {
        requests.append(Request{system, userMessage, model});
        // Raised before the wait and lowered after it: if two requests wait together, ++inFlight
        // gives 2 and mostInFlight keeps that 2 even when both are done.
        mostInFlight = std::max(mostInFlight, ++inFlight);
        QTimer timer;
        timer.setSingleShot(true);
        // Must be started before the co_await, since QCoro does not wait for a timer that is
        // inactive.
        timer.start(20);
        co_await timer;
        --inFlight;
        // Calling front() on an empty deque is undefined behaviour; this way one request too many
        // shows up as a failed result.
        if (replies.empty())
            co_return Error::message(QStringLiteral("The test provider has no reply left."));
        Result<QString> reply = std::move(replies.front());
        replies.pop_front();
        co_return reply;
    }
};

// The word before the object means the engine has to find the JSON inside the reply. It holds one
// suggestion, which is why tests using it look for a size of 1.
const QString factReply = QStringLiteral(
    R"(Sure. {"suggestions": [{"category": "fact", "text": "Budget is 20k", "confidence": 0.9}]})");

// Fills in the arguments that the calling tests do not vary: verbosity 1, the general template and
// two empty strings. It is a plain function rather than a coroutine, so the task it returns is the
// engine's own, with no second coroutine around it.
QCoro::Task<Result<QList<Suggestion>>> generate(SuggestionEngine& engine, const QString& transcript,
                                                const QList<Suggestion>& existing = {}) {
    return engine.generateSuggestions(transcript, existing, QString(), SuggestionEngine::verbosityLine(1),
                                      MeetingTemplate::general, QString());
}

} // namespace

class SuggestionEngineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sendsThePromptsAndReadsTheReply() {
        auto provider = std::make_shared<ScriptedProvider>();
        provider->replies.push_back(factReply);
        SuggestionEngine engine(provider, QStringLiteral("claude-test-model"));

        const Suggestion earlier =
            Suggestion::create(SuggestionCategory::question, QStringLiteral("Who pays?"), 0.5);
        const Result<QList<Suggestion>> result = test::awaitTask(engine.generateSuggestions(
            QStringLiteral("You: budget talk"), {earlier}, QStringLiteral("Meeting: Sync"),
            SuggestionEngine::verbosityLine(0), MeetingTemplate::standup, QStringLiteral("I run finance.")));

        QVERIFY(result);
        // The size comes first because QCOMPARE leaves the test function on failure, so at(0) is
        // not reached with an empty list.
        QCOMPARE(result->size(), 1);
        QCOMPARE(result->at(0).text, QStringLiteral("Budget is 20k"));
        QCOMPARE(provider->requests.size(), 1);
        const ScriptedProvider::Request& request = provider->requests.at(0);
        QCOMPARE(request.model, QStringLiteral("claude-test-model"));
        // Both expected prompts come from the engine's own builders, so this test checks which
        // arguments reach them, not how they are worded. SuggestionPromptTest pins the wording.
        QCOMPARE(request.system, SuggestionEngine::buildSystemPrompt(SuggestionEngine::verbosityLine(0),
                                                                     MeetingTemplate::standup));
        // The second argument, the vault text, is empty because this engine was made without a
        // ContextEngine.
        QCOMPARE(request.userMessage, SuggestionEngine::buildUserPrompt(
                                          QStringLiteral("You: budget talk"), QString(), {earlier},
                                          QStringLiteral("Meeting: Sync"), QStringLiteral("I run finance.")));
    }

    // Qt Test runs the function with the `_data` suffix first, then the test of the same name once
    // for each row.
    void blankTranscriptSendsNothing_data() {
        QTest::addColumn<QString>("transcript");
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces and line feeds") << QStringLiteral("  \n \n\t ");
    }
    void blankTranscriptSendsNothing() {
        QFETCH(QString, transcript);
        auto provider = std::make_shared<ScriptedProvider>();
        SuggestionEngine engine(provider, QStringLiteral("m"));
        const Result<QList<Suggestion>> result = test::awaitTask(generate(engine, transcript));
        QVERIFY(result);
        QVERIFY(result->isEmpty());
        // The empty list alone would not prove that nothing was sent, since an unusable reply
        // gives an empty list too.
        QVERIFY(provider->requests.isEmpty());
    }

    void providerErrorPassesUnchanged() {
        auto provider = std::make_shared<ScriptedProvider>();
        provider->replies.push_back(AIProviderError::httpError(529, QStringLiteral("overloaded")));
        SuggestionEngine engine(provider, QStringLiteral("m"));
        const Result<QList<Suggestion>> result =
            test::awaitTask(generate(engine, QStringLiteral("You: hello there")));
        QVERIFY(!result);
        // The pointer is null if the error holds some other type, so this check guards the
        // comparison below and also shows that the type came through the engine intact.
        const AIProviderError* error = result.error().as<AIProviderError>();
        QVERIFY(error);
        QCOMPARE(*error, AIProviderError::httpError(529, QStringLiteral("overloaded")));
    }

    // A missing provider is an error, unlike a blank transcript, which succeeds with an empty
    // list.
    void noProviderIsAnError() {
        SuggestionEngine engine(nullptr, QStringLiteral("m"));
        const Result<QList<Suggestion>> result =
            test::awaitTask(generate(engine, QStringLiteral("You: hello there")));
        QVERIFY(!result);
        QCOMPARE(result.error().description(),
                 QStringLiteral("No AI provider is set up, so no suggestions can be made."));
    }

    // A reply without any JSON counts as success with nothing to suggest, so callers do not see it
    // as a failure.
    void unusableReplyGivesNoSuggestions() {
        auto provider = std::make_shared<ScriptedProvider>();
        provider->replies.push_back(QStringLiteral("I cannot help with that."));
        SuggestionEngine engine(provider, QStringLiteral("m"));
        const Result<QList<Suggestion>> result =
            test::awaitTask(generate(engine, QStringLiteral("You: hello there")));
        QVERIFY(result);
        QVERIFY(result->isEmpty());
    }

    void vaultNotesGoIntoTheMessage() {
        QTemporaryDir vault;
        QVERIFY(vault.isValid());
        QFile note(vault.filePath(QStringLiteral("Atlas Launch.md")));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write("Launch is set for 1 October.\n");
        // Closing flushes the buffered text to disk, so the note is complete before the context
        // engine reads the folder.
        note.close();

        auto provider = std::make_shared<ScriptedProvider>();
        provider->replies.push_back(factReply);
        provider->replies.push_back(factReply);
        auto contextEngine = std::make_shared<ContextEngine>(vault.path(), nullptr, nullptr);
        SuggestionEngine engine(provider, QStringLiteral("m"), contextEngine);

        QVERIFY(test::awaitTask(generate(engine, QStringLiteral("You: when is the atlas launch?"))));
        // Shares no words with the note, so the section has to be left out altogether, heading
        // included.
        QVERIFY(test::awaitTask(generate(engine, QStringLiteral("You: lunch plans"))));

        QCOMPARE(provider->requests.size(), 2);
        // The note's heading is its file name in lower case without the suffix: "Atlas Launch.md"
        // becomes "### atlas launch".
        QVERIFY2(provider->requests[0].userMessage.contains(QStringLiteral(
                     "\n\n## Relevant Notes from Vault\n### atlas launch\nLaunch is set for 1 October.\n\n")),
                 qPrintable(provider->requests[0].userMessage));
        QVERIFY(!provider->requests[1].userMessage.contains(QStringLiteral("## Relevant Notes from Vault")));
    }

    // A recording's stop drops the engine while a request may still wait for the provider and another
    // for its turn; both end as they would have.
    void droppedWhileRequestsRun() {
        auto provider = std::make_shared<ScriptedProvider>();
        provider->replies.push_back(factReply);
        provider->replies.push_back(factReply);
        auto engine = std::make_unique<SuggestionEngine>(provider, QStringLiteral("m"));
        QCoro::Task<Result<QList<Suggestion>>> first = generate(*engine, QStringLiteral("You: one"));
        QCoro::Task<Result<QList<Suggestion>>> second = generate(*engine, QStringLiteral("You: two"));
        // The event loop has not run since the calls, so the first request went out during its own
        // call and the second is being held back.
        QCOMPARE(provider->requests.size(), 1);
        // Both coroutines are suspended at this point, and the second has not sent anything yet.
        // What it still needs, such as the provider, the model and its place in the queue, must
        // therefore stay alive without the engine object.
        engine.reset();

        const Result<QList<Suggestion>> firstResult = test::awaitTask(std::move(first));
        QVERIFY(firstResult);
        QCOMPARE(firstResult->size(), 1);
        const Result<QList<Suggestion>> secondResult = test::awaitTask(std::move(second));
        QVERIFY(secondResult);
        QCOMPARE(secondResult->size(), 1);
        QCOMPARE(provider->requests.size(), 2);
        QVERIFY(provider->requests[1].userMessage.contains(QStringLiteral("You: two")));
    }

    // Requests made while one is waiting for the provider wait their turn and go out in order.
    void requestsDoNotOverlap() {
        auto provider = std::make_shared<ScriptedProvider>();
        for (int index = 0; index < 3; ++index)
            provider->replies.push_back(factReply);
        SuggestionEngine engine(provider, QStringLiteral("m"));

        int finished = 0;
        // Counts successes instead of using QVERIFY, whose plain `return` is not allowed in a
        // coroutine. The transcript is taken by value so that it lives in the coroutine's frame,
        // and `run` is a named variable because its captures must outlast the suspended calls.
        const auto run = [&](QString transcript) -> QCoro::Task<> {
            const Result<QList<Suggestion>> result = co_await generate(engine, transcript);
            if (result && result->size() == 1)
                ++finished;
        };
        // The three tasks are all started before the first co_await, so they compete for the
        // provider. The closure is a temporary, but it lives until waitFor returns, at the end of
        // the full expression.
        QCoro::waitFor([&]() -> QCoro::Task<> {
            auto first = run(QStringLiteral("You: one"));
            auto second = run(QStringLiteral("You: two"));
            auto third = run(QStringLiteral("You: three"));
            co_await first;
            co_await second;
            co_await third;
        }());

        QCOMPARE(finished, 3);
        // The real proof of queuing: requests sent side by side would share the provider's 20
        // millisecond wait and push this to 2 or 3.
        QCOMPARE(provider->mostInFlight, 1);
        QCOMPARE(provider->requests.size(), 3);
        QVERIFY(provider->requests[0].userMessage.contains(QStringLiteral("You: one")));
        QVERIFY(provider->requests[1].userMessage.contains(QStringLiteral("You: two")));
        QVERIFY(provider->requests[2].userMessage.contains(QStringLiteral("You: three")));
    }
};

NUVRA_TEST(SuggestionEngineTest)
#include "SuggestionEngineTest.moc"
