/*
 * Works out the length of an interleaved block and builds float blocks from 16-bit samples.
 */
#include "engine/AudioBuffer.h"

namespace nuvra {

qsizetype AudioBuffer::frameCount() const {
    return channelCount > 0 ? samples.size() / channelCount : 0;
}

double AudioBuffer::durationSeconds() const {
    return sampleRate > 0 ? double(frameCount()) / sampleRate : 0.0;
}

AudioBuffer AudioBuffer::fromInt16(const qint16* interleaved, qsizetype frames, int channelCount,
                                   int sampleRate) {
    AudioBuffer buffer{sampleRate, channelCount, {}};
    const qsizetype count = frames * channelCount;
    buffer.samples.resize(count);
    // Dividing by 32768 takes -32768 to exactly -1 and 32767 to just below 1, so samples stay in
    // range.
    for (qsizetype i = 0; i < count; ++i)
        buffer.samples[i] = float(interleaved[i]) / 32768.0f;
    return buffer;
}

} // namespace nuvra
