#pragma once

#include "engine/AudioBuffer.h"

#include <QList>

struct SwrContext;

namespace nuvra {

// Turns a stream of audio blocks of any rate and channel count into blocks of one fixed shape: the
// recognizer's 16 kHz mono, or the recorder's file format after the input device changed.
//
// The converter keeps state between blocks (the resampling filter's history), so one converter
// serves one continuous stream, fed in order. When the input's rate or channel count changes
// mid-stream (a new device), the converter starts over for the new shape; the few milliseconds
// held in the filter for the old shape are dropped. Channels are mixed down to mono by averaging
// and mono is copied to every output channel. Not thread-safe: one thread feeds it.
class SampleConverter {
public:
    SampleConverter(int targetSampleRate, int targetChannelCount);
    ~SampleConverter();
    SampleConverter(const SampleConverter&) = delete;
    SampleConverter& operator=(const SampleConverter&) = delete;

    int targetSampleRate() const { return m_targetRate; }
    int targetChannelCount() const { return m_targetChannels; }

    // The converted samples of `input`. A block of an impossible shape (no rate, no channels) or
    // with a partial last frame gives what its whole frames convert to, or nothing. The output may
    // hold a few frames fewer or more than the exact ratio: the filter delays its output slightly
    // and flush() gives back what it held.
    AudioBuffer convert(const AudioBuffer& input);
    // What the filter still holds at the end of the stream; the next convert() starts afresh.
    AudioBuffer flush();

    // Interleaved signed 16-bit samples, clipped to the 16-bit range.
    static QList<qint16> toInt16(const AudioBuffer& buffer);

private:
    bool prepare(int sampleRate, int channelCount);
    AudioBuffer run(const float* input, int frames);

    int m_targetRate;
    int m_targetChannels;
    int m_inputRate = 0;
    int m_inputChannels = 0;
    SwrContext* m_context = nullptr;
};

} // namespace nuvra
