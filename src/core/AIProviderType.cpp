/*
 * Maps each kind of AI provider to its fixed facts: stored name, keychain account, key page,
 * labels and model list. The functions share no state, so they can be called in any order. The raw
 * value ties them together: it is the text settings are stored under, the tail of the account name
 * and the provider field of each model. The facts sit in switches without a default branch, so a
 * compiler that warns about unhandled enumerators points at each switch a new kind must join.
 */
#include "core/AIProviderType.h"
#include "core/RawValue.h"

namespace nuvra {

// These strings are persistent data, not labels. Changing one makes a stored choice unknown to
// aiProviderTypeFromRawValue and moves apiKeyAccount to another account name, so keys saved under
// the earlier name are no longer found.
QString rawValue(AIProviderType type) {
    switch (type) {
    case AIProviderType::claudeCLI:
        return QStringLiteral("claudeCLI");
    case AIProviderType::anthropic:
        return QStringLiteral("anthropic");
    case AIProviderType::openAI:
        return QStringLiteral("openAI");
    case AIProviderType::grok:
        return QStringLiteral("grok");
    case AIProviderType::gemini:
        return QStringLiteral("gemini");
    case AIProviderType::ollama:
        return QStringLiteral("ollama");
    case AIProviderType::openRouter:
        return QStringLiteral("openRouter");
    }
    // Reached only if the value is not one of the enumerators, such as a number cast to the type.
    // That is undefined behaviour, so outside text must come in through
    // aiProviderTypeFromRawValue.
    Q_UNREACHABLE();
}

// The candidates come from allAIProviderTypes, so a kind left out of that list could be saved but
// not read back.
std::optional<AIProviderType> aiProviderTypeFromRawValue(QStringView rawValue) {
    return caseWithRawValue(allAIProviderTypes(), rawValue);
}

// Kept by hand in the order of the enum. The compiler does not notice a kind missing here, so
// extend this list together with the switches.
QList<AIProviderType> allAIProviderTypes() {
    return {AIProviderType::claudeCLI, AIProviderType::anthropic, AIProviderType::openAI,
            AIProviderType::grok,      AIProviderType::gemini,    AIProviderType::ollama,
            AIProviderType::openRouter};
}

// Gives "apiKey_openAI" for openAI, for example. The name must stay the same between runs, because
// saved keys are looked up by it.
QString apiKeyAccount(AIProviderType type) {
    return QStringLiteral("apiKey_") + rawValue(type);
}

std::optional<QUrl> apiKeyURL(AIProviderType type) {
    switch (type) {
    case AIProviderType::claudeCLI:
        return std::nullopt;
    case AIProviderType::anthropic:
        return QUrl(QStringLiteral("https://console.anthropic.com/settings/keys"));
    case AIProviderType::openAI:
        return QUrl(QStringLiteral("https://platform.openai.com/api-keys"));
    case AIProviderType::grok:
        return QUrl(QStringLiteral("https://console.x.ai"));
    case AIProviderType::gemini:
        return QUrl(QStringLiteral("https://aistudio.google.com/apikey"));
    // Ollama takes no key, so this is its home page, and a returned address does not imply that
    // the kind needs a key. Ask usesAPIKey for that.
    case AIProviderType::ollama:
        return QUrl(QStringLiteral("https://ollama.com"));
    case AIProviderType::openRouter:
        return QUrl(QStringLiteral("https://openrouter.ai/keys"));
    }
    Q_UNREACHABLE();
}

// False for the two kinds that AppSettings::makeAIProvider builds without looking for a key. The
// grouping here and the one in that switch must agree.
bool usesAPIKey(AIProviderType type) {
    switch (type) {
    case AIProviderType::claudeCLI:
    case AIProviderType::ollama:
        return false;
    case AIProviderType::anthropic:
    case AIProviderType::openAI:
    case AIProviderType::grok:
    case AIProviderType::gemini:
    case AIProviderType::openRouter:
        return true;
    }
    Q_UNREACHABLE();
}

QString displayName(AIProviderType type) {
    switch (type) {
    case AIProviderType::claudeCLI:
        return QStringLiteral("Claude CLI (Max)");
    case AIProviderType::anthropic:
        return QStringLiteral("Anthropic API");
    case AIProviderType::openAI:
        return QStringLiteral("OpenAI");
    case AIProviderType::grok:
        return QStringLiteral("Grok (xAI)");
    case AIProviderType::gemini:
        return QStringLiteral("Google Gemini");
    case AIProviderType::ollama:
        return QStringLiteral("Ollama (Local)");
    case AIProviderType::openRouter:
        return QStringLiteral("OpenRouter");
    }
    Q_UNREACHABLE();
}

// The names are lookup keys for the icon mapping, so a changed name needs a matching entry there.
QString iconName(AIProviderType type) {
    switch (type) {
    case AIProviderType::claudeCLI:
        return QStringLiteral("terminal");
    case AIProviderType::anthropic:
        return QStringLiteral("brain.head.profile");
    case AIProviderType::openAI:
        return QStringLiteral("sparkle");
    case AIProviderType::grok:
        return QStringLiteral("bolt.fill");
    case AIProviderType::gemini:
        return QStringLiteral("diamond.fill");
    case AIProviderType::ollama:
        return QStringLiteral("desktopcomputer");
    case AIProviderType::openRouter:
        return QStringLiteral("arrow.triangle.branch");
    }
    Q_UNREACHABLE();
}

QString setupHint(AIProviderType type) {
    switch (type) {
    case AIProviderType::claudeCLI:
        return QStringLiteral(
            "Uses your Claude Code installation. No API key needed — uses your Max subscription.");
    case AIProviderType::anthropic:
        return QStringLiteral("Get your API key from the Anthropic Console.");
    case AIProviderType::openAI:
        return QStringLiteral("Get your API key from the OpenAI Platform.");
    case AIProviderType::grok:
        return QStringLiteral("Get your API key from the xAI Console.");
    case AIProviderType::gemini:
        return QStringLiteral("Get your API key from Google AI Studio.");
    case AIProviderType::ollama:
        return QStringLiteral("Install Ollama, then pull a model: ollama pull llama3.2");
    case AIProviderType::openRouter:
        return QStringLiteral(
            "Get your API key from OpenRouter. One key gives you access to models from many providers.");
    }
    Q_UNREACHABLE();
}

// Builds a new list on each call. The order matters, because defaultModel takes the first entry.
QList<AIModel> models(AIProviderType type) {
    const QString provider = rawValue(type);
    // Stamps the kind's raw value on each entry, so a model still tells its provider once it is
    // outside this list. OpenRouter's "openai/gpt-4o" therefore carries "openRouter", not
    // "openAI".
    const auto model = [&provider](const char* id, const char* displayName) {
        return AIModel{QString::fromUtf8(id), QString::fromUtf8(displayName), provider};
    };
    switch (type) {
    case AIProviderType::claudeCLI:
        return {model("claude-cli", "Claude (via CLI)")};
    case AIProviderType::anthropic:
        return {
            model("claude-sonnet-4-20250514", "Claude Sonnet 4"),
            model("claude-opus-4-20250514", "Claude Opus 4"),
            model("claude-haiku-4-5-20251001", "Claude Haiku 4.5"),
        };
    case AIProviderType::openAI:
        return {
            model("gpt-4o", "GPT-4o"),   model("gpt-4o-mini", "GPT-4o Mini"),
            model("gpt-4.1", "GPT-4.1"), model("gpt-4.1-mini", "GPT-4.1 Mini"),
            model("o3-mini", "o3 Mini"),
        };
    case AIProviderType::grok:
        return {
            model("grok-3", "Grok 3"),
            model("grok-3-mini", "Grok 3 Mini"),
            model("grok-3-fast", "Grok 3 Fast"),
        };
    case AIProviderType::gemini:
        return {
            model("gemini-2.5-pro", "Gemini 2.5 Pro"),
            model("gemini-2.5-flash", "Gemini 2.5 Flash"),
            model("gemini-2.0-flash", "Gemini 2.0 Flash"),
        };
    case AIProviderType::ollama:
        return {};
    case AIProviderType::openRouter:
        return {
            model("anthropic/claude-sonnet-4", "Claude Sonnet 4"),
            model("openai/gpt-4o", "GPT-4o"),
            model("google/gemini-2.5-pro", "Gemini 2.5 Pro"),
            model("google/gemini-2.5-flash", "Gemini 2.5 Flash"),
            model("meta-llama/llama-4-maverick", "Llama 4 Maverick"),
            model("deepseek/deepseek-r1", "DeepSeek R1"),
        };
    }
    Q_UNREACHABLE();
}

// None for ollama, so callers must handle a kind without a default.
std::optional<AIModel> defaultModel(AIProviderType type) {
    const QList<AIModel> list = models(type);
    // QList::first must not be called on an empty list, hence the check before it.
    if (list.isEmpty())
        return std::nullopt;
    return list.first();
}

} // namespace nuvra
