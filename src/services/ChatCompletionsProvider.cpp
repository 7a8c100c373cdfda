/*
 * Posts a system and a user message as one JSON request to a path chosen by the subclass and
 * returns the text that replyPath picks from the answer. With an empty key no request is made.
 */
#include "services/ChatCompletionsProvider.h"

namespace nuvra {

ChatCompletionsProvider::ChatCompletionsProvider(QString apiKey, QUrl baseUrl, QString path,
                                                 Headers extraHeaders)
    : WebAIProvider(std::move(baseUrl), std::chrono::seconds(60))
    , m_apiKey(std::move(apiKey))
    , m_path(std::move(path))
    , m_extraHeaders(std::move(extraHeaders)) {}

const WebAIProvider::ReplyPath& ChatCompletionsProvider::replyPath() {
    // In {"choices":[{"message":{"content":"Hi"}}]} this path leads to "Hi".
    static const ReplyPath path = {"choices", first, "message", "content"};
    return path;
}

QCoro::Task<Result<QString>> ChatCompletionsProvider::sendMessage(QString system, QString userMessage,
                                                                  QString model) {
    if (m_apiKey.isEmpty())
        co_return AIProviderError::noAPIKey();
    nlohmann::ordered_json body = {
        {"model", model.toStdString()},
        {"messages", chatMessages(system, userMessage)},
        {"max_tokens", 4096},
    };
    Headers headers{{"Authorization", "Bearer " + m_apiKey.toUtf8()}};
    // The bearer header is set first and the subclass's own are added to it; by default there are
    // none.
    headers += m_extraHeaders;
    auto posting = postJson(joined(baseUrl(), m_path), std::move(headers), std::move(body), replyPath());
    co_return co_await posting;
}

} // namespace nuvra
