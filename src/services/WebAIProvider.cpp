#include "services/WebAIProvider.h"

#include <utility>

namespace nuvra {

namespace {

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
    // The time-out also bounds the whole exchange: a server that trickles a byte now and then would
    // otherwise hold a caller (the stop of a recording waits for its summary) for ever.
    JsonHttpClient::Request request{std::move(url),     QByteArrayLiteral("POST"),
                                    std::move(headers), QByteArray::fromStdString(serialised),
                                    m_timeout,          m_timeout};
    auto sending = m_http.send(std::move(request));
    const auto response = co_await sending;
    if (!response) {
        const auto& failure = response.error();
        // The client is being destroyed: nothing of it may be touched, its virtual mapping included.
        if (failure.kind == JsonHttpClient::TransportFailure::Kind::clientDestroyed)
            co_return AIProviderError::networkError(failure.description);
        // An answer that is not HTTP at all has no status to read.
        if (failure.kind == JsonHttpClient::TransportFailure::Kind::notHttp)
            co_return AIProviderError::invalidResponse();
        // Neither is a fault of the network, and saying so would send the user to check the wrong
        // thing: the service was reached, and was too slow or said too much.
        if (failure.kind == JsonHttpClient::TransportFailure::Kind::timedOut)
            co_return AIProviderError::timedOut(serviceName(), m_timeout);
        if (failure.kind == JsonHttpClient::TransportFailure::Kind::tooLarge)
            co_return AIProviderError::replyTooLarge(JsonHttpClient::defaultMaximumBodyBytes);
        co_return transportError(failure);
    }
    co_return replyText(*response, replyPath);
}

Result<QString> WebAIProvider::replyText(const JsonHttpClient::Answer& answer, const ReplyPath& path) {
    if (answer.status != 200)
        return AIProviderError::httpError(answer.status, errorBodyText(answer.body));
    if (auto text = textAt(answer.json, path))
        return *text;
    return AIProviderError::invalidResponse();
}

QString WebAIProvider::serviceName() const {
    return QStringLiteral("The AI service");
}

AIProviderError WebAIProvider::transportError(const JsonHttpClient::TransportFailure& failure) const {
    return AIProviderError::networkError(failure.description);
}

nlohmann::ordered_json WebAIProvider::chatMessages(const QString& system, const QString& userMessage) {
    // The system message goes even when empty: the services treat the two-message shape alike.
    return nlohmann::ordered_json::array({
        {{"role", "system"}, {"content", system.toStdString()}},
        {{"role", "user"}, {"content", userMessage.toStdString()}},
    });
}

QString WebAIProvider::errorBodyText(const QByteArray& body) {
    return JsonHttpClient::bodyText(body, QStringLiteral("Unknown error"));
}

std::optional<QString> WebAIProvider::textAt(const nlohmann::json& body, const ReplyPath& path) {
    if (!body.is_object())
        return std::nullopt;
    const nlohmann::json* node = &body;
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
