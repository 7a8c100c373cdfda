#include "engine/AudioFilePlayer.h"

#include "core/BackgroundJob.h"
#include "engine/AudioFileDecoder.h"
#include "engine/EngineLog.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QFileInfo>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace nuvra {

namespace {

const ComponentLog console = engineLog("AudioFilePlayer");

// The sink's own queue: short, so a pause or a seek is heard at once.
constexpr double sinkBufferSeconds = 0.1;
// How often the end of a drained file is looked for while the sink plays out its last audio, and
// how long a drained stream's position may stand still before that counts as its end.
constexpr int drainCheckMs = 20;
constexpr qint64 stallEndMs = 300;

AVSampleFormat sampleFormatOf(QAudioFormat::SampleFormat format) {
    switch (format) {
    case QAudioFormat::UInt8:
        return AV_SAMPLE_FMT_U8;
    case QAudioFormat::Int16:
        return AV_SAMPLE_FMT_S16;
    case QAudioFormat::Int32:
        return AV_SAMPLE_FMT_S32;
    case QAudioFormat::Float:
    default:
        return AV_SAMPLE_FMT_FLT;
    }
}

} // namespace

// What the main thread and the worker share. The buffer and its flags are guarded by the mutex;
// the decoder and the converter belong to the worker's jobs, which run one at a time.
struct AudioFilePlayer::Shared {
    std::mutex mutex;
    QByteArray buffer;
    bool endOfFile = false;
    bool fillQueued = false;
    // Raised by every seek: a fill started before it hands in nothing.
    quint64 generation = 0;
    qsizetype highWater = 0;

    std::unique_ptr<AudioFileDecoder> decoder;
    SwrContext* converter = nullptr;
    int converterRate = 0;
    int converterChannels = 0;
    QAudioFormat format;

    ~Shared() { swr_free(&converter); }

    // Worker only. The block in the sink's format; empty when it cannot be converted.
    QByteArray convert(const AudioBuffer& block) {
        if (!converter || converterRate != block.sampleRate || converterChannels != block.channelCount) {
            swr_free(&converter);
            AVChannelLayout in{};
            AVChannelLayout out{};
            av_channel_layout_default(&in, block.channelCount);
            av_channel_layout_default(&out, format.channelCount());
            const int status = swr_alloc_set_opts2(&converter, &out, sampleFormatOf(format.sampleFormat()),
                                                   format.sampleRate(), &in, AV_SAMPLE_FMT_FLT,
                                                   block.sampleRate, 0, nullptr);
            av_channel_layout_uninit(&in);
            av_channel_layout_uninit(&out);
            if (status < 0 || swr_init(converter) < 0) {
                swr_free(&converter);
                return {};
            }
            converterRate = block.sampleRate;
            converterChannels = block.channelCount;
        }
        const int inFrames = int(block.frameCount());
        const int capacity = swr_get_out_samples(converter, inFrames);
        if (capacity <= 0)
            return {};
        QByteArray bytes(qsizetype(capacity) * format.bytesPerFrame(), Qt::Uninitialized);
        auto* out = reinterpret_cast<uint8_t*>(bytes.data());
        const auto* in = reinterpret_cast<const uint8_t*>(block.samples.constData());
        const int frames = swr_convert(converter, &out, capacity, &in, inFrames);
        if (frames <= 0)
            return {};
        bytes.truncate(qsizetype(frames) * format.bytesPerFrame());
        return bytes;
    }

    // Worker only: decodes until the buffer is full or the file has ended.
    void fill(quint64 forGeneration) {
        bool ended = false;
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (generation != forGeneration || buffer.size() >= highWater)
                    break;
            }
            if (!decoder) {
                ended = true;
                break;
            }
            auto block = decoder->read();
            if (!block || !*block) {
                ended = true;
                break;
            }
            const QByteArray bytes = convert(**block);
            std::lock_guard lock(mutex);
            if (generation != forGeneration)
                break;
            buffer.append(bytes);
        }
        std::lock_guard lock(mutex);
        fillQueued = false;
        if (generation == forGeneration && ended)
            endOfFile = true;
    }
};

