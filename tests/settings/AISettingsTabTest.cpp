// The AI tab over the test session's real keyring and a loopback Ollama server: what each provider
// shows, the provider-change rules, the key field that stores only what the user types, the Ollama
// refresh and its supersession, the suggestion controls, the persona and the live-chat switch.
#include "GatedKeychain.h"
#include "KeyringLock.h"
#include "LoopbackHttpServer.h"
#include "NamedChild.h"
#include "SettingsRig.h"
#include "TestRunner.h"
#include "Waiting.h"

#include "core/ConsentStore.h"
#include "core/SecretServiceKeychain.h"
#include "settings/AISettingsTab.h"
#include "settings/LiveChatDisclosureView.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "UrlCatcher.h"

using namespace nuvra;
using namespace nuvra::test;

namespace {

using Writes = QList<QPair<QString, QString>>;

// The two lists share no name, so the chosen model tells which answer was applied. Their order
// matters too, because a refresh falls back on the first name.
const QByteArray twoModels = R"({"models":[{"name":"llama3.2:latest"},{"name":"mistral:7b"}]})";
const QByteArray otherModels = R"({"models":[{"name":"qwen2:0.5b"},{"name":"phi3:mini"}]})";

// Finds the row by the provider's place in allAIProviderTypes(), so the picker must list the
// providers in that order. A failed QVERIFY leaves only this helper, but the test is still marked
// as failed.
void pick(QComboBox* box, AIProviderType provider) {
    QVERIFY(test::pick(box, int(allAIProviderTypes().indexOf(provider))));
}

// Reads the data behind each row, not its label: the model picker shows "llama3.2" for the id
// "llama3.2:latest".
QStringList itemIds(const QComboBox* box) {
    QStringList ids;
    for (int index = 0; index < box->count(); ++index)
        ids.append(box->itemData(index).toString());
    return ids;
}

// Brings a provider's model list into the form itemIds() gives, so that the two can be compared in
// order.
QStringList modelIds(const QList<AIModel>& list) {
    QStringList ids;
    for (const auto& model : list)
        ids.append(model.id);
    return ids;
}

// The tab asks Ollama for its models while its spinner shows.
bool isTestingConnection(const AISettingsTab& tab) {
    // isHidden() tells whether the spinner itself was hidden. isVisible() would also be false when
    // a parent is hidden, and a refresh would then seem over while it still ran.
    return !namedChild<QProgressBar>(tab, "refreshSpinner")->isHidden();
}

// The level is the stored verbosity, 0 to 2, and must stay in that range because at() does not
// accept others. Level 2, for example, finds the button named "verbosityDetailed".
QToolButton* verbositySegment(const AISettingsTab& tab, int level) {
    const QStringList names{QStringLiteral("Concise"), QStringLiteral("Balanced"),
                            QStringLiteral("Detailed")};
    return namedChild<QToolButton>(tab, QStringLiteral("verbosity") + names.at(level));
}

// The live-chat disclosure's sheet while it is open, else null.
QDialog* liveChatSheet(const AISettingsTab& tab) {
    const auto* disclosure = tab.findChild<LiveChatDisclosureView*>(QStringLiteral("liveChatDisclosure"));
    // The view is found as a descendant of the tab although it sits in a window of its own, so
    // window() leads from it to the dialog.
    return disclosure && disclosure->isVisible() ? qobject_cast<QDialog*>(disclosure->window()) : nullptr;
}

} // namespace

// Each test sets up a SettingsRig, builds the tab over it and then works the widgets, found by
// object name, as a user would. Results are read from three places: the widgets, the rig's
// settings and the keyring. The rig is declared before the tab, so the tab is destroyed first.
class AISettingsTabTest : public QObject {
    Q_OBJECT

    // The tab with Ollama chosen, no model yet and the loopback server for its address, on screen once
    // the server has had its first request; null when it did not show or ask.
    std::unique_ptr<AISettingsTab> ollamaTabAfterItsFirstRequest(SettingsRig& rig) {
        // The settings are in place before the tab exists, because showing it with Ollama chosen
        // sends the first request. For the same reason the caller must have queued the server's
        // replies beforehand.
        rig.settings->setAiProvider(AIProviderType::ollama);
        rig.settings->setAiModel(QString());
        rig.settings->setOllamaBaseURL(m_server->baseUrl().toString());
        auto tab = std::make_unique<AISettingsTab>(rig.dependencies());
        tab->show();
        // Once the request has reached the server, a delayed reply is known to be pending when the
        // caller goes on.
        if (!QTest::qWaitForWindowExposed(tab.get()) || !m_server->waitForRequestCount(1))
            return nullptr;
        return tab;
    }

private Q_SLOTS:
    // Runs before each test function and each data row. The keyring outlives a single test, so
    // every provider's key is removed to keep one test's keys out of the next.
    void init() {
        for (const auto type : allAIProviderTypes())
            QVERIFY(m_real->remove(apiKeyAccount(type)).hasValue());
        // A test that stopped early may have left the gate closed, and every later keyring access
        // would then be held.
        m_keychain->open();
        // Tests compare the whole list of recorded writes, so it has to start empty.
        m_keychain->forget();
        // A new server starts with no requests counted and no replies queued, which
        // waitForRequestCount(1) and the requestCount() check rely on.
        m_server = std::make_unique<LoopbackHttpServer>();
        QVERIFY(m_server->listen());
    }

