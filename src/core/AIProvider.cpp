#include "core/AIProvider.h"

namespace nuvra {

// Out of line so the vtable has one home.
AIProvider::~AIProvider() = default;

} // namespace nuvra
