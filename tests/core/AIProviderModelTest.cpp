/*
 * Checks the values that the AI provider code hands to the rest of the application: error
 * sentences, provider names, key accounts and pages, model lists, and the JSON form of a model.
 * Most tests are table-driven: a slot ending in _data fills the rows, and Qt Test runs the slot of
 * the same name once per row. The provider interface itself is exercised through a small scripted
 * implementation that suspends on a timer and then returns either an echo of its arguments or a
 * preset error. The expected texts are written out in full, so a changed wording, name or order in
 * the provider code has to be changed here too.
 */
#include "Await.h"
#include "TestRunner.h"

#include "core/AIModel.h"
#include "core/AIProvider.h"
#include "core/AIProviderError.h"
#include "core/AIProviderType.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <optional>

using namespace nuvra;
using namespace std::chrono_literals;

namespace {

// Answers after a trip through the event loop, the way a real client does, so the test awaits a
// task that has actually suspended.
class ScriptedProvider : public AIProvider {
public:
    // Without a failure the provider echoes its arguments; with one, each call ends in that error.
    explicit ScriptedProvider(std::optional<AIProviderError> failure)
        : m_failure(std::move(failure)) {}

    // The strings are taken by value, so the coroutine keeps its own copies across the suspension.
    // m_failure is read after the wait through this, so the provider has to outlive the task.
    QCoro::Task<Result<QString>> sendMessage(QString system, QString userMessage, QString model) override {
        QTimer timer;
        timer.setSingleShot(true);
        // Started before it is awaited, because QCoro suspends only on a timer that is active; an
        // idle one would let the coroutine run straight on.
        timer.start(1ms);
        co_await timer;
        if (m_failure)
            co_return *m_failure;
        // The three arguments are joined in a different order from the parameters, with a
        // separator, so a swapped or lost argument shows in the reply.
        co_return model + QLatin1Char('|') + system + QLatin1Char('|') + userMessage;
    }

private:
    std::optional<AIProviderError> m_failure;
};

} // namespace

class AIProviderModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The 401 and 429 rows expect a fixed sentence without the service's body. Other HTTP codes
    // are expected to show both the status and the body.
    void errorDescription_data() {
        QTest::addColumn<AIProviderError>("error");
        QTest::addColumn<QString>("description");

        QTest::newRow("401 hides the body")
            << AIProviderError::httpError(401, QStringLiteral("{\"error\":\"invalid x-api-key\"}"))
            << QStringLiteral("Invalid API key. Check your key in Settings > AI.");
        QTest::newRow("429 hides the body") << AIProviderError::httpError(429, QStringLiteral("slow down"))
                                            << QStringLiteral("Rate limited. Wait a moment and try again.");
        QTest::newRow("403 with body") << AIProviderError::httpError(403, QStringLiteral("Forbidden"))
                                       << QStringLiteral("API error (403): Forbidden");
        // An empty body still leaves the colon and the space after it.
        QTest::newRow("500 with empty body")
            << AIProviderError::httpError(500, QString()) << QStringLiteral("API error (500): ");
        // The body holds a %1 and ends in a newline. It must come out unchanged, so it may neither
        // be trimmed nor be scanned for place markers, as a further QString::arg() call on the
        // finished text would do.
        QTest::newRow("body kept as it came")
            << AIProviderError::httpError(400, QStringLiteral("{\"msg\": \"100%1 bad\"}\n"))
            << QStringLiteral("API error (400): {\"msg\": \"100%1 bad\"}\n");
        QTest::newRow("network") << AIProviderError::networkError(QStringLiteral("Connection refused"))
                                 << QStringLiteral("Network error: Connection refused");
        QTest::newRow("Ollama unavailable")
            << AIProviderError::serviceUnavailable(QStringLiteral("Ollama"))
            << QStringLiteral("Ollama is not available. Check that it's running.");
        QTest::newRow("no API key") << AIProviderError::noAPIKey()
                                    << QStringLiteral(
                                           "No API key configured. Add your key in Settings > AI.");
        QTest::newRow("invalid response")
            << AIProviderError::invalidResponse()
            << QStringLiteral("Received an invalid response from the AI service.");
        QTest::newRow("no answer in time")
            << AIProviderError::timedOut(QStringLiteral("Ollama"), std::chrono::seconds(120))
            << QStringLiteral("Ollama did not answer within 120 s.");
        // The cap is given in bytes and shown in units of 1024 * 1024, so 4194304 reads as 4 MB.
        QTest::newRow("reply over the cap")
            << AIProviderError::replyTooLarge(4 * 1024 * 1024)
            << QStringLiteral("The AI service's answer was larger than 4 MB, so it was refused.");
    }

    void errorDescription() {
        QFETCH(AIProviderError, error);
        QFETCH(QString, description);
        QCOMPARE(error.errorDescription(), description);
        // Wrapped as the interface returns it, the sentence and the typed case both survive.
        const Error wrapped(error);
        QCOMPARE(wrapped.description(), description);
        // QVERIFY leaves the test when the error can't be read back as its own type, so the next
        // line never dereferences a null result.
        QVERIFY(wrapped.as<AIProviderError>());
        QVERIFY(*wrapped.as<AIProviderError>() == error);
    }

    // Each unequal pair differs in one respect: the body, the status code, or the kind. The
    // network and unavailable errors carry the same text "x", so comparing the texts alone would
    // wrongly call them equal.
    void errorEqualityComparesPayloads() {
        QVERIFY(AIProviderError::httpError(403, QStringLiteral("a")) ==
                AIProviderError::httpError(403, QStringLiteral("a")));
        QVERIFY(!(AIProviderError::httpError(403, QStringLiteral("a")) ==
                  AIProviderError::httpError(403, QStringLiteral("b"))));
        QVERIFY(!(AIProviderError::httpError(403, QString()) == AIProviderError::httpError(404, QString())));
        QVERIFY(!(AIProviderError::networkError(QStringLiteral("x")) ==
                  AIProviderError::serviceUnavailable(QStringLiteral("x"))));
        QVERIFY(!(AIProviderError::noAPIKey() == AIProviderError::invalidResponse()));
    }

    void rawValues_data() {
        QTest::addColumn<QString>("text");
        // Qt Test checks the type of each streamed value against its column, which is why the rows
        // below wrap even a known type in std::optional.
        QTest::addColumn<std::optional<AIProviderType>>("type");

        // These rows come from the list of types itself, so a newly added type gets its round trip
        // from name to type without a change here.
        for (AIProviderType type : allAIProviderTypes())
            QTest::addRow("%s", qPrintable(rawValue(type))) << rawValue(type) << std::optional(type);
        // From here on nothing may match. The lookup is exact: "OpenRouter" differs from the
        // accepted "openRouter" in the case of one letter, and " gemini" has a leading space.
        QTest::newRow("lower case") << QStringLiteral("openai") << std::optional<AIProviderType>();
        QTest::newRow("upper first letter")
            << QStringLiteral("OpenRouter") << std::optional<AIProviderType>();
        QTest::newRow("another name") << QStringLiteral("claude") << std::optional<AIProviderType>();
        QTest::newRow("display name") << QStringLiteral("OpenAI") << std::optional<AIProviderType>();
        QTest::newRow("padded") << QStringLiteral(" gemini") << std::optional<AIProviderType>();
        QTest::newRow("empty") << QString() << std::optional<AIProviderType>();
    }

    void rawValues() {
        QFETCH(QString, text);
        QFETCH(std::optional<AIProviderType>, type);
        QVERIFY(aiProviderTypeFromRawValue(text) == type);
    }

    void allCasesInDeclarationOrder() {
        QStringList raw;
        for (AIProviderType type : allAIProviderTypes())
            raw << rawValue(type);
        // Fixes the spelling as well as the order. The same names return as the ending of the key
        // accounts in keys_data() and as the providerID of the models, so renaming one reaches
        // further than this list.
        QCOMPARE(raw, QStringList({QStringLiteral("claudeCLI"), QStringLiteral("anthropic"),
                                   QStringLiteral("openAI"), QStringLiteral("grok"), QStringLiteral("gemini"),
                                   QStringLiteral("ollama"), QStringLiteral("openRouter")}));
    }

    void keys_data() {
        QTest::addColumn<AIProviderType>("type");
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("usesKey");
        QTest::addColumn<QString>("keyPage");

        // An account name exists even for a type that uses no key. The empty page stands for
        // having no URL.
        QTest::newRow("claudeCLI") << AIProviderType::claudeCLI << QStringLiteral("apiKey_claudeCLI") << false
                                   << QString();
        QTest::newRow("anthropic") << AIProviderType::anthropic << QStringLiteral("apiKey_anthropic") << true
                                   << QStringLiteral("https://console.anthropic.com/settings/keys");
        QTest::newRow("openAI") << AIProviderType::openAI << QStringLiteral("apiKey_openAI") << true
                                << QStringLiteral("https://platform.openai.com/api-keys");
        QTest::newRow("grok") << AIProviderType::grok << QStringLiteral("apiKey_grok") << true
                              << QStringLiteral("https://console.x.ai");
        QTest::newRow("gemini") << AIProviderType::gemini << QStringLiteral("apiKey_gemini") << true
                                << QStringLiteral("https://aistudio.google.com/apikey");
        // Using a key and having a page are separate matters: this type needs no key, yet it has a
        // page.
        QTest::newRow("ollama") << AIProviderType::ollama << QStringLiteral("apiKey_ollama") << false
                                << QStringLiteral("https://ollama.com");
        QTest::newRow("openRouter") << AIProviderType::openRouter << QStringLiteral("apiKey_openRouter")
                                    << true << QStringLiteral("https://openrouter.ai/keys");
    }

    void keys() {
        QFETCH(AIProviderType, type);
        QFETCH(QString, account);
        QFETCH(bool, usesKey);
        QFETCH(QString, keyPage);

        QCOMPARE(apiKeyAccount(type), account);
        QCOMPARE(usesAPIKey(type), usesKey);
        const std::optional<QUrl> url = apiKeyURL(type);
        QCOMPARE(url.has_value(), !keyPage.isEmpty());
        // A type without a page has passed the check above and ends here, so the optional is
        // dereferenced only when it holds a URL.
        if (url) {
            QVERIFY(url->isValid());
            QCOMPARE(url->toString(), keyPage);
        }
    }

    void setupHintKeepsItsDash() {
        // The one non-ASCII text of the kinds: a lost encoding shows up here first.
        QVERIFY(setupHint(AIProviderType::claudeCLI).contains(u"needed \u2014 uses"));
    }

    void defaultModels_data() {
        QTest::addColumn<AIProviderType>("type");
        QTest::addColumn<QString>("defaultID");

        QTest::newRow("claudeCLI") << AIProviderType::claudeCLI << QStringLiteral("claude-cli");
        QTest::newRow("anthropic") << AIProviderType::anthropic << QStringLiteral("claude-sonnet-4-20250514");
        QTest::newRow("openAI") << AIProviderType::openAI << QStringLiteral("gpt-4o");
        QTest::newRow("grok") << AIProviderType::grok << QStringLiteral("grok-3");
        QTest::newRow("gemini") << AIProviderType::gemini << QStringLiteral("gemini-2.5-pro");
        // The empty ID stands for no default model, and defaultModels() then also expects the
        // type's model list to be empty.
        QTest::newRow("ollama") << AIProviderType::ollama << QString();
        QTest::newRow("openRouter") << AIProviderType::openRouter
                                    << QStringLiteral("anthropic/claude-sonnet-4");
    }

    void defaultModels() {
        QFETCH(AIProviderType, type);
        QFETCH(QString, defaultID);

        const std::optional<AIModel> model = defaultModel(type);
        QCOMPARE(model.has_value(), !defaultID.isEmpty());
        // The default and the list must agree: either both exist or neither does. This comes
        // before the early return, so a type that has models but no default fails instead of being
        // passed over.
        QCOMPARE(models(type).isEmpty(), defaultID.isEmpty());
        if (!model)
            return;
        QCOMPARE(model->id, defaultID);
        // The default is the first entry of the list, so reordering a list also changes the
        // default.
        QVERIFY(*model == models(type).first());

        // A model copied into the wrong list would be sent to a service that does not know it.
        QSet<QString> ids;
        for (const AIModel& entry : models(type)) {
            QCOMPARE(entry.providerID, rawValue(type));
            // Looked up before the insertion below, since afterwards every ID would be found. A
            // repeated ID is named in the failure message.
            QVERIFY2(!ids.contains(entry.id), qPrintable(entry.id));
            ids.insert(entry.id);
        }
    }

    void modelEqualityAndHash() {
        const AIModel sonnet{QStringLiteral("claude-sonnet-4-20250514"), QStringLiteral("Claude Sonnet 4"),
                             QStringLiteral("anthropic")};
        AIModel renamed = sonnet;
        renamed.displayName = QStringLiteral("Sonnet");
        AIModel elsewhere = sonnet;
        elsewhere.providerID = QStringLiteral("openRouter");

        QVERIFY(sonnet == AIModel(sonnet));
        // Equal models must hash alike under the same seed, or a QSet could keep both.
        QCOMPARE(qHash(sonnet, 7), qHash(AIModel(sonnet), 7));
        QVERIFY(!(sonnet == renamed));
        QVERIFY(!(sonnet == elsewhere));
        // Four entries go in, and the repeated sonnet is dropped, which leaves three. If equality
        // looked at the ID alone, just one would remain.
        QCOMPARE(QSet<AIModel>({sonnet, renamed, elsewhere, sonnet}).size(), 3);
    }

    void modelJsonRoundTrip() {
        const AIModel model{QStringLiteral("meta-llama/llama-4-maverick"),
                            QStringLiteral("Llama 4 Maverick \u00e9"), QStringLiteral("openRouter")};
        const nlohmann::ordered_json json = model.toJson();
        // The text is compared as a whole, so the order of the fields counts too; ordered_json
        // keeps them as they were inserted. The accented letter must stay a plain character and
        // not become an escape sequence.
        QCOMPARE(QString::fromStdString(json.dump()),
                 QStringLiteral("{\"id\":\"meta-llama/llama-4-maverick\",\"displayName\":\"Llama 4 Maverick "
                                "\u00e9\",\"providerID\":\"openRouter\"}"));
        const Result<AIModel> back = AIModel::fromJson(json);
        QVERIFY(back);
        QVERIFY(*back == model);
    }

    void modelJsonRejects_data() {
        QTest::addColumn<QString>("text");

        QTest::newRow("missing id") << QStringLiteral(R"({"displayName":"GPT-4o","providerID":"openAI"})");
        QTest::newRow("missing displayName") << QStringLiteral(R"({"id":"gpt-4o","providerID":"openAI"})");
        QTest::newRow("missing providerID") << QStringLiteral(R"({"id":"gpt-4o","displayName":"GPT-4o"})");
        // A number must be refused, not turned into the text "4".
        QTest::newRow("number id") << QStringLiteral(
            R"({"id":4,"displayName":"GPT-4o","providerID":"openAI"})");
        QTest::newRow("null providerID")
            << QStringLiteral(R"({"id":"gpt-4o","displayName":"GPT-4o","providerID":null})");
        // The right three strings in the right order are still refused, because the fields are
        // found by name and not by position.
        QTest::newRow("array") << QStringLiteral(R"(["gpt-4o","GPT-4o","openAI"])");
        QTest::newRow("string") << QStringLiteral(R"("gpt-4o")");
    }

    void modelJsonRejects() {
        QFETCH(QString, text);
        // Every row is well-formed JSON, so parse() succeeds and the refusal has to come from
        // fromJson(). A malformed row would make parse() throw before the function under test is
        // reached.
        const Result<AIModel> model = AIModel::fromJson(nlohmann::ordered_json::parse(text.toStdString()));
        QVERIFY(!model);
        QVERIFY(!model.error().description().isEmpty());
    }

    void providerIsAwaitable() {
        ScriptedProvider answering(std::nullopt);
        const Result<QString> reply = test::awaitTask(answering.sendMessage(
            QStringLiteral("system"), QStringLiteral("question"), QStringLiteral("gpt-4o")));
        QVERIFY(reply);
        QCOMPARE(*reply, QStringLiteral("gpt-4o|system|question"));

        ScriptedProvider failing(AIProviderError::httpError(401, QStringLiteral("nope")));
        // Called through the base class, as code that doesn't know the concrete provider would
        // call it.
        AIProvider& provider = failing;
        const Result<QString> failure = test::awaitTask(provider.sendMessage(
            QStringLiteral("system"), QStringLiteral("question"), QStringLiteral("gpt-4o")));
        QVERIFY(!failure);
        const AIProviderError* typed = failure.error().as<AIProviderError>();
        QVERIFY(typed);
        QCOMPARE(typed->kind(), AIProviderError::Kind::httpError);
        QCOMPARE(typed->statusCode(), 401);
        // The body stays available on the typed error, although the sentence checked below leaves
        // it out for a 401.
        QCOMPARE(typed->body(), QStringLiteral("nope"));
        QCOMPARE(failure.error().description(),
                 QStringLiteral("Invalid API key. Check your key in Settings > AI."));
    }
};

NUVRA_TEST(AIProviderModelTest)
#include "AIProviderModelTest.moc"
