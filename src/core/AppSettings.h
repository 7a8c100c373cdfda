#pragma once

#include "core/AIProviderFactory.h"
#include "core/AIProviderType.h"
#include "core/AppearanceMode.h"
#include "core/CaptureMode.h"
#include "core/DynamicTypeSize.h"
#include "core/KeychainHelper.h"
#include "core/MeetingTemplate.h"
#include "core/SerialWorker.h"
#include "core/SettingsKeys.h"
#include "core/UserDefaults.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace nuvra {

// The one settings store. Created once at start-up over the user defaults and handed to every window.
//
// Each setting is a property with its own user-defaults key (SettingsKeys) and a default
// (SettingsDefaults) that applies when the key is missing, holds another type or is out of range.
// An assignment writes at once; its change signal fires only when the value really changed. The
// Notion and Linear tokens and the provider keys live in the keychain, never in the preferences.
//
// At construction, tokens that old versions left in the preferences move to the keychain, and a
// background task loads the chosen provider's key and both tokens from the keychain; they arrive a
// moment later on the main thread (keysLoaded()), unless something set that key or token meanwhile.
//
// The keyring can be slow, locked or gone, so keys and tokens are written off the main thread, one
// after another, through one serial worker: the value in memory changes at once, the keychain a
// moment later, and a failed write comes back as keychainFailed(). Writes to one account that are
// still queued collapse to the newest, so typing a key one character at a time costs the keyring
// little. The store's destructor finishes every pending write. Main thread only.
class AppSettings : public QObject {
    Q_OBJECT
    // clang-format off
    Q_PROPERTY(QString vaultPath READ vaultPath WRITE setVaultPath NOTIFY vaultPathChanged)
    Q_PROPERTY(QString meetingsSubfolder READ meetingsSubfolder WRITE setMeetingsSubfolder NOTIFY meetingsSubfolderChanged)
    Q_PROPERTY(CaptureMode captureMode READ captureMode WRITE setCaptureMode NOTIFY captureModeChanged)
    Q_PROPERTY(std::optional<QString> selectedMicID READ selectedMicID WRITE setSelectedMicID NOTIFY selectedMicIDChanged)
    Q_PROPERTY(qint64 suggestionIntervalSeconds READ suggestionIntervalSeconds WRITE setSuggestionIntervalSeconds NOTIFY suggestionIntervalSecondsChanged)
    Q_PROPERTY(qint64 silenceStopSeconds READ silenceStopSeconds WRITE setSilenceStopSeconds NOTIFY silenceStopSecondsChanged)
    Q_PROPERTY(qint64 suggestionVerbosity READ suggestionVerbosity WRITE setSuggestionVerbosity NOTIFY suggestionVerbosityChanged)
    Q_PROPERTY(bool hasCompletedOnboarding READ hasCompletedOnboarding WRITE setHasCompletedOnboarding NOTIFY hasCompletedOnboardingChanged)
    Q_PROPERTY(MeetingTemplate meetingTemplate READ meetingTemplate WRITE setMeetingTemplate NOTIFY meetingTemplateChanged)
    Q_PROPERTY(bool calendarEnabled READ calendarEnabled WRITE setCalendarEnabled NOTIFY calendarEnabledChanged)
    Q_PROPERTY(QString notionAPIToken READ notionAPIToken WRITE setNotionAPIToken NOTIFY notionAPITokenChanged)
    Q_PROPERTY(QString notionParentPageID READ notionParentPageID WRITE setNotionParentPageID NOTIFY notionParentPageIDChanged)
    Q_PROPERTY(QString linearAPIToken READ linearAPIToken WRITE setLinearAPIToken NOTIFY linearAPITokenChanged)
    Q_PROPERTY(QString linearTeamID READ linearTeamID WRITE setLinearTeamID NOTIFY linearTeamIDChanged)
    Q_PROPERTY(bool crashReportingEnabled READ crashReportingEnabled WRITE setCrashReportingEnabled NOTIFY crashReportingEnabledChanged)
    Q_PROPERTY(QString speechLanguage READ speechLanguage WRITE setSpeechLanguage NOTIFY speechLanguageChanged)
    Q_PROPERTY(bool audioRecordingEnabled READ audioRecordingEnabled WRITE setAudioRecordingEnabled NOTIFY audioRecordingEnabledChanged)
    Q_PROPERTY(bool suggestionSoundEnabled READ suggestionSoundEnabled WRITE setSuggestionSoundEnabled NOTIFY suggestionSoundEnabledChanged)
    Q_PROPERTY(qint64 autoArchiveMinutes READ autoArchiveMinutes WRITE setAutoArchiveMinutes NOTIFY autoArchiveMinutesChanged)
    Q_PROPERTY(double textSizeMultiplier READ textSizeMultiplier WRITE setTextSizeMultiplier NOTIFY textSizeMultiplierChanged)
    Q_PROPERTY(AppearanceMode appearanceMode READ appearanceMode WRITE setAppearanceMode NOTIFY appearanceModeChanged)
    Q_PROPERTY(qint64 hotkeyKeyCode READ hotkeyKeyCode WRITE setHotkeyKeyCode NOTIFY hotkeyKeyCodeChanged)
    Q_PROPERTY(qint64 hotkeyModifiers READ hotkeyModifiers WRITE setHotkeyModifiers NOTIFY hotkeyModifiersChanged)
    Q_PROPERTY(SpeakerNames savedSpeakerNames READ savedSpeakerNames WRITE setSavedSpeakerNames NOTIFY savedSpeakerNamesChanged)
    Q_PROPERTY(double splitPosition READ splitPosition WRITE setSplitPosition NOTIFY splitPositionChanged)
    Q_PROPERTY(QString copilotPersona READ copilotPersona WRITE setCopilotPersona NOTIFY copilotPersonaChanged)
    Q_PROPERTY(QString copilotFocusKeywords READ copilotFocusKeywords WRITE setCopilotFocusKeywords NOTIFY copilotFocusKeywordsChanged)
    Q_PROPERTY(bool singleSpeakerMode READ singleSpeakerMode WRITE setSingleSpeakerMode NOTIFY singleSpeakerModeChanged)
    Q_PROPERTY(bool liveChatEnabled READ liveChatEnabled WRITE setLiveChatEnabled NOTIFY liveChatEnabledChanged)
    Q_PROPERTY(QSet<QString> enabledCalendarIDs READ enabledCalendarIDs WRITE setEnabledCalendarIDs NOTIFY enabledCalendarIDsChanged)
    Q_PROPERTY(QString audioStoragePath READ audioStoragePath WRITE setAudioStoragePath NOTIFY audioStoragePathChanged)
    Q_PROPERTY(AIProviderType aiProvider READ aiProvider WRITE setAiProvider NOTIFY aiProviderChanged)
    Q_PROPERTY(QString aiModel READ aiModel WRITE setAiModel NOTIFY aiModelChanged)
    Q_PROPERTY(QString ollamaBaseURL READ ollamaBaseURL WRITE setOllamaBaseURL NOTIFY ollamaBaseURLChanged)
    Q_PROPERTY(QString personaContext READ personaContext NOTIFY personaContextChanged)
    Q_PROPERTY(nuvra::DynamicTypeSize dynamicTypeSize READ dynamicTypeSize NOTIFY textSizeMultiplierChanged)
    // clang-format on

public:
    using AppearanceMode = nuvra::AppearanceMode;
    using SpeakerNames = QMap<QString, QString>;

