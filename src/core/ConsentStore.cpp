/*
 * Stores each acknowledgement as a flag with its details beside it, and reads the parts back
 * straight from the defaults. The recording notice also keeps its version, which
 * hasRecordingConsent() checks together with the flag.
 */
#include "core/ConsentStore.h"

#include <QCoreApplication>

namespace nuvra {

bool hasRecordingConsent(const UserDefaults& defaults) {
    if (!defaults.boolean(ConsentKeys::recordingConsentAcknowledged))
        return false;
    // Compared with 0, not with the current version: consent given to version 1 still counts once
    // that constant is raised to 2.
    return defaults.integer(ConsentKeys::recordingConsentVersion) > 0;
}

void recordRecordingConsent(UserDefaults defaults) {
    defaults.set(ConsentKeys::recordingConsentAcknowledged, true);
    defaults.set(ConsentKeys::recordingConsentTimestamp, QDateTime::currentDateTimeUtc());
    defaults.set(ConsentKeys::recordingConsentAppVersion, QCoreApplication::applicationVersion());
    // The flag alone is not enough: hasRecordingConsent() also needs this version above 0.
    defaults.set(ConsentKeys::recordingConsentVersion, currentRecordingConsentVersion);
}

std::optional<QDateTime> recordingConsentTimestamp(const UserDefaults& defaults) {
    return defaults.date(ConsentKeys::recordingConsentTimestamp);
}

void acknowledgeLiveChat(UserDefaults defaults) {
    defaults.set(ConsentKeys::liveChatAcknowledged, true);
    defaults.set(ConsentKeys::liveChatAcknowledgedTimestamp, QDateTime::currentDateTimeUtc());
    defaults.set(ConsentKeys::liveChatEnabled, true);
}

std::optional<QDateTime> liveChatAcknowledgedTimestamp(const UserDefaults& defaults) {
    return defaults.date(ConsentKeys::liveChatAcknowledgedTimestamp);
}

namespace consentURL {

QUrl terms() {
    // Built once, on the first call, and then handed out as cheap shared copies.
    static const QUrl url(QStringLiteral("https://nuvra.app/terms"));
    return url;
}

QUrl privacy() {
    static const QUrl url(QStringLiteral("https://nuvra.app/privacy"));
    return url;
}

QUrl recordingLaws() {
    static const QUrl url(QStringLiteral("https://nuvra.app/recording-laws"));
    return url;
}

} // namespace consentURL

} // namespace nuvra