    // One row for each provider, filled from the provider functions themselves, so a new provider
    // gets its row without a change here.
    void eachProviderShowsItsSections_data() {
        QTest::addColumn<AIProviderType>("provider");
        QTest::addColumn<bool>("keySection");
        QTest::addColumn<bool>("onDevice");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QStringList>("models");
        for (const AIProviderType type : allAIProviderTypes()) {
            // A provider without a key page gets an empty link, which the test reads as "the link
            // button is hidden".
            const auto page = apiKeyURL(type);
            // Only the Claude CLI and Ollama count as on-device, and this is spelled out here: a
            // further on-device provider has to be added to the condition.
            QTest::newRow(qPrintable(rawValue(type)))
                << type << usesAPIKey(type)
                << (type == AIProviderType::claudeCLI || type == AIProviderType::ollama)
                << (page ? page->host() : QString()) << modelIds(models(type));
        }
    }
    void eachProviderShowsItsSections() {
        QFETCH(AIProviderType, provider);
        QFETCH(bool, keySection);
        QFETCH(bool, onDevice);
        QFETCH(QString, link);
        QFETCH(QStringList, models);
        SettingsRig rig(m_keychain);
        rig.settings->setAiProvider(provider);
        // A refused address makes the Ollama row end quickly and the same way whether or not an
        // Ollama server runs on this machine.
        rig.settings->setOllamaBaseURL(LoopbackHttpServer::refusedUrl().toString());
        AISettingsTab tab(rig.dependencies());
        tab.resize(640, 900);
        tab.show();
        // The isVisible() checks below are true only for widgets in a window that is shown.
        QVERIFY(QTest::qWaitForWindowExposed(&tab));

        QCOMPARE(namedChild<QComboBox>(tab, "providerPicker")->currentText(), displayName(provider));
        // The number is written out, so adding or removing a provider means changing it here and
        // in the loop that steps through the picker's rows.
        QCOMPARE(namedChild<QComboBox>(tab, "providerPicker")->count(), 7);
        QCOMPARE(namedChild<QLabel>(tab, "providerHelp")->text(), setupHint(provider));
        // As plain text, a hint containing markup would show it literally.
        QCOMPARE(namedChild<QLabel>(tab, "providerHelp")->textFormat(), Qt::PlainText);
        QCOMPARE(namedChild<QPushButton>(tab, "keyPageLink")->isVisible(), !link.isEmpty());
        if (!link.isEmpty())
            QCOMPARE(namedChild<QPushButton>(tab, "keyPageLink")->text(), link);
        QCOMPARE(namedChild<QGroupBox>(tab, "apiKeySection")->isVisible(), keySection);
        QCOMPARE(namedChild<QGroupBox>(tab, "ollamaSection")->isVisible(),
                 provider == AIProviderType::ollama);
        // The notice carries its state in a dynamic property; the text and the symbol checked next
        // must agree with it.
        QCOMPARE(namedChild<QFrame>(tab, "privacyNotice")->property("onDevice").toBool(), onDevice);
        QCOMPARE(namedChild<QLabel>(tab, "noticeText")->text(),
                 onDevice ? AISettingsTab::onDeviceNotice()
                          : AISettingsTab::providerNotice(displayName(provider)));
        QCOMPARE(SymbolIcon::symbolOf(tab.findChild<QLabel*>(QStringLiteral("noticeSymbol"))),
                 onDevice ? QStringLiteral("checkmark.shield.fill") : QStringLiteral("info.circle.fill"));
        if (provider == AIProviderType::ollama) {
            // Refused: no models, the red line and the "No models found" line in place of the picker.
            QTRY_VERIFY(!isTestingConnection(tab));
            QVERIFY(namedChild<QLabel>(tab, "noModelsLabel")->isVisible());
            QVERIFY(!namedChild<QComboBox>(tab, "modelPicker")->isVisible());
            QCOMPARE(namedChild<QLabel>(tab, "refreshResult")->text(),
                     QStringLiteral("Not connected — is Ollama running?"));
        } else {
            // The lists are compared in order, so the picker must keep the order of models().
            QCOMPARE(itemIds(namedChild<QComboBox>(tab, "modelPicker")), models);
            QVERIFY(!namedChild<QLabel>(tab, "noModelsLabel")->isVisible());
        }
        if (provider == AIProviderType::openAI || provider == AIProviderType::ollama)
            screenshot(&tab, QStringLiteral("ai-") + rawValue(provider));
    }

    void theKeyPageLinkOpensThePageAndNamesItsHost() {
        // The text is the address's host. A mailto address has none, so the fallback "Get key" is
        // used.
        QCOMPARE(AISettingsTab::keyPageLinkText(QUrl(QStringLiteral("https://console.x.ai/team"))),
                 QStringLiteral("console.x.ai"));
        QCOMPARE(AISettingsTab::keyPageLinkText(QUrl(QStringLiteral("mailto:keys"))),
                 QStringLiteral("Get key"));
        SettingsRig rig(m_keychain);
        rig.settings->setAiProvider(AIProviderType::gemini);
        AISettingsTab tab(rig.dependencies());
        UrlCatcher catcher;
        // The handler catches the address before the desktop would open a browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "openUrl");
        QTest::mouseClick(namedChild<QPushButton>(tab, "keyPageLink"), Qt::LeftButton);
        // Handlers apply to the whole application and this catcher is local, so it is taken out
        // before the comparison, which returns from the test when it fails.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        // Comparing with a list of one also shows that a click opens the page only once.
        QCOMPARE(catcher.opened, QList<QUrl>{*apiKeyURL(AIProviderType::gemini)});
    }

