#include "engine/MicrophoneSystem.h"

#include "engine/MicrophoneSource.h"

#include <QMediaDevices>

namespace nuvra {

QList<AudioSystemDevice> MicrophoneSystem::devices() const {
    QList<AudioSystemDevice> devices;
    quint32 number = 0;
    for (const QAudioDevice& device : QMediaDevices::audioInputs())
        devices.append({device.id(), ++number, device.description(), device.maximumChannelCount()});
    for (const QAudioDevice& device : QMediaDevices::audioOutputs())
        devices.append({device.id(), ++number, device.description(), 0});
    return devices;
}

std::unique_ptr<AudioSource> MicrophoneSystem::makeSource() {
    return std::make_unique<MicrophoneSource>();
}

QAudioDevice MicrophoneSystem::inputDevice(quint32 number) {
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    if (number < 1 || number > quint32(inputs.size()))
        return {};
    return inputs.at(qsizetype(number) - 1);
}

std::shared_ptr<AudioSystem> AudioSystem::microphone() {
    static const std::shared_ptr<AudioSystem> system = std::make_shared<MicrophoneSystem>();
    return system;
}

} // namespace nuvra