    AppSettings(UserDefaults defaults, std::shared_ptr<KeychainHelper> keychain, QObject* parent = nullptr);
    ~AppSettings() override;

    UserDefaults& defaults() { return m_defaults; }
    const std::shared_ptr<KeychainHelper>& keychain() const { return m_keychain; }

    QString vaultPath() const { return m_vaultPath; }
    QString meetingsSubfolder() const { return m_meetingsSubfolder; }
    CaptureMode captureMode() const { return m_captureMode; }
    std::optional<QString> selectedMicID() const { return m_selectedMicID; }
    qint64 suggestionIntervalSeconds() const { return m_suggestionIntervalSeconds; }
    qint64 silenceStopSeconds() const { return m_silenceStopSeconds; }
    qint64 suggestionVerbosity() const { return m_suggestionVerbosity; }
    bool hasCompletedOnboarding() const { return m_hasCompletedOnboarding; }
    MeetingTemplate meetingTemplate() const { return m_meetingTemplate; }
    bool calendarEnabled() const { return m_calendarEnabled; }
    QString notionAPIToken() const { return m_notionAPIToken; }
    QString notionParentPageID() const { return m_notionParentPageID; }
    QString linearAPIToken() const { return m_linearAPIToken; }
    QString linearTeamID() const { return m_linearTeamID; }
    bool crashReportingEnabled() const { return m_crashReportingEnabled; }
    QString speechLanguage() const { return m_speechLanguage; }
    bool audioRecordingEnabled() const { return m_audioRecordingEnabled; }
    bool suggestionSoundEnabled() const { return m_suggestionSoundEnabled; }
    qint64 autoArchiveMinutes() const { return m_autoArchiveMinutes; }
    double textSizeMultiplier() const { return m_textSizeMultiplier; }
    AppearanceMode appearanceMode() const { return m_appearanceMode; }
    qint64 hotkeyKeyCode() const { return m_hotkeyKeyCode; }
    qint64 hotkeyModifiers() const { return m_hotkeyModifiers; }
    SpeakerNames savedSpeakerNames() const { return m_savedSpeakerNames; }
    double splitPosition() const { return m_splitPosition; }
    QString copilotPersona() const { return m_copilotPersona; }
    QString copilotFocusKeywords() const { return m_copilotFocusKeywords; }
    bool singleSpeakerMode() const { return m_singleSpeakerMode; }
    bool liveChatEnabled() const { return m_liveChatEnabled; }
    QSet<QString> enabledCalendarIDs() const { return m_enabledCalendarIDs; }
    QString audioStoragePath() const { return m_audioStoragePath; }
    AIProviderType aiProvider() const { return m_aiProvider; }
    QString aiModel() const { return m_aiModel; }
    QString ollamaBaseURL() const { return m_ollamaBaseURL; }

