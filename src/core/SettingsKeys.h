/*
 * Holds two parallel lists of constants: the strings under which settings are stored, and the
 * values that stand in for them. A setting is tied to its default only by sharing an identifier
 * across the two namespaces, so adding or renaming one means changing both. The two folder keys
 * have no default here, and the two token defaults match keys that carry a legacy prefix. Being
 * inline, a constant is one object shared by the sources that include it.
 */
#pragma once

#include "core/AIProviderType.h"
#include "core/AppearanceMode.h"
#include "core/CaptureMode.h"
#include "core/MeetingTemplate.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

// The user-defaults keys of the settings store and the value each setting has when its key is
// missing or its stored value is out of range. Defaults are never written to the store: a key
// appears only once its setting is assigned.
namespace nuvra::SettingsKeys {

// The stored string differs from the identifier here, as it does for suggestionSoundEnabled.
// Values are found by the string: renaming the identifier leaves saved values reachable, while
// changing the string makes a saved setting read as missing and fall back to its default.
inline constexpr auto vaultPath = "vaultPathDisplay";
inline constexpr auto meetingsSubfolder = "meetingsSubfolder";
inline constexpr auto captureMode = "captureMode";
inline constexpr auto selectedMicID = "selectedMicID";
inline constexpr auto suggestionIntervalSeconds = "suggestionIntervalSeconds";
inline constexpr auto silenceStopSeconds = "silenceStopSeconds";
inline constexpr auto suggestionVerbosity = "suggestionVerbosity";
inline constexpr auto hasCompletedOnboarding = "hasCompletedOnboarding";
inline constexpr auto meetingTemplate = "meetingTemplate";
inline constexpr auto calendarEnabled = "calendarEnabled";
inline constexpr auto notionParentPageID = "notionParentPageID";
inline constexpr auto linearTeamID = "linearTeamID";
inline constexpr auto crashReportingEnabled = "crashReportingEnabled";
inline constexpr auto speechLanguage = "speechLanguage";
inline constexpr auto audioRecordingEnabled = "audioRecordingEnabled";
inline constexpr auto suggestionSoundEnabled = "suggestionSound";
inline constexpr auto autoArchiveMinutes = "autoArchiveMinutes";
inline constexpr auto textSizeMultiplier = "textSizeMultiplier";
inline constexpr auto appearanceMode = "appearanceMode";
inline constexpr auto hotkeyKeyCode = "hotkeyKeyCode";
inline constexpr auto hotkeyModifiers = "hotkeyModifiers";
inline constexpr auto savedSpeakerNames = "savedSpeakerNames";
inline constexpr auto splitPosition = "splitPosition";
inline constexpr auto copilotPersona = "copilotPersona";
inline constexpr auto copilotFocusKeywords = "copilotFocusKeywords";
inline constexpr auto singleSpeakerMode = "singleSpeakerMode";
inline constexpr auto liveChatEnabled = "liveChatEnabled";
inline constexpr auto enabledCalendarIDs = "enabledCalendarIDs";
inline constexpr auto audioStoragePath = "audioStoragePath";
inline constexpr auto aiProvider = "aiProvider";
inline constexpr auto aiModel = "aiModel";
inline constexpr auto ollamaBaseURL = "ollamaBaseURL";

// The chosen folders themselves (absolute paths); the path settings above are only their display.
inline constexpr auto vaultBookmarkData = "vaultBookmarkData";
inline constexpr auto audioStorageBookmark = "audioStorageBookmark";

// Old versions kept these tokens in the preferences; they are moved to the keychain at start-up.
inline constexpr auto legacyNotionAPIToken = "notionAPIToken";
inline constexpr auto legacyLinearAPIToken = "linearAPIToken";

} // namespace nuvra::SettingsKeys

namespace nuvra::SettingsDefaults {

inline const QString vaultPath = QStringLiteral("~/Nuvra-Vault");
inline const QString meetingsSubfolder = QStringLiteral("Context/Meetings");
inline const CaptureMode captureMode = CaptureMode::memo;
// No value at all, which stays distinct from a stored empty string.
inline const std::optional<QString> selectedMicID = std::nullopt;
inline const qint64 suggestionIntervalSeconds = 30;
inline const qint64 silenceStopSeconds = 120;
inline const qint64 suggestionVerbosity = 1;
// A store without the key therefore reads as onboarding still to be done.
inline const bool hasCompletedOnboarding = false;
// An enumerator, not its stored form: the store holds the raw value, "general" for this case.
inline const MeetingTemplate meetingTemplate = MeetingTemplate::general;
inline const bool calendarEnabled = false;
inline const QString notionAPIToken = QString();
inline const QString notionParentPageID = QString();
inline const QString linearAPIToken = QString();
inline const QString linearTeamID = QString();
// On until assigned otherwise, since a missing key takes this value.
inline const bool crashReportingEnabled = true;
// Written with a hyphen, unlike QLocale::name(), which would give "en_US".
inline const QString speechLanguage = QStringLiteral("en-US");
inline const bool audioRecordingEnabled = false;
inline const bool suggestionSoundEnabled = true;
// In minutes, going by its name, while the interval and silence settings above are in seconds; do
// not compare them without converting.
inline const qint64 autoArchiveMinutes = 3;
inline const double textSizeMultiplier = 1.0;
inline const AppearanceMode appearanceMode = AppearanceMode::system;
inline const qint64 hotkeyKeyCode = 40;
inline const qint64 hotkeyModifiers = 768;
inline const QMap<QString, QString> savedSpeakerNames = QMap<QString, QString>();
inline const double splitPosition = 300.0;
inline const QString copilotPersona = QString();
inline const QString copilotFocusKeywords = QString();
inline const bool singleSpeakerMode = false;
inline const bool liveChatEnabled = false;
inline const QSet<QString> enabledCalendarIDs = QSet<QString>();
inline const QString audioStoragePath = QString();
inline const AIProviderType aiProvider = AIProviderType::anthropic;
// Goes with the default provider above. Change the two together, or a fresh store could pair a
// provider with a model name it does not offer.
inline const QString aiModel = QStringLiteral("claude-sonnet-4-20250514");
// Port 11434 on the local machine is where Ollama listens by default. There is no trailing slash,
// so a path appended to this must bring its own.
inline const QString ollamaBaseURL = QStringLiteral("http://localhost:11434");

} // namespace nuvra::SettingsDefaults
