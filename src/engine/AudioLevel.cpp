/*
 * Measures peak and root mean square over one channel of a block in a single pass, and derives the
 * clipping flag from the peak.
 */
#include "engine/AudioLevel.h"

#include <cmath>

namespace nuvra {

AudioLevel AudioLevel::measure(std::span<const float> samples) {
    return measure(samples, 1);
}

AudioLevel AudioLevel::measure(std::span<const float> interleaved, int stride) {
    // A stride of 0 would never leave the loop below; past this check at least one sample is
    // counted, so the mean has a divisor.
    if (stride < 1 || interleaved.empty())
        return {};
    float peak = 0.0f;
    // Summed in double: a block of loud float samples loses precision when summed in float.
    double sumOfSquares = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < interleaved.size(); i += std::size_t(stride)) {
        // With stride 2, {0.6, 0.1, -0.8, 0.2} reads 0.6 and -0.8: peak 0.8, rms about 0.71.
        const float sample = interleaved[i];
        peak = std::max(peak, std::fabs(sample));
        sumOfSquares += double(sample) * double(sample);
        ++count;
    }
    AudioLevel level;
    level.peak = peak;
    level.rms = float(std::sqrt(sumOfSquares / double(count)));
    level.isClipping = peak >= clippingPeak;
    return level;
}

QDebug operator<<(QDebug debug, const AudioLevel& level) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "AudioLevel(peak: " << level.peak << ", rms: " << level.rms
                    << ", isClipping: " << level.isClipping << ')';
    return debug;
}

} // namespace nuvra
