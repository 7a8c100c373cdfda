#pragma once

#include "core/AIProviderFactory.h"

namespace nuvra {

// The real clients, one per kind, for AppSettings::setAIProviderFactory(). Each client is new and
// owned by the caller; it carries copies of the key or address and nothing of the settings store.
std::unique_ptr<AIProvider> makeProviderClient(const AIProviderRecipe& recipe);

} // namespace nuvra
