/*
 * Lists the sound server's devices and makes microphone sources, through one system object that
 * all callers share.
 */
#include "engine/MicrophoneSystem.h"

#include "engine/MicrophoneSource.h"
#include "engine/PulseConnection.h"

namespace nuvra {

QList<AudioSystemDevice> MicrophoneSystem::devices() const {
    PulseConnection connection;
    QList<AudioSystemDevice> devices;
    quint32 number = 0;
    // Numbering must follow the connection's order without gaps, because
    // `MicrophoneSource::selectDevice` takes number 1 as index 0 of its own listing. Outputs
    // report 0 channels.
    for (const PulseConnection::Device& device : connection.devices())
        devices.append(
            {device.name, ++number, device.description, device.isInput ? device.format.channelCount : 0});
    return devices;
}

std::unique_ptr<AudioSource> MicrophoneSystem::makeSource() {
    return std::make_unique<MicrophoneSource>();
}

std::shared_ptr<AudioSystem> AudioSystem::microphone() {
    static const std::shared_ptr<AudioSystem> system = std::make_shared<MicrophoneSystem>();
    return system;
}

} // namespace nuvra
