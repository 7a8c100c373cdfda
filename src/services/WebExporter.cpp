/*
 * Packs a JSON object, a bearer token and a verb into one HTTP request for the exporter's client,
 * and puts into words a transport failure that brought no HTTP answer.
 */
#include "services/WebExporter.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <chrono>

namespace nuvra {

namespace {

constexpr std::chrono::milliseconds requestTimeout = std::chrono::seconds(60);

} // namespace

WebExporter::WebExporter(QUrl baseUrl, QObject* parent)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl)) {}

// The token and the body come by reference but are read in full before the call returns, so a
// caller's temporaries need not outlive it.
QCoro::Task<JsonHttpClient::Response> WebExporter::sendJson(QUrl url, QByteArray verb, const QString& token,
                                                            const QJsonObject& body,
                                                            JsonHttpClient::Headers extraHeaders) {
    JsonHttpClient::Headers headers{
        {QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8()},
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
    };
    headers += extraHeaders;
    JsonHttpClient::Request request;
    request.url = std::move(url);
    request.verb = std::move(verb);
    request.headers = std::move(headers);
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.timeout = requestTimeout;
    // Not a coroutine itself: the client's task owns the request from here on.
    return m_http.send(std::move(request));
}

// Only notHttp gets a fixed, translatable text; the other kinds pass on the transport's own
// description unchanged.
QString WebExporter::transportFailureText(const JsonHttpClient::TransportFailure& failure) {
    if (failure.kind == JsonHttpClient::TransportFailure::Kind::notHttp)
        return QCoreApplication::translate("WebExporter", "Invalid response");
    return failure.description;
}

} // namespace nuvra
