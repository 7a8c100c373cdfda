/*
 * Sends a system text and a user message as one JSON POST and hands back the text found in the
 * answer. An empty key or an unusable URL ends the request before anything is posted. Each body
 * carries only the current message, with no earlier turns.
 */
#include "services/GeminiProvider.h"

namespace nuvra {

GeminiProvider::GeminiProvider(QString apiKey, QUrl baseUrl)
    : WebAIProvider(std::move(baseUrl), std::chrono::seconds(60))
    , m_apiKey(std::move(apiKey)) {}

std::optional<QUrl> GeminiProvider::endpoint(const QString& model) const {
    // The trailing slash goes because the path appended next begins with its own.
    QByteArray base = baseUrl().toEncoded(QUrl::StripTrailingSlash);
    const QByteArray encoded = base + "/v1beta/models/" + QUrl::toPercentEncoding(model) +
                               ":generateContent?key=" + QUrl::toPercentEncoding(m_apiKey);
    // A model "a/b" arrives here as "a%2Fb"; strict parsing rejects malformed text instead of
    // repairing it.
    QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

const WebAIProvider::ReplyPath& GeminiProvider::replyPath() {
    static const ReplyPath path = {"candidates", first, "content", "parts", first, "text"};
    return path;
}

QCoro::Task<Result<QString>> GeminiProvider::sendMessage(QString system, QString userMessage, QString model) {
    if (m_apiKey.isEmpty())
        co_return AIProviderError::noAPIKey();
    const auto url = endpoint(model);
    if (!url)
        co_return AIProviderError::invalidResponse();
    // Both texts take the same shape: {"parts":[{"text":"..."}]}.
    const auto parts = [](const QString& text) {
        return nlohmann::ordered_json{
            {"parts", nlohmann::ordered_json::array({{{"text", text.toStdString()}}})}};
    };
    nlohmann::ordered_json body = {
        {"systemInstruction", parts(system)},
        {"contents", nlohmann::ordered_json::array({parts(userMessage)})},
        {"generationConfig", {{"maxOutputTokens", 4096}}},
    };
    auto posting = postJson(*url, {}, std::move(body), replyPath());
    co_return co_await posting;
}

} // namespace nuvra
