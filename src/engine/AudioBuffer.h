#pragma once

#include <QList>
#include <QtGlobal>

namespace nuvra {

// One block of audio as the engine passes it around: interleaved 32-bit float samples in the
// range -1 to 1, at the rate and channel count of whoever produced it (the input device, the
// file decoder). Consumers that need another shape (the recorder's file format, the recognizer's
// 16 kHz mono) convert on their side, so the capture never has to know who listens.
//
// The samples are implicitly shared: handing a buffer to several consumers copies nothing.
struct AudioBuffer {
    int sampleRate = 0;
    int channelCount = 0;
    QList<float> samples;

    qsizetype frameCount() const;
    double durationSeconds() const;
    bool isEmpty() const { return samples.isEmpty(); }

    // Interleaved signed 16-bit samples, as devices and decoders commonly deliver them.
    static AudioBuffer fromInt16(const qint16* interleaved, qsizetype frames, int channelCount,
                                 int sampleRate);

    friend bool operator==(const AudioBuffer&, const AudioBuffer&) = default;
};

} // namespace nuvra
