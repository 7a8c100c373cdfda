#pragma once

#include "services/JsonHttpClient.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

namespace nuvra {

// What the Notion and Linear exporters share: a base address, one JsonHttpClient for the exporter's
// whole life, requests that carry the user's token as a bearer and a compact JSON body, and an error
// that keeps the case, the status and the text that came with it.
//
// A request in flight when the exporter goes ends with a transport failure of kind clientDestroyed;
// the exporter's coroutine must then touch nothing of itself.
class WebExporter : public QObject {
public:
    // The part of an exporter's error that every exporter has; each exporter names its own cases and
    // words them for the user.
    template <typename ErrorKind> class ErrorBase {
    public:
        using Kind = ErrorKind;

        Kind kind() const { return m_kind; }
        int statusCode() const { return m_statusCode; }
        QString message() const { return m_message; }

        friend bool operator==(const ErrorBase&, const ErrorBase&) = default;

    protected:
        explicit ErrorBase(Kind kind, int statusCode = 0, QString message = {})
            : m_kind(kind)
            , m_statusCode(statusCode)
            , m_message(std::move(message)) {}

        Kind m_kind;
        int m_statusCode = 0;
        QString m_message;
    };

protected:
    explicit WebExporter(QUrl baseUrl, QObject* parent = nullptr);

    const QUrl& baseUrl() const { return m_baseUrl; }

    // Sends body to url with the token as it is and the extra headers after the shared ones. The task
    // ends when the answer is complete; it holds nothing of the exporter's but its client.
    QCoro::Task<JsonHttpClient::Response> sendJson(QUrl url, QByteArray verb, const QString& token,
                                                   const QJsonObject& body,
                                                   JsonHttpClient::Headers extraHeaders = {});

    // What to tell the user of a request that got no HTTP answer: the transport's words, or that the
    // answer was unreadable when something answered without HTTP.
    static QString transportFailureText(const JsonHttpClient::TransportFailure& failure);

private:
    QUrl m_baseUrl;
    JsonHttpClient m_http;
};

} // namespace nuvra
