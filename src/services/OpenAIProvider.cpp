/*
 * Hands the key, base address and fixed path to ChatCompletionsProvider.
 */
#include "services/OpenAIProvider.h"

namespace nuvra {

OpenAIProvider::OpenAIProvider(QString apiKey, QUrl baseUrl)
    : ChatCompletionsProvider(std::move(apiKey), std::move(baseUrl), QStringLiteral("/v1/chat/completions")) {
}

} // namespace nuvra
