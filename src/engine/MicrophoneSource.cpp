#include "engine/MicrophoneSource.h"

#include "engine/MicrophoneSystem.h"

#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QMetaObject>
#include <QPointer>

#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>

namespace nuvra {

namespace {

// Reported when the chosen device has left the system between listing and choosing.
constexpr qint32 deviceGoneStatus = -1;

} // namespace

// Lives on the audio thread; only that thread touches it.
class MicrophoneSource::Reader : public QObject {
public:
    Reader()
        : m_device(QMediaDevices::defaultAudioInput()) {}

    qint32 selectDevice(quint32 number) {
        const QAudioDevice device = MicrophoneSystem::inputDevice(number);
        if (device.isNull())
            return deviceGoneStatus;
        m_device = device;
        return 0;
    }

    AudioFormat format() const {
        if (m_device.isNull())
            return {};
        const QAudioFormat preferred = m_device.preferredFormat();
        return {preferred.sampleRate(), preferred.channelCount()};
    }

    void installTap(int frames, Tap tap, Loss loss) {
        m_tapFrames = frames;
        m_tap = std::move(tap);
        m_loss = std::move(loss);
    }

    Result<void> start() {
        stop();
        const AudioFormat shape = format();
        if (!shape.isValid())
            return Error::message(QStringLiteral("No microphone is available to record from."));
        QAudioFormat format;
        format.setSampleRate(shape.sampleRate);
        format.setChannelCount(shape.channelCount);
        format.setSampleFormat(QAudioFormat::Float);
        if (!m_device.isFormatSupported(format))
            format.setSampleFormat(QAudioFormat::Int16);

        m_source = std::make_unique<QAudioSource>(m_device, format);
        QIODevice* io = m_source->start();
        if (!io || m_source->error() != QAudio::NoError) {
            m_source.reset();
            return Error::message(QStringLiteral("The microphone “%1” could not be opened. Check that it is "
                                                 "connected and that no other program holds it.")
                                      .arg(m_device.description()));
        }
        m_io = io;
        m_format = format;
        connect(io, &QIODevice::readyRead, this, &Reader::drain);
        // When the sound server goes away Qt closes the stream and deletes the device it handed
        // out; nothing else says that the blocks have stopped for good.
        connect(m_source.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
            if (state == QAudio::StoppedState)
                lose();
        });
        connect(io, &QObject::destroyed, this, &Reader::lose);
        connect(io, &QIODevice::aboutToClose, this, &Reader::lose);
        return {};
    }

    void stop() {
        if (!m_source)
            return;
        // Our own stop closes the stream too; that is no loss to report.
        disconnect(m_source.get(), nullptr, this, nullptr);
        if (m_io)
            disconnect(m_io, nullptr, this, nullptr);
        m_source->stop();
        m_source.reset();
        m_io = nullptr;
        m_pending.clear();
        m_pendingOffset = 0;
    }

    void pause() {
        if (m_source)
            m_source->suspend();
    }

    Result<void> resume() {
        if (!m_source)
            return Error::message(QStringLiteral("The microphone cannot resume because it is not open."));
        m_source->resume();
        if (m_source->error() != QAudio::NoError)
            return Error::message(QStringLiteral("The microphone “%1” could not carry on after the pause. "
                                                 "Reconnect the audio to go on recording.")
                                      .arg(m_device.description()));
        return {};
    }

private:
    void lose() {
        if (!m_loss)
            return;
        const Loss loss = std::exchange(m_loss, {});
        loss(QStringLiteral("The sound system stopped delivering audio from the microphone “%1”.")
                 .arg(m_device.description()));
    }

