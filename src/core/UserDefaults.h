#pragma once

namespace nuvra {} // namespace nuvra
