/*
 * Resamples and remixes interleaved float audio to one fixed rate and channel count through
 * FFmpeg's libswresample, and turns float samples into 16-bit ones. convert() has prepare() build
 * a context for the input's format, then run() pushes the frames through it. The context lives on
 * between calls, because the resampler holds back some samples that come out with later input. At
 * the end of a stream flush() fetches that remainder, so it belongs after the last convert().
 */
#include "engine/SampleConverter.h"

#include "engine/EngineLog.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

namespace nuvra {

namespace {

const ComponentLog console = engineLog("SampleConverter");

AVChannelLayout layoutFor(int channels) {
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    return layout;
}

} // namespace

SampleConverter::SampleConverter(int targetSampleRate, int targetChannelCount)
    : m_targetRate(targetSampleRate)
    , m_targetChannels(targetChannelCount) {}

SampleConverter::~SampleConverter() {
    swr_free(&m_context);
}

// Keeps the context while the input format stays the same, so consecutive buffers join without a
// break. A different rate or channel count frees it, together with any samples it still holds.
bool SampleConverter::prepare(int sampleRate, int channelCount) {
    if (m_context && sampleRate == m_inputRate && channelCount == m_inputChannels)
        return true;
    swr_free(&m_context);
    m_inputRate = sampleRate;
    m_inputChannels = channelCount;

    AVChannelLayout inLayout = layoutFor(channelCount);
    AVChannelLayout outLayout = layoutFor(m_targetChannels);
    int status = swr_alloc_set_opts2(&m_context, &outLayout, AV_SAMPLE_FMT_FLT, m_targetRate, &inLayout,
                                     AV_SAMPLE_FMT_FLT, sampleRate, 0, nullptr);
    if (status >= 0) {
        // Our own matrix rather than FFmpeg's layout-based one: speech on one channel of a stereo
        // headset must come out as loud as the other channels' average, and a mono microphone as
        // loud on every output channel, whatever the layouts' centre and surround weights say.
        std::vector<double> matrix(size_t(m_targetChannels) * size_t(channelCount), 0.0);
        for (int out = 0; out < m_targetChannels; ++out) {
            // Each row of the matrix is one output and each column one input. Going from 4
            // channels to 2, output 0 takes inputs 0 and 2 at 0.5 each, and output 1 takes 1 and
            // 3; the weights of a row add up to 1, so averaging cannot exceed the loudest input.
            if (channelCount >= m_targetChannels) {
                int sources = 0;
                for (int in = out; in < channelCount; in += m_targetChannels)
                    ++sources;
                for (int in = out; in < channelCount; in += m_targetChannels)
                    matrix[size_t(out) * size_t(channelCount) + size_t(in)] = 1.0 / sources;
            } else {
                // With fewer inputs than outputs the inputs repeat in turn: from 2 to 4, outputs 0
                // to 3 take inputs 0, 1, 0, 1.
                matrix[size_t(out) * size_t(channelCount) + size_t(out % channelCount)] = 1.0;
            }
        }
        // Must come before swr_init(), which fixes the mix.
        status = swr_set_matrix(m_context, matrix.data(), channelCount);
    }
    if (status >= 0)
        status = swr_init(m_context);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (status < 0) {
        console.warning().noquote() << "Cannot convert" << sampleRate << "Hz," << channelCount
                                    << "channels to" << m_targetRate << "Hz," << m_targetChannels
                                    << "channels.";
        // Leaves no half-built context behind, so the next convert() tries again from the start.
        swr_free(&m_context);
        m_inputRate = 0;
        m_inputChannels = 0;
        return false;
    }
    return true;
}

AudioBuffer SampleConverter::convert(const AudioBuffer& input) {
    AudioBuffer output{m_targetRate, m_targetChannels, {}};
    if (input.sampleRate <= 0 || input.channelCount <= 0 || m_targetRate <= 0 || m_targetChannels <= 0)
        return output;
    const qsizetype frames = input.frameCount();
    if (frames == 0 || !prepare(input.sampleRate, input.channelCount))
        return output;
    return run(input.samples.constData(), int(frames));
}

// Ends the stream: the next convert() builds a new context. Without one there is nothing held
// back, and the result is empty.
AudioBuffer SampleConverter::flush() {
    if (!m_context)
        return AudioBuffer{m_targetRate, m_targetChannels, {}};
    auto output = run(nullptr, 0);
    swr_free(&m_context);
    m_inputRate = 0;
    m_inputChannels = 0;
    return output;
}

AudioBuffer SampleConverter::run(const float* input, int frames) {
    AudioBuffer output{m_targetRate, m_targetChannels, {}};
    // An upper bound that counts samples held from earlier calls; the buffer is cut to the frames
    // really produced below, and to none when the conversion fails.
    const int capacity = swr_get_out_samples(m_context, frames);
    if (capacity <= 0)
        return output;
    output.samples.resize(qsizetype(capacity) * m_targetChannels);
    auto* out = reinterpret_cast<uint8_t*>(output.samples.data());
    const auto* in = reinterpret_cast<const uint8_t*>(input);
    const int produced = swr_convert(m_context, &out, capacity, input ? &in : nullptr, frames);
    output.samples.resize(qsizetype(std::max(produced, 0)) * m_targetChannels);
    return output;
}

QList<qint16> SampleConverter::toInt16(const AudioBuffer& buffer) {
    QList<qint16> samples(buffer.samples.size());
    for (qsizetype i = 0; i < buffer.samples.size(); ++i) {
        const float scaled = std::round(buffer.samples[i] * 32768.0f);
        // Clamped before the cast, since 1.0 scales to 32768, one more than qint16 holds, and
        // becomes 32767; -1.0 fits exactly as -32768.
        samples[i] = qint16(std::clamp(scaled, -32768.0f, 32767.0f));
    }
    return samples;
}

} // namespace nuvra
