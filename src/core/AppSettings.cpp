/*
 * Holds the application's settings in memory and keeps two stores in step with them: preferences
 * for ordinary values, the keychain for secrets. Construction reads the preferences at once, moves
 * tokens left there by earlier releases, then fetches secrets in the background and announces
 * keysLoaded. Setters update the field through assign, which is given the change signal, and then
 * write the preference or queue a keychain write. Provider keys live in a cache that
 * makeAIProvider reads without asking the keychain, so a key must have been loaded or set first.
 * Write counts per account keep a slow load from replacing a newer token.
 */
#include "core/AppSettings.h"

#include "core/BackgroundJob.h"
#include "core/CoreLog.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <mutex>

namespace nuvra {

namespace {

// Log channel of this file; messages may name a keychain account but must not contain its secret.
const ComponentLog console = coreLog("AppSettings");

// The ranges the settings window offers, widened below where a smaller value still works. A
// number outside them (a planted or hand-edited preferences file) would otherwise overflow the
// timers and dates built from it.
struct IntegerRange {
    // Both ends are included, and minimum must not exceed maximum, since std::clamp is undefined
    // otherwise.
    qint64 minimum;
    qint64 maximum;
};
constexpr IntegerRange suggestionIntervalRange{1, 120};
constexpr IntegerRange silenceStopRange{1, 600};
constexpr IntegerRange suggestionVerbosityRange{0, 2};
// Zero is a valid choice here, so a missing value has to be told apart from a stored 0;
// readSettings passes -1 for it.
constexpr IntegerRange autoArchiveRange{0, 10};
constexpr IntegerRange hotkeyKeyCodeRange{0, 127}; // the virtual key codes of a keyboard
// Starts at 1, so a stored mask of 0, a hot key without any modifier, is replaced by the default
// when settings are read.
constexpr IntegerRange hotkeyModifiersRange{1, 0xffff};
// These ends match the steps in dynamicTypeSize: 0.8 gives the smallest size and 1.6 the largest.
constexpr double textSizeMinimum = 0.8;
constexpr double textSizeMaximum = 1.6;
constexpr double splitPositionMinimum = 200;
constexpr double splitPositionMaximum = 400;

// Moves a value to the nearer end: with 1 to 120, 0 becomes 1 and 500 becomes 120. Setters use it
// because their caller did choose a value, while atLeast and withinOr treat some stored numbers as
// no choice.
qint64 clamped(qint64 value, IntegerRange range) {
    return std::clamp(value, range.minimum, range.maximum);
}

// Below the range a stored number means nothing we wrote, so it reads as the default; above it
// the user asked for "as much as there is".
qint64 atLeast(qint64 stored, IntegerRange range, qint64 fallback) {
    // With the range 1 to 120, a stored 0 gives the fallback, 45 stays 45 and 500 becomes 120.
    return stored >= range.minimum ? std::min(stored, range.maximum) : fallback;
}

// A key code or modifier mask outside its range names no key: the default hot key stands.
qint64 withinOr(qint64 stored, IntegerRange range, qint64 fallback) {
    // There is no nearest key to move to, so unlike the other ranges nothing is clamped: key code
    // 200 gives the fallback, not 127.
    return stored >= range.minimum && stored <= range.maximum ? stored : fallback;
}

// Used for sizes and positions, from the setters and through positiveOr.
double clamped(double value, double minimum, double maximum) {
    // Written as a negated comparison on purpose: every comparison with NaN is false, so "value <
    // minimum" would let NaN through to std::min and into the settings.
    if (!(value >= minimum)) // NaN as well
        return minimum;
    return std::min(value, maximum);
}

// NaN fails the comparison and falls back too.
double positiveOr(double stored, double minimum, double maximum, double fallback) {
    // For the text size, a stored 0.5 becomes 0.8 and 3 becomes 1.6, while 0 or a negative number
    // gives the fallback.
    return stored > 0 ? clamped(stored, minimum, maximum) : fallback;
}

// A Boolean whose missing key must not read as false: only a stored Boolean counts.
std::optional<bool> storedBoolean(const UserDefaults& defaults, QAnyStringView key) {
    const QVariant value = defaults.object(key);
    // The type is checked before converting, because QVariant would turn other types into a
    // Boolean too. A stored text "true" or number 1 therefore counts as missing, and the caller's
    // default applies.
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

// Matches the exact lower-case names; a missing or unknown text follows the system.
AppearanceMode appearanceModeFromStored(const std::optional<QString>& stored) {
    if (stored == QLatin1String("light"))
        return AppearanceMode::light;
    if (stored == QLatin1String("dark"))
        return AppearanceMode::dark;
    return AppearanceMode::system;
}

// One value that is not text spoils the whole map: it was not written by us.
AppSettings::SpeakerNames speakerNamesFromStored(const std::optional<QVariantMap>& stored) {
    // Stays empty when nothing is stored, so callers cannot tell a missing map from an empty one.
    AppSettings::SpeakerNames names;
    if (!stored)
        return names;
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            return {};
        names.insert(it.key(), it.value().toString());
    }
    return names;
}

// The counterpart of speakerNamesFromStored. Each value is stored as a QString, the one type that
// function accepts; another type would make it discard the map at the next start.
QVariantMap speakerNamesToVariant(const AppSettings::SpeakerNames& names) {
    QVariantMap map;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// Duplicates in the stored list collapse, and a missing list becomes the empty set.
QSet<QString> stringSetFromStored(const std::optional<QStringList>& stored) {
    return stored ? QSet<QString>(stored->cbegin(), stored->cend()) : QSet<QString>();
}

// The folder a stored choice names: an absolute path, as text (or as bytes from an older
// writer). None when the key holds anything else or the folder is gone.
std::optional<QUrl> resolvedFolder(const UserDefaults& defaults, const char* key) {
    const QVariant stored = defaults.object(key);
    QString path;
    if (stored.typeId() == QMetaType::QString)
        path = stored.toString();
    else if (stored.typeId() == QMetaType::QByteArray)
        path = QString::fromUtf8(stored.toByteArray());
    // Any other stored type leaves path empty, and an empty path is not absolute, so that case
    // ends here too. Existence is tested on every call, so a folder on a drive that comes back is
    // found again.
    if (!QDir::isAbsolutePath(path) || !QFileInfo::exists(path))
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

// The stored form of a chosen folder; none when it cannot be kept (not a local, existing one).
std::optional<QString> folderChoice(const QUrl& folder) {
    if (!folder.isLocalFile())
        return std::nullopt;
    const QString path = folder.toLocalFile();
    if (!QDir::isAbsolutePath(path) || !QFileInfo::exists(path))
        return std::nullopt;
    // Removes doubled separators, "." and ".." parts and a trailing slash: "/data//Notes/" is
    // stored as "/data/Notes".
    return QDir::cleanPath(path);
}

// What the user sees, even for a folder that folderChoice refuses: a URL that is not local shows
// its path part.
QString displayPath(const QUrl& folder) {
    return folder.isLocalFile() ? folder.toLocalFile() : folder.path();
}

// For paths typed as text rather than picked. A relative one is completed from the current working
// directory, so its meaning depends on where the process runs.
std::optional<QUrl> existingFile(const QString& path) {
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

// What the start-up load read; none where the keychain failed.
struct LoadedKeys {
    // A present but empty text is still an answer from the keychain; only a failed read leaves the
    // optional unset, and then the store keeps what it has.
    std::optional<QString> providerKey;
    std::optional<QString> notionToken;
    std::optional<QString> linearToken;
    QList<std::pair<Error, QString>> failures; // with the account each concerns
};

// QFuture wants a default-constructible result, which Result<T> and Error are not.
using KeyRead = std::optional<Result<QString>>;
using WriteFailure = std::optional<Error>;

// These names index the write counts and the pending writes as well as the keychain, so each use
// must take the same constant.
const QString notionAccount = QString::fromLatin1(KeychainAccounts::notionAPIToken);
const QString linearAccount = QString::fromLatin1(KeychainAccounts::linearAPIToken);

} // namespace

// Secrets waiting to be saved, by account. An entry means that a job for this account is queued
// and has not yet picked up its secret. The setters' thread and the queue's jobs both touch the
// map, so hold the mutex for each access. It is shared by pointer so that a job can hold on to it
// without the store.
struct AppSettings::PendingWrites {
    std::mutex mutex;
    QHash<QString, QString> newest;
};

AppSettings::AppSettings(UserDefaults defaults, std::shared_ptr<KeychainHelper> keychain, QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
    , m_keychain(std::move(keychain))
    , m_pendingWrites(std::make_shared<PendingWrites>()) {
    // Must come first: startKeyLoad uses m_aiProvider to decide which provider key to fetch.
    readSettings();
    // personaContext is built from these two settings, so a change of either one announces the
    // combined text as well.
    connect(this, &AppSettings::copilotPersonaChanged, this, &AppSettings::personaContextChanged);
    connect(this, &AppSettings::copilotFocusKeywordsChanged, this, &AppSettings::personaContextChanged);
    moveLegacyTokensToKeychain();
    startKeyLoad();
}

AppSettings::~AppSettings() = default;

// Fills the fields directly, without change signals, and checks each number as it comes in. A
// value replaced here is not written back; the stored one stays until its setter runs.
void AppSettings::readSettings() {
    m_vaultPath = m_defaults.string(SettingsKeys::vaultPath).value_or(SettingsDefaults::vaultPath);
    m_meetingsSubfolder =
        m_defaults.string(SettingsKeys::meetingsSubfolder).value_or(SettingsDefaults::meetingsSubfolder);
    // Only the exact text "call" selects call mode; a missing or unknown value means memo.
    m_captureMode = m_defaults.string(SettingsKeys::captureMode) == QLatin1String("call") ? CaptureMode::call
                                                                                          : CaptureMode::memo;
    m_selectedMicID = m_defaults.string(SettingsKeys::selectedMicID);
    // Zero lies below both this range and the silence range, so a stored 0 gives the default
    // rather than a timer without delay.
    m_suggestionIntervalSeconds =
        atLeast(m_defaults.integer(SettingsKeys::suggestionIntervalSeconds), suggestionIntervalRange,
                SettingsDefaults::suggestionIntervalSeconds);
    m_silenceStopSeconds = atLeast(m_defaults.integer(SettingsKeys::silenceStopSeconds), silenceStopRange,
                                   SettingsDefaults::silenceStopSeconds);
    // Clamped instead of replaced by the default: a stored 5 becomes 2 and -3 becomes 0. Only a
    // missing value takes the default.
    m_suggestionVerbosity = clamped(m_defaults.storedInteger(SettingsKeys::suggestionVerbosity)
                                        .value_or(SettingsDefaults::suggestionVerbosity),
                                    suggestionVerbosityRange);
    m_hasCompletedOnboarding = m_defaults.boolean(SettingsKeys::hasCompletedOnboarding);
    // An empty text stands in for a missing key, so missing and unknown names share one path to
    // the default.
    m_meetingTemplate =
        meetingTemplateFromRawValue(m_defaults.string(SettingsKeys::meetingTemplate).value_or(QString()))
            .value_or(SettingsDefaults::meetingTemplate);
    m_calendarEnabled = m_defaults.boolean(SettingsKeys::calendarEnabled);
    m_notionParentPageID =
        m_defaults.string(SettingsKeys::notionParentPageID).value_or(SettingsDefaults::notionParentPageID);
    m_linearTeamID = m_defaults.string(SettingsKeys::linearTeamID).value_or(SettingsDefaults::linearTeamID);
    m_crashReportingEnabled = storedBoolean(m_defaults, SettingsKeys::crashReportingEnabled)
                                  .value_or(SettingsDefaults::crashReportingEnabled);
    m_speechLanguage =
        m_defaults.string(SettingsKeys::speechLanguage).value_or(SettingsDefaults::speechLanguage);
    m_audioRecordingEnabled = m_defaults.boolean(SettingsKeys::audioRecordingEnabled);
    m_suggestionSoundEnabled = storedBoolean(m_defaults, SettingsKeys::suggestionSoundEnabled)
                                   .value_or(SettingsDefaults::suggestionSoundEnabled);
    // The -1 marks a missing value. It lies below the range and gives the default, while a stored
    // 0 is within the range and is kept.
    m_autoArchiveMinutes = atLeast(m_defaults.storedInteger(SettingsKeys::autoArchiveMinutes).value_or(-1),
                                   autoArchiveRange, SettingsDefaults::autoArchiveMinutes);
    m_textSizeMultiplier = positiveOr(m_defaults.doubleValue(SettingsKeys::textSizeMultiplier),
                                      textSizeMinimum, textSizeMaximum, SettingsDefaults::textSizeMultiplier);
    m_appearanceMode = appearanceModeFromStored(m_defaults.string(SettingsKeys::appearanceMode));
    // Key code 0 is valid, so a missing value is again passed as -1 to fall outside the range.
    m_hotkeyKeyCode = withinOr(m_defaults.storedInteger(SettingsKeys::hotkeyKeyCode).value_or(-1),
                               hotkeyKeyCodeRange, SettingsDefaults::hotkeyKeyCode);
    m_hotkeyModifiers = withinOr(m_defaults.integer(SettingsKeys::hotkeyModifiers), hotkeyModifiersRange,
                                 SettingsDefaults::hotkeyModifiers);
    m_savedSpeakerNames = speakerNamesFromStored(m_defaults.dictionary(SettingsKeys::savedSpeakerNames));
    m_splitPosition = positiveOr(m_defaults.doubleValue(SettingsKeys::splitPosition), splitPositionMinimum,
                                 splitPositionMaximum, SettingsDefaults::splitPosition);
    m_copilotPersona =
        m_defaults.string(SettingsKeys::copilotPersona).value_or(SettingsDefaults::copilotPersona);
    m_copilotFocusKeywords = m_defaults.string(SettingsKeys::copilotFocusKeywords)
                                 .value_or(SettingsDefaults::copilotFocusKeywords);
    m_singleSpeakerMode = m_defaults.boolean(SettingsKeys::singleSpeakerMode);
    m_liveChatEnabled = m_defaults.boolean(SettingsKeys::liveChatEnabled);
    m_enabledCalendarIDs = stringSetFromStored(m_defaults.stringArray(SettingsKeys::enabledCalendarIDs));
    m_audioStoragePath =
        m_defaults.string(SettingsKeys::audioStoragePath).value_or(SettingsDefaults::audioStoragePath);
    // A provider name this build does not know gives the default kind, which is also the one
    // startKeyLoad then asks for.
    m_aiProvider = aiProviderTypeFromRawValue(m_defaults.string(SettingsKeys::aiProvider).value_or(QString()))
                       .value_or(SettingsDefaults::aiProvider);
    m_aiModel = m_defaults.string(SettingsKeys::aiModel).value_or(SettingsDefaults::aiModel);
    m_ollamaBaseURL =
        m_defaults.string(SettingsKeys::ollamaBaseURL).value_or(SettingsDefaults::ollamaBaseURL);
}

// Runs on the calling thread, once per token. If saving or checking fails, the copy in the
// preferences stays, so the next start tries again.
void AppSettings::moveLegacyTokensToKeychain() {
    // A one-off at the first start after an update, written and checked in place: the old copy may
    // only leave the preferences once the keychain is known to hold it.
    const auto move = [this](const char* legacyKey, const QString& account, QString& field,
                             void (AppSettings::*changed)()) {
        // A missing and an empty legacy value are the same here: there is nothing to move.
        const QString token = m_defaults.string(legacyKey).value_or(QString());
        if (token.isEmpty())
            return;
        assign(field, token, changed);
        // Counted as a write, so the start-up load does not undo it with an empty keychain.
        ++m_keychainWrites[account];
        if (auto saved = m_keychain->save(token, account); !saved) {
            reportKeychainFailure(saved.error(), account);
            return;
        }
        // The read-back decides, not the success of save. A failed load turns into an empty text,
        // which cannot equal the token, since that is known to be non-empty here, so the old copy
        // is kept.
        if (m_keychain->load(account).valueOr(QString()) == token)
            m_defaults.remove(legacyKey);
    };
    move(SettingsKeys::legacyNotionAPIToken, notionAccount, m_notionAPIToken,
         &AppSettings::notionAPITokenChanged);
    move(SettingsKeys::legacyLinearAPIToken, linearAccount, m_linearAPIToken,
         &AppSettings::linearAPITokenChanged);
}

// Reads the current provider's key and both tokens away from the calling thread. Keys of other
// providers are not fetched here; apiKey or loadAPIKey gets them when they are asked for.
void AppSettings::startKeyLoad() {
    // Remembered now, because the user may switch providers while the load runs; the key must be
    // cached under the kind it was read for.
    const AIProviderType provider = m_aiProvider;
    const QString providerAccount = apiKeyAccount(provider);
    // The counts at the start of the load. If setNotionAPIToken runs meanwhile, the count no
    // longer matches and the loaded token, now the older one, is ignored.
    const quint64 notionWrites = writesTo(notionAccount);
    const quint64 linearWrites = writesTo(linearAccount);
    auto keychain = m_keychain;
    // Works on copies and its own result, not on the store, because it may still be running when
    // the store is gone.
    const auto load = [keychain, providerAccount] {
        LoadedKeys keys;
        const auto read = [&](const QString& account) -> std::optional<QString> {
            auto loaded = keychain->load(account);
            if (!loaded) {
                // A failure is collected rather than reported on the spot, since reporting emits a
                // signal of the store. The remaining accounts are still read.
                keys.failures.append({loaded.error(), account});
                return std::nullopt;
            }
            return loaded.value();
        };
        keys.providerKey = read(providerAccount);
        keys.notionToken = read(notionAccount);
        keys.linearToken = read(linearAccount);
        return keys;
    };
    // When the store is gone before the keychain answers, the answer is simply dropped.
    BackgroundJob::run(load, this, [this, provider, notionWrites, linearWrites](const LoadedKeys& keys) {
        for (const auto& [failure, account] : keys.failures)
            reportKeychainFailure(failure, account);
        // What was set (or read) while the load ran is newer than what the load found. A key the
        // keychain refused is left out of the cache, so the next request asks again.
        if (keys.providerKey && !m_apiKeyCache.contains(provider))
            putCachedAPIKey(provider, *keys.providerKey);
        // A loaded token goes into memory only: it came from the keychain, so writing it back could
        // at best change nothing. A token that could not be read stays as it is.
        if (keys.notionToken && writesTo(notionAccount) == notionWrites)
            assign(m_notionAPIToken, *keys.notionToken, &AppSettings::notionAPITokenChanged);
        // Each token is judged by its own count, so changing the Notion token during the load does
        // not discard the Linear one.
        if (keys.linearToken && writesTo(linearAccount) == linearWrites)
            assign(m_linearAPIToken, *keys.linearToken, &AppSettings::linearAPITokenChanged);
        // Sent after failures too, so a listener learns that the load has ended, not that each key
        // is there.
        Q_EMIT keysLoaded();
    });
}

// The single way into the cache, so that each change is announced. An empty key is stored as well
// and counts as known.
void AppSettings::putCachedAPIKey(AIProviderType provider, const QString& key) {
    m_apiKeyCache[provider] = key;
    Q_EMIT apiKeyCacheChanged();
}

// Saves in the background and merges quick successive edits. If "a", "ab" and "abc" arrive before
// the job starts, one job is queued and it saves "abc". The caller has already updated memory, so
// a failure is only reported and does not roll the value back.
void AppSettings::queueKeychainWrite(const QString& secret, const QString& account) {
    // Counted at once, not when the save ends, so a start-up load already under way sees that its
    // token is out of date.
    ++m_keychainWrites[account];
    {
        const std::lock_guard lock(m_pendingWrites->mutex);
        // Must be looked up before the insert, which would make the answer true each time. Both
        // steps share one lock, so the job cannot take the entry between them.
        const bool alreadyQueued = m_pendingWrites->newest.contains(account);
        m_pendingWrites->newest.insert(account, secret);
        // The queued job will write this newer secret in place of the one it was handed for.
        if (alreadyQueued)
            return;
    }
    // The job owns shared pointers to the map and the keychain and does not use the store itself.
    QFuture<WriteFailure> written =
        m_keychainQueue.run([pending = m_pendingWrites, keychain = m_keychain, account]() -> WriteFailure {
            QString newest;
            {
                // Locked only while the secret is taken, so a slow keychain does not hold up a
                // setter. Taking the entry also removes it, so an edit arriving from now on queues
                // a new job instead of relying on this one.
                const std::lock_guard lock(pending->mutex);
                newest = pending->newest.take(account);
            }
            if (auto saved = keychain->save(newest, account); !saved)
                return saved.error();
            return std::nullopt;
        });
    BackgroundJob::whenFinished(written, this, [this, account](const WriteFailure& failure) {
        if (failure)
            reportKeychainFailure(*failure, account);
    });
}

// Blocks the calling thread until the queue is idle, which includes key reads started by
// loadAPIKey. Use it where secrets just set must have been attempted before going on, such as
// before quitting.
void AppSettings::waitForKeychainWrites() const {
    m_keychainQueue.waitForDone();
}

// Meets every keychain failure in two ways: a log line for diagnosis and a signal through which
// the application can tell the user.
void AppSettings::reportKeychainFailure(const Error& error, const QString& account) {
    // The account names the item, never its secret; the description is the keyring's own words.
    console.warning().noquote() << error.description() << "(" + account + ")";
    Q_EMIT keychainFailed(error.description(), account);
}

// The pattern of the plain setters: the field first, with its signal, then the preference. The
// preference is written on each call, and readSettings takes it up at the next start.
void AppSettings::setVaultPath(const QString& value) {
    assign(m_vaultPath, value, &AppSettings::vaultPathChanged);
    m_defaults.set(SettingsKeys::vaultPath, value);
}

void AppSettings::setMeetingsSubfolder(const QString& value) {
    assign(m_meetingsSubfolder, value, &AppSettings::meetingsSubfolderChanged);
    m_defaults.set(SettingsKeys::meetingsSubfolder, value);
}

void AppSettings::setCaptureMode(CaptureMode value) {
    assign(m_captureMode, value, &AppSettings::captureModeChanged);
    m_defaults.set(SettingsKeys::captureMode, rawValue(value));
}

// No selection removes the key, because a stored empty text would be read back as a chosen
// microphone with an empty name.
void AppSettings::setSelectedMicID(const std::optional<QString>& value) {
    assign(m_selectedMicID, value, &AppSettings::selectedMicIDChanged);
    if (value)
        m_defaults.set(SettingsKeys::selectedMicID, *value);
    else
        m_defaults.remove(SettingsKeys::selectedMicID);
}

// The limited value goes to both field and preference, so the two agree: 0 is kept as 1 and 500 as
// 120.
void AppSettings::setSuggestionIntervalSeconds(qint64 value) {
    value = clamped(value, suggestionIntervalRange);
    assign(m_suggestionIntervalSeconds, value, &AppSettings::suggestionIntervalSecondsChanged);
    m_defaults.set(SettingsKeys::suggestionIntervalSeconds, value);
}

void AppSettings::setSilenceStopSeconds(qint64 value) {
    value = clamped(value, silenceStopRange);
    assign(m_silenceStopSeconds, value, &AppSettings::silenceStopSecondsChanged);
    m_defaults.set(SettingsKeys::silenceStopSeconds, value);
}

void AppSettings::setSuggestionVerbosity(qint64 value) {
    value = clamped(value, suggestionVerbosityRange);
    assign(m_suggestionVerbosity, value, &AppSettings::suggestionVerbosityChanged);
    m_defaults.set(SettingsKeys::suggestionVerbosity, value);
}

void AppSettings::setHasCompletedOnboarding(bool value) {
    assign(m_hasCompletedOnboarding, value, &AppSettings::hasCompletedOnboardingChanged);
    m_defaults.set(SettingsKeys::hasCompletedOnboarding, value);
}

// Stored by raw value, the form that meetingTemplateFromRawValue reads back.
void AppSettings::setMeetingTemplate(MeetingTemplate value) {
    assign(m_meetingTemplate, value, &AppSettings::meetingTemplateChanged);
    m_defaults.set(SettingsKeys::meetingTemplate, rawValue(value));
}

void AppSettings::setCalendarEnabled(bool value) {
    assign(m_calendarEnabled, value, &AppSettings::calendarEnabledChanged);
    m_defaults.set(SettingsKeys::calendarEnabled, value);
}

// The token goes to the keychain, not to the preferences. Memory changes at once and the save
// follows in the background.
void AppSettings::setNotionAPIToken(const QString& value) {
    assign(m_notionAPIToken, value, &AppSettings::notionAPITokenChanged);
    queueKeychainWrite(value, notionAccount);
}

void AppSettings::setNotionParentPageID(const QString& value) {
    assign(m_notionParentPageID, value, &AppSettings::notionParentPageIDChanged);
    m_defaults.set(SettingsKeys::notionParentPageID, value);
}

// Works as the Notion setter does, with its own account, so writes of the two tokens are merged
// and counted separately.
void AppSettings::setLinearAPIToken(const QString& value) {
    assign(m_linearAPIToken, value, &AppSettings::linearAPITokenChanged);
    queueKeychainWrite(value, linearAccount);
}

void AppSettings::setLinearTeamID(const QString& value) {
    assign(m_linearTeamID, value, &AppSettings::linearTeamIDChanged);
    m_defaults.set(SettingsKeys::linearTeamID, value);
}

void AppSettings::setCrashReportingEnabled(bool value) {
    assign(m_crashReportingEnabled, value, &AppSettings::crashReportingEnabledChanged);
    m_defaults.set(SettingsKeys::crashReportingEnabled, value);
}

void AppSettings::setSpeechLanguage(const QString& value) {
    assign(m_speechLanguage, value, &AppSettings::speechLanguageChanged);
    m_defaults.set(SettingsKeys::speechLanguage, value);
}

void AppSettings::setAudioRecordingEnabled(bool value) {
    assign(m_audioRecordingEnabled, value, &AppSettings::audioRecordingEnabledChanged);
    m_defaults.set(SettingsKeys::audioRecordingEnabled, value);
}

void AppSettings::setSuggestionSoundEnabled(bool value) {
    assign(m_suggestionSoundEnabled, value, &AppSettings::suggestionSoundEnabledChanged);
    m_defaults.set(SettingsKeys::suggestionSoundEnabled, value);
}

// Zero is kept, as it is when settings are read; a larger value than 10 becomes 10.
void AppSettings::setAutoArchiveMinutes(qint64 value) {
    value = clamped(value, autoArchiveRange);
    assign(m_autoArchiveMinutes, value, &AppSettings::autoArchiveMinutesChanged);
    m_defaults.set(SettingsKeys::autoArchiveMinutes, value);
}

// NaN ends as the minimum here, whereas a stored NaN gives the default at start-up.
void AppSettings::setTextSizeMultiplier(double value) {
    value = clamped(value, textSizeMinimum, textSizeMaximum);
    assign(m_textSizeMultiplier, value, &AppSettings::textSizeMultiplierChanged);
    m_defaults.set(SettingsKeys::textSizeMultiplier, value);
}

void AppSettings::setAppearanceMode(AppearanceMode value) {
    assign(m_appearanceMode, value, &AppSettings::appearanceModeChanged);
    m_defaults.set(SettingsKeys::appearanceMode, rawValue(value));
    // Comes after assign, because applyAppearance takes the mode from the field.
    applyAppearance();
}

void AppSettings::setHotkeyKeyCode(qint64 value) {
    assign(m_hotkeyKeyCode, value, &AppSettings::hotkeyKeyCodeChanged);
    m_defaults.set(SettingsKeys::hotkeyKeyCode, value);
}

void AppSettings::setHotkeyModifiers(qint64 value) {
    assign(m_hotkeyModifiers, value, &AppSettings::hotkeyModifiersChanged);
    m_defaults.set(SettingsKeys::hotkeyModifiers, value);
}

void AppSettings::setSavedSpeakerNames(const SpeakerNames& value) {
    assign(m_savedSpeakerNames, value, &AppSettings::savedSpeakerNamesChanged);
    m_defaults.set(SettingsKeys::savedSpeakerNames, speakerNamesToVariant(value));
}

void AppSettings::setSplitPosition(double value) {
    value = clamped(value, splitPositionMinimum, splitPositionMaximum);
    assign(m_splitPosition, value, &AppSettings::splitPositionChanged);
    m_defaults.set(SettingsKeys::splitPosition, value);
}

void AppSettings::setCopilotPersona(const QString& value) {
    assign(m_copilotPersona, value, &AppSettings::copilotPersonaChanged);
    m_defaults.set(SettingsKeys::copilotPersona, value);
}

void AppSettings::setCopilotFocusKeywords(const QString& value) {
    assign(m_copilotFocusKeywords, value, &AppSettings::copilotFocusKeywordsChanged);
    m_defaults.set(SettingsKeys::copilotFocusKeywords, value);
}

void AppSettings::setSingleSpeakerMode(bool value) {
    assign(m_singleSpeakerMode, value, &AppSettings::singleSpeakerModeChanged);
    m_defaults.set(SettingsKeys::singleSpeakerMode, value);
}

void AppSettings::setLiveChatEnabled(bool value) {
    assign(m_liveChatEnabled, value, &AppSettings::liveChatEnabledChanged);
    m_defaults.set(SettingsKeys::liveChatEnabled, value);
}

// A QSet has no fixed order, so the stored list may be ordered differently after each write. That
// does no harm, since it is read back into a set.
void AppSettings::setEnabledCalendarIDs(const QSet<QString>& value) {
    assign(m_enabledCalendarIDs, value, &AppSettings::enabledCalendarIDsChanged);
    m_defaults.set(SettingsKeys::enabledCalendarIDs, QStringList(value.cbegin(), value.cend()));
}

void AppSettings::setAudioStoragePath(const QString& value) {
    assign(m_audioStoragePath, value, &AppSettings::audioStoragePathChanged);
    m_defaults.set(SettingsKeys::audioStoragePath, value);
}

// Changes only the choice: neither the model nor the key cache is touched. For a kind that needs a
// key, makeAIProvider returns null until apiKey, loadAPIKey or setAPIKey has put one into the
// cache.
void AppSettings::setAiProvider(AIProviderType value) {
    assign(m_aiProvider, value, &AppSettings::aiProviderChanged);
    m_defaults.set(SettingsKeys::aiProvider, rawValue(value));
}

void AppSettings::setAiModel(const QString& value) {
    assign(m_aiModel, value, &AppSettings::aiModelChanged);
    m_defaults.set(SettingsKeys::aiModel, value);
}

void AppSettings::setOllamaBaseURL(const QString& value) {
    assign(m_ollamaBaseURL, value, &AppSettings::ollamaBaseURLChanged);
    m_defaults.set(SettingsKeys::ollamaBaseURL, value);
}

// Asks the keychain on the calling thread when the cache has no entry, so it can block; loadAPIKey
// is the variant that does not.
QString AppSettings::apiKey(AIProviderType provider) {
    if (const auto cached = m_apiKeyCache.find(provider); cached != m_apiKeyCache.end())
        return cached->second;
    const QString account = apiKeyAccount(provider);
    auto loaded = m_keychain->load(account);
    // A failure returns an empty text but is not cached, so the next call asks again. An empty
    // text that the keychain did return is cached and ends the asking.
    if (!loaded) {
        reportKeychainFailure(loaded.error(), account);
        return QString();
    }
    putCachedAPIKey(provider, loaded.value());
    return loaded.value();
}

// Gives the same answer as apiKey but reads on the keychain queue. While it is suspended the store
// may change or be destroyed, so after the wait the code goes through self and checks again.
QCoro::Task<QString> AppSettings::loadAPIKey(AIProviderType provider) {
    // Copies: QCoro moves a co_returned non-const lvalue, which would empty the cache entry.
    if (const auto cached = m_apiKeyCache.find(provider); cached != m_apiKeyCache.end())
        co_return QString(cached->second);
    // A QPointer turns null when the object is destroyed, which a plain this would not show after
    // the wait.
    QPointer<AppSettings> self(this);
    const QString account = apiKeyAccount(provider);
    // Wrapping the result in KeyRead always fills the optional, so the code after the wait may
    // dereference it; the empty state exists only for QFuture.
    QFuture<KeyRead> reading =
        m_keychainQueue.run([keychain = m_keychain, account] { return KeyRead(keychain->load(account)); });
    const KeyRead answer = co_await reading;
    // The store is gone, so there is no cache to fill and nobody to report to. The caller still
    // gets the key, or an empty text after a failure.
    if (!self)
        co_return answer->valueOr(QString());
    // setAPIKey or another load may have filled the entry during the wait. That value wins, or a
    // key just typed would be replaced by the one read before it.
    if (const auto cached = self->m_apiKeyCache.find(provider); cached != self->m_apiKeyCache.end())
        co_return QString(cached->second);
    if (!answer->hasValue()) {
        self->reportKeychainFailure(answer->error(), account);
        co_return QString();
    }
    self->putCachedAPIKey(provider, answer->value());
    co_return answer->value();
}

// The cache comes first, so makeAIProvider can use the key at once, even while the save is pending
// or if it fails.
void AppSettings::setAPIKey(const QString& key, AIProviderType provider) {
    putCachedAPIKey(provider, key);
    queueKeychainWrite(key, apiKeyAccount(provider));
}

// Must be called before makeAIProvider, which returns null without a factory.
void AppSettings::setAIProviderFactory(AIProviderFactory factory) {
    m_providerFactory = std::move(factory);
}

// Builds a client from the settings as they are now; later changes do not go through this recipe,
// so callers ask again after one. Null means that no factory was set, that the key is missing or
// empty, or whatever the factory itself returned.
std::unique_ptr<AIProvider> AppSettings::makeAIProvider() const {
    if (!m_providerFactory) {
        console.warning() << "No provider factory was handed in; no AI provider client.";
        return nullptr;
    }
    AIProviderRecipe recipe;
    recipe.type = m_aiProvider;
    switch (m_aiProvider) {
    case AIProviderType::claudeCLI:
        break;
    case AIProviderType::ollama:
        // Handed over as stored, even if empty; checking the address is left to the factory.
        recipe.baseURL = m_ollamaBaseURL;
        break;
    case AIProviderType::anthropic:
    case AIProviderType::openAI:
    case AIProviderType::grok:
    case AIProviderType::gemini:
    case AIProviderType::openRouter: {
        // Looks in the cache only. A key that is in the keychain but not yet loaded counts as
        // missing, which keeps this const method from blocking.
        const auto cached = m_apiKeyCache.find(m_aiProvider);
        if (cached == m_apiKeyCache.end() || cached->second.isEmpty())
            return nullptr;
        recipe.apiKey = cached->second;
        break;
    }
    }
    return m_providerFactory(recipe);
}

// With the persona "Designer" and the keywords "budget" the result is two lines, "The user's
// role/context: Designer" and "Focus areas/keywords: budget". An empty setting leaves out its
// line, and with both empty the result is an empty text.
QString AppSettings::personaContext() const {
    // Blanks count as text: what the user typed is passed on unchanged.
    QStringList lines;
    if (!m_copilotPersona.isEmpty())
        lines.append(QStringLiteral("The user's role/context: ") + m_copilotPersona);
    if (!m_copilotFocusKeywords.isEmpty())
        lines.append(QStringLiteral("Focus areas/keywords: ") + m_copilotFocusKeywords);
    return lines.join(QLatin1Char('\n'));
}

// Maps the multiplier to a named size. The limits lie halfway between steps of 0.1, so a value
// such as 0.9 that is slightly off in binary still lands on its step: 0.8 is xSmall, 1.0 is medium
// and 1.4 is xxxLarge.
DynamicTypeSize AppSettings::dynamicTypeSize() const {
    const double m = m_textSizeMultiplier;
    if (m < 0.85)
        return DynamicTypeSize::xSmall;
    if (m < 0.95)
        return DynamicTypeSize::small;
    if (m < 1.05)
        return DynamicTypeSize::medium;
    if (m < 1.15)
        return DynamicTypeSize::large;
    if (m < 1.25)
        return DynamicTypeSize::xLarge;
    if (m < 1.35)
        return DynamicTypeSize::xxLarge;
    if (m < 1.45)
        return DynamicTypeSize::xxxLarge;
    // Takes everything from 1.45 up to the maximum of 1.6.
    return DynamicTypeSize::accessibility1;
}

// Keeps two things: the folder choice that resolvedVaultURL follows, and the path that is shown.
// The choice is written first, so a listener to vaultPathChanged that resolves the vault already
// gets the new folder.
void AppSettings::setVaultURL(const QUrl& folder) {
    // A folder that cannot be kept leaves the earlier choice in place; the shown path changes anyway.
    if (const auto choice = folderChoice(folder))
        m_defaults.set(SettingsKeys::vaultBookmarkData, *choice);
    setVaultPath(displayPath(folder));
}

// A stored folder choice decides alone. If that folder is gone the result is none, and the shown
// path is not tried in its place.
std::optional<QUrl> AppSettings::resolvedVaultURL() const {
    if (m_defaults.contains(SettingsKeys::vaultBookmarkData))
        return resolvedFolder(m_defaults, SettingsKeys::vaultBookmarkData);
    QString path = m_vaultPath;
    // Expands only the user's own home: "~/Notes" becomes the home path plus "/Notes", because
    // mid(1) keeps the slash. A form such as "~name/Notes" is left as it is.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    return existingFile(path);
}

// Same order as setVaultURL: the choice is stored before the path change is announced.
void AppSettings::setAudioStorageURL(const QUrl& folder) {
    if (const auto choice = folderChoice(folder))
        m_defaults.set(SettingsKeys::audioStorageBookmark, *choice);
    setAudioStoragePath(displayPath(folder));
}

// Follows the vault's rule: a stored choice has priority and does not fall back to the path when
// its folder is missing.
std::optional<QUrl> AppSettings::resolvedAudioStorageURL() const {
    if (m_defaults.contains(SettingsKeys::audioStorageBookmark))
        return resolvedFolder(m_defaults, SettingsKeys::audioStorageBookmark);
    return existingFile(m_audioStoragePath);
}

// For the vault "/data/Vault" and the subfolder "/Meetings" this gives "/data/Vault/Meetings/".
// Only the vault has to exist; the subfolder is neither checked nor created here.
std::optional<QUrl> AppSettings::meetingsFolderURL() const {
    const auto vault = resolvedVaultURL();
    if (!vault)
        return std::nullopt;
    // Appended, not resolved: a subfolder written with a leading "/" still stays inside the vault.
    QString path = vault->toLocalFile();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    QString subfolder = m_meetingsSubfolder;
    while (subfolder.startsWith(QLatin1Char('/')))
        subfolder.remove(0, 1);
    path += subfolder;
    // The final slash marks the path as a folder: QUrl::resolved would otherwise replace the last
    // part instead of adding to it. With an empty subfolder the slash is already there, and the
    // result is the vault itself.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return QUrl::fromLocalFile(path);
}

// Only stores the function. The current mode is not applied until applyAppearance is called or the
// mode is set again.
void AppSettings::setAppearanceApplier(std::function<void(AppearanceMode)> applier) {
    m_appearanceApplier = std::move(applier);
}

// Does nothing without an applier, so the settings also work where there is no user interface.
void AppSettings::applyAppearance() {
    if (m_appearanceApplier)
        m_appearanceApplier(m_appearanceMode);
}

} // namespace nuvra
