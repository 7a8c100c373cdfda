#pragma once

#include "core/Result.h"
#include "engine/AudioBuffer.h"
#include "engine/AudioFileError.h"

#include <memory>
#include <optional>

struct AVFormatContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;

namespace nuvra {

// Reads the audio of a file (WAV, M4A/AAC, MP3, CAF and whatever else FFmpeg knows) as float blocks
// at the file's own rate and channel count, from the first audio stream. A damaged packet in the
// middle is skipped, as players do; a file whose audio does not decode at all is an error.
//
// Blocking: use it off the main thread. One thread at a time.
class AudioFileDecoder {
public:
    static Result<std::unique_ptr<AudioFileDecoder>> open(const QString& path);
    ~AudioFileDecoder();
    AudioFileDecoder(const AudioFileDecoder&) = delete;
    AudioFileDecoder& operator=(const AudioFileDecoder&) = delete;

    int sampleRate() const { return m_sampleRate; }
    int channelCount() const { return m_channelCount; }
    // 0 when the container does not say.
    double durationSeconds() const { return m_duration; }
    // Seconds of audio read so far.
    double position() const { return m_position; }

    // The next block, or nothing at the end of the file.
    Result<std::optional<AudioBuffer>> read();

    // Moves to the sample at `seconds` (clamped at 0): the next block starts exactly there, or at the
    // end of the file when it lies beyond. Containers seek to a packet before the point; what lies
    // between is decoded and dropped. False when the container cannot seek at all.
    bool seek(double seconds);

private:
    AudioFileDecoder() = default;
    std::optional<AudioBuffer> convertFrame();

    QString m_fileName;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    SwrContext* m_resampler = nullptr;
    int m_stream = -1;
    int m_sampleRate = 0;
    int m_channelCount = 0;
    double m_duration = 0;
    double m_position = 0;
    double m_timeBase = 0;
    double m_startTime = 0;
    // After a seek, until the first block at or past this time has been handed out.
    std::optional<double> m_seekTarget;
    bool m_draining = false;
    bool m_finished = false;
    int m_damagedPackets = 0;
    qint64 m_framesDecoded = 0;
};

} // namespace nuvra
