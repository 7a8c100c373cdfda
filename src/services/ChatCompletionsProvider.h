#pragma once

#include "services/WebAIProvider.h"

namespace nuvra {

// The chat-completions protocol that OpenAI, OpenRouter and xAI share: a system and a user
// message, the key as a bearer token, the reply in the first choice's message. The three clients
// differ only in their endpoint and OpenRouter's extra header.
class ChatCompletionsProvider : public WebAIProvider {
public:
    QString apiKey() const { return m_apiKey; }

    QCoro::Task<Result<QString>> sendMessage(QString system, QString userMessage, QString model) override;

    // Where the text lies in the service's answer.
    static const ReplyPath& replyPath();

protected:
    ChatCompletionsProvider(QString apiKey, QUrl baseUrl, QString path, Headers extraHeaders = {});

private:
    QString m_apiKey;
    QString m_path;
    Headers m_extraHeaders;
};

} // namespace nuvra