    void pickingAProviderAppliesTheRules() {
        SettingsRig rig(m_keychain);
        // Set before Ollama is picked, because picking it sends the request straight away.
        m_server->setDefaultReply(Reply::json(200, twoModels));
        rig.settings->setOllamaBaseURL(m_server->baseUrl().toString());
        rig.settings->setAiModel(QStringLiteral("claude-3-5-haiku-20241022"));
        AISettingsTab tab(rig.dependencies());
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));

        pick(namedChild<QComboBox>(tab, "providerPicker"), AIProviderType::openAI);
        QCOMPARE(rig.settings->aiProvider(), AIProviderType::openAI);
        QCOMPARE(rig.settings->aiModel(), QStringLiteral("gpt-4o"));
        // Puts Anthropic's second model in place while OpenAI is still chosen, so that the next
        // pick can tell "always the first model" from "keep a model that fits".
        rig.settings->setAiModel(models(AIProviderType::anthropic).at(1).id);
        pick(namedChild<QComboBox>(tab, "providerPicker"), AIProviderType::anthropic);
        // The first model, even though the chosen one was already Anthropic's.
        QCOMPARE(rig.settings->aiModel(), QStringLiteral("claude-sonnet-4-20250514"));

        // Ollama keeps the model and refreshes at once.
        pick(namedChild<QComboBox>(tab, "providerPicker"), AIProviderType::ollama);
        // No events have been processed since the pick, so this shows that the refresh starts
        // within the pick itself.
        QVERIFY(isTestingConnection(tab));
        // Still Anthropic's model: Ollama's list is not known before the server answers.
        QCOMPARE(rig.settings->aiModel(), QStringLiteral("claude-sonnet-4-20250514"));
        QVERIFY(!namedChild<QGroupBox>(tab, "apiKeySection")->isVisible());
        QVERIFY(namedChild<QGroupBox>(tab, "ollamaSection")->isVisible());
        QVERIFY(namedChild<QFrame>(tab, "privacyNotice")->property("onDevice").toBool());
        QTRY_VERIFY(!isTestingConnection(tab));
        // The refresh then picks the first listed model, since none of them was chosen.
        QCOMPARE(rig.settings->aiModel(), QStringLiteral("llama3.2:latest"));
        // The label leaves out the ":latest" that the stored id keeps.
        QCOMPARE(namedChild<QComboBox>(tab, "modelPicker")->currentText(), QStringLiteral("llama3.2"));

        pick(namedChild<QComboBox>(tab, "providerPicker"), AIProviderType::claudeCLI);
        QVERIFY(!namedChild<QGroupBox>(tab, "apiKeySection")->isVisible());
        QVERIFY(!namedChild<QPushButton>(tab, "keyPageLink")->isVisible());
        QCOMPARE(rig.settings->aiModel(), QStringLiteral("claude-cli"));

        // The user's pick of a model is stored; nothing else writes it.
        pick(namedChild<QComboBox>(tab, "providerPicker"), AIProviderType::openAI);
        // Index 2 is the third model, so the result cannot be mistaken for the default first one.
        QVERIFY(test::pick(namedChild<QComboBox>(tab, "modelPicker"), 2));
        QCOMPARE(rig.settings->aiModel(), models(AIProviderType::openAI).at(2).id);
    }

    // Follows a typed key from the field through the settings' cache into the keyring, then
    // changes and empties another provider's key. The OpenAI key must come through all of it
    // unchanged.
    void typingAKeyStoresItUnderTheProviderChosenThen() {
        // Saved past the gate, so it is not among the recorded writes.
        QVERIFY(
            m_real->save(QStringLiteral("AIza-stored"), apiKeyAccount(AIProviderType::gemini)).hasValue());
        SettingsRig rig(m_keychain);
        rig.settings->setAiProvider(AIProviderType::openAI);
        AISettingsTab tab(rig.dependencies());
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QCOMPARE(namedChild<QLineEdit>(tab, "keyField")->echoMode(), QLineEdit::Password);
        QCOMPARE(namedChild<QLineEdit>(tab, "keyField")->placeholderText(), QStringLiteral("Enter API key"));

        QTest::keyClicks(namedChild<QLineEdit>(tab, "keyField"), QStringLiteral("sk-typed"));
        // The cache has the key as soon as it is typed, while the keyring write ends later. That
        // is why waitForKeychainWrites() comes before the keyring is read.
        QCOMPARE(rig.settings->apiKeyCache().at(AIProviderType::openAI), QStringLiteral("sk-typed"));
        rig.settings->waitForKeychainWrites();
        QCOMPARE(m_real->load(apiKeyAccount(AIProviderType::openAI)).value(), QStringLiteral("sk-typed"));

        // Another provider's key fills the field, read from the keyring, and is not stored again.
        m_keychain->forget();
        pick(namedChild<QComboBox>(tab, "providerPicker"), AIProviderType::gemini);
        // The key is read in the background, so the field fills some time after the pick.
        QTRY_COMPARE(namedChild<QLineEdit>(tab, "keyField")->text(), QStringLiteral("AIza-stored"));
        // End moves the cursor behind the last letter, so Backspace turns "AIza-stored" into
        // "AIza-store": one edit, one expected write.
        QTest::keyClick(namedChild<QLineEdit>(tab, "keyField"), Qt::Key_End);
        QTest::keyClick(namedChild<QLineEdit>(tab, "keyField"), Qt::Key_Backspace);
        rig.settings->waitForKeychainWrites();
        QCOMPARE(m_keychain->writes(),
                 (Writes{{apiKeyAccount(AIProviderType::gemini), QStringLiteral("AIza-store")}}));
        // Emptying the field removes the item.
        namedChild<QLineEdit>(tab, "keyField")->selectAll();
        QTest::keyClick(namedChild<QLineEdit>(tab, "keyField"), Qt::Key_Delete);
        rig.settings->waitForKeychainWrites();
        // An account without an item loads as an empty text, not as an error.
        QCOMPARE(m_real->load(apiKeyAccount(AIProviderType::gemini)).value(), QString());
        QCOMPARE(m_real->load(apiKeyAccount(AIProviderType::openAI)).value(), QStringLiteral("sk-typed"));
    }

    // Filling the field from the keyring must not look like typing. If it did, stepping through
    // the providers would store keys again or, with an empty field, remove them.
    void openingAndSwitchingThroughEveryProviderWritesNoKey() {
        QVERIFY(m_real->save(QStringLiteral("sk-ant"), apiKeyAccount(AIProviderType::anthropic)).hasValue());
        QVERIFY(m_real->save(QStringLiteral("sk-or"), apiKeyAccount(AIProviderType::openRouter)).hasValue());
        SettingsRig rig(m_keychain);
        rig.settings->setOllamaBaseURL(LoopbackHttpServer::refusedUrl().toString());
        AISettingsTab tab(rig.dependencies());
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        // Waits until the first provider's key is in the field, so the switching starts from a
        // filled field and not an empty one.
        QTRY_COMPARE(namedChild<QLineEdit>(tab, "keyField")->text(), QStringLiteral("sk-ant"));
        for (int index = 0; index < 7; ++index) {
            // Given a row number, this calls the test kit's pick directly. Rows 0 to 6 cover all
            // seven providers.
            pick(namedChild<QComboBox>(tab, "providerPicker"), index);
            // Lets events that the pick has posted run before the next switch.
            QCoreApplication::processEvents();
        }
        pick(namedChild<QComboBox>(tab, "providerPicker"), AIProviderType::openRouter);
        // Shows that reading still works after the quick switching, so the empty list of writes is
        // not due to a tab that stopped working.
        QTRY_COMPARE(namedChild<QLineEdit>(tab, "keyField")->text(), QStringLiteral("sk-or"));
        rig.settings->waitForKeychainWrites();
        QCOMPARE(m_keychain->writes(), Writes());
        QCOMPARE(m_real->load(apiKeyAccount(AIProviderType::anthropic)).value(), QStringLiteral("sk-ant"));
    }

    // Forces the awkward order: the read for the newly picked provider starts, the user types, and
    // only then does the read answer with the old key.
    void aReadThatAnswersAfterTheUserTypedDoesNotOverwrite() {
        QVERIFY(m_real->save(QStringLiteral("sk-old"), apiKeyAccount(AIProviderType::grok)).hasValue());
        SettingsRig rig(m_keychain);
        // The settings' own loading at the start has to be over before the gate closes, or the
        // gate would hold that read in place of the one the pick causes.
        QVERIFY(QSignalSpy(rig.settings.get(), &AppSettings::keysLoaded).wait());
        AISettingsTab tab(rig.dependencies());
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        m_keychain->close();
        pick(namedChild<QComboBox>(tab, "providerPicker"), AIProviderType::grok);
        // From here on the read is known to be waiting, so the typing that follows surely comes
        // before its answer.
        QVERIFY(m_keychain->waitUntilHeld());
        QTest::keyClicks(namedChild<QLineEdit>(tab, "keyField"), QStringLiteral("xai-new"));
        // Lets the held read go on; it now brings "sk-old" while the field already holds
        // "xai-new".
        m_keychain->open();
        rig.settings->waitForKeychainWrites();
        // The read held by the keychain has answered by now, and left the typed key.
        QVERIFY(test::backgroundWorkDone());
        QCOMPARE(namedChild<QLineEdit>(tab, "keyField")->text(), QStringLiteral("xai-new"));
        QCOMPARE(m_real->load(apiKeyAccount(AIProviderType::grok)).value(), QStringLiteral("xai-new"));
    }

    // The rule: a chosen model that the server lists stays, and anything else, an empty choice
    // included, gives way to the first one listed.
    void anOllamaRefreshChoosesAModelByTheRule_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none chosen") << QString() << QStringLiteral("llama3.2:latest");
        // Uses the second name on the list, because the first would pass even if the refresh
        // replaced every choice.
        QTest::newRow("a listed one stays") << QStringLiteral("mistral:7b") << QStringLiteral("mistral:7b");
        QTest::newRow("an unlisted one is replaced")
            << QStringLiteral("gpt-4o") << QStringLiteral("llama3.2:latest");
    }
    void anOllamaRefreshChoosesAModelByTheRule() {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        SettingsRig rig(m_keychain);
        m_server->setDefaultReply(Reply::json(200, twoModels));
        rig.settings->setAiProvider(AIProviderType::ollama);
        rig.settings->setAiModel(stored);
        rig.settings->setOllamaBaseURL(m_server->baseUrl().toString());
        AISettingsTab tab(rig.dependencies());
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        // Here the spinner has to be on the screen, not merely switched on, so isVisible() is
        // asked directly.
        QVERIFY(namedChild<QProgressBar>(tab, "refreshSpinner")->isVisible());
        QTRY_VERIFY(!isTestingConnection(tab));
        QVERIFY(!namedChild<QProgressBar>(tab, "refreshSpinner")->isVisible());
        QCOMPARE(m_server->lastRequest().pathOnly(), QStringLiteral("/api/tags"));
        QCOMPARE(namedChild<QLabel>(tab, "refreshResult")->text(), QStringLiteral("Found 2 model(s)"));
        // The named colour, made darker where it would not read on the window.
        QCOMPARE(namedChild<QLabel>(tab, "refreshResult")->palette().color(QPalette::WindowText),
                 StyleKit::legible(NuvraTheme::green()).on(QApplication::palette()));
        QCOMPARE(rig.settings->aiModel(), expected);
        QCOMPARE(itemIds(namedChild<QComboBox>(tab, "modelPicker")),
                 (QStringList{QStringLiteral("llama3.2:latest"), QStringLiteral("mistral:7b")}));
    }

    // Without an answer there is no list to judge the chosen model by, so it stays, unlike a model
    // that is missing from a list that did arrive.
    void aMissingServerGivesTheRedLineAndKeepsTheModel() {
        SettingsRig rig(m_keychain);
        rig.settings->setAiProvider(AIProviderType::ollama);
        rig.settings->setAiModel(QStringLiteral("llama3.2:latest"));
        rig.settings->setOllamaBaseURL(LoopbackHttpServer::refusedUrl().toString());
        AISettingsTab tab(rig.dependencies());
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QTRY_VERIFY(!isTestingConnection(tab));
        QCOMPARE(namedChild<QLabel>(tab, "refreshResult")->text(),
                 QStringLiteral("Not connected — is Ollama running?"));
        QCOMPARE(namedChild<QLabel>(tab, "refreshResult")->palette().color(QPalette::WindowText),
                 StyleKit::legible(NuvraTheme::recordingRed()).on(QApplication::palette()));
        // This line takes the place of the picker, apart from the red line that reports the
        // connection.
        QVERIFY(namedChild<QLabel>(tab, "noModelsLabel")->isVisible());
        QCOMPARE(namedChild<QLabel>(tab, "noModelsLabel")->text(),
                 QStringLiteral("No models found. Make sure Ollama is running."));
        QCOMPARE(rig.settings->aiModel(), QStringLiteral("llama3.2:latest"));
    }

    void aRefreshThatAnswersAfterASwitchAwayLeavesTheNewModel() {
        SettingsRig rig(m_keychain);
        // The delay leaves time to switch to OpenAI while the answer is still on its way.
        m_server->enqueue(Reply::json(200, twoModels).withDelay(1200));
        const auto tab = ollamaTabAfterItsFirstRequest(rig);
        QVERIFY(tab);
        pick(namedChild<QComboBox>(*tab, "providerPicker"), AIProviderType::openAI);
        QCOMPARE(rig.settings->aiModel(), QStringLiteral("gpt-4o"));
        // The switch does not end the refresh, so this waits for the late answer. Only after it
        // does the second look at the model prove anything.
        QTRY_VERIFY_WITH_TIMEOUT(!isTestingConnection(*tab), 5000);
        QCOMPARE(rig.settings->aiModel(), QStringLiteral("gpt-4o"));
        QCOMPARE(rig.settings->aiProvider(), AIProviderType::openAI);
    }

    // The newest request wins, whatever order the answers come in. The replies are queued so that
    // the older request is answered last.
    void onlyTheNewestOfTwoRefreshesApplies() {
        SettingsRig rig(m_keychain);
        m_server->enqueue(Reply::json(200, twoModels).withDelay(1200));
        m_server->enqueue(Reply::json(200, otherModels));
        const auto tab = ollamaTabAfterItsFirstRequest(rig);
        QVERIFY(tab);
        // Clicked while the first refresh is still waiting, so the button must accept a second
        // request.
        QTest::mouseClick(namedChild<QPushButton>(*tab, "refreshModelsButton"), Qt::LeftButton);
        // The first name on the second list, which shows that the newer answer was the one
        // applied.
        QTRY_COMPARE(rig.settings->aiModel(), QStringLiteral("qwen2:0.5b"));
        // The spinner belongs to the newest refresh: it is gone although the first request has no
        // answer yet.
        QVERIFY(!isTestingConnection(*tab));
        // The first answers last and changes nothing: not the list, the line, the spinner or the model.
        // Its answer leaves the server 1.2 s after its request; nothing tells when the tab has it.
        QVERIFY(test::holdsFor(2000, [&] {
            return rig.settings->aiModel() == QStringLiteral("qwen2:0.5b") &&
                   namedChild<QLabel>(*tab, "refreshResult")->text() == QStringLiteral("Found 2 model(s)") &&
                   !namedChild<QProgressBar>(*tab, "refreshSpinner")->isVisible();
        }));
        // Both requests really reached the server; with a single one there would have been nothing
        // to supersede.
        QCOMPARE(m_server->requestCount(), 2);
        QCOMPARE(itemIds(namedChild<QComboBox>(*tab, "modelPicker")),
                 (QStringList{QStringLiteral("qwen2:0.5b"), QStringLiteral("phi3:mini")}));
        QCOMPARE(namedChild<QLabel>(*tab, "refreshResult")->text(), QStringLiteral("Found 2 model(s)"));
        QVERIFY(!namedChild<QProgressBar>(*tab, "refreshSpinner")->isVisible());
        QCOMPARE(rig.settings->aiModel(), QStringLiteral("qwen2:0.5b"));
    }

    // The answer has to be handled without the tab or its widgets, which are gone by the time it
    // arrives; only the settings are still there.
    void aRefreshOutlivesItsTabAndStillChoosesTheModel() {
        SettingsRig rig(m_keychain);
        m_server->enqueue(Reply::json(200, twoModels).withDelay(600));
        auto tab = ollamaTabAfterItsFirstRequest(rig);
        QVERIFY(tab);
        // Destroys the tab while its request is open, since the reply comes 600 ms after the
        // request.
        tab.reset();
        QTRY_COMPARE_WITH_TIMEOUT(rig.settings->aiModel(), QStringLiteral("llama3.2:latest"), 5000);
    }

    // While a refresh runs the row holds the button at its own width, the spinner beside it.
    void theRefreshButtonKeepsItsWidthWhileRefreshing() {
        SettingsRig rig(m_keychain);
        // Three seconds keep the refresh running through the checks and the screenshot.
        m_server->enqueue(Reply::json(200, twoModels).withDelay(3000));
        const auto tab = ollamaTabAfterItsFirstRequest(rig);
        QVERIFY(tab);
        QVERIFY(isTestingConnection(*tab));
        QVERIFY(namedChild<QProgressBar>(*tab, "refreshSpinner")->isVisible());
        QPushButton* button = namedChild<QPushButton>(*tab, "refreshModelsButton");
        // A width equal to the size hint means that the layout neither stretches nor squeezes the
        // button to make room for the spinner.
        QCOMPARE(button->width(), button->sizeHint().width());
        screenshot(tab->findChild<QWidget*>(QStringLiteral("ollamaSection")),
                   QStringLiteral("ai-ollama-refreshing"));
        // Waits out the refresh to check that the button keeps its width once the spinner is gone
        // as well.
        QTRY_VERIFY_WITH_TIMEOUT(!isTestingConnection(*tab), 10000);
        QCOMPARE(button->width(), button->sizeHint().width());
    }

    // The chosen "Verbosity" segment is filled, plainly apart from the others, light and dark.
    void theChosenVerbositySegmentStandsOut() {
        SettingsRig rig(m_keychain);
        rig.settings->setSuggestionVerbosity(1);
        AISettingsTab tab(rig.dependencies());
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        for (const bool dark : {false, true}) {
            QApplication::setPalette(dark ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette());
            // The palette change has to reach the widgets first, or the grab could still show the
            // colours of the previous appearance.
            QVERIFY(test::appearanceApplied());
            const auto fill = [&](int level) {
                const QImage image = verbositySegment(tab, level)->grab().toImage();
                // Taken four pixels in from the left edge at half height, to meet the segment's
                // fill and not its label.
                return image.pixelColor(4, image.height() / 2);
            };
            const QColor chosen = fill(1);
            for (const int other : {0, 2}) {
                const QColor unchosen = fill(other);
                // The largest difference in a single colour channel. For example, (10, 120, 250)
                // against (230, 230, 235) gives 220, 110 and 15, so 220, which is above the limit
                // of 80.
                const int difference = std::max({std::abs(chosen.red() - unchosen.red()),
                                                 std::abs(chosen.green() - unchosen.green()),
                                                 std::abs(chosen.blue() - unchosen.blue())});
                QVERIFY2(difference >= 80, qPrintable(chosen.name() + u' ' + unchosen.name()));
            }
        }
        // The palette belongs to the whole application, so light is set again for the screenshot
        // and the tests that follow.
        QApplication::setPalette(NuvraTheme::lightPalette());
        screenshot(tab.findChild<QWidget*>(QStringLiteral("suggestionsSection")),
                   QStringLiteral("ai-verbosity"));
    }

    void theSuggestionControlsStoreOnlyTheUsersMoves() {
        SettingsRig rig(m_keychain);
        AISettingsTab tab(rig.dependencies());
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QCOMPARE(namedChild<QLabel>(tab, "intervalLabel")->text(), QStringLiteral("Interval: 30s"));
        // One key press moves the slider by a step of five seconds, from 30 to 35.
        QTest::keyClick(namedChild<QSlider>(tab, "intervalSlider"), Qt::Key_Right);
        QCOMPARE(rig.settings->suggestionIntervalSeconds(), 35);
        QCOMPARE(namedChild<QLabel>(tab, "intervalLabel")->text(), QStringLiteral("Interval: 35s"));
        // A drag to a second between steps lands on the nearest step.
        namedChild<QSlider>(tab, "intervalSlider")->setValue(63);
        // 63 lies two from 65 and three from 60, so it becomes 65.
        QCOMPARE(rig.settings->suggestionIntervalSeconds(), 65);
        QTest::keyClick(namedChild<QSlider>(tab, "intervalSlider"), Qt::Key_End);
        QCOMPARE(rig.settings->suggestionIntervalSeconds(), 120);

        QTest::mouseClick(verbositySegment(tab, 2), Qt::LeftButton);
        QCOMPARE(rig.settings->suggestionVerbosity(), 2);

        QCOMPARE(namedChild<QLabel>(tab, "autoArchiveLabel")->text(),
                 QStringLiteral("Auto-archive after: 3 min"));
        QTest::keyClick(namedChild<QSlider>(tab, "autoArchiveSlider"), Qt::Key_Home);
        // Zero is a valid choice, shown as "Never".
        QCOMPARE(rig.settings->autoArchiveMinutes(), 0);
        QCOMPARE(namedChild<QLabel>(tab, "autoArchiveLabel")->text(),
                 QStringLiteral("Auto-archive after: Never"));
        // Reads the value back through newly opened settings: the stored 0 must not be taken for
        // "not set" and replaced by the default of 3.
        QCOMPARE(rig.reopenedSettings()->autoArchiveMinutes(), 0);
    }

    // Each row stores something the tab's controls cannot show as it is. A control that stored its
    // own position while being filled would therefore change the settings file.
    void openingTheTabWritesNoStoredValueBack_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        // What the setting reads as: a number beyond its range is held at the range's end.
        QTest::addColumn<QVariant>("read");
        // 7 is too low for the slider but not for the setting, so it reads back unchanged.
        QTest::newRow("interval below the slider")
            << QStringLiteral("suggestionIntervalSeconds") << QVariant(7) << QVariant(7);
        QTest::newRow("interval above the slider")
            << QStringLiteral("suggestionIntervalSeconds") << QVariant(500) << QVariant(120);
        // 33 falls between the steps 30 and 35, so a slider that rounded it and stored the result
        // would leave 35.
        QTest::newRow("interval off the steps")
            << QStringLiteral("suggestionIntervalSeconds") << QVariant(33) << QVariant(33);
        // The levels end at 2, so a stored 5 reads as 2 while the file keeps the 5.
        QTest::newRow("unknown verbosity")
            << QStringLiteral("suggestionVerbosity") << QVariant(5) << QVariant(2);
        QTest::newRow("auto-archive above the slider")
            << QStringLiteral("autoArchiveMinutes") << QVariant(25) << QVariant(10);
        QTest::newRow("a model of no list") << QStringLiteral("aiModel") << QVariant(QStringLiteral("gpt-2"))
                                            << QVariant(QStringLiteral("gpt-2"));
    }
    void openingTheTabWritesNoStoredValueBack() {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QVariant, read);
        SettingsRig rig(m_keychain);
        // Written to the store directly, because the setters could change the value. The settings
        // opened next then read it as a user's existing file.
        rig.scope.defaults().set(key, value);
        auto settings = rig.reopenedSettings();
        // The background loading is finished before the file is read, so nothing left over from
        // opening the settings falls between the two readings.
        QVERIFY(QSignalSpy(settings.get(), &AppSettings::keysLoaded).wait());
        QFile file(rig.scope.settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Comparing whole files also catches a write to some other key than the one in this row.
        const QByteArray before = file.readAll();
        file.close();
        SettingsDependencies dependencies = rig.dependencies();
        // The rig's dependencies with only the settings replaced, so that the tab works on the
        // reopened ones.
        SettingsDependencies over{*settings,
                                  dependencies.notifications,
                                  dependencies.oauth,
                                  dependencies.calendar,
                                  dependencies.hotkeys,
                                  dependencies.audioSystem};
        {
            // The inner block destroys the tab before the file is read again, so a write made on
            // closing would be found too.
            AISettingsTab tab(over);
            tab.show();
            QVERIFY(QTest::qWaitForWindowExposed(&tab));
            // Whatever the tab reads or writes as it opens has been done.
            QVERIFY(test::backgroundWorkDone());
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        // Looks the setting up by name, so each key in the table must also be a property of
        // AppSettings. Comparing as text lets numbers and model names share one check.
        QCOMPARE(settings->property(qPrintable(key)).toString(), read.toString());
    }

    void thePersonaPreviewFollowsThePersonaAlone() {
        SettingsRig rig(m_keychain);
        AISettingsTab tab(rig.dependencies());
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        QTest::keyClicks(namedChild<QLineEdit>(tab, "focusKeywordsField"), QStringLiteral("pricing, churn"));
        QCOMPARE(rig.settings->copilotFocusKeywords(), QStringLiteral("pricing, churn"));
        // Focus keywords alone leave the preview hidden.
        QVERIFY(!namedChild<QLabel>(tab, "personaPreview")->isVisible());
        // Measured while the field is still empty, which gives its smallest height.
        const int threeLines = namedChild<QPlainTextEdit>(tab, "personaField")->height();
        // Blanks count as a persona and are stored untrimmed, so the preview appears.
        QTest::keyClicks(namedChild<QPlainTextEdit>(tab, "personaField"), QStringLiteral("   "));
        QVERIFY(namedChild<QLabel>(tab, "personaPreview")->isVisible());
        QCOMPARE(rig.settings->copilotPersona(), QStringLiteral("   "));
        namedChild<QPlainTextEdit>(tab, "personaField")->clear();
        // Typed markup has to show up letter for letter in the preview, which is why its text
        // format is checked as well.
        QTest::keyClicks(namedChild<QPlainTextEdit>(tab, "personaField"), QStringLiteral("<b>PM</b>"));
        QCOMPARE(namedChild<QLabel>(tab, "personaPreview")->text(),
                 QStringLiteral("Suggestions will be tailored to: <b>PM</b>"));
        QCOMPARE(namedChild<QLabel>(tab, "personaPreview")->textFormat(), Qt::PlainText);
        // Grows from three lines to six, no further.
        for (int line = 0; line < 8; ++line)
            QTest::keyClick(namedChild<QPlainTextEdit>(tab, "personaField"), Qt::Key_Return);
        // Eight Returns make nine lines, more than the six that fit, so the field has its greatest
        // height by now.
        const int sixLines = namedChild<QPlainTextEdit>(tab, "personaField")->height();
        QVERIFY2(sixLines > threeLines, qPrintable(QStringLiteral("%1 %2").arg(threeLines).arg(sixLines)));
        // One more line must leave the height alone; from here on the text scrolls.
        QTest::keyClick(namedChild<QPlainTextEdit>(tab, "personaField"), Qt::Key_Return);
        QCOMPARE(namedChild<QPlainTextEdit>(tab, "personaField")->height(), sixLines);
    }

    void liveChatAsksForTheDisclosureFirst() {
        SettingsRig rig(m_keychain);
        // Chosen so that the explanation has a known provider to name.
        rig.settings->setAiProvider(AIProviderType::gemini);
        AISettingsTab tab(rig.dependencies());
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));

        // Cancel: off, nothing recorded.
        namedChild<QCheckBox>(tab, "liveChatSwitch")->click();
        // The click alone does not turn the switch on: it goes back to off while the sheet waits
        // for an answer.
        QVERIFY(!namedChild<QCheckBox>(tab, "liveChatSwitch")->isChecked());
        QVERIFY(!rig.settings->liveChatEnabled());
        // A QPointer becomes null when the dialog is deleted, which the QTRY_VERIFY(!sheet) checks
        // wait for.
        QPointer<QDialog> sheet = liveChatSheet(tab);
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        auto* disclosure = sheet->findChild<LiveChatDisclosureView*>();
        QVERIFY(disclosure && disclosure->findChild<QCheckBox*>(QStringLiteral("acknowledgementBox")));
        QVERIFY(namedChild<QLabel>(*disclosure, "explanationLabel")
                    ->text()
                    .contains(QStringLiteral("(Google Gemini)")));
        // A QDialog normally closes on Escape. This one must stay open, so the user has to answer
        // with a button.
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(sheet->isVisible());
        screenshot(sheet, QStringLiteral("ai-live-chat-disclosure"));
        namedChild<QPushButton>(*disclosure, "cancelButton")->click();
        QTRY_VERIFY(!sheet);
        QVERIFY(!rig.settings->liveChatEnabled());
        // The acknowledgement is stored apart from the switch, so both are checked after Cancel.
        QVERIFY(!rig.scope.defaults().boolean(ConsentKeys::liveChatAcknowledged));

        // Enable: on, recorded.
        namedChild<QCheckBox>(tab, "liveChatSwitch")->click();
        // The first sheet has been deleted, so the new one and its view have to be looked up
        // again.
        sheet = liveChatSheet(tab);
        QVERIFY(sheet);
        disclosure = sheet->findChild<LiveChatDisclosureView*>();
        // The box is ticked before Enable is clicked, as the sheet asks for the acknowledgement
        // first.
        namedChild<QCheckBox>(*disclosure, "acknowledgementBox")->click();
        namedChild<QPushButton>(*disclosure, "enableButton")->click();
        QTRY_VERIFY(!sheet);
        QVERIFY(rig.settings->liveChatEnabled());
        QVERIFY(namedChild<QCheckBox>(tab, "liveChatSwitch")->isChecked());
        QVERIFY(rig.scope.defaults().boolean(ConsentKeys::liveChatAcknowledged));

        // Off never asks; on again goes straight through once acknowledged.
        namedChild<QCheckBox>(tab, "liveChatSwitch")->click();
        // Turning the chat off leaves the acknowledgement in place, which is why the next click
        // needs no sheet.
        QVERIFY(!rig.settings->liveChatEnabled());
        QVERIFY(!liveChatSheet(tab));
        namedChild<QCheckBox>(tab, "liveChatSwitch")->click();
        QVERIFY(rig.settings->liveChatEnabled());
        QVERIFY(!liveChatSheet(tab));
        // A change made elsewhere shows at once.
        rig.settings->setLiveChatEnabled(false);
        QVERIFY(!namedChild<QCheckBox>(tab, "liveChatSwitch")->isChecked());
    }

    // Last on purpose: it locks the session's keyring (see KeyringLock).
    void withTheKeyringLockedSwitchingRemovesNothingAndSaysWhy() {
        KeyringLock keyring(QStringLiteral(KEYCHAIN_PROBE));
        // Stores both keys and then locks the keyring around them, so the reads below fail on
        // items that do exist.
        QVERIFY(keyring.lockHolding(*m_real,
                                    {{apiKeyAccount(AIProviderType::anthropic), QStringLiteral("sk-ant")},
                                     {apiKeyAccount(AIProviderType::openAI), QStringLiteral("sk-oai")}}));
        SettingsRig rig(m_keychain);
        rig.settings->setOllamaBaseURL(LoopbackHttpServer::refusedUrl().toString());
        // Loading must also come to an end with the keyring locked; the wait is longer than usual
        // to leave time for the refusals.
        QVERIFY(QSignalSpy(rig.settings.get(), &AppSettings::keysLoaded).wait(30000));
        AISettingsTab tab(rig.dependencies());
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        // Each provider in turn, as a user looks through them: every key provider's field says why it
        // stays empty.
        for (const AIProviderType type : allAIProviderTypes()) {
            pick(namedChild<QComboBox>(tab, "providerPicker"), type);
            // Providers without a key are still picked, as part of the walk through the list, but
            // have no key error to show.
            if (!usesAPIKey(type))
                continue;
            QTRY_VERIFY_WITH_TIMEOUT(namedChild<QLabel>(tab, "keyError")->isVisible(), 20000);
            QCOMPARE(namedChild<QLabel>(tab, "keyError")->text(),
                     QStringLiteral("The desktop keyring is locked. Unlock it and try again."));
        }
        // Back to a provider whose key lies in the locked keyring, for a closer look at the cache
        // and the field.
        pick(namedChild<QComboBox>(tab, "providerPicker"), AIProviderType::openAI);
        QTRY_VERIFY_WITH_TIMEOUT(namedChild<QLabel>(tab, "keyError")->isVisible(), 20000);
        // There is no entry at all, not even an empty one: a read that failed must not pass for
        // "no key stored".
        QVERIFY(!rig.settings->apiKeyCache().contains(AIProviderType::openAI));
        QCOMPARE(namedChild<QLineEdit>(tab, "keyField")->text(), QString());
        screenshot(&tab, QStringLiteral("ai-keyring-locked"));
        rig.settings->waitForKeychainWrites();
        // Storing an empty field removes the item, so a single write here could have cost the user
        // a key that was only locked away.
        QCOMPARE(m_keychain->writes(), Writes());

        // The two keys can be removed only once the keyring is open again; anything in the
        // returned list fails the test.
        QCOMPARE(keyring.unlockAndRemoveHeldItems(), QStringList());
    }

private:
    // Tests use this one to prepare and check the keyring directly, so their own accesses are
    // neither held by the gate nor recorded as writes.
    std::shared_ptr<KeychainHelper> m_real = std::make_shared<SecretServiceKeychain>();
    // Wraps m_real, so it must be declared after it: members are initialised in the order of their
    // declaration. The tab's settings get this one.
    std::shared_ptr<GatedKeychain> m_keychain = std::make_shared<GatedKeychain>(m_real);
    std::unique_ptr<LoopbackHttpServer> m_server;
};

NUVRA_TEST(AISettingsTabTest)
#include "AISettingsTabTest.moc"
