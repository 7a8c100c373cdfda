/*
 * Builds the error values for failed provider calls and words them for the user. Each factory sets
 * the kind and fills only the payload that kind carries, leaving the other fields at their
 * defaults. errorDescription() later picks the sentence by kind and reads just that payload, so a
 * kind and its fields have to be set together.
 */
#include "core/AIProviderError.h"

namespace nuvra {

AIProviderError AIProviderError::httpError(int statusCode, QString body) {
    AIProviderError error(Kind::httpError);
    error.m_statusCode = statusCode;
    // Kept for every status, though the description leaves it out for 401 and 429; there it is
    // reachable only through body().
    error.m_body = std::move(body);
    return error;
}

AIProviderError AIProviderError::networkError(QString underlyingDescription) {
    AIProviderError error(Kind::networkError);
    error.m_underlyingDescription = std::move(underlyingDescription);
    return error;
}

AIProviderError AIProviderError::serviceUnavailable(QString serviceName) {
    AIProviderError error(Kind::serviceUnavailable);
    error.m_serviceName = std::move(serviceName);
    return error;
}

AIProviderError AIProviderError::noAPIKey() {
    return AIProviderError(Kind::noAPIKey);
}

AIProviderError AIProviderError::invalidResponse() {
    return AIProviderError(Kind::invalidResponse);
}

AIProviderError AIProviderError::timedOut(QString serviceName, std::chrono::milliseconds waited) {
    AIProviderError error(Kind::timedOut);
    error.m_serviceName = std::move(serviceName);
    error.m_waited = waited;
    return error;
}

AIProviderError AIProviderError::replyTooLarge(qint64 limitBytes) {
    AIProviderError error(Kind::replyTooLarge);
    error.m_limitBytes = limitBytes;
    return error;
}

namespace {

// "120 s"; a test's short wait keeps its fraction ("0.4 s").
QString secondsText(std::chrono::milliseconds waited) {
    // Dividing as double keeps the fraction: 400 ms gives "0.4 s", while 120000 ms gives "120 s"
    // without trailing zeros.
    return QString::number(double(waited.count()) / 1000.0) + QStringLiteral(" s");
}

QString sizeText(qint64 bytes) {
    constexpr qint64 megabyte = 1024 * 1024;
    // Exactly 1048576 bytes already reads "1 MB", and 1572864 reads "1.5 MB"; 524288 stays below
    // the limit and reads "512 KB".
    if (bytes >= megabyte)
        return QString::number(double(bytes) / double(megabyte)) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1024.0) + QStringLiteral(" KB");
}

} // namespace

QString AIProviderError::errorDescription() const {
    // Texts from the network side are appended, never passed through QString::arg(): a body or a
    // transport message may well contain "%1".
    switch (m_kind) {
    case Kind::httpError:
        // A rejected key and a rate limit get advice instead of the body, which only repeats
        // the service's own wording of the same thing.
        if (m_statusCode == 401)
            return QStringLiteral("Invalid API key. Check your key in Settings > AI.");
        if (m_statusCode == 429)
            return QStringLiteral("Rate limited. Wait a moment and try again.");
        // Status 500 with the body "overloaded" gives "API error (500): overloaded"; an empty body
        // leaves nothing after the colon.
        return QStringLiteral("API error (") + QString::number(m_statusCode) + QStringLiteral("): ") + m_body;
    case Kind::networkError:
        return QStringLiteral("Network error: ") + m_underlyingDescription;
    case Kind::serviceUnavailable:
        return m_serviceName + QStringLiteral(" is not available. Check that it's running.");
    case Kind::noAPIKey:
        return QStringLiteral("No API key configured. Add your key in Settings > AI.");
    case Kind::invalidResponse:
        return QStringLiteral("Received an invalid response from the AI service.");
    case Kind::timedOut:
        return m_serviceName + QStringLiteral(" did not answer within ") + secondsText(m_waited) +
               QStringLiteral(".");
    case Kind::replyTooLarge:
        return QStringLiteral("The AI service's answer was larger than ") + sizeText(m_limitBytes) +
               QStringLiteral(", so it was refused.");
    }
    // Each kind returns from its own case, and a new kind needs one too: in a release build the
    // compiler may assume this point is never reached, so falling through to it is undefined
    // behaviour.
    Q_UNREACHABLE();
}

} // namespace nuvra