    // Cuts what the device delivered into blocks of exactly the tap's size; the remainder waits for
    // the next delivery, so no sample is lost or repeated at block boundaries.
    void drain() {
        if (!m_io)
            return;
        m_pending.append(m_io->readAll());
        const int channels = m_format.channelCount();
        const int bytesPerFrame = m_format.bytesPerFrame();
        if (!m_tap || m_tapFrames < 1 || bytesPerFrame < 1) {
            m_pending.clear();
            m_pendingOffset = 0;
            return;
        }
        const qsizetype blockBytes = qsizetype(m_tapFrames) * bytesPerFrame;
        while (m_pending.size() - m_pendingOffset >= blockBytes) {
            const char* block = m_pending.constData() + m_pendingOffset;
            AudioBuffer buffer;
            if (m_format.sampleFormat() == QAudioFormat::Float) {
                buffer = AudioBuffer{m_format.sampleRate(), channels, {}};
                buffer.samples.resize(qsizetype(m_tapFrames) * channels);
                std::memcpy(buffer.samples.data(), block, size_t(blockBytes));
            } else {
                buffer = AudioBuffer::fromInt16(reinterpret_cast<const qint16*>(block), m_tapFrames, channels,
                                                m_format.sampleRate());
            }
            m_pendingOffset += blockBytes;
            m_tap(buffer);
            // The tap may have removed itself or stopped the source.
            if (!m_tap || !m_io)
                return;
        }
        if (m_pendingOffset > 0) {
            m_pending.remove(0, m_pendingOffset);
            m_pendingOffset = 0;
        }
    }

    QAudioDevice m_device;
    QAudioFormat m_format;
    std::unique_ptr<QAudioSource> m_source;
    // Owned by m_source, which deletes it when the sound server goes away.
    QPointer<QIODevice> m_io;
    QByteArray m_pending;
    qsizetype m_pendingOffset = 0;
    Tap m_tap;
    Loss m_loss;
    int m_tapFrames = 0;
};

template <typename F> auto MicrophoneSource::onAudioThread(F function) const {
    using Value = std::invoke_result_t<F>;
    if (QThread::currentThread() == &m_thread)
        return function();
    if constexpr (std::is_void_v<Value>) {
        QMetaObject::invokeMethod(m_reader, std::move(function), Qt::BlockingQueuedConnection);
    } else {
        std::optional<Value> value;
        QMetaObject::invokeMethod(
            m_reader, [&] { value.emplace(function()); }, Qt::BlockingQueuedConnection);
        return std::move(*value);
    }
}

MicrophoneSource::MicrophoneSource()
    : m_reader(new Reader) {
    m_thread.setObjectName(QStringLiteral("nuvra-audio-input"));
    m_reader->moveToThread(&m_thread);
    m_thread.start(QThread::TimeCriticalPriority);
}

MicrophoneSource::~MicrophoneSource() {
    onAudioThread([this] { m_reader->stop(); });
    m_thread.quit();
    m_thread.wait();
    delete m_reader;
}

qint32 MicrophoneSource::selectDevice(quint32 number) {
    return onAudioThread([this, number] { return m_reader->selectDevice(number); });
}

AudioFormat MicrophoneSource::inputFormat() const {
    return onAudioThread([this] { return m_reader->format(); });
}

AudioFormat MicrophoneSource::outputFormat() const {
    return inputFormat();
}

void MicrophoneSource::installTap(int frames, Tap tap, Loss loss) {
    onAudioThread(
        [this, frames, &tap, &loss] { m_reader->installTap(frames, std::move(tap), std::move(loss)); });
}

void MicrophoneSource::removeTap() {
    onAudioThread([this] { m_reader->installTap(0, {}, {}); });
}

Result<void> MicrophoneSource::start() {
    return onAudioThread([this] { return m_reader->start(); });
}

void MicrophoneSource::stop() {
    onAudioThread([this] { m_reader->stop(); });
}

void MicrophoneSource::pause() {
    onAudioThread([this] { m_reader->pause(); });
}

Result<void> MicrophoneSource::resume() {
    return onAudioThread([this] { return m_reader->resume(); });
}

} // namespace nuvra
