#pragma once

#include "services/WebAIProvider.h"

namespace nuvra {

// The Anthropic Messages API. The key goes in "x-api-key" exactly as the user stored it.
class AnthropicProvider final : public WebAIProvider {
public:
    static inline const QUrl defaultBaseUrl{QStringLiteral("https://api.anthropic.com")};

    explicit AnthropicProvider(QString apiKey, QUrl baseUrl = defaultBaseUrl);

    QString apiKey() const { return m_apiKey; }

    QCoro::Task<Result<QString>> sendMessage(QString system, QString userMessage, QString model) override;

    // Where the text lies in the service's answer.
    static const ReplyPath& replyPath();

private:
    QString m_apiKey;
};

} // namespace nuvra
