#include "engine/MicrophoneSource.h"

#include "engine/PulseConnection.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace nuvra {

namespace {

// Reported when the chosen device has left the system between listing and choosing.
constexpr qint32 deviceGoneStatus = -1;
// How long the server may take to open the device.
constexpr std::chrono::seconds openTimeout{10};

} // namespace

// The device's stream and what the server's callbacks touch; all of it under the connection's lock.
class MicrophoneSource::Stream {
public:
    explicit Stream(PulseConnection& connection)
        : m_connection(connection) {}

    Tap tap;
    Loss loss;
    int tapFrames = 0;
    // What the user calls the device, for the messages.
    QString description = QStringLiteral("default microphone");

    // Under the lock, which must be held once only: the wait for the server lets go of it once.
    Result<void> open(const PulseConnection::Device& chosen) {
        close();
        if (!chosen.description.isEmpty())
            description = chosen.description;
        if (!chosen.format.isValid())
            return Error::message(QStringLiteral("No microphone is available to record from."));
        m_format = chosen.format;
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(m_format.sampleRate),
                                  uint8_t(m_format.channelCount)};
        m_stream = pa_stream_new(m_connection.context(), "Microphone", &spec, nullptr);
        if (!m_stream)
            return openFailure(QString::fromUtf8(pa_strerror(pa_context_errno(m_connection.context()))));
        pa_stream_set_state_callback(m_stream, &Stream::stateChanged, this);
        pa_stream_set_read_callback(m_stream, &Stream::readable, this);
        // Fragments of about one tap block keep the delay from voice to meter short.
        pa_buffer_attr attributes{};
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = uint32_t(-1);
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(-1);
        attributes.fragsize =
            uint32_t(std::max(tapFrames, 256)) * uint32_t(m_format.channelCount) * uint32_t(sizeof(float));
        if (pa_stream_connect_record(m_stream, chosen.name.constData(), &attributes,
                                     PA_STREAM_ADJUST_LATENCY) < 0) {
            const QString reason = QString::fromUtf8(pa_strerror(pa_context_errno(m_connection.context())));
            close();
            return openFailure(reason);
        }
        m_closing = false;
        m_lost = false;
        const bool settled = m_connection.waitFor(
            [this] {
                const pa_stream_state_t state = pa_stream_get_state(m_stream);
                return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
            },
            openTimeout);
        if (pa_stream_get_state(m_stream) != PA_STREAM_READY) {
            const QString reason =
                settled ? QString::fromUtf8(pa_strerror(pa_context_errno(m_connection.context())))
                        : QStringLiteral("the sound server did not answer");
            close();
            return openFailure(reason);
        }
        return {};
    }

    void close() {
        if (!m_stream)
            return;
        // Our own stop ends the stream too; that is no loss to report.
        m_closing = true;
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
        m_pending.clear();
    }

    void cork(bool corked) {
        if (!m_stream)
            return;
        pa_operation* operation = pa_stream_cork(m_stream, corked ? 1 : 0, nullptr, nullptr);
        if (operation)
            pa_operation_unref(operation);
        // Whatever arrived before the hold belongs to the time before it.
        m_pending.clear();
    }

    bool isOpen() const { return m_stream && pa_stream_get_state(m_stream) == PA_STREAM_READY; }

