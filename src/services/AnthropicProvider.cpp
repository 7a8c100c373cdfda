/*
 * Turns a system prompt and a user message into one JSON POST and hands back the text that the
 * shared base class finds in the reply by replyPath. An empty key ends the call before a request
 * is built.
 */
#include "services/AnthropicProvider.h"

namespace nuvra {

AnthropicProvider::AnthropicProvider(QString apiKey, QUrl baseUrl)
    : WebAIProvider(std::move(baseUrl), std::chrono::seconds(60))
    , m_apiKey(std::move(apiKey)) {}

const WebAIProvider::ReplyPath& AnthropicProvider::replyPath() {
    static const ReplyPath path = {"content", first, "text"};
    return path;
}

QCoro::Task<Result<QString>> AnthropicProvider::sendMessage(QString system, QString userMessage,
                                                            QString model) {
    if (m_apiKey.isEmpty())
        co_return AIProviderError::noAPIKey();
    // The system prompt is a top-level field here, so the messages array holds the user's turn
    // alone.
    nlohmann::ordered_json body = {
        {"model", model.toStdString()},
        {"max_tokens", 4096},
        {"system", system.toStdString()},
        {"messages",
         nlohmann::ordered_json::array({{{"role", "user"}, {"content", userMessage.toStdString()}}})},
    };
    Headers headers{{QByteArrayLiteral("x-api-key"), m_apiKey.toUtf8()},
                    {QByteArrayLiteral("anthropic-version"), QByteArrayLiteral("2023-06-01")}};
    auto posting = postJson(joined(baseUrl(), QStringLiteral("/v1/messages")), std::move(headers),
                            std::move(body), replyPath());
    co_return co_await posting;
}

} // namespace nuvra
