#pragma once

#include <QString>

#include <chrono>

namespace nuvra {

// How a call to a web or Ollama provider failed. Callers branch on kind() (a rejected key is
// handled differently from a dropped connection) and show errorDescription() to the user.
class AIProviderError {
public:
    enum class Kind {
        httpError,
        networkError,
        serviceUnavailable,
        noAPIKey,
        invalidResponse,
        timedOut,
        replyTooLarge
    };

    // The service answered, but not with 200.
    static AIProviderError httpError(int statusCode, QString body);
    // The request was not sent or no answer came; takes the transport's own localized text
    // (QNetworkReply::errorString()), which the message passes on as it stands.
    static AIProviderError networkError(QString underlyingDescription);
    // A local service (the Ollama server) cannot be reached; takes its name as the user knows it.
    static AIProviderError serviceUnavailable(QString serviceName);
    static AIProviderError noAPIKey();
    // The answer came but does not read as the reply the client expects.
    static AIProviderError invalidResponse();
    // The service took the request but had not answered it whole when its time was up: a silent
    // or trickling server, not a broken connection. Takes the service's name as the user knows it
    // and the time it had.
    static AIProviderError timedOut(QString serviceName, std::chrono::milliseconds waited);
    // The answer was refused while it arrived for being larger than limitBytes.
    static AIProviderError replyTooLarge(qint64 limitBytes);

    Kind kind() const { return m_kind; }
    // Each payload is empty (0 for the status) unless the error is of the kind that carries it.
    int statusCode() const { return m_statusCode; }
    QString body() const { return m_body; }
    QString underlyingDescription() const { return m_underlyingDescription; }
    QString serviceName() const { return m_serviceName; }
    std::chrono::milliseconds waited() const { return m_waited; }
    qint64 limitBytes() const { return m_limitBytes; }

    QString errorDescription() const;

    friend bool operator==(const AIProviderError&, const AIProviderError&) = default;

private:
    explicit AIProviderError(Kind kind)
        : m_kind(kind) {}

    Kind m_kind;
    int m_statusCode = 0;
    QString m_body;
    QString m_underlyingDescription;
    QString m_serviceName;
    std::chrono::milliseconds m_waited{0};
    qint64 m_limitBytes = 0;
};

} // namespace nuvra
