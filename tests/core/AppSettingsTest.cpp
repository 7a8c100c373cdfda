// The settings store against a temporary preferences file and the test session's real keyring.
#include "SettingsScope.h"
#include "TestRunner.h"

#include "core/AppSettings.h"
#include "core/SecretServiceKeychain.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace nuvra;

namespace {

using Names = AppSettings::SpeakerNames;

// A keyring that refuses every write, for what the real one cannot be made to do on demand here.
class RefusingKeychain final : public KeychainHelper {
public:
    // Both writes fail with the same error, so a store built on this keychain can neither move a
    // token into it nor clear one. Loading still succeeds with a null text, which stands for
    // "nothing stored", so the start-up load raises no failure of its own.
    Result<void> save(const QString&, const QString&) override { return refusal(); }
    Result<QString> load(const QString&) override { return QString(); }
    Result<void> remove(const QString&) override { return refusal(); }

private:
    // The kind is what matters here. keychainFailuresAreReported expects a full sentence for the
    // user, not this short text.
    static KeychainError refusal() { return {KeychainError::Kind::locked, QStringLiteral("locked")}; }
};

// The keyring accounts these tests write to, which init() empties. A test that saves under a
// further account must add it here, because the keyring is a real one and the item would otherwise
// still be there for the next test.
const QStringList usedAccounts = {QStringLiteral("notionAPIToken"), QStringLiteral("linearAPIToken"),
                                  apiKeyAccount(AIProviderType::anthropic),
                                  apiKeyAccount(AIProviderType::openAI)};

// Every setting with a value other than its default, for the round trip through the preferences.
QList<QPair<const char*, QVariant>> nonDefaultValues() {
    // The names are those of the Qt properties, not the preferences keys. The numbers must lie
    // inside their settings' ranges, or the setter would change them and the comparison after the
    // restart would fail: 1.3 lies between 0.8 and 1.6, and 320.5 between 200 and 400. The zeros
    // are real values too: archive minutes and the key code both accept 0.
    return {
        {"vaultPath", QStringLiteral("/home/ana/Notes")},
        {"meetingsSubfolder", QStringLiteral("Work/Meetings")},
        {"captureMode", QVariant::fromValue(CaptureMode::call)},
        {"selectedMicID", QVariant::fromValue(std::optional<QString>(QStringLiteral("alsa_input.usb-mic")))},
        {"suggestionIntervalSeconds", qint64(45)},
        {"silenceStopSeconds", qint64(300)},
        {"suggestionVerbosity", qint64(2)},
        {"hasCompletedOnboarding", true},
        {"meetingTemplate", QVariant::fromValue(MeetingTemplate::oneOnOne)},
        {"calendarEnabled", true},
        {"notionAPIToken", QStringLiteral("secret_notion")},
        {"notionParentPageID", QStringLiteral("page-1")},
        {"linearAPIToken", QStringLiteral("lin_api_1")},
        {"linearTeamID", QStringLiteral("team-1")},
        {"crashReportingEnabled", false},
        {"speechLanguage", QStringLiteral("en-GB")},
        {"audioRecordingEnabled", true},
        {"suggestionSoundEnabled", false},
        {"autoArchiveMinutes", qint64(0)},
        {"textSizeMultiplier", 1.3},
        {"appearanceMode", QVariant::fromValue(AppearanceMode::dark)},
        {"hotkeyKeyCode", qint64(0)},
        {"hotkeyModifiers", qint64(256)},
        {"savedSpeakerNames",
         QVariant::fromValue(Names{{QStringLiteral("Speaker 2"), QStringLiteral("Bo")}})},
        {"splitPosition", 320.5},
        {"copilotPersona", QStringLiteral("Product manager")},
        {"copilotFocusKeywords", QStringLiteral("pricing, churn")},
        {"singleSpeakerMode", true},
        {"liveChatEnabled", true},
        {"enabledCalendarIDs",
         QVariant::fromValue(QSet<QString>{QStringLiteral("work"), QStringLiteral("home")})},
        {"audioStoragePath", QStringLiteral("/home/ana/Audio")},
        {"aiProvider", QVariant::fromValue(AIProviderType::openAI)},
        {"aiModel", QStringLiteral("gpt-4o")},
        {"ollamaBaseURL", QStringLiteral("http://127.0.0.1:9999")},
    };
}

} // namespace