    void setVaultPath(const QString& value);
    void setMeetingsSubfolder(const QString& value);
    void setCaptureMode(CaptureMode value);
    void setSelectedMicID(const std::optional<QString>& value);
    void setSuggestionIntervalSeconds(qint64 value);
    void setSilenceStopSeconds(qint64 value);
    void setSuggestionVerbosity(qint64 value);
    void setHasCompletedOnboarding(bool value);
    void setMeetingTemplate(MeetingTemplate value);
    void setCalendarEnabled(bool value);
    void setNotionAPIToken(const QString& value);
    void setNotionParentPageID(const QString& value);
    void setLinearAPIToken(const QString& value);
    void setLinearTeamID(const QString& value);
    void setCrashReportingEnabled(bool value);
    void setSpeechLanguage(const QString& value);
    void setAudioRecordingEnabled(bool value);
    void setSuggestionSoundEnabled(bool value);
    void setAutoArchiveMinutes(qint64 value);
    void setTextSizeMultiplier(double value);
    void setAppearanceMode(AppearanceMode value);
    void setHotkeyKeyCode(qint64 value);
    void setHotkeyModifiers(qint64 value);
    void setSavedSpeakerNames(const SpeakerNames& value);
    void setSplitPosition(double value);
    void setCopilotPersona(const QString& value);
    void setCopilotFocusKeywords(const QString& value);
    void setSingleSpeakerMode(bool value);
    void setLiveChatEnabled(bool value);
    void setEnabledCalendarIDs(const QSet<QString>& value);
    void setAudioStoragePath(const QString& value);
    void setAiProvider(AIProviderType value);
    void setAiModel(const QString& value);
    void setOllamaBaseURL(const QString& value);

    // The provider keys read so far; a provider without an entry has not been loaded yet, and an
    // entry may hold the empty text (no key). Never written to the preferences.
    const std::map<AIProviderType, QString>& apiKeyCache() const { return m_apiKeyCache; }

    // The provider's key, read from the keychain on the first request and cached from then on,
    // the empty text included (no key). A read the keychain refused (locked, not available) gives
    // the empty text without caching it, so the next request reads again. Blocks on a miss: views
    // use loadAPIKey.
    QString apiKey(AIProviderType provider);
    // The same without blocking: the cached key at once, else a read on the keychain queue whose
    // answer is cached as above, unless the key was set or cached while it ran (that value wins).
    QCoro::Task<QString> loadAPIKey(AIProviderType provider);
    // Stores the key as typed (no trimming); the empty text removes the keychain item. The cache
    // changes at once; the keychain through the write queue.
    void setAPIKey(const QString& key, AIProviderType provider);

