/*
 * Hands key, base URL and a fixed path to the shared base.
 */
#include "services/GrokProvider.h"

namespace nuvra {

GrokProvider::GrokProvider(QString apiKey, QUrl baseUrl)
    : ChatCompletionsProvider(std::move(apiKey), std::move(baseUrl), QStringLiteral("/v1/chat/completions")) {
}

} // namespace nuvra
