#include "engine/AudioCapture.h"

#include "core/BackgroundJob.h"
#include "engine/AudioCaptureError.h"
#include "engine/EngineLog.h"

#include <QCoro/QCoroFuture>

#include <QPointer>

#include <algorithm>
#include <limits>

namespace nuvra {

namespace {

const ComponentLog console = engineLog("AudioCapture");

// A saved microphone may be the bare number of a device without a persistent id: decimal digits
// with an optional leading "+", within 32 bits.
std::optional<quint32> deviceNumber(const QString& text) {
    QStringView digits(text);
    if (digits.startsWith(u'+'))
        digits = digits.mid(1);
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + quint64(c.unicode() - u'0');
        if (value > std::numeric_limits<quint32>::max())
            return std::nullopt;
    }
    return quint32(value);
}

} // namespace

AudioCapture::AudioCapture(std::shared_ptr<AudioSystem> system, QObject* parent)
    : QObject(parent)
    , m_system(std::move(system)) {}

AudioCapture::~AudioCapture() {
    // The tap points at this object; once removed it can post nothing more.
    if (m_source) {
        m_source->removeTap();
        m_source->stop();
    }
    if (m_bufferStream)
        m_bufferStream->finish();
}

QCoro::Task<Result<void>> AudioCapture::startCapture(std::optional<QString> deviceUID) {
    if (m_isCapturing || m_isStarting)
        co_return {};
    m_isStarting = true;

    // Shared with the worker that runs the start, so the source outlives a capture deleted meanwhile.
    std::shared_ptr<AudioSource> source = m_system->makeSource();
    m_source = source;
    if (deviceUID)
        selectInputDevice(*source, *deviceUID);

    const AudioFormat tapFormat = source->outputFormat();
    if (tapFormat.sampleRate <= 0) {
        m_isStarting = false;
        // The source may know better than "invalid format", for instance that no sound server answers.
        if (const QString problem = source->problem(); !problem.isEmpty())
            co_return Error::message(problem);
        co_return AudioCaptureError::invalidFormat();
    }
    m_format = tapFormat;

    auto stream = std::make_shared<AudioBufferStream>();
    setBufferStream(stream);
    m_lossReason.clear();
    const quint64 generation = ++m_generation;
    source->installTap(
        framesPerBuffer,
        [this, stream, generation](const AudioBuffer& buffer) {
            const AudioLevel level = AudioLevel::measure(buffer.samples, buffer.channelCount);
            QMetaObject::invokeMethod(
                this,
                [this, level, generation] {
                    if (generation == m_generation)
                        setAudioLevel(level);
                },
                Qt::QueuedConnection);
            stream->yield(buffer);
        },
        [this, generation](const QString& reason) {
            // Queued behind the levels of the last blocks, and the device is let go from the main
            // thread, outside the audio system's own signal that reported the loss.
            QMetaObject::invokeMethod(
                this,
                [this, reason, generation] {
                    if (generation == m_generation)
                        breakOff(reason);
                },
                Qt::QueuedConnection);
        });

    QPointer<AudioCapture> self(this);
    // Named rather than a temporary of the co_await: GCC 12 destroys such temporaries twice.
    QFuture<Result<void>> starting = BackgroundJob::run([source] { return source->start(); });
    const Result<void> started = co_await starting;
    if (!self)
        co_return started;
    m_isStarting = false;
    if (!started) {
        console.warning().noquote() << "Could not start:" << started.error().description();
        co_return started;
    }
    // The device broke off while it was still starting.
    if (!m_lossReason.isEmpty())
        co_return Error::message(m_lossReason);
    console.info().noquote() << QStringLiteral("Capturing at %1 Hz, %2 channel(s)")
                                    .arg(tapFormat.sampleRate)
                                    .arg(tapFormat.channelCount);
    setCapturing(true);
    co_return {};
}

void AudioCapture::stopCapture() {
    if (!m_isCapturing)
        return;
    m_source->removeTap();
    m_source->stop();
    if (m_bufferStream)
        m_bufferStream->finish();
    setBufferStream(nullptr);
    // Levels of the last blocks may still be on their way; they must not undo the zero level below.
    ++m_generation;
    setCapturing(false);
    setAudioLevel({});
}

void AudioCapture::breakOff(const QString& reason) {
    console.warning().noquote() << "Capture lost:" << reason;
    m_lossReason = reason;
    // Lets go of the dead device and ends the stream after the blocks it delivered.
    if (m_isCapturing)
        stopCapture();
    else if (m_bufferStream)
        m_bufferStream->finish();
}

void AudioCapture::pause() {
    if (m_source)
        m_source->pause();
}

Result<void> AudioCapture::resume() {
    if (!m_source)
        return Error::message(QStringLiteral("The microphone cannot resume because it was never started."));
    return m_source->resume();
}

void AudioCapture::selectInputDevice(AudioSource& source, const QString& uid) {
    const QList<AudioSystemDevice> devices = m_system->devices();
    std::optional<quint32> chosen;
    for (const AudioSystemDevice& device : devices) {
        if (!device.uid.isEmpty() && QString::fromUtf8(device.uid) == uid) {
            chosen = device.number;
            break;
        }
    }
    if (!chosen) {
        const std::optional<quint32> number = deviceNumber(uid);
        if (!number) {
            console.warning().noquote()
                << QStringLiteral("Saved audio device '%1' not found, using system default").arg(uid);
            return;
        }
        const bool exists =
            std::any_of(devices.cbegin(), devices.cend(),
                        [&](const AudioSystemDevice& device) { return device.number == *number; });
        if (!exists) {
            console.warning().noquote()
                << QStringLiteral("Saved audio device '%1' no longer exists, using system default").arg(uid);
            return;
        }
        chosen = number;
    }
    const qint32 status = source.selectDevice(*chosen);
    if (status != 0)
        console.warning().noquote() << QStringLiteral(
                                           "Failed to set audio device %1 (status %2), using system default")
                                           .arg(*chosen)
                                           .arg(status);
}

QList<AudioCapture::InputDevice> AudioCapture::availableInputDevices(const AudioSystem& system) {
    QList<InputDevice> inputs;
    for (const AudioSystemDevice& device : system.devices()) {
        if (device.inputChannelCount <= 0)
            continue;
        const QString number = QString::number(device.number);
        inputs.append({device.uid.isEmpty() ? number : QString::fromUtf8(device.uid),
                       device.name.isEmpty() ? QStringLiteral("Audio Device ") + number : device.name});
    }
    return inputs;
}

QList<AudioCapture::InputDevice> AudioCapture::availableInputDevices() {
    return availableInputDevices(*AudioSystem::microphone());
}

void AudioCapture::setAudioLevel(const AudioLevel& level) {
    if (m_audioLevel == level)
        return;
    m_audioLevel = level;
    Q_EMIT audioLevelChanged();
}

void AudioCapture::setCapturing(bool capturing) {
    if (m_isCapturing == capturing)
        return;
    m_isCapturing = capturing;
    Q_EMIT isCapturingChanged();
}

void AudioCapture::setBufferStream(std::shared_ptr<AudioBufferStream> stream) {
    m_bufferStream = std::move(stream);
    Q_EMIT bufferStreamChanged();
}

} // namespace nuvra
