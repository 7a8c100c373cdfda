#pragma once

#include <QDebug>
#include <QMetaType>

#include <span>

namespace nuvra {

// How loud one captured block is, for the level meters and the no-audio warning. Measured over the
// first channel only: a meter needs one number per block, and the first channel of a microphone is
// the one that always carries the voice.
struct AudioLevel {
    float peak = 0.0f;
    float rms = 0.0f;
    bool isClipping = false;

    // At or above this peak the signal is taken to be clipping; 0.99 itself clips.
    static constexpr float clippingPeak = 0.99f;

    // The zero level (peak 0, rms 0, not clipping) for no samples.
    static AudioLevel measure(std::span<const float> samples);
    // Every `stride`-th sample from the first: one channel of interleaved samples.
    static AudioLevel measure(std::span<const float> interleaved, int stride);

    friend bool operator==(const AudioLevel&, const AudioLevel&) = default;
};

QDebug operator<<(QDebug debug, const AudioLevel& level);

} // namespace nuvra

Q_DECLARE_METATYPE(nuvra::AudioLevel)
