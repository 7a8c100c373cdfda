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
#include <utility>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace nuvra {

namespace {

const ComponentLog console = engineLog("AudioFilePlayer");

// The sink's own queue: short, so a pause or a seek is heard at once.
constexpr double sinkBufferSeconds = 0.1;
// How often a playing sink's count of played time is looked at, and how long a drained stream's
// position may stand still before that counts as its end.
constexpr int progressCheckMs = 20;
constexpr qint64 stallEndMs = 300;
// A sink that takes nothing this long while audio waits for it is stuck; one made anew this often
// without taking any is given up.
constexpr qint64 stuckMs = 600;
// A sink that has taken this much more than its own queue holds has been played from.
constexpr double provenSeconds = 3 * sinkBufferSeconds;
// What a sink is handed at a time while the decoder has nothing for it.
constexpr qint64 silenceUSecs = 10000;
constexpr int stuckChecks = 10;
constexpr int maxRestarts = 2;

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
    // Everything the sinks have taken, silence included: whether a sink is working.
    qint64 taken = 0;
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

    qint64 taken() const {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->taken;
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
            } else if (!m_shared->endOfFile) {
                // The decoder is moving to a new position, or behind: a moment of silence keeps the
                // sink asking, where a sink handed nothing stops asking for good.
                const qint64 silence = m_shared->format.bytesForDuration(silenceUSecs);
                taken = std::min(maxSize, silence);
                taken -= taken % frameBytes;
                std::memset(data, m_shared->format.sampleFormat() == QAudioFormat::UInt8 ? 0x80 : 0,
                            size_t(taken));
            }
            m_shared->taken += taken;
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
    // Unbuffered: a read-ahead of the device's own would play on from before a seek.
    m_stream->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    m_progressCheck.setInterval(progressCheckMs);
    connect(&m_progressCheck, &QTimer::timeout, this, &AudioFilePlayer::checkProgress);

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
    {
        // Stops a running fill at its next block.
        std::lock_guard lock(m_shared->mutex);
        ++m_shared->generation;
    }
    m_progressCheck.stop();
    m_playing = false;
    m_sink = nullptr;
    // A sink's destructor runs the event loop while the sound server lets its stream go, and calls
    // queued to this player may arrive in it: the sinks (the one in use and any let go but not yet
    // deleted) go while the player is still whole, not with its children.
    for (QAudioSink* sink : findChildren<QAudioSink*>(Qt::FindDirectChildrenOnly)) {
        disconnect(sink, nullptr, this, nullptr);
        sink->stop();
        delete sink;
    }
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
    QAudioSink* sink = makeSink();
    if (!sink)
        return false;
    m_sink = sink;
    m_takenAtStart = m_stream->taken();
    m_processedAtSeek = 0;
    return true;
}

QAudioSink* AudioFilePlayer::makeSink() {
    auto* sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), m_format, this);
    sink->setBufferSize(qsizetype(m_format.bytesForDuration(qint64(sinkBufferSeconds * 1e6))));
    // Queued: a sink may report a state from inside its own start().
    connect(sink, &QAudioSink::stateChanged, this, &AudioFilePlayer::sinkStateChanged, Qt::QueuedConnection);
    sink->start(m_stream);
    if (sink->error() != QAudio::NoError || sink->state() == QAudio::StoppedState) {
        console.warning().noquote() << "the audio output did not start for" << QFileInfo(m_path).fileName()
                                    << "error" << sink->error();
        sink->stop();
        sink->deleteLater();
        return nullptr;
    }
    return sink;
}

void AudioFilePlayer::standBy() {
    // Made before the old one goes, so that the sound server never goes without a stream of ours.
    QAudioSink* standby = makeSink();
    if (standby)
        standby->suspend();
    dropSink();
    m_sink = standby;
    m_processedAtSeek = 0;
}

void AudioFilePlayer::dropSink() {
    if (!m_sink)
        return;
    m_seekPoint = currentTime();
    m_processedAtSeek = 0;
    QAudioSink* sink = std::exchange(m_sink, nullptr);
    disconnect(sink, nullptr, this, nullptr);
    sink->stop();
    // Later: this may run inside one of the sink's own signals.
    sink->deleteLater();
}

