/*
 * Pulls packets from a container with FFmpeg and turns each decoded frame into interleaved float
 * samples. open() has to succeed first, because it sets up the contexts the other methods use
 * without checking. read() then drives the codec and passes its frames to convertFrame(), which
 * advances the position and trims what lies before a seek target. seek() decodes nothing itself:
 * it moves the demuxer, clears the codec and leaves a target for later reads.
 */
#include "engine/AudioFileDecoder.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

namespace nuvra {

Result<std::unique_ptr<AudioFileDecoder>> AudioFileDecoder::open(const QString& path) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!info.exists())
        return AudioFileError(AudioFileError::Kind::notFound, name);
    if (!info.isFile() || !info.isReadable())
        return AudioFileError(AudioFileError::Kind::unreadable, name);

    // FFmpeg's own console messages about damaged frames say nothing a user could act on; the
    // error we return does.
    av_log_set_level(AV_LOG_FATAL);
    // Owned from here on, so an early return below runs the destructor on a half-built decoder;
    // FFmpeg's free functions accept the members that are still null.
    std::unique_ptr<AudioFileDecoder> decoder(new AudioFileDecoder);
    decoder->m_fileName = name;
    const QByteArray encodedPath = QFile::encodeName(info.absoluteFilePath());
    if (avformat_open_input(&decoder->m_format, encodedPath.constData(), nullptr, nullptr) < 0)
        return AudioFileError(AudioFileError::Kind::damaged, name);
    if (avformat_find_stream_info(decoder->m_format, nullptr) < 0)
        return AudioFileError(AudioFileError::Kind::damaged, name);

    const AVCodec* codec = nullptr;
    decoder->m_stream = av_find_best_stream(decoder->m_format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    // This code is negative too, so it is told apart before the general check, which would report
    // audio without a codec as no audio at all.
    if (decoder->m_stream == AVERROR_DECODER_NOT_FOUND)
        return AudioFileError(AudioFileError::Kind::unsupportedFormat, name);
    if (decoder->m_stream < 0)
        return AudioFileError(AudioFileError::Kind::noAudio, name);
    AVStream* stream = decoder->m_format->streams[decoder->m_stream];

    decoder->m_codec = avcodec_alloc_context3(codec);
    if (!decoder->m_codec || avcodec_parameters_to_context(decoder->m_codec, stream->codecpar) < 0 ||
        avcodec_open2(decoder->m_codec, codec, nullptr) < 0)
        return AudioFileError(AudioFileError::Kind::unsupportedFormat, name);
    decoder->m_sampleRate = decoder->m_codec->sample_rate;
    decoder->m_channelCount = decoder->m_codec->ch_layout.nb_channels;
    if (decoder->m_sampleRate <= 0 || decoder->m_channelCount <= 0)
        return AudioFileError(AudioFileError::Kind::damaged, name);

    // The stream counts in its own time base, the container in AV_TIME_BASE units, a million to
    // the second: 441000 at 1/44100 gives 10 s, 90500000 from the container gives 90.5 s.
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        decoder->m_duration = double(stream->duration) * av_q2d(stream->time_base);
    else if (decoder->m_format->duration != AV_NOPTS_VALUE && decoder->m_format->duration > 0)
        decoder->m_duration = double(decoder->m_format->duration) / AV_TIME_BASE;

    decoder->m_timeBase = av_q2d(stream->time_base);
    // A stream's timestamps need not begin at zero. seek() adds this offset and convertFrame()
    // subtracts it, so callers count from the start of the audio.
    if (stream->start_time != AV_NOPTS_VALUE)
        decoder->m_startTime = double(stream->start_time) * decoder->m_timeBase;

    decoder->m_packet = av_packet_alloc();
    decoder->m_frame = av_frame_alloc();
    if (!decoder->m_packet || !decoder->m_frame)
        return AudioFileError(AudioFileError::Kind::unreadable, name);
    return decoder;
}

AudioFileDecoder::~AudioFileDecoder() {
    swr_free(&m_resampler);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
}

// Each round asks the codec for a frame first and feeds it one more packet only when none came
// out, since one packet may yield several frames or none.
Result<std::optional<AudioBuffer>> AudioFileDecoder::read() {
    while (!m_finished) {
        // Frames the decoder already holds come first.
        const int received = avcodec_receive_frame(m_codec, m_frame);
        if (received == 0) {
            auto block = convertFrame();
            av_frame_unref(m_frame);
            // A failed conversion and a frame wholly before the seek target both end up here
            // without samples; neither means the end, so the loop goes on.
            if (block && !block->isEmpty())
                return std::optional(std::move(*block));
            continue;
        }
        if (received == AVERROR_EOF) {
            m_finished = true;
            break;
        }
        if (received != AVERROR(EAGAIN)) {
            // A frame the codec could not rebuild; the next packets may still be fine.
            ++m_damagedPackets;
        }
        // With no packets left to feed, anything but a frame has to end the loop, or it would spin
        // forever.
        if (m_draining) {
            m_finished = true;
            break;
        }

        const int readStatus = av_read_frame(m_format, m_packet);
        if (readStatus < 0) {
            // The end of the file, or a truncated one: hand over what the codec still holds.
            m_draining = true;
            // A null packet switches the codec to draining: it gives out its delayed frames, then
            // AVERROR_EOF.
            avcodec_send_packet(m_codec, nullptr);
            continue;
        }
        if (m_packet->stream_index == m_stream) {
            if (avcodec_send_packet(m_codec, m_packet) < 0)
                ++m_damagedPackets;
        }
        // av_read_frame hands over a reference for packets of other streams as well, so it is
        // released whether or not the packet was decoded.
        av_packet_unref(m_packet);
    }
    // The count is not reset by seek(), so once a frame has been converted, reaching the end is a
    // success holding an empty optional.
    if (m_framesDecoded == 0) {
        return m_damagedPackets > 0 ? AudioFileError(AudioFileError::Kind::damaged, m_fileName)
                                    : AudioFileError(AudioFileError::Kind::noAudio, m_fileName);
    }
    return std::optional<AudioBuffer>();
}

