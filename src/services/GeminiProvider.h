#pragma once

#include "services/WebAIProvider.h"

namespace nuvra {

// Google's Gemini generateContent API. The model and the key travel in the URL, so both are
// percent-encoded: a key or model with "&", "#", "/" or a space must neither break the URL nor
// leak into another part of it.
class GeminiProvider final : public WebAIProvider {
public:
    static inline const QUrl defaultBaseUrl{QStringLiteral("https://generativelanguage.googleapis.com")};

    explicit GeminiProvider(QString apiKey, QUrl baseUrl = defaultBaseUrl);

    QString apiKey() const { return m_apiKey; }

    QCoro::Task<Result<QString>> sendMessage(QString system, QString userMessage, QString model) override;

    // Where the text lies in the service's answer.
    static const ReplyPath& replyPath();

    // The endpoint for one model; none when the pieces do not form a URL.
    std::optional<QUrl> endpoint(const QString& model) const;

private:
    QString m_apiKey;
};

} // namespace nuvra
