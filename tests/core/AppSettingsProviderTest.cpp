// The settings store's provider keys and client factory, over the test session's real keyring.
#include "SettingsScope.h"
#include "TestRunner.h"

#include "core/AppSettings.h"
#include "core/SecretServiceKeychain.h"

#include <QSignalSpy>
#include <QTest>

using namespace nuvra;

// Lets Qt Test carry the optional recipe in a table column, from addColumn to QFETCH.
Q_DECLARE_METATYPE(std::optional<nuvra::AIProviderRecipe>)

namespace {

// The real keyring, counting reads, to show which calls reach it.
class CountingKeychain final : public KeychainHelper {
public:
    Result<void> save(const QString& secret, const QString& account) override {
        return m_real.save(secret, account);
    }
    Result<QString> load(const QString& account) override {
        // Counted before the call, so a read that fails is counted too. Saves and removals are
        // not.
        ++loads;
        return m_real.load(account);
    }
    Result<void> remove(const QString& account) override { return m_real.remove(account); }
    int loads = 0;

private:
    SecretServiceKeychain m_real;
};

// A minimal client for the factory to return. The tests check whether a client exists and whether
// two are distinct; they do not send messages through it.
class StubProvider final : public AIProvider {
public:
    QCoro::Task<Result<QString>> sendMessage(QString, QString, QString) override { co_return QString(); }
};

// What a row does to the provider's cache entry before a client is requested: leave it absent,
// fill it by reading the keyring, set it to an empty key, or set it to a real one.
enum class CacheState { untouched, loaded, setEmpty, set };

} // namespace

Q_DECLARE_METATYPE(CacheState)

class AppSettingsProviderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Clears the key of each provider, because the tests share one keyring and a key left by an
    // earlier row would change the result. The counter restarts at zero.
    void init() {
        for (const auto type : allAIProviderTypes())
            QVERIFY(m_keychain->remove(apiKeyAccount(type)).hasValue());
        m_keychain->loads = 0;
    }

    void aKeyIsReadOnceAndCachedEvenWhenEmpty() {
        test::SettingsScope scope;
        QVERIFY(m_keychain->save(QStringLiteral("AIza-1"), apiKeyAccount(AIProviderType::gemini)).hasValue());
        AppSettings settings(scope.defaults(), m_keychain);
        QVERIFY(QSignalSpy(&settings, &AppSettings::keysLoaded).wait());
        // The start-up load reads the keyring too, so its reads are dropped here, once it is over.
        m_keychain->loads = 0;
        QSignalSpy cacheChanged(&settings, &AppSettings::apiKeyCacheChanged);

        QCOMPARE(settings.apiKey(AIProviderType::openAI), QString());
        QCOMPARE(settings.apiKey(AIProviderType::openAI), QString());
        // The first call found no entry, read the keyring and cached the empty answer; the second
        // was served from the cache. Hence one read and one change signal for two calls.
        QCOMPARE(m_keychain->loads, 1);
        QCOMPARE(cacheChanged.count(), 1);

        QCOMPARE(settings.apiKey(AIProviderType::gemini), QStringLiteral("AIza-1"));
        // The stored gemini key costs one read of its own, bringing the total from 1 to 2.
        QCOMPARE(m_keychain->loads, 2);
        // The start-up load filled the chosen provider's entry: no further read.
        QCOMPARE(settings.apiKey(AIProviderType::anthropic), QString());
        QCOMPARE(m_keychain->loads, 2);
    }

    void aKeyIsStoredAsTypedAndAnEmptyOneRemoved() {
        test::SettingsScope scope;
        AppSettings settings(scope.defaults(), m_keychain);
        QVERIFY(QSignalSpy(&settings, &AppSettings::keysLoaded).wait());
        QSignalSpy cacheChanged(&settings, &AppSettings::apiKeyCacheChanged);
        const QString account = apiKeyAccount(AIProviderType::openRouter);

        // The blanks around and inside the key are there to show that nothing trims it on the way
        // to the keyring or the cache.
        settings.setAPIKey(QStringLiteral(" sk-or 1 "), AIProviderType::openRouter);
        settings.waitForKeychainWrites();
        QCOMPARE(m_keychain->load(account).valueOr({}), QStringLiteral(" sk-or 1 "));
        QCOMPARE(settings.apiKey(AIProviderType::openRouter), QStringLiteral(" sk-or 1 "));
        settings.setAPIKey(QStringLiteral(" sk-or 1 "), AIProviderType::openRouter);
        // Both assignments signal, although the second repeats the same key. The apiKey call
        // between them is answered from the cache and adds nothing.
        QCOMPARE(cacheChanged.count(), 2);

        settings.setAPIKey(QString(), AIProviderType::openRouter);
        settings.waitForKeychainWrites();
        // The fallback text separates the two outcomes: a failed read would give "<failed>", while
        // a removed key reads successfully as empty.
        QCOMPARE(m_keychain->load(account).valueOr(QStringLiteral("<failed>")), QString());
        // Removing the key keeps the cache entry, now empty, so the store knows there is no key
        // without asking the keyring.
        QCOMPARE(settings.apiKeyCache().at(AIProviderType::openRouter), QString());
        QCOMPARE(cacheChanged.count(), 3);
    }

    void theFactoryIsHandedWhatTheCacheHolds_data() {
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<CacheState>("cache");
        QTest::addColumn<std::optional<AIProviderRecipe>>("expected");
        const QString key = QStringLiteral("sk-live");
        // Builds the expected recipe. The address defaults to empty, which is what providers other
        // than ollama must receive, although the test sets an ollama address in each row.
        const auto recipe = [](AIProviderType type, QString apiKey, QString baseURL = {}) {
            return std::optional(AIProviderRecipe{type, std::move(apiKey), std::move(baseURL)});
        };
        // The keychain holds the key in every row; only the cache decides.
        QTest::newRow("openAI never loaded")
            << AIProviderType::openAI << CacheState::untouched << std::optional<AIProviderRecipe>();
        QTest::newRow("openAI loaded")
            << AIProviderType::openAI << CacheState::loaded << recipe(AIProviderType::openAI, key);
        QTest::newRow("openAI set empty")
            << AIProviderType::openAI << CacheState::setEmpty << std::optional<AIProviderRecipe>();
        QTest::newRow("gemini set") << AIProviderType::gemini << CacheState::set
                                    << recipe(AIProviderType::gemini, key);
        // No cache entry is needed here, and the recipe's key stays empty even though the test
        // saved "sk-live" for this provider.
        QTest::newRow("claudeCLI needs no key")
            << AIProviderType::claudeCLI << CacheState::untouched << recipe(AIProviderType::claudeCLI, {});
        // An empty key does not stop ollama. Its address is handed over untrimmed, with the blanks
        // at both ends.
        QTest::newRow("ollama gets the address as stored")
            << AIProviderType::ollama << CacheState::setEmpty
            << recipe(AIProviderType::ollama, {}, QStringLiteral(" http://127.0.0.1:9/base/ "));
    }

    void theFactoryIsHandedWhatTheCacheHolds() {
        QFETCH(AIProviderType, provider);
        QFETCH(CacheState, cache);
        QFETCH(std::optional<AIProviderRecipe>, expected);
        test::SettingsScope scope;
        QVERIFY(m_keychain->save(QStringLiteral("sk-live"), apiKeyAccount(provider)).hasValue());
        AppSettings settings(scope.defaults(), m_keychain);
        // The load must end while the default provider is still chosen. Otherwise it could fill
        // the entry of the provider under test, and "never loaded" would no longer be true.
        QVERIFY(QSignalSpy(&settings, &AppSettings::keysLoaded).wait());
        QList<AIProviderRecipe> recipes;
        // Records each recipe it is handed, so the test can tell both what the store passed and
        // whether it called the factory at all.
        settings.setAIProviderFactory([&recipes](const AIProviderRecipe& recipe) {
            recipes.append(recipe);
            return std::make_unique<StubProvider>();
        });
        settings.setAiProvider(provider);
        settings.setOllamaBaseURL(QStringLiteral(" http://127.0.0.1:9/base/ "));
        switch (cache) {
        case CacheState::untouched:
            break;
        case CacheState::loaded:
            // Reading through apiKey is what fills the cache in this state; choosing the provider
            // above does not.
            QCOMPARE(settings.apiKey(provider), QStringLiteral("sk-live"));
            break;
        case CacheState::setEmpty:
            settings.setAPIKey(QString(), provider);
            break;
        case CacheState::set:
            settings.setAPIKey(QStringLiteral("sk-live"), provider);
            break;
        }

        const auto first = settings.makeAIProvider();
        const auto second = settings.makeAIProvider();
        QCOMPARE(bool(first), bool(expected));
        if (!expected) {
            // Without a usable key the store returns null by itself and does not call the factory.
            QVERIFY(recipes.isEmpty());
            return;
        }
        // Clients are not reused: two requests give two objects, and the factory is called once
        // for each.
        QVERIFY(first.get() != second.get());
        QCOMPARE(recipes.size(), 2);
        QCOMPARE(recipes.first().type, expected->type);
        QCOMPARE(recipes.first().apiKey, expected->apiKey);
        QCOMPARE(recipes.first().baseURL, expected->baseURL);
    }

    void withoutAFactoryThereIsNoClient() {
        test::SettingsScope scope;
        AppSettings settings(scope.defaults(), m_keychain);
        // claudeCLI gets a client without any key, so the absent factory is the one reason left
        // for the null result.
        settings.setAiProvider(AIProviderType::claudeCLI);
        QVERIFY(!settings.makeAIProvider());
    }

private:
    // Held by its concrete type, so the tests can read and reset the counter that KeychainHelper
    // does not offer.
    std::shared_ptr<CountingKeychain> m_keychain = std::make_shared<CountingKeychain>();
};

NUVRA_TEST(AppSettingsProviderTest)
#include "AppSettingsProviderTest.moc"
