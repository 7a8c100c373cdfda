/*
 * Sets up ChatCompletionsProvider with a path under "/api" and one extra pair, "X-Title".
 */
#include "services/OpenRouterProvider.h"

namespace nuvra {

OpenRouterProvider::OpenRouterProvider(QString apiKey, QUrl baseUrl)
    : ChatCompletionsProvider(std::move(apiKey), std::move(baseUrl),
                              QStringLiteral("/api/v1/chat/completions"), {{"X-Title", "Nuvra"}}) {}

} // namespace nuvra
