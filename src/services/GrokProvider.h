#pragma once

#include "services/ChatCompletionsProvider.h"

namespace nuvra {

// xAI's chat completions, the same protocol on its own host.
class GrokProvider final : public ChatCompletionsProvider {
public:
    static inline const QUrl defaultBaseUrl{QStringLiteral("https://api.x.ai")};

    explicit GrokProvider(QString apiKey, QUrl baseUrl = defaultBaseUrl);
};

} // namespace nuvra
