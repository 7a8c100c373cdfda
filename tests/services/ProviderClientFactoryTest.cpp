// The settings store handed the real clients: which client each provider kind gives, with and
// without a key, over the test session's keyring.
#include "SettingsScope.h"
#include "TestRunner.h"

#include "core/AppSettings.h"
#include "core/SecretServiceKeychain.h"
#include "services/AnthropicProvider.h"
#include "services/ClaudeCLIClient.h"
#include "services/GeminiProvider.h"
#include "services/GrokProvider.h"
#include "services/OllamaProvider.h"
#include "services/OpenAIProvider.h"
#include "services/OpenRouterProvider.h"
#include "services/ProviderClientFactory.h"

#include <QSignalSpy>
#include <QTest>

using namespace nuvra;

namespace {

// The client's class and the key or address it carries; "none" when there is no client.
QPair<QString, QString> describe(const AIProvider* provider) {
    // Tested first because dynamic_cast on a null pointer gives null, which would fall through to
    // "unknown" and blur the difference between no client and an unexpected one.
    if (!provider)
        return {QStringLiteral("none"), {}};
    if (const auto* p = dynamic_cast<const AnthropicProvider*>(provider))
        return {QStringLiteral("AnthropicProvider"), p->apiKey()};
    if (const auto* p = dynamic_cast<const OpenAIProvider*>(provider))
        return {QStringLiteral("OpenAIProvider"), p->apiKey()};
    if (const auto* p = dynamic_cast<const OpenRouterProvider*>(provider))
        return {QStringLiteral("OpenRouterProvider"), p->apiKey()};
    if (const auto* p = dynamic_cast<const GrokProvider*>(provider))
        return {QStringLiteral("GrokProvider"), p->apiKey()};
    if (const auto* p = dynamic_cast<const GeminiProvider*>(provider))
        return {QStringLiteral("GeminiProvider"), p->apiKey()};
    if (const auto* p = dynamic_cast<const OllamaProvider*>(provider))
        return {QStringLiteral("OllamaProvider"), p->baseURLText()};
    // An absent path reads as an empty string, which is also what the claudeCLI rows expect.
    if (const auto* p = dynamic_cast<const ClaudeCLIClient*>(provider))
        return {QStringLiteral("ClaudeCLIClient"), p->resolvedPath().value_or(QString())};
    // A client class without a branch above ends here and fails the comparison, so a new provider
    // needs a branch as well as a row.
    return {QStringLiteral("unknown"), {}};
}

} // namespace

// The rows share one keychain object but build their own AppSettings over a fresh settings scope,
// so the keyring is the state that has to be reset between them.
class ProviderClientFactoryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        // Runs before each test and each data row. A key left in the keyring could otherwise give
        // a "without a key" row a client. Removal must report success for every type, also where
        // no key was stored.
        for (const auto type : allAIProviderTypes())
            QVERIFY(m_keychain->remove(apiKeyAccount(type)).hasValue());
    }

    void eachProviderGivesItsClient_data() {
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("carried");
        // The trailing space is deliberate test data: the client must carry the key exactly as it
        // was set, untrimmed. The slash at the end of the address below does the same for Ollama.
        const QString key = QStringLiteral("sk-1 ");
        const QString address = QStringLiteral("http://127.0.0.1:11434/");
        const struct {
            AIProviderType type;
            const char* client;
            bool needsKey;
        } kinds[] = {
            {AIProviderType::claudeCLI, "ClaudeCLIClient", false},
            {AIProviderType::anthropic, "AnthropicProvider", true},
            {AIProviderType::openAI, "OpenAIProvider", true},
            {AIProviderType::grok, "GrokProvider", true},
            {AIProviderType::gemini, "GeminiProvider", true},
            {AIProviderType::ollama, "OllamaProvider", false},
            {AIProviderType::openRouter, "OpenRouterProvider", true},
        };
        // Each kind gives two rows. For anthropic, the keyed row expects AnthropicProvider
        // carrying "sk-1 " and the other expects "none" with an empty string. For ollama both rows
        // expect OllamaProvider with the address, so a key that is set must not show up in it.
        for (const auto& kind : kinds) {
            const QString name = rawValue(kind.type);
            const QString client = QString::fromLatin1(kind.client);
            const QString carried = kind.type == AIProviderType::ollama ? address : QString();
            QTest::addRow("%s with a key", qPrintable(name))
                << kind.type << key << client << (kind.needsKey ? key : carried);
            QTest::addRow("%s without a key", qPrintable(name))
                << kind.type << QString() << (kind.needsKey ? QStringLiteral("none") : client) << carried;
        }
    }

    void eachProviderGivesItsClient() {
        QFETCH(AIProviderType, provider);
        QFETCH(QString, key);
        QFETCH(QString, client);
        QFETCH(QString, carried);
        test::SettingsScope scope;
        AppSettings settings(scope.defaults(), m_keychain);
        // The spy is connected before control returns to the event loop, so a signal emitted from
        // there is caught. If none comes, wait() gives false and the row stops here, before any
        // key is set.
        QVERIFY(QSignalSpy(&settings, &AppSettings::keysLoaded).wait());
        settings.setAIProviderFactory(makeProviderClient);
        settings.setAiProvider(provider);
        settings.setOllamaBaseURL(QStringLiteral("http://127.0.0.1:11434/"));
        settings.setAPIKey(key, provider);

        // Held in a variable because describe takes a bare pointer and does not own the client.
        const auto made = settings.makeAIProvider();
        QCOMPARE(describe(made.get()), qMakePair(client, carried));
    }

    void theFallbackCommandLineClientComesFromTheSameFactory() {
        test::SettingsScope scope;
        AppSettings settings(scope.defaults(), m_keychain);
        // Null for want of a factory. The same call after the factory is set is null for want of a
        // key, so the two checks cover separate causes.
        QVERIFY(!settings.makeAIProvider());
        settings.setAIProviderFactory(makeProviderClient);
        QVERIFY(!settings.makeAIProvider()); // anthropic, no key loaded yet
        // The factory is called directly, past the selected provider, with the other two fields
        // empty: claudeCLI needs no key. Just the class name is compared, not the path.
        const auto fallback = settings.aiProviderFactory()({AIProviderType::claudeCLI, {}, {}});
        QCOMPARE(describe(fallback.get()).first, QStringLiteral("ClaudeCLIClient"));
    }

private:
    // Shared ownership lets successive AppSettings objects use the same keychain while the test
    // object keeps it alive between rows.
    std::shared_ptr<KeychainHelper> m_keychain = std::make_shared<SecretServiceKeychain>();
};

NUVRA_TEST(ProviderClientFactoryTest)
#include "ProviderClientFactoryTest.moc"
