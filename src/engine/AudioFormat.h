#pragma once

#include <QDebug>
#include <QMetaType>

namespace nuvra {

// The shape of the audio a source delivers or a file holds: samples are always 32-bit float,
// interleaved, so only the rate and the channel count vary.
struct AudioFormat {
    int sampleRate = 0;
    int channelCount = 0;

    bool isValid() const { return sampleRate > 0 && channelCount > 0; }

    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

inline QDebug operator<<(QDebug debug, const AudioFormat& format) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "AudioFormat(" << format.sampleRate << " Hz, " << format.channelCount << " channels)";
    return debug;
}

} // namespace nuvra

Q_DECLARE_METATYPE(nuvra::AudioFormat)