    // Blocks until every keychain write (and key read) handed in so far has ended (a failure still reaches
    // keychainFailed through the event loop). For tests and for a clean hand-over at exit.
    void waitForKeychainWrites() const;

    // How clients are built; the application hands in the real clients at start-up.
    void setAIProviderFactory(AIProviderFactory factory);
    // The factory itself, for callers that need a client of a kind other than the chosen one
    // (the command-line client the session manager falls back on); empty until handed in.
    const AIProviderFactory& aiProviderFactory() const { return m_providerFactory; }
    // A new client for the chosen provider, or none when a web provider has no cached key (the
    // keychain is not read here: a key that has not been loaded counts as none) or no factory
    // was handed in. The caller owns the client.
    std::unique_ptr<AIProvider> makeAIProvider() const;

    // The user's role and focus keywords as lines for the prompts; empty when neither is set.
    QString personaContext() const;
    DynamicTypeSize dynamicTypeSize() const;

    // The notes folder. Choosing one keeps its absolute path (when it exists) as the folder
    // itself and shows its path in vaultPath; the folder is then found by that path alone, so
    // a deleted folder gives none even when vaultPath names another one that exists.
    void setVaultURL(const QUrl& folder);
    std::optional<QUrl> resolvedVaultURL() const;
    // The same for the audio folder, whose fallback path is taken literally (no "~").
    void setAudioStorageURL(const QUrl& folder);
    std::optional<QUrl> resolvedAudioStorageURL() const;
    // The vault's meetings subfolder, which need not exist yet; none without a vault.
    std::optional<QUrl> meetingsFolderURL() const;

    // Puts appearanceMode into effect through the applier the application's GUI layer handed
    // in; without one (tests, tools without windows) nothing is shown, so nothing is done.
    void setAppearanceApplier(std::function<void(AppearanceMode)> applier);
    void applyAppearance();

Q_SIGNALS:
    void vaultPathChanged();
    void meetingsSubfolderChanged();
    void captureModeChanged();
    void selectedMicIDChanged();
    void suggestionIntervalSecondsChanged();
    void silenceStopSecondsChanged();
    void suggestionVerbosityChanged();
    void hasCompletedOnboardingChanged();
    void meetingTemplateChanged();
    void calendarEnabledChanged();
    void notionAPITokenChanged();
    void notionParentPageIDChanged();
    void linearAPITokenChanged();
    void linearTeamIDChanged();
    void crashReportingEnabledChanged();
    void speechLanguageChanged();
    void audioRecordingEnabledChanged();
    void suggestionSoundEnabledChanged();
    void autoArchiveMinutesChanged();
    void textSizeMultiplierChanged();
    void appearanceModeChanged();
    void hotkeyKeyCodeChanged();
    void hotkeyModifiersChanged();
    void savedSpeakerNamesChanged();
    void splitPositionChanged();
    void copilotPersonaChanged();
    void copilotFocusKeywordsChanged();
    void singleSpeakerModeChanged();
    void liveChatEnabledChanged();
    void enabledCalendarIDsChanged();
    void audioStoragePathChanged();
    void aiProviderChanged();
    void aiModelChanged();
    void ollamaBaseURLChanged();
    void personaContextChanged();
    // Fires every time an entry is put into the key cache, changed or not.
    void apiKeyCacheChanged();
    // The start-up load of the provider key and the tokens has reached the main thread.
    void keysLoaded();
    // A keychain call failed; the description is a sentence for the user, account the item
    // concerned ("apiKey_openAI", "notionAPIToken"). The setting keeps its new value in memory for
    // this run.
    void keychainFailed(const QString& description, const QString& account);

private:
    void putCachedAPIKey(AIProviderType provider, const QString& key);
    void reportKeychainFailure(const Error& error, const QString& account);

private:
    template <typename T> void assign(T& field, const T& value, void (AppSettings::*changed)()) {
        if (field == value)
            return;
        field = value;
        Q_EMIT(this->*changed)();
    }
    void readSettings();
    void moveLegacyTokensToKeychain();
    void startKeyLoad();
    // Hands the secret to the write queue; the empty text removes the item.
    void queueKeychainWrite(const QString& secret, const QString& account);
    // Counts the writes of one account, so a read that began before one cannot undo it.
    quint64 writesTo(const QString& account) const { return m_keychainWrites.value(account); }

