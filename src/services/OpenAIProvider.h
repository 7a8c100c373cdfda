/*
 * Supplies the default host, without a path, for a client whose requests are built on
 * ChatCompletionsProvider.
 */
#pragma once

#include "services/ChatCompletionsProvider.h"

namespace nuvra {

// OpenAI's chat completions.
class OpenAIProvider final : public ChatCompletionsProvider {
public:
    static inline const QUrl defaultBaseUrl{QStringLiteral("https://api.openai.com")};

    explicit OpenAIProvider(QString apiKey, QUrl baseUrl = defaultBaseUrl);
};

} // namespace nuvra
