#pragma once

#include "engine/AudioSystem.h"

#include <QAudioDevice>

namespace nuvra {

// The machine's real audio devices through Qt Multimedia (PulseAudio or PipeWire underneath).
//
// Qt names every device by its server-side name, which is persistent across runs and so serves as
// the uid. Numbers are positions in the system's list (inputs first, counting from 1); they only
// matter for a device without a uid, which this layer never reports.
class MicrophoneSystem final : public AudioSystem {
public:
    QList<AudioSystemDevice> devices() const override;
    std::unique_ptr<AudioSource> makeSource() override;

    // The input device with that number in devices(), or a null device.
    static QAudioDevice inputDevice(quint32 number);
};

} // namespace nuvra