// The sink's source: hands out what the worker has decoded and asks for more below half full.
class AudioFilePlayer::Stream : public QIODevice {
public:
    Stream(std::shared_ptr<Shared> shared, AudioFilePlayer* player)
        : QIODevice(player)
        , m_shared(std::move(shared))
        , m_player(player) {}

    bool isSequential() const override { return true; }

    qint64 bytesAvailable() const override {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->buffer.size() + QIODevice::bytesAvailable();
    }

    // Everything decoded has gone to the sink, and there is no more.
    bool drained() const {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->endOfFile && m_shared->buffer.isEmpty();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        qint64 taken = 0;
        bool wantMore = false;
        {
            std::lock_guard lock(m_shared->mutex);
            const int frameBytes = std::max(1, m_shared->format.bytesPerFrame());
            taken = std::min<qint64>(maxSize, m_shared->buffer.size());
            taken -= taken % frameBytes;
            if (taken > 0) {
                std::memcpy(data, m_shared->buffer.constData(), size_t(taken));
                m_shared->buffer.remove(0, taken);
            }
            wantMore = !m_shared->endOfFile && m_shared->buffer.size() < m_shared->highWater / 2;
        }
        if (wantMore)
            QMetaObject::invokeMethod(m_player, &AudioFilePlayer::requestFill, Qt::QueuedConnection);
        return taken;
    }

    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<Shared> m_shared;
    AudioFilePlayer* m_player;
};

AudioFilePlayer::AudioFilePlayer(QString path, QObject* parent)
    : QObject(parent)
    , m_path(std::move(path))
    , m_shared(std::make_shared<Shared>()) {
    QAudioFormat format = QMediaDevices::defaultAudioOutput().preferredFormat();
    if (!format.isValid()) {
        format.setSampleRate(48000);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Float);
    }
    m_format = format;
    m_shared->format = format;
    m_shared->highWater = qsizetype(format.bytesForDuration(qint64(bufferSeconds * 1e6)));
    m_stream = new Stream(m_shared, this);
    m_stream->open(QIODevice::ReadOnly);
    m_endCheck.setInterval(drainCheckMs);
    connect(&m_endCheck, &QTimer::timeout, this, &AudioFilePlayer::checkEnd);

    struct Opened {
        bool ok = false;
        double duration = 0;
        QString description;
    };
    auto shared = m_shared;
    const QString file = m_path;
    auto opening = m_worker.run([shared, file] {
        Opened opened;
        auto decoder = AudioFileDecoder::open(file);
        if (!decoder) {
            opened.description = decoder.error().description();
            return opened;
        }
        opened.ok = true;
        opened.duration = (*decoder)->durationSeconds();
        shared->decoder = std::move(*decoder);
        return opened;
    });
    // Through a watcher, which always answers from the event loop: a continuation attached to a future
    // that has already finished would run at once, inside this constructor, before the owner has
    // connected to loaded().
    BackgroundJob::whenFinished(opening, this, [this](const Opened& opened) {
        if (!opened.ok) {
            Q_EMIT loadFailed(opened.description);
            return;
        }
        m_loaded = true;
        m_duration = std::max(opened.duration, 0.0);
        Q_EMIT loaded(m_duration);
        requestFill();
    });
}

AudioFilePlayer::~AudioFilePlayer() {
    if (m_sink)
        m_sink->stop();
    // Stops a running fill at its next block.
    std::lock_guard lock(m_shared->mutex);
    ++m_shared->generation;
}

void AudioFilePlayer::requestFill() {
    quint64 generation = 0;
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->fillQueued || m_shared->endOfFile || m_shared->buffer.size() >= m_shared->highWater)
            return;
        m_shared->fillQueued = true;
        generation = m_shared->generation;
    }
    auto shared = m_shared;
    m_worker.run([shared, generation] { shared->fill(generation); });
}

