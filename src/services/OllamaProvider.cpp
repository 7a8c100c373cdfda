#include "services/OllamaProvider.h"

namespace nuvra {

namespace {

const QString ollamaName = QStringLiteral("Ollama");

} // namespace

OllamaProvider::OllamaProvider(QString baseURL)
    : WebAIProvider(QUrl(baseURL), std::chrono::seconds(120))
    , m_baseURL(std::move(baseURL)) {}

std::optional<QUrl> OllamaProvider::endpoint(const char* path) const {
    // Joined as text, so a base ending in "/" gives a double slash, which the server accepts.
    QUrl url(m_baseURL + QLatin1String(path), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

const WebAIProvider::ReplyPath& OllamaProvider::replyPath() {
    static const ReplyPath path = {"message", "content"};
    return path;
}

QCoro::Task<Result<QString>> OllamaProvider::sendMessage(QString system, QString userMessage, QString model) {
    const auto url = endpoint("/api/chat");
    // An address that is no URL cannot reach the server; the message sends the user to check it.
    if (!url)
        co_return AIProviderError::serviceUnavailable(ollamaName);
    nlohmann::ordered_json body = {
        {"model", model.toStdString()},
        {"messages", chatMessages(system, userMessage)},
        {"stream", false},
    };
    auto posting = postJson(*url, {}, std::move(body), replyPath());
    co_return co_await posting;
}

QString OllamaProvider::serviceName() const {
    return ollamaName;
}

AIProviderError OllamaProvider::transportError(const JsonHttpClient::TransportFailure& failure) const {
    using Kind = JsonHttpClient::TransportFailure::Kind;
    // A server that is slow to answer is running; only one that refuses is not.
    if (failure.kind == Kind::refused)
        return AIProviderError::serviceUnavailable(ollamaName);
    return WebAIProvider::transportError(failure);
}

QCoro::Task<QList<AIModel>> OllamaProvider::fetchModels() {
    const auto url = endpoint("/api/tags");
    if (!url)
        co_return {};
    auto asking = http().send({*url, QByteArrayLiteral("GET"), {}, {}, m_modelListTimeout});
    const auto response = co_await asking;
    if (!response || response->status != 200)
        co_return {};
    co_return modelsFromTags(response->body);
}

QList<AIModel> OllamaProvider::modelsFromTags(const QByteArray& body) {
    const auto json = JsonHttpClient::parseBody(body);
    if (json.is_discarded() || !json.is_object())
        return {};
    const auto models = json.find("models");
    if (models == json.end() || !models->is_array())
        return {};
    // "An array of objects": one stray element makes the whole answer unexpected.
    for (const auto& element : *models) {
        if (!element.is_object())
            return {};
    }
    QList<AIModel> result;
    const QString latest = QStringLiteral(":latest");
    for (const auto& element : *models) {
        const auto name = element.find("name");
        if (name == element.end() || !name->is_string())
            continue;
        const QString id = QString::fromStdString(name->get_ref<const std::string&>());
        QString displayName = id;
        if (displayName.endsWith(latest))
            displayName.chop(latest.size());
        result.append(AIModel{id, displayName, QStringLiteral("ollama")});
    }
    return result;
}

} // namespace nuvra
