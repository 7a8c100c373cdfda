#pragma once

#include "services/ChatCompletionsProvider.h"

namespace nuvra {

// OpenRouter's chat completions; one key reaches many vendors' models. The service shows the
// "X-Title" in the user's usage list, so it names the application.
class OpenRouterProvider final : public ChatCompletionsProvider {
public:
    static inline const QUrl defaultBaseUrl{QStringLiteral("https://openrouter.ai")};

    explicit OpenRouterProvider(QString apiKey, QUrl baseUrl = defaultBaseUrl);
};

} // namespace nuvra