    UserDefaults m_defaults;
    std::shared_ptr<KeychainHelper> m_keychain;

    QString m_vaultPath = SettingsDefaults::vaultPath;
    QString m_meetingsSubfolder = SettingsDefaults::meetingsSubfolder;
    CaptureMode m_captureMode = SettingsDefaults::captureMode;
    std::optional<QString> m_selectedMicID = SettingsDefaults::selectedMicID;
    qint64 m_suggestionIntervalSeconds = SettingsDefaults::suggestionIntervalSeconds;
    qint64 m_silenceStopSeconds = SettingsDefaults::silenceStopSeconds;
    qint64 m_suggestionVerbosity = SettingsDefaults::suggestionVerbosity;
    bool m_hasCompletedOnboarding = SettingsDefaults::hasCompletedOnboarding;
    MeetingTemplate m_meetingTemplate = SettingsDefaults::meetingTemplate;
    bool m_calendarEnabled = SettingsDefaults::calendarEnabled;
    QString m_notionAPIToken = SettingsDefaults::notionAPIToken;
    QString m_notionParentPageID = SettingsDefaults::notionParentPageID;
    QString m_linearAPIToken = SettingsDefaults::linearAPIToken;
    QString m_linearTeamID = SettingsDefaults::linearTeamID;
    bool m_crashReportingEnabled = SettingsDefaults::crashReportingEnabled;
    QString m_speechLanguage = SettingsDefaults::speechLanguage;
    bool m_audioRecordingEnabled = SettingsDefaults::audioRecordingEnabled;
    bool m_suggestionSoundEnabled = SettingsDefaults::suggestionSoundEnabled;
    qint64 m_autoArchiveMinutes = SettingsDefaults::autoArchiveMinutes;
    double m_textSizeMultiplier = SettingsDefaults::textSizeMultiplier;
    AppearanceMode m_appearanceMode = SettingsDefaults::appearanceMode;
    qint64 m_hotkeyKeyCode = SettingsDefaults::hotkeyKeyCode;
    qint64 m_hotkeyModifiers = SettingsDefaults::hotkeyModifiers;
    SpeakerNames m_savedSpeakerNames = SettingsDefaults::savedSpeakerNames;
    double m_splitPosition = SettingsDefaults::splitPosition;
    QString m_copilotPersona = SettingsDefaults::copilotPersona;
    QString m_copilotFocusKeywords = SettingsDefaults::copilotFocusKeywords;
    bool m_singleSpeakerMode = SettingsDefaults::singleSpeakerMode;
    bool m_liveChatEnabled = SettingsDefaults::liveChatEnabled;
    QSet<QString> m_enabledCalendarIDs = SettingsDefaults::enabledCalendarIDs;
    QString m_audioStoragePath = SettingsDefaults::audioStoragePath;
    AIProviderType m_aiProvider = SettingsDefaults::aiProvider;
    QString m_aiModel = SettingsDefaults::aiModel;
    QString m_ollamaBaseURL = SettingsDefaults::ollamaBaseURL;

    std::map<AIProviderType, QString> m_apiKeyCache;
    QHash<QString, quint64> m_keychainWrites;
    AIProviderFactory m_providerFactory;
    std::function<void(AppearanceMode)> m_appearanceApplier;

    // The newest secret of every account whose write is queued but not yet begun, shared with the
    // worker's jobs.
    struct PendingWrites;
    std::shared_ptr<PendingWrites> m_pendingWrites;
    // The keyring calls made after start-up, one at a time and in their order: a read handed in after
    // a write sees it, and the keyring never sees two of them at once (a locked one can answer a
    // crowd of them as if the item were missing). Last, so it goes first and waits for the pending
    // writes while everything else still stands.
    SerialWorker m_keychainQueue;
};

} // namespace nuvra