private:
    Result<void> openFailure(const QString& reason) const {
        return Error::message(QStringLiteral("The microphone “%1” could not be opened (%2). Check that it is "
                                             "connected and that no other program holds it.")
                                  .arg(description, reason));
    }

    static void stateChanged(pa_stream* stream, void* userdata) {
        auto* self = static_cast<Stream*>(userdata);
        self->m_connection.signal();
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)) && !self->m_closing)
            self->lose();
    }

    static void readable(pa_stream* stream, size_t, void* userdata) {
        static_cast<Stream*>(userdata)->drain(stream);
    }

    void lose() {
        if (m_lost || !loss)
            return;
        m_lost = true;
        const Loss told = std::exchange(loss, {});
        told(QStringLiteral("The sound system stopped delivering audio from the microphone “%1”.")
                 .arg(description));
    }

    // Cuts what the device delivered into blocks of exactly the tap's size; the remainder waits for
    // the next delivery, so no sample is lost or repeated at block boundaries.
    void drain(pa_stream* stream) {
        while (pa_stream_readable_size(stream) > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                break;
            const qsizetype count = qsizetype(bytes / sizeof(float));
            const qsizetype at = m_pending.size();
            m_pending.resize(at + count);
            // A hole in the stream (data is null) is audio nobody captured: silence.
            if (data)
                std::memcpy(m_pending.data() + at, data, size_t(count) * sizeof(float));
            else
                std::fill(m_pending.begin() + at, m_pending.end(), 0.0f);
            pa_stream_drop(stream);
        }
        if (!tap || tapFrames < 1) {
            m_pending.clear();
            return;
        }
        const qsizetype blockSamples = qsizetype(tapFrames) * m_format.channelCount;
        qsizetype offset = 0;
        while (m_pending.size() - offset >= blockSamples) {
            AudioBuffer buffer{m_format.sampleRate, m_format.channelCount,
                               m_pending.mid(offset, blockSamples)};
            offset += blockSamples;
            tap(buffer);
            // The tap may have removed itself or stopped the source.
            if (!tap || !m_stream) {
                m_pending.clear();
                return;
            }
        }
        m_pending.remove(0, offset);
    }

    PulseConnection& m_connection;
    pa_stream* m_stream = nullptr;
    AudioFormat m_format;
    QList<float> m_pending;
    bool m_closing = false;
    bool m_lost = false;
};

MicrophoneSource::MicrophoneSource()
    : m_connection(std::make_unique<PulseConnection>())
    , m_stream(std::make_unique<Stream>(*m_connection)) {}

MicrophoneSource::~MicrophoneSource() {
    const PulseConnection::Lock lock(*m_connection);
    m_stream->tap = {};
    m_stream->loss = {};
    m_stream->close();
}

qint32 MicrophoneSource::selectDevice(quint32 number) {
    const QList<PulseConnection::Device> devices = m_connection->devices();
    if (number < 1 || number > quint32(devices.size()) || !devices.at(qsizetype(number) - 1).isInput)
        return deviceGoneStatus;
    m_deviceName = devices.at(qsizetype(number) - 1).name;
    m_device.reset();
    return 0;
}

const std::optional<PulseConnection::Device>& MicrophoneSource::device() const {
    if (!m_device)
        m_device = m_connection->input(m_deviceName);
    return m_device;
}

AudioFormat MicrophoneSource::inputFormat() const {
    const auto& chosen = device();
    return chosen ? chosen->format : AudioFormat{};
}

AudioFormat MicrophoneSource::outputFormat() const {
    return inputFormat();
}

QString MicrophoneSource::problem() const {
    if (!m_connection->isReady())
        return m_connection->problem();
    return {};
}

void MicrophoneSource::installTap(int frames, Tap tap, Loss loss) {
    const PulseConnection::Lock lock(*m_connection);
    m_stream->tapFrames = frames;
    m_stream->tap = std::move(tap);
    m_stream->loss = std::move(loss);
}

void MicrophoneSource::removeTap() {
    installTap(0, {}, {});
}

Result<void> MicrophoneSource::start() {
    if (!m_connection->isReady())
        return Error::message(m_connection->problem());
    // Looked up again: the device may have changed its format since the formats were asked for.
    m_device.reset();
    const auto& chosen = device();
    if (!chosen)
        return Error::message(QStringLiteral("No microphone is available to record from."));
    const PulseConnection::Lock lock(*m_connection);
    return m_stream->open(*chosen);
}

void MicrophoneSource::stop() {
    const PulseConnection::Lock lock(*m_connection);
    m_stream->close();
}

void MicrophoneSource::pause() {
    const PulseConnection::Lock lock(*m_connection);
    m_stream->cork(true);
}

Result<void> MicrophoneSource::resume() {
    const PulseConnection::Lock lock(*m_connection);
    if (!m_stream->isOpen())
        return Error::message(QStringLiteral("The microphone “%1” could not carry on after the pause. "
                                             "Reconnect the audio to go on recording.")
                                  .arg(m_stream->description));
    m_stream->cork(false);
    return {};
}

} // namespace nuvra
