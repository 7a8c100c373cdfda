#pragma once

#include "engine/AudioBuffer.h"

#include <QString>

namespace nuvra::bench {

// The whole of an audio file in its own rate and channel count; empty when it does not decode.
AudioBuffer readWholeFile(const QString& path);

} // namespace nuvra::bench
