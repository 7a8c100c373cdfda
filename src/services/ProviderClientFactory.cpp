/*
 * Turns a recipe into a client of the matching kind and reads just the field that kind needs: the
 * address for Ollama, nothing for the command-line client, the key for the others.
 */
#include "services/ProviderClientFactory.h"

#include "services/AnthropicProvider.h"
#include "services/ClaudeCLIClient.h"
#include "services/GeminiProvider.h"
#include "services/GrokProvider.h"
#include "services/OllamaProvider.h"
#include "services/OpenAIProvider.h"
#include "services/OpenRouterProvider.h"

namespace nuvra {

std::unique_ptr<AIProvider> makeProviderClient(const AIProviderRecipe& recipe) {
    switch (recipe.type) {
    case AIProviderType::claudeCLI:
        return std::make_unique<ClaudeCLIClient>();
    case AIProviderType::anthropic:
        return std::make_unique<AnthropicProvider>(recipe.apiKey);
    case AIProviderType::openAI:
        return std::make_unique<OpenAIProvider>(recipe.apiKey);
    case AIProviderType::grok:
        return std::make_unique<GrokProvider>(recipe.apiKey);
    case AIProviderType::gemini:
        return std::make_unique<GeminiProvider>(recipe.apiKey);
    case AIProviderType::ollama:
        return std::make_unique<OllamaProvider>(recipe.baseURL);
    case AIProviderType::openRouter:
        return std::make_unique<OpenRouterProvider>(recipe.apiKey);
    }
    // With no default case, a compiler that warns about unhandled enumerators can point here when
    // a type is added; reaching this line is undefined behaviour.
    Q_UNREACHABLE();
}

} // namespace nuvra
