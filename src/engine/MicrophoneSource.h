#pragma once

#include "engine/AudioSource.h"

#include "engine/PulseConnection.h"

#include <QByteArray>

#include <memory>
#include <optional>

struct pa_stream;

namespace nuvra {

// Reads one input device of the sound server over a connection of its own, made with the source, so
// a source made after the server came back finds it. The device delivers 32-bit float at its own rate
// and channel count, and the tap gets it in blocks of exactly its size, on the connection's thread.
class MicrophoneSource final : public AudioSource {
public:
    MicrophoneSource();
    ~MicrophoneSource() override;

    qint32 selectDevice(quint32 number) override;
    AudioFormat inputFormat() const override;
    AudioFormat outputFormat() const override;
    QString problem() const override;
    void installTap(int frames, Tap tap, Loss loss) override;
    void removeTap() override;
    Result<void> start() override;
    void stop() override;
    void pause() override;
    Result<void> resume() override;

private:
    class Stream;

    // The chosen input, or the server's default, as the server describes it now; looked up once.
    const std::optional<PulseConnection::Device>& device() const;

    std::unique_ptr<PulseConnection> m_connection;
    // Empty: the server's default input.
    QByteArray m_deviceName;
    mutable std::optional<PulseConnection::Device> m_device;
    std::unique_ptr<Stream> m_stream;
};

} // namespace nuvra
