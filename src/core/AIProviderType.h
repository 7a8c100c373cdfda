#pragma once

#include "core/AIModel.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace nuvra {

// The kinds of AI provider the user can choose, in the order the pickers show them. A kind is
// stored as its raw value (the case name), which is also what identifies it.
enum class AIProviderType { claudeCLI, anthropic, openAI, grok, gemini, ollama, openRouter };

QString rawValue(AIProviderType type);
// Exact, case-sensitive: a stored value in any other spelling is unknown and the reader falls back.
std::optional<AIProviderType> aiProviderTypeFromRawValue(QStringView rawValue);
QList<AIProviderType> allAIProviderTypes();

// The keychain account of the kind's key. Every kind has one, even those that use no key, so
// account names never depend on which kinds take keys.
QString apiKeyAccount(AIProviderType type);
// The web page where the user creates a key; none for the command-line tool.
std::optional<QUrl> apiKeyURL(AIProviderType type);
bool usesAPIKey(AIProviderType type);

QString displayName(AIProviderType type);
// A symbol name of the design's icon set; the window code maps it to a theme icon.
QString iconName(AIProviderType type);
// The one-line instruction shown while the kind is being set up.
QString setupHint(AIProviderType type);

// The fixed models of the kind, the default first. Empty for ollama, whose models are whatever
// the local server reports.
QList<AIModel> models(AIProviderType type);
std::optional<AIModel> defaultModel(AIProviderType type);

} // namespace nuvra