bool AudioFileDecoder::seek(double seconds) {
    const double target = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    // Seconds become stream ticks, rounded down so as not to pass the target: 2 s with a start of
    // 0.025 s at 1/44100 is 89302.5, so 89302.
    const auto timestamp = qint64(std::floor((target + m_startTime) / m_timeBase));
    // The second attempt accepts a packet that is not a keyframe. If both fail, the codec and the
    // flags below are left untouched.
    if (av_seek_frame(m_format, m_stream, timestamp, AVSEEK_FLAG_BACKWARD) < 0 &&
        av_seek_frame(m_format, m_stream, timestamp, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
        return false;
    // Discards frames from the old position and takes the codec out of draining; without this it
    // would refuse packets after the end had been reached.
    avcodec_flush_buffers(m_codec);
    m_draining = false;
    m_finished = false;
    m_seekTarget = target;
    // Until a frame says where it lies, the position is where we asked to be.
    m_position = target;
    return true;
}

// Nothing means the conversion failed and was counted as damage; an empty block means there was
// simply no audio to hand out.
std::optional<AudioBuffer> AudioFileDecoder::convertFrame() {
    if (m_frame->nb_samples <= 0)
        return AudioBuffer{};
    if (m_frame->sample_rate != m_sampleRate || m_frame->ch_layout.nb_channels != m_channelCount) {
        // A stream that changes shape midway: follow it.
        swr_free(&m_resampler);
        m_sampleRate = m_frame->sample_rate;
        m_channelCount = m_frame->ch_layout.nb_channels;
    }
    if (!m_resampler) {
        AVChannelLayout layout{};
        if (m_frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, m_channelCount);
        else
            av_channel_layout_copy(&layout, &m_frame->ch_layout);
        // Rate and layout are the same on both sides, so only the sample format changes and the
        // output needs no more room than nb_samples frames.
        const int status =
            swr_alloc_set_opts2(&m_resampler, &layout, AV_SAMPLE_FMT_FLT, m_sampleRate, &layout,
                                AVSampleFormat(m_frame->format), m_sampleRate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        if (status < 0 || swr_init(m_resampler) < 0) {
            // Back to null, so the next frame tries to set up a converter again.
            swr_free(&m_resampler);
            ++m_damagedPackets;
            return std::nullopt;
        }
    }
    AudioBuffer block{m_sampleRate, m_channelCount, {}};
    block.samples.resize(qsizetype(m_frame->nb_samples) * m_channelCount);
    auto* out = reinterpret_cast<uint8_t*>(block.samples.data());
    const int frames = swr_convert(m_resampler, &out, m_frame->nb_samples,
                                   const_cast<const uint8_t**>(m_frame->extended_data), m_frame->nb_samples);
    if (frames < 0) {
        ++m_damagedPackets;
        return std::nullopt;
    }
    block.samples.resize(qsizetype(frames) * m_channelCount);
    m_framesDecoded += frames;
    if (m_seekTarget) {
        // The container landed on a packet at or before the target: drop the frames before it.
        const qint64 stamp = m_frame->best_effort_timestamp;
        // Without a timestamp the frame is taken to start at m_position, which seek() set to the
        // target, so nothing is cut from it.
        const double start = stamp == AV_NOPTS_VALUE ? m_position : double(stamp) * m_timeBase - m_startTime;
        // For a target of 2 s, a frame of 1024 starting at 1.984 s at 48000 Hz loses 768 and keeps
        // 256. One starting after the target gives a negative count, clamped to 0.
        const qint64 skip =
            std::clamp<qint64>(qint64(std::llround((*m_seekTarget - start) * m_sampleRate)), 0, frames);
        // The whole frame lies before the target, which stays set so that the next frame is
        // trimmed in turn.
        if (skip >= frames) {
            m_position = start + double(frames) / m_sampleRate;
            return AudioBuffer{};
        }
        block.samples.remove(0, skip * m_channelCount);
        m_position = start + double(skip) / m_sampleRate;
        m_seekTarget.reset();
        m_position += double(frames - skip) / m_sampleRate;
        return block;
    }
    m_position += double(frames) / m_sampleRate;
    return block;
}

} // namespace nuvra
