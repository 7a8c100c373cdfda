#include "services/WebAIProvider.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <memory>
#include <utility>

namespace nuvra {

namespace {

// Qt reports an answered request with a 4xx or 5xx status as an error too; those errors only
// restate the status, which the frame reads itself. Only these mean that no complete answer came.
// A 407 is such a status too: it came with a body of its own, which says more than Qt's paraphrase.
bool isTransportFailure(QNetworkReply::NetworkError error) {
    if (error == QNetworkReply::NoError)
        return false;
    const bool statusError =
        (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
        error == QNetworkReply::ProtocolInvalidOperationError ||
        error == QNetworkReply::ProxyAuthenticationRequiredError ||
        (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    return !statusError;
}

// HTTP forbids these in a field value; Qt would send them as they are.
bool isSendableHeaderValue(const QByteArray& value) {
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

QString unsendableKeyDescription() {
    return QStringLiteral("The API key contains a line break or a control character, so it cannot be sent. "
                          "Enter the key again in Settings > AI.");
}

} // namespace

WebAIProvider::WebAIProvider(QUrl baseUrl, std::chrono::milliseconds timeout)
    : m_baseUrl(std::move(baseUrl))
    , m_timeout(timeout) {}

QUrl WebAIProvider::joined(const QUrl& base, const QString& path) {
    QUrl url = base;
    QString basePath = base.path();
    if (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path);
    return url;
}

QCoro::Task<WebAIProvider::Exchange> WebAIProvider::exchange(QUrl url, QByteArray verb, Headers headers,
                                                             QByteArray body,
                                                             std::chrono::milliseconds timeout) {
    QNetworkRequest request(url);
    // Every status other than 200 is the caller's to see, a redirect included.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(timeout.count()));
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);

    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(verb == "GET" ? manager.get(request)
                                                       : manager.sendCustomRequest(request, verb, body));
    co_await reply.get();

    Exchange result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto error = reply->error();
    if (isTransportFailure(error) || !status.isValid()) {
        if (error == QNetworkReply::NoError) {
            // An answer that is not HTTP at all: no status to read.
            co_return result;
        }
        // Nothing here aborts a request, so a cancelled one was cut off by the transfer time-out.
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError) {
            result.failure = Exchange::Failure::timedOut;
            result.failureDescription = QStringLiteral("The request timed out.");
        } else if (error == QNetworkReply::ConnectionRefusedError) {
            result.failure = Exchange::Failure::refused;
            result.failureDescription = reply->errorString();
        } else {
            result.failure = Exchange::Failure::other;
            result.failureDescription = reply->errorString();
        }
        co_return result;
    }
    result.status = status.toInt();
    result.body = reply->readAll();
    co_return result;
}

QCoro::Task<Result<QString>> WebAIProvider::postJson(QUrl url, Headers headers, nlohmann::ordered_json body,
                                                     ReplyPath replyPath) {
    // A key pasted with its line break would end its header early, and whatever follows would go
    // out as headers of its own; such a request is not sent at all.
    for (const auto& header : std::as_const(headers)) {
        if (!isSendableHeaderValue(header.second))
            co_return AIProviderError::networkError(unsendableKeyDescription());
    }
    headers.prepend({"Content-Type", "application/json"});
    // Replacing rather than throwing on text that is not UTF-8 keeps exceptions out of the event
    // loop; a QString always converts to valid UTF-8, so nothing is replaced in practice.
    const std::string serialised =
        body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    const Exchange answer = co_await exchange(std::move(url), "POST", std::move(headers),
                                              QByteArray::fromStdString(serialised), m_timeout);
    if (answer.failure != Exchange::Failure::none)
        co_return transportError(answer);
    if (!answer.status)
        co_return AIProviderError::invalidResponse();
    if (*answer.status != 200)
        co_return AIProviderError::httpError(*answer.status, errorBodyText(answer.body));
    if (auto text = textAt(answer.body, replyPath))
        co_return *text;
    co_return AIProviderError::invalidResponse();
}

AIProviderError WebAIProvider::transportError(const Exchange& exchange) const {
    return AIProviderError::networkError(exchange.failureDescription);
}

nlohmann::ordered_json WebAIProvider::chatMessages(const QString& system, const QString& userMessage) {
    // The system message goes even when empty: the services treat the two-message shape alike.
    return nlohmann::ordered_json::array({
        {{"role", "system"}, {"content", system.toStdString()}},
        {{"role", "user"}, {"content", userMessage.toStdString()}},
    });
}

QString WebAIProvider::errorBodyText(const QByteArray& body) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(body);
    if (decoder.hasError())
        return QStringLiteral("Unknown error");
    return text;
}

std::optional<QString> WebAIProvider::textAt(const QByteArray& body, const ReplyPath& path) {
    // nlohmann rejects text that is not valid UTF-8, where Qt's parser would quietly replace it.
    const auto json = nlohmann::json::parse(body.cbegin(), body.cend(), nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    const nlohmann::json* node = &json;
    for (const auto& step : path) {
        if (const auto* member = std::get_if<const char*>(&step.step)) {
            if (!node->is_object())
                return std::nullopt;
            const auto found = node->find(*member);
            if (found == node->end())
                return std::nullopt;
            node = &*found;
        } else {
            if (!node->is_array() || node->empty())
                return std::nullopt;
            // Only the first element is read, but the list as a whole must be of objects.
            for (const auto& element : *node) {
                if (!element.is_object())
                    return std::nullopt;
            }
            node = &node->front();
        }
    }
    if (!node->is_string())
        return std::nullopt;
    return QString::fromStdString(node->get_ref<const std::string&>());
}

} // namespace nuvra