bool AudioFilePlayer::startSink() {
    if (!m_sink) {
        m_sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), m_format, this);
        m_sink->setBufferSize(qsizetype(m_format.bytesForDuration(qint64(sinkBufferSeconds * 1e6))));
        connect(m_sink, &QAudioSink::stateChanged, this, &AudioFilePlayer::sinkStateChanged);
    }
    m_sink->start(m_stream);
    if (m_sink->error() != QAudio::NoError || m_sink->state() == QAudio::StoppedState) {
        console.warning().noquote() << "the audio output did not start for" << QFileInfo(m_path).fileName()
                                    << "error" << m_sink->error();
        m_sink->stop();
        return false;
    }
    return true;
}

bool AudioFilePlayer::play() {
    if (!m_loaded)
        return false;
    if (m_playing)
        return true;
    if (m_ended)
        seek(0);
    requestFill();
    if (m_sink && m_sink->state() == QAudio::SuspendedState) {
        m_sink->resume();
    } else if (!startSink()) {
        return false;
    }
    m_playing = true;
    m_endCheck.start();
    return true;
}

void AudioFilePlayer::pause() {
    if (!m_playing)
        return;
    // The suspended sink keeps its count of what it played, which the position goes on from.
    if (m_sink)
        m_sink->suspend();
    m_playing = false;
    m_endCheck.stop();
}

void AudioFilePlayer::stop() {
    seek(0);
    if (m_playing) {
        m_playing = false;
        m_endCheck.stop();
        if (m_sink)
            m_sink->stop();
    }
}

void AudioFilePlayer::seek(double seconds) {
    double target = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    if (m_duration > 0)
        target = std::min(target, m_duration);
    const bool wasPlaying = m_playing;
    if (m_sink)
        m_sink->stop();
    m_seekPoint = target;
    m_ended = false;
    quint64 generation = 0;
    {
        std::lock_guard lock(m_shared->mutex);
        generation = ++m_shared->generation;
        m_shared->buffer.clear();
        m_shared->endOfFile = false;
        m_shared->fillQueued = true;
    }
    auto shared = m_shared;
    m_worker.run([shared, generation, target] {
        if (shared->decoder && !shared->decoder->seek(target))
            console.warning() << "the file cannot seek";
        swr_free(&shared->converter);
        shared->fill(generation);
    });
    if (wasPlaying && m_loaded) {
        m_playing = startSink();
        if (!m_playing)
            m_endCheck.stop();
    }
}

bool AudioFilePlayer::isPlaying() const {
    return m_playing;
}

bool AudioFilePlayer::isAtEnd() const {
    return m_ended;
}

double AudioFilePlayer::currentTime() const {
    if (!m_sink || m_sink->state() == QAudio::StoppedState)
        return m_seekPoint;
    const double played = double(m_sink->processedUSecs()) / 1e6;
    const double position = m_seekPoint + played;
    return m_duration > 0 ? std::min(position, m_duration) : position;
}

void AudioFilePlayer::sinkStateChanged() {
    if (m_sink && m_sink->state() == QAudio::IdleState)
        checkEnd();
}

void AudioFilePlayer::checkEnd() {
    if (!m_sink || !m_playing || !m_stream->drained()) {
        m_stalledSince.invalidate();
        return;
    }
    // The sound server may report the end of a drained stream late, so the position decides: at
    // the duration, or when it stops moving (a container whose stated duration is too long).
    const qint64 processed = m_sink->processedUSecs();
    if (processed != m_lastProcessed || !m_stalledSince.isValid()) {
        m_lastProcessed = processed;
        m_stalledSince.start();
    }
    const bool atDuration = m_duration > 0 && currentTime() >= m_duration - 0.005;
    if (!atDuration && m_sink->state() != QAudio::IdleState && m_stalledSince.elapsed() < stallEndMs)
        return;
    // The sink has played out everything the file held.
    m_seekPoint = m_duration > 0 ? m_duration : currentTime();
    m_playing = false;
    m_ended = true;
    m_endCheck.stop();
    m_sink->stop();
    Q_EMIT finished();
}

} // namespace nuvra
