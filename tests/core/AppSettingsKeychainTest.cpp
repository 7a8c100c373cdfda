// How the settings store reaches the keyring: reads and writes off the main thread, the write
// queue, and the start-up load, against the test session's real keyring.
#include "Await.h"
#include "GatedKeychain.h"
#include "KeyringLock.h"
#include "SettingsScope.h"
#include "TestRunner.h"
#include "Valgrind.h"

#include "core/AppSettings.h"
#include "core/SecretServiceKeychain.h"

#include <QSignalSpy>
#include <QTest>

#include <thread>

using namespace nuvra;

namespace {

using Writes = QList<QPair<QString, QString>>;

const QString openAIAccount = apiKeyAccount(AIProviderType::openAI);
// Spelled out instead of taken from the store. These must equal the account names the store passes
// to the keyring, or the seeding, clean-up and comparisons below would look at other entries.
const QString notionAccount = QStringLiteral("notionAPIToken");
const QString linearAccount = QStringLiteral("linearAPIToken");

} // namespace

// Two keychains look at one keyring. The store is given m_keychain, a gate that can hold its calls
// and records them, while the tests seed and check entries through m_real, which the gate neither
// delays nor counts. Most tests close the gate, start a call, wait until it is held, change
// something meanwhile, then open the gate and see which value won.
class AppSettingsKeychainTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test. Removing an account that holds nothing must also
    // succeed, as most tests do not fill all three.
    void init() {
        for (const auto& account : {openAIAccount, notionAccount, linearAccount})
            QVERIFY(m_real->remove(account).hasValue());
        // A failed check returns from its test at once and may leave the gate closed, so it is
        // opened here. Forgetting then drops the calls recorded so far.
        m_keychain->open();
        m_keychain->forget();
    }

    void queuedWritesToOneAccountCollapseToTheNewest() {
        test::SettingsScope scope;
        AppSettings settings(scope.defaults(), m_keychain);
        // Waiting out the start-up load means that the next call to reach the closed gate is a
        // write. The spy is built after the store, so this relies on keysLoaded arriving through
        // the event loop and not from the constructor.
        QVERIFY(QSignalSpy(&settings, &AppSettings::keysLoaded).wait());
        m_keychain->close();

        settings.setAPIKey(QStringLiteral("s"), AIProviderType::openAI);
        // The first write has to be under way before more keys are typed. Were it still queued,
        // "s" would be replaced as well and missing from the list below.
        QVERIFY(m_keychain->waitUntilHeld());
        // Typed while the keyring is busy with the first character.
        for (const auto& typed : {QStringLiteral("sk"), QStringLiteral("sk-"), QStringLiteral("sk-1")})
            settings.setAPIKey(typed, AIProviderType::openAI);
        settings.setNotionAPIToken(QStringLiteral("secret_n"));
        // Memory follows at once, whatever the keyring does.
        QCOMPARE(settings.apiKeyCache().at(AIProviderType::openAI), QStringLiteral("sk-1"));
        QCOMPARE(settings.notionAPIToken(), QStringLiteral("secret_n"));

        m_keychain->open();
        settings.waitForKeychainWrites();
        // Five assignments become three writes. "s" had already started and completes, "sk" and
        // "sk-" are replaced while they wait, and "sk-1" keeps its place ahead of the Notion
        // token.
        QCOMPARE(m_keychain->writes(), (Writes{{openAIAccount, QStringLiteral("s")},
                                               {openAIAccount, QStringLiteral("sk-1")},
                                               {notionAccount, QStringLiteral("secret_n")}}));
        QCOMPARE(m_real->load(openAIAccount).value(), QStringLiteral("sk-1"));
        QCOMPARE(m_real->load(notionAccount).value(), QStringLiteral("secret_n"));
    }

    void theStoreFinishesItsPendingWritesWhenItGoes() {
        test::SettingsScope scope;
        // Declared outside the block so that it can be joined after the store has been destroyed.
        std::thread opener;
        {
            AppSettings settings(scope.defaults(), m_keychain);
            QVERIFY(QSignalSpy(&settings, &AppSettings::keysLoaded).wait());
            m_keychain->close();
            settings.setLinearAPIToken(QStringLiteral("lin_api"));
            // With the Linear write held at the gate, this one waits in the queue, so the
            // destructor has to see both a running and a queued write through.
            settings.setAPIKey(QStringLiteral("sk-last"), AIProviderType::openAI);
            QVERIFY(m_keychain->waitUntilHeld());
            // The destructor blocks this thread at the end of the block, so another thread must
            // open the gate. It starts after the block's last check: a check failing later would
            // return past join(), and destroying a joinable std::thread terminates the process.
            opener = std::thread([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                m_keychain->open();
            });
        }
        opener.join();
        QCOMPARE(m_real->load(linearAccount).value(), QStringLiteral("lin_api"));
        QCOMPARE(m_real->load(openAIAccount).value(), QStringLiteral("sk-last"));
    }

    void anAwaitedReadIsCachedAndAKeySetMeanwhileWins() {
        test::SettingsScope scope;
        QVERIFY(m_real->save(QStringLiteral("sk-stored"), openAIAccount).hasValue());
        AppSettings settings(scope.defaults(), m_keychain); // anthropic is chosen
        QVERIFY(QSignalSpy(&settings, &AppSettings::keysLoaded).wait());
        // Drops the reads made by the start-up load, so the count below covers just the two
        // requests for openAI.
        m_keychain->forget();

        QCOMPARE(test::awaitTask(settings.loadAPIKey(AIProviderType::openAI)), QStringLiteral("sk-stored"));
        QCOMPARE(test::awaitTask(settings.loadAPIKey(AIProviderType::openAI)), QStringLiteral("sk-stored"));
        QCOMPARE(m_keychain->loads(), 1);

        // A read that began before the user typed a key does not bring the old one back.
        m_keychain->close();
        // Uses gemini because the openAI key is cached by now and a request for it would not reach
        // the gate.
        auto reading = settings.loadAPIKey(AIProviderType::gemini);
        QVERIFY(m_keychain->waitUntilHeld());
        settings.setAPIKey(QStringLiteral("AIza-typed"), AIProviderType::gemini);
        m_keychain->open();
        // The read itself returns the typed key, not what it fetched, so a caller that was waiting
        // does not get a stale one either.
        QCOMPARE(test::awaitTask(std::move(reading)), QStringLiteral("AIza-typed"));
        QCOMPARE(settings.apiKeyCache().at(AIProviderType::gemini), QStringLiteral("AIza-typed"));
    }

    void whatIsSetWhileTheStartUpLoadRunsIsKept() {
        test::SettingsScope scope;
        // The start-up load reads the key of the chosen provider, so openAI must be chosen for its
        // old key to compete with the new one.
        scope.defaults().set(SettingsKeys::aiProvider, QStringLiteral("openAI"));
        QVERIFY(m_real->save(QStringLiteral("sk-old"), openAIAccount).hasValue());
        QVERIFY(m_real->save(QStringLiteral("secret_old"), notionAccount).hasValue());
        QVERIFY(m_real->save(QStringLiteral("lin_old"), linearAccount).hasValue());
        // Closed before the store exists, so the start-up load cannot finish before the spy is in
        // place and the two values are set.
        m_keychain->close();

        AppSettings settings(scope.defaults(), m_keychain);
        QSignalSpy loaded(&settings, &AppSettings::keysLoaded);
        QVERIFY(m_keychain->waitUntilHeld());
        settings.setAPIKey(QStringLiteral("sk-new"), AIProviderType::openAI);
        // An empty token counts as set too: the loaded "secret_old" must not fill it in again.
        settings.setNotionAPIToken(QString());
        m_keychain->open();
        QVERIFY(loaded.wait());

        QCOMPARE(settings.apiKeyCache().at(AIProviderType::openAI), QStringLiteral("sk-new"));
        QCOMPARE(settings.notionAPIToken(), QString());
        // The untouched token does take the loaded value, which shows that the load ran and
        // skipped just what had been set.
        QCOMPARE(settings.linearAPIToken(), QStringLiteral("lin_old"));
        settings.waitForKeychainWrites();
        QCOMPARE(m_real->load(openAIAccount).value(), QStringLiteral("sk-new"));
        QCOMPARE(m_real->load(notionAccount).value(), QString());
    }

    void loadedTokensAreNeverWrittenBack() {
        test::SettingsScope scope;
        QVERIFY(m_real->save(QStringLiteral("secret_n"), notionAccount).hasValue());
        QVERIFY(m_real->save(QStringLiteral("lin_l"), linearAccount).hasValue());
        AppSettings settings(scope.defaults(), m_keychain);
        QVERIFY(QSignalSpy(&settings, &AppSettings::keysLoaded).wait());
        QCOMPARE(settings.notionAPIToken(), QStringLiteral("secret_n"));
        QCOMPARE(settings.linearAPIToken(), QStringLiteral("lin_l"));
        // Lets any queued write finish first, so that an empty list means nothing was written, not
        // that it was still pending.
        settings.waitForKeychainWrites();
        QCOMPARE(m_keychain->writes(), Writes());
    }

    // Last on purpose: it locks the session's keyring (see KeyringLock).
    void aReadTheLockedKeyringRefusesIsNotCachedAsNoKey() {
        // Under memcheck the keyring's lock does not reliably take before the read, and a failure here
        // leaves the keyring locked for every test after it in the process.
        if (test::runningOnValgrind())
            QSKIP("The locked keyring is not tried under Valgrind.");
        test::KeyringLock keyring(QStringLiteral(KEYCHAIN_PROBE));
        test::SettingsScope scope;
        scope.defaults().set(SettingsKeys::aiProvider, QStringLiteral("openAI"));
        // The entries must be saved before the keyring is locked.
        QVERIFY(m_real->save(QStringLiteral("sk-keep"), openAIAccount).hasValue());
        QVERIFY(m_real->save(QStringLiteral("secret_keep"), notionAccount).hasValue());
        QVERIFY(keyring.lock());

        AppSettings settings(scope.defaults(), m_keychain);
        QSignalSpy failed(&settings, &AppSettings::keychainFailed);
        // keysLoaded arrives even though the reads failed. The wait is 30 seconds instead of the
        // default five.
        QVERIFY(QSignalSpy(&settings, &AppSettings::keysLoaded).wait(30000));
        QVERIFY(!failed.isEmpty());
        QCOMPARE(failed.first().first().toString(),
                 QStringLiteral("The desktop keyring is locked. Unlock it and try again."));
        // No entry at all differs from an empty entry: an empty one would mean "known to have no
        // key" and stop further reads.
        QVERIFY(!settings.apiKeyCache().contains(AIProviderType::openAI));
        QCOMPARE(settings.notionAPIToken(), QString());

        // Every request asks the keyring again rather than answering "no key" from the cache.
        m_keychain->forget();
        QCOMPARE(test::awaitTask(settings.loadAPIKey(AIProviderType::openAI)), QString());
        QCOMPARE(settings.apiKey(AIProviderType::openAI), QString());
        // One read comes from the awaited request and one from the direct apiKey call.
        QCOMPARE(m_keychain->loads(), 2);
        QVERIFY(!settings.apiKeyCache().contains(AIProviderType::openAI));
        settings.waitForKeychainWrites();
        // A refused read leaves the tokens empty in memory. Writing that back would erase the
        // stored secrets, so no write may be recorded.
        QCOMPARE(m_keychain->writes(), Writes());

        QVERIFY(keyring.unlockByReplacingTheDaemon());
        QCOMPARE(keyring.probe({QStringLiteral("load"), openAIAccount}), QStringLiteral("ok:sk-keep"));
        QCOMPARE(keyring.probe({QStringLiteral("load"), notionAccount}), QStringLiteral("ok:secret_keep"));
        // Saving an empty secret clears the two entries, since init does not run again after the
        // last test.
        QCOMPARE(keyring.probe({QStringLiteral("save"), openAIAccount, QString()}), QStringLiteral("ok:"));
        QCOMPARE(keyring.probe({QStringLiteral("save"), notionAccount, QString()}), QStringLiteral("ok:"));
    }

private:
    // Must stay above m_keychain: members are initialised in declaration order, and the gate's
    // initialiser uses this pointer.
    std::shared_ptr<KeychainHelper> m_real = std::make_shared<SecretServiceKeychain>();
    std::shared_ptr<test::GatedKeychain> m_keychain = std::make_shared<test::GatedKeychain>(m_real);
};

NUVRA_TEST(AppSettingsKeychainTest)
#include "AppSettingsKeychainTest.moc"