// Values from the preferences are ready as soon as an AppSettings is constructed, so the tests
// check them straight away. Keychain values come later through the event loop and end with
// keysLoaded, so tests that depend on that load wait for the signal. Setters change memory and the
// preferences at once, but token writes are queued, and a test must wait before it looks in the
// keychain itself.
class AppSettingsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest calls this before each test function and again before each data row, so no row sees a
    // token that an earlier one left behind. Removing an account that holds nothing has to count
    // as success, as most accounts are already empty here. If a check fails, QTest doesn't run the
    // test function.
    void init() {
        for (const auto& account : usedAccounts)
            QVERIFY(m_keychain->remove(account).hasValue());
    }

    void anEmptyStoreGivesEveryDefaultAndWritesNothing() {
        test::SettingsScope scope;
        AppSettings settings(scope.defaults(), m_keychain);
        // The spy is made after the constructor and still catches the signal, because the load
        // reports through the event loop, which first runs inside wait(). Emitting keysLoaded from
        // the constructor would make this wait time out.
        QSignalSpy loaded(&settings, &AppSettings::keysLoaded);
        QVERIFY(loaded.wait());

        // The tilde is part of the expected text: the setting holds the path unexpanded, so code
        // that opens files has to expand it first.
        QCOMPARE(settings.vaultPath(), QStringLiteral("~/Nuvra-Vault"));
        QCOMPARE(settings.meetingsSubfolder(), QStringLiteral("Context/Meetings"));
        QCOMPARE(settings.captureMode(), CaptureMode::memo);
        QCOMPARE(settings.selectedMicID(), std::nullopt);
        QCOMPARE(settings.suggestionIntervalSeconds(), 30);
        QCOMPARE(settings.silenceStopSeconds(), 120);
        QCOMPARE(settings.suggestionVerbosity(), 1);
        QCOMPARE(settings.hasCompletedOnboarding(), false);
        QCOMPARE(settings.meetingTemplate(), MeetingTemplate::general);
        QCOMPARE(settings.calendarEnabled(), false);
        QCOMPARE(settings.notionAPIToken(), QString());
        QCOMPARE(settings.notionParentPageID(), QString());
        QCOMPARE(settings.linearAPIToken(), QString());
        QCOMPARE(settings.linearTeamID(), QString());
        QCOMPARE(settings.crashReportingEnabled(), true);
        QCOMPARE(settings.speechLanguage(), QStringLiteral("en-US"));
        QCOMPARE(settings.audioRecordingEnabled(), false);
        QCOMPARE(settings.suggestionSoundEnabled(), true);
        QCOMPARE(settings.autoArchiveMinutes(), 3);
        QCOMPARE(settings.textSizeMultiplier(), 1.0);
        QCOMPARE(settings.appearanceMode(), AppearanceMode::system);
        QCOMPARE(settings.hotkeyKeyCode(), 40);
        QCOMPARE(settings.hotkeyModifiers(), 768);
        QCOMPARE(settings.savedSpeakerNames(), Names());
        QCOMPARE(settings.splitPosition(), 300.0);
        QCOMPARE(settings.copilotPersona(), QString());
        QCOMPARE(settings.copilotFocusKeywords(), QString());
        QCOMPARE(settings.singleSpeakerMode(), false);
        QCOMPARE(settings.liveChatEnabled(), false);
        QCOMPARE(settings.enabledCalendarIDs(), QSet<QString>());
        QCOMPARE(settings.audioStoragePath(), QString());
        QCOMPARE(settings.aiProvider(), AIProviderType::anthropic);
        QCOMPARE(settings.aiModel(), QStringLiteral("claude-sonnet-4-20250514"));
        QCOMPARE(settings.ollamaBaseURL(), QStringLiteral("http://localhost:11434"));

        // This check comes after keysLoaded, so it covers the finished keychain load as well as
        // the constructor. allKeys() also lists keys inside groups, so an empty list means that
        // neither step stored anything, not even a default.
        QSettings file(scope.settingsFile(), UserDefaults::format());
        QCOMPARE(file.allKeys(), QStringList());
    }

    // What a start makes of each stored value: wrong types and out-of-range numbers take the
    // setting's fallback, while a stored false or 0 stays what it is.
    void storedValuesReadBackOrFallBack_data() {
        // The key and the property have separate columns because they can differ: the value stored
        // under "suggestionSound" is read as suggestionSoundEnabled, and "vaultPathDisplay" as
        // vaultPath.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QVariant>("expected");

        // QTest requires the type of each cell to match its column exactly, so the plain C strings
        // are converted here to QString and QByteArray. Integers are passed as qint64 in the rows
        // for the same kind of reason: the stored value is compared again as a QVariant
        // afterwards.
        const auto row = [](const char* name, const char* key, QVariant stored, const char* property,
                            QVariant expected) {
            QTest::newRow(name) << QString::fromLatin1(key) << stored << QByteArray(property) << expected;
        };
        row("interval kept", "suggestionIntervalSeconds", qint64(45), "suggestionIntervalSeconds",
            qint64(45));
        // Reading treats the two ends of this range differently. Zero and negative numbers make no
        // sense as an interval and give the default, so 0 and -5 both become 30, while a number
        // that is merely too large is held at the upper end, 120.
        row("interval 0", "suggestionIntervalSeconds", qint64(0), "suggestionIntervalSeconds", qint64(30));
        row("interval negative", "suggestionIntervalSeconds", qint64(-5), "suggestionIntervalSeconds",
            qint64(30));
        row("interval as text", "suggestionIntervalSeconds", QStringLiteral("45"),
            "suggestionIntervalSeconds", qint64(30));
        row("interval huge", "suggestionIntervalSeconds", std::numeric_limits<qint64>::max(),
            "suggestionIntervalSeconds", qint64(120));
        row("silence 0", "silenceStopSeconds", qint64(0), "silenceStopSeconds", qint64(120));
        row("silence huge", "silenceStopSeconds", std::numeric_limits<qint64>::max(), "silenceStopSeconds",
            qint64(600));
        row("archive huge", "autoArchiveMinutes", std::numeric_limits<qint64>::max(), "autoArchiveMinutes",
            qint64(10));
        // Hotkey numbers are not held at the nearest end: a code of 4000 gives the default 40 and
        // the largest qint64 gives the default modifiers 768. A code moved to the end of its range
        // would silently name a different key.
        row("key code beyond every key", "hotkeyKeyCode", qint64(4000), "hotkeyKeyCode", qint64(40));
        row("modifiers huge", "hotkeyModifiers", std::numeric_limits<qint64>::max(), "hotkeyModifiers",
            qint64(768));
        // Zero is a meaningful value here, so only numbers below it fall back: 0 stays 0, but a
        // stored -1 becomes 3. Assigning -1 through the setter gives 0 instead, as
        // assignedNumbersAreHeldInTheirRange shows.
        row("archive 0 means never", "autoArchiveMinutes", qint64(0), "autoArchiveMinutes", qint64(0));
        row("archive negative", "autoArchiveMinutes", qint64(-1), "autoArchiveMinutes", qint64(3));
        row("archive as text", "autoArchiveMinutes", QStringLiteral("5"), "autoArchiveMinutes", qint64(3));
        row("key code 0 is the A key", "hotkeyKeyCode", qint64(0), "hotkeyKeyCode", qint64(0));
        row("key code negative", "hotkeyKeyCode", qint64(-1), "hotkeyKeyCode", qint64(40));
        row("key code as double", "hotkeyKeyCode", 12.5, "hotkeyKeyCode", qint64(40));
        row("modifiers 0", "hotkeyModifiers", qint64(0), "hotkeyModifiers", qint64(768));
        // Verbosity is held at both ends when it is read: 7 becomes 2 and -3 becomes 0. Its
        // default, 1, appears only for a value of the wrong type, such as the text "2".
        row("verbosity above its range", "suggestionVerbosity", qint64(7), "suggestionVerbosity", qint64(2));
        row("verbosity below its range", "suggestionVerbosity", qint64(-3), "suggestionVerbosity", qint64(0));
        row("verbosity 0 kept", "suggestionVerbosity", qint64(0), "suggestionVerbosity", qint64(0));
        row("verbosity as text", "suggestionVerbosity", QStringLiteral("2"), "suggestionVerbosity",
            qint64(1));
        row("text size kept", "textSizeMultiplier", 1.3, "textSizeMultiplier", 1.3);
        // The sign decides between the default and the lower end. Zero and -1.0 give the default
        // 1.0, but 1e-9 is positive, so it counts as a size that is too small and becomes 0.8.
        row("text size 0", "textSizeMultiplier", 0.0, "textSizeMultiplier", 1.0);
        row("text size negative", "textSizeMultiplier", -1.0, "textSizeMultiplier", 1.0);
        row("text size as text", "textSizeMultiplier", QStringLiteral("big"), "textSizeMultiplier", 1.0);
        row("text size huge", "textSizeMultiplier", 1e308, "textSizeMultiplier", 1.6);
        row("text size tiny", "textSizeMultiplier", 1e-9, "textSizeMultiplier", 0.8);
        row("split 0", "splitPosition", 0.0, "splitPosition", 300.0);
        row("split huge", "splitPosition", 1e300, "splitPosition", 400.0);
        // A whole number is accepted for a fractional setting, since a JSON file may well hold 250
        // where 250.0 is meant. The reverse does not hold: the key code row with 12.5 falls back
        // to 40.
        row("split as integer", "splitPosition", qint64(250), "splitPosition", 250.0);
        row("crash reports false kept", "crashReportingEnabled", false, "crashReportingEnabled", false);
        // Only a real boolean counts. The default here is true, so a reading that took the text
        // "false" or the number 0 for false would show up as a wrong result in these two rows.
        row("crash reports as text", "crashReportingEnabled", QStringLiteral("false"),
            "crashReportingEnabled", true);
        row("crash reports as number", "crashReportingEnabled", qint64(0), "crashReportingEnabled", true);
        row("sound false kept", "suggestionSound", false, "suggestionSoundEnabled", false);
        row("onboarding true", "hasCompletedOnboarding", true, "hasCompletedOnboarding", true);
        row("onboarding as text", "hasCompletedOnboarding", QStringLiteral("true"), "hasCompletedOnboarding",
            false);
        row("capture call", "captureMode", QStringLiteral("call"), "captureMode",
            QVariant::fromValue(CaptureMode::call));
        // Stored names of enum values must match exactly, including case and spaces. "Call" and
        // "call " both give the default, memo, rather than being tidied up into call.
        row("capture capitalised", "captureMode", QStringLiteral("Call"), "captureMode",
            QVariant::fromValue(CaptureMode::memo));
        row("capture trailing space", "captureMode", QStringLiteral("call "), "captureMode",
            QVariant::fromValue(CaptureMode::memo));
        row("appearance dark", "appearanceMode", QStringLiteral("dark"), "appearanceMode",
            QVariant::fromValue(AppearanceMode::dark));
        row("appearance capitalised", "appearanceMode", QStringLiteral("Dark"), "appearanceMode",
            QVariant::fromValue(AppearanceMode::system));
        row("provider known", "aiProvider", QStringLiteral("openAI"), "aiProvider",
            QVariant::fromValue(AIProviderType::openAI));
        row("provider unknown", "aiProvider", QStringLiteral("claude"), "aiProvider",
            QVariant::fromValue(AIProviderType::anthropic));
        row("template known", "meetingTemplate", QStringLiteral("oneOnOne"), "meetingTemplate",
            QVariant::fromValue(MeetingTemplate::oneOnOne));
        row("template unknown", "meetingTemplate", QStringLiteral("standUp"), "meetingTemplate",
            QVariant::fromValue(MeetingTemplate::general));
        row("speaker names", "savedSpeakerNames",
            QVariantMap{{QStringLiteral("Speaker 2"), QStringLiteral("Bo")}}, "savedSpeakerNames",
            QVariant::fromValue(Names{{QStringLiteral("Speaker 2"), QStringLiteral("Bo")}}));
        // One entry of the wrong type discards the whole map: "You" with the name "Ana" is valid
        // on its own, but the number beside it makes the result empty rather than partial.
        row("speaker names with a number", "savedSpeakerNames",
            QVariantMap{{QStringLiteral("You"), QStringLiteral("Ana")},
                        {QStringLiteral("Speaker 2"), qint64(5)}},
            "savedSpeakerNames", QVariant::fromValue(Names()));
        row("calendars fold repeats", "enabledCalendarIDs",
            QVariantList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")}, "enabledCalendarIDs",
            QVariant::fromValue(QSet<QString>{QStringLiteral("a"), QStringLiteral("b")}));
        // A lone text is not taken as a list with one entry, so the result is the empty set and
        // not a set holding "a".
        row("calendars as text", "enabledCalendarIDs", QStringLiteral("a"), "enabledCalendarIDs",
            QVariant::fromValue(QSet<QString>()));
        row("vault path as number", "vaultPathDisplay", qint64(5), "vaultPath",
            QStringLiteral("~/Nuvra-Vault"));
        row("microphone", "selectedMicID", QStringLiteral("usb-mic"), "selectedMicID",
            QVariant::fromValue(std::optional<QString>(QStringLiteral("usb-mic"))));
    }
    void storedValuesReadBackOrFallBack() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QByteArray, property);
        QFETCH(QVariant, expected);
        test::SettingsScope scope;
        // The value must be stored before the settings are constructed, because the constructor is
        // what reads the preferences. Stored later, it would leave the property at its default.
        scope.defaults().set(key, stored);

        AppSettings settings(scope.defaults(), m_keychain);
        QCOMPARE(settings.property(property.constData()), expected);
        // A fallback is not written back: the stored value stays until the setting is assigned.
        QCOMPARE(scope.defaults().object(key), stored);
    }

    // An assignment out of range is held at the nearest end, in memory and in the file alike, so a
    // huge interval never reaches the suggestion timer.
    void assignedNumbersAreHeldInTheirRange() {
        test::SettingsScope scope;
        AppSettings settings(scope.defaults(), m_keychain);
        // Negating the largest qint64 gives one more than the smallest, so -huge is a valid low
        // extreme that doesn't overflow.
        const qint64 huge = std::numeric_limits<qint64>::max();
        // Setters hold a number at the nearest end where a read may fall back to the default.
        // Silence set to -huge becomes 1, though a stored 0 reads as 120, and archive minutes set
        // to -1 become 0, though a stored -1 reads as 3. Infinity is greater than any limit, so
        // the text size becomes 1.6.
        settings.setSuggestionIntervalSeconds(huge);
        settings.setSilenceStopSeconds(-huge);
        settings.setSuggestionVerbosity(huge);
        settings.setAutoArchiveMinutes(-1);
        settings.setTextSizeMultiplier(std::numeric_limits<double>::infinity());
        settings.setSplitPosition(-5);
        QCOMPARE(settings.suggestionIntervalSeconds(), 120);
        QCOMPARE(settings.silenceStopSeconds(), 1);
        QCOMPARE(settings.suggestionVerbosity(), 2);
        QCOMPARE(settings.autoArchiveMinutes(), 0);
        QCOMPARE(settings.textSizeMultiplier(), 1.6);
        QCOMPARE(settings.splitPosition(), 200.0);

        AppSettings reread(scope.defaults(), m_keychain);
        QCOMPARE(reread.suggestionIntervalSeconds(), 120);
        QCOMPARE(reread.textSizeMultiplier(), 1.6);
    }

    // The settings file as another version, or a hand edit, may leave it.
    void aHandWrittenFileReadsWithItsTypes() {
        test::SettingsScope scope;
        {
            // The inner block destroys the QFile, which flushes and closes it, before the settings
            // read the text. The directory has to be made first, as opening a QFile for writing
            // doesn't create missing folders.
            QFile file(scope.settingsFile());
            QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(
                R"({"hotkeyKeyCode": 0, "crashReportingEnabled": false, "suggestionIntervalSeconds": "45",
                          "textSizeMultiplier": 1, "captureMode": "call", "enabledCalendarIDs": ["x", 3]})");
        }
        AppSettings settings(scope.defaults(), m_keychain);
        // The zero and the false must come through as stored values and not be mistaken for
        // missing ones, which would give 40 and true. The quoted "45" is text, so the interval is
        // 30, and the number in the calendar list discards the list, "x" included.
        QCOMPARE(settings.hotkeyKeyCode(), 0);
        QCOMPARE(settings.crashReportingEnabled(), false);
        QCOMPARE(settings.suggestionIntervalSeconds(), 30);
        QCOMPARE(settings.textSizeMultiplier(), 1.0);
        QCOMPARE(settings.captureMode(), CaptureMode::call);
        QCOMPARE(settings.enabledCalendarIDs(), QSet<QString>());
    }

    void everySettingSurvivesARestart() {
        test::SettingsScope scope;
        {
            // The end of this block destroys the first store, as quitting would, before the second
            // one is built. There is no call to waitForKeychainWrites(), so the test also relies
            // on token writes still in the queue reaching the keychain before the second store
            // loads it.
            AppSettings settings(scope.defaults(), m_keychain);
            QVERIFY(QSignalSpy(&settings, &AppSettings::keysLoaded).wait());
            // setProperty() returns false for a name that is no declared property, so a misspelt
            // row fails here instead of passing as a dynamic property. The name doubles as the
            // failure message, which tells which setting went wrong.
            for (const auto& [name, value] : nonDefaultValues())
                QVERIFY2(settings.setProperty(name, value), name);
        }
        AppSettings restarted(scope.defaults(), m_keychain);
        QVERIFY(QSignalSpy(&restarted, &AppSettings::keysLoaded).wait());
        for (const auto& [name, value] : nonDefaultValues())
            QVERIFY2(restarted.property(name) == value, name);
        // Tokens live in the keychain only.
        QVERIFY(!scope.defaults().contains(SettingsKeys::legacyNotionAPIToken));
        QCOMPARE(m_keychain->load(QStringLiteral("linearAPIToken")).value(), QStringLiteral("lin_api_1"));
    }

    void anAssignmentWritesAtOnceButSignalsOnlyAChange() {
        test::SettingsScope scope;
        AppSettings settings(scope.defaults(), m_keychain);
        QSignalSpy changed(&settings, &AppSettings::meetingsSubfolderChanged);

        settings.setMeetingsSubfolder(QStringLiteral("Meetings"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(scope.defaults().string(SettingsKeys::meetingsSubfolder), QStringLiteral("Meetings"));

        // Removing the key behind the store's back leaves its memory at "Meetings". Assigning the
        // same text again must put the key back although nothing changed in memory, and so the
        // signal count stays at 1.
        scope.defaults().remove(SettingsKeys::meetingsSubfolder);
        settings.setMeetingsSubfolder(QStringLiteral("Meetings"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(scope.defaults().string(SettingsKeys::meetingsSubfolder), QStringLiteral("Meetings"));

        // An assignment of the default is written too: defaults are never implied by a missing key once set.
        settings.setCaptureMode(CaptureMode::memo);
        QCOMPARE(scope.defaults().string(SettingsKeys::captureMode), QStringLiteral("memo"));
        settings.setEnabledCalendarIDs({QStringLiteral("a")});
        QCOMPARE(scope.defaults().stringArray(SettingsKeys::enabledCalendarIDs),
                 QStringList{QStringLiteral("a")});
    }

    void noMicrophoneRemovesItsKey() {
        test::SettingsScope scope;
        AppSettings settings(scope.defaults(), m_keychain);
        QSignalSpy changed(&settings, &AppSettings::selectedMicIDChanged);
        settings.setSelectedMicID(QStringLiteral("usb-mic"));
        QVERIFY(scope.defaults().contains(SettingsKeys::selectedMicID));
        // No choice is stored as a missing key, not as an empty text, so that it reads back as
        // nullopt. Setting the microphone and clearing it are both changes, hence the count of 2.
        settings.setSelectedMicID(std::nullopt);
        QVERIFY(!scope.defaults().contains(SettingsKeys::selectedMicID));
        QCOMPARE(changed.count(), 2);
    }

    void anOldTokenMovesFromThePreferencesToTheKeychain() {
        test::SettingsScope scope;
        scope.defaults().set(SettingsKeys::legacyNotionAPIToken, QStringLiteral("secret_old"));
        scope.defaults().set(SettingsKeys::legacyLinearAPIToken, QString());

        // The move happens inside the constructor: the token is readable, gone from the
        // preferences and present in the keychain before the event loop has run.
        AppSettings settings(scope.defaults(), m_keychain);
        QCOMPARE(settings.notionAPIToken(), QStringLiteral("secret_old"));
        QVERIFY(!scope.defaults().contains(SettingsKeys::legacyNotionAPIToken));
        QCOMPARE(m_keychain->load(QStringLiteral("notionAPIToken")).value(), QStringLiteral("secret_old"));
        // An empty text is no token: it stays where it is.
        QVERIFY(scope.defaults().contains(SettingsKeys::legacyLinearAPIToken));

        // The start-up load also reads the Notion account. Checking again after it makes sure that
        // the load finds the moved token and doesn't replace it with an empty one.
        QVERIFY(QSignalSpy(&settings, &AppSettings::keysLoaded).wait());
        QCOMPARE(settings.notionAPIToken(), QStringLiteral("secret_old"));
    }

    void aTokenTheKeychainRefusesStaysInThePreferences() {
        test::SettingsScope scope;
        scope.defaults().set(SettingsKeys::legacyNotionAPIToken, QStringLiteral("secret_old"));
        // The old copy may be deleted only after the keychain has accepted the token, or a locked
        // keyring would lose it for good. The store still offers the token from memory, so the
        // user can go on working with it.
        AppSettings settings(scope.defaults(), std::make_shared<RefusingKeychain>());
        QCOMPARE(scope.defaults().string(SettingsKeys::legacyNotionAPIToken), QStringLiteral("secret_old"));
        QCOMPARE(settings.notionAPIToken(), QStringLiteral("secret_old"));
    }

    void keychainFailuresAreReported() {
        test::SettingsScope scope;
        AppSettings settings(scope.defaults(), std::make_shared<RefusingKeychain>());
        QSignalSpy failed(&settings, &AppSettings::keychainFailed);
        settings.setLinearAPIToken(QStringLiteral("lin_api"));
        // The write runs on the write queue; its failure comes back through the event loop.
        QCOMPARE(settings.linearAPIToken(), QStringLiteral("lin_api"));
        QVERIFY(failed.wait());
        // The start-up load succeeds on this keychain, so the single failure belongs to the
        // assignment above.
        QCOMPARE(failed.count(), 1);
        // The signal carries the sentence for the user first and then the keychain account, which
        // tells a receiver which token was not saved.
        QCOMPARE(failed.first().first().toString(),
                 QStringLiteral("The desktop keyring is locked. Unlock it and try again."));
        QCOMPARE(failed.first().at(1).toString(), QStringLiteral("linearAPIToken"));
    }

    void theStartUpLoadBringsTheChosenProvidersKeyAndTheTokens_data() {
        QTest::addColumn<QString>("storedKey");
        QTest::newRow("key in the keychain") << QStringLiteral("sk-openai");
        QTest::newRow("no key") << QString();
    }
    void theStartUpLoadBringsTheChosenProvidersKeyAndTheTokens() {
        QFETCH(QString, storedKey);
        test::SettingsScope scope;
        scope.defaults().set(SettingsKeys::aiProvider, QStringLiteral("openAI"));
        // save() takes the value first and the account second. Both are QString, so the compiler
        // won't notice a swap. In the "no key" row the value is empty, and saving it must still
        // succeed.
        QVERIFY(m_keychain->save(storedKey, apiKeyAccount(AIProviderType::openAI)).hasValue());
        QVERIFY(m_keychain->save(QStringLiteral("secret_n"), QStringLiteral("notionAPIToken")).hasValue());
        QVERIFY(m_keychain->save(QStringLiteral("key-of-another"), apiKeyAccount(AIProviderType::anthropic))
                    .hasValue());

        AppSettings settings(scope.defaults(), m_keychain);
        QVERIFY(settings.apiKeyCache().empty());
        QCOMPARE(settings.notionAPIToken(), QString());
        QSignalSpy cacheChanged(&settings, &AppSettings::apiKeyCacheChanged);
        QSignalSpy notionChanged(&settings, &AppSettings::notionAPITokenChanged);
        QSignalSpy linearChanged(&settings, &AppSettings::linearAPITokenChanged);
        QVERIFY(QSignalSpy(&settings, &AppSettings::keysLoaded).wait());

        // In the "no key" row the cache still gets an entry, holding an empty text. This sets a
        // provider that was looked up and has no key apart from one not loaded yet, which has no
        // entry, as in the empty cache before the load. The Anthropic key is in the keychain too,
        // but must stay out because openAI is the chosen provider.
        const std::map<AIProviderType, QString> expected{{AIProviderType::openAI, storedKey}};
        QVERIFY(settings.apiKeyCache() == expected);
        QCOMPARE(cacheChanged.count(), 1);
        QCOMPARE(settings.notionAPIToken(), QStringLiteral("secret_n"));
        QCOMPARE(notionChanged.count(), 1);
        QCOMPARE(settings.linearAPIToken(), QString());
        // The Linear token was empty before the load and is empty after it, so its signal must
        // stay silent.
        QCOMPARE(linearChanged.count(), 0);
    }

    void anEmptyTokenDeletesItsKeychainItem() {
        test::SettingsScope scope;
        AppSettings settings(scope.defaults(), m_keychain);
        QVERIFY(QSignalSpy(&settings, &AppSettings::keysLoaded).wait());
        settings.setNotionAPIToken(QStringLiteral("secret_n"));
        // The setter only queues the write, and the next line asks the keychain directly, so
        // without this wait it could still see the old state.
        settings.waitForKeychainWrites();
        QCOMPARE(m_keychain->load(QStringLiteral("notionAPIToken")).value(), QStringLiteral("secret_n"));
        settings.setNotionAPIToken(QString());
        settings.waitForKeychainWrites();
        // Loading a deleted item succeeds with an empty text rather than an error, which is why
        // value() can be called on the result.
        QCOMPARE(m_keychain->load(QStringLiteral("notionAPIToken")).value(), QString());
    }

private:
    // QTest runs the test functions on one object, so they share this keychain. It is handed to
    // the stores as a shared pointer, and the tests also use it directly to prepare items and to
    // check what a store really wrote.
    std::shared_ptr<KeychainHelper> m_keychain = std::make_shared<SecretServiceKeychain>();
};

// The moc file has to be included below, since a class with Q_OBJECT is declared in a source file
// here. QTest finds the test functions through the meta-object code it contains.
NUVRA_TEST(AppSettingsTest)
#include "AppSettingsTest.moc"
