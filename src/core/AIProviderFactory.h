#pragma once

#include "core/AIProvider.h"
#include "core/AIProviderType.h"

#include <QString>

#include <functional>
#include <memory>

namespace nuvra {

// What a provider client is built from: the kind, and the one value that kind needs (the key of a
// web service, the server address of Ollama, nothing for the command-line tool).
struct AIProviderRecipe {
    AIProviderType type = AIProviderType::anthropic;
    QString apiKey;
    QString baseURL;
};

// Builds the client of a recipe. The clients live in a library above the settings store, so the
// application hands the store this function at start-up (tests hand in their own).
using AIProviderFactory = std::function<std::unique_ptr<AIProvider>(const AIProviderRecipe&)>;

} // namespace nuvra