void AudioFilePlayer::restartSink() {
    dropSink();
    if (++m_restarts > maxRestarts || !startSink()) {
        console.warning().noquote() << "the audio output takes no audio for" << QFileInfo(m_path).fileName()
                                    << "; playback stops";
        m_playing = false;
        m_progressCheck.stop();
        return;
    }
    console.info().noquote() << "the audio output took no audio for" << QFileInfo(m_path).fileName()
                             << "and was made anew";
    resetWatch();
}

void AudioFilePlayer::resetWatch() {
    m_stalledSince.invalidate();
    m_stalledChecks = 0;
    m_lastTaken = -1;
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
    } else {
        // A sink that is neither running nor paused has stopped on its own, and is not reused.
        dropSink();
        if (!startSink())
            return false;
    }
    m_playing = true;
    m_takenAtStart = m_stream->taken();
    m_restarts = 0;
    resetWatch();
    m_progressCheck.start();
    return true;
}

void AudioFilePlayer::pause() {
    if (!m_playing)
        return;
    // The suspended sink keeps its count of what it played, which the position goes on from.
    if (m_sink)
        m_sink->suspend();
    m_playing = false;
    m_progressCheck.stop();
}

void AudioFilePlayer::stop() {
    m_playing = false;
    m_progressCheck.stop();
    // What the sink still holds is of the old position: a fresh stream, paused before it has taken
    // anything, waits for the next play.
    standBy();
    seek(0);
}

void AudioFilePlayer::seek(double seconds) {
    double target = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    if (m_duration > 0)
        target = std::min(target, m_duration);
    // The sink runs on, briefly short of audio while the decoder moves.
    m_seekPoint = target;
    m_processedAtSeek = m_sink ? m_sink->processedUSecs() : 0;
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
    resetWatch();
}

bool AudioFilePlayer::isPlaying() const {
    return m_playing;
}

bool AudioFilePlayer::isAtEnd() const {
    return m_ended;
}

double AudioFilePlayer::currentTime() const {
    if (!m_sink)
        return m_seekPoint;
    const double played = double(std::max<qint64>(m_sink->processedUSecs() - m_processedAtSeek, 0)) / 1e6;
    const double position = m_seekPoint + played;
    return m_duration > 0 ? std::min(position, m_duration) : position;
}

void AudioFilePlayer::sinkStateChanged() {
    if (m_sink && m_sink->state() == QAudio::IdleState)
        checkProgress();
}

void AudioFilePlayer::checkProgress() {
    if (!m_sink || !m_playing)
        return;
    // Whether sound is written is read from what the sink takes from the stream: the sound server's
    // own count of played time is updated only now and then.
    const qint64 taken = m_stream->taken();
    if (!m_stalledSince.isValid() || taken != m_lastTaken) {
        if (m_stalledSince.isValid() &&
            taken - m_takenAtStart > m_format.bytesForDuration(qint64(provenSeconds * 1e6)))
            m_restarts = 0;
        m_lastTaken = taken;
        m_stalledSince.start();
        m_stalledChecks = 0;
    } else {
        ++m_stalledChecks;
    }

    if (m_stream->drained()) {
        // The sound server may report the end of a drained stream late, so the position decides: at
        // the duration, or when the sink has taken nothing for a while (a container whose stated
        // duration is too long).
        const bool atDuration = m_duration > 0 && currentTime() >= m_duration - 0.005;
        if (atDuration || m_sink->state() == QAudio::IdleState || m_stalledSince.elapsed() >= stallEndMs)
            finishAtEnd();
        return;
    }
    // Counted in checks as well as time, so that a main thread held up elsewhere does not pass for a
    // stuck sink.
    if (m_stalledChecks >= stuckChecks && m_stalledSince.elapsed() >= stuckMs)
        restartSink();
}

void AudioFilePlayer::finishAtEnd() {
    // The sink has played out everything the file held; a fresh one waits for the next play.
    standBy();
    if (m_duration > 0)
        m_seekPoint = m_duration;
    m_playing = false;
    m_ended = true;
    m_progressCheck.stop();
    Q_EMIT finished();
}

} // namespace nuvra
