#pragma once

#include "core/UserDefaults.h"

#include <QDateTime>
#include <QUrl>

#include <optional>

// The acknowledgements that gate recording and live chat, kept in the user defaults under keys of
// their own. Nothing ever withdraws an acknowledgement: once given it stays. Every call reads or
// writes the store directly; there is no cache, so the answer is always the stored one.
namespace nuvra {

namespace ConsentKeys {
inline constexpr auto recordingConsentAcknowledged = "nuvra.recordingConsentAcknowledged";
inline constexpr auto recordingConsentTimestamp = "nuvra.recordingConsentTimestamp";
inline constexpr auto recordingConsentAppVersion = "nuvra.recordingConsentAppVersion";
inline constexpr auto recordingConsentVersion = "nuvra.recordingConsentVersion";
inline constexpr auto liveChatAcknowledged = "nuvra.liveChatAcknowledged";
inline constexpr auto liveChatAcknowledgedTimestamp = "nuvra.liveChatAcknowledgedTimestamp";
inline constexpr auto liveChatEnabled = "nuvra.liveChatEnabled";
} // namespace ConsentKeys

// The version of the recording-consent notice the user is shown now.
inline constexpr int currentRecordingConsentVersion = 1;

// True only when the acknowledgement is stored as true with a notice version above 0.
bool hasRecordingConsent(const UserDefaults& defaults = UserDefaults::standard());
void recordRecordingConsent(UserDefaults defaults = UserDefaults::standard());
std::optional<QDateTime> recordingConsentTimestamp(const UserDefaults& defaults = UserDefaults::standard());

// Records that the user read the live-chat disclosure. It does not switch live chat on: that is
// the settings store's liveChatEnabled, which the disclosure's caller sets.
void acknowledgeLiveChat(UserDefaults defaults = UserDefaults::standard());
std::optional<QDateTime>
liveChatAcknowledgedTimestamp(const UserDefaults& defaults = UserDefaults::standard());

// The legal pages on the product's web site that the notices and the privacy settings open.
namespace consentURL {
QUrl terms();
QUrl privacy();
QUrl recordingLaws();
} // namespace consentURL

} // namespace nuvra
