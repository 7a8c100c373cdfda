#pragma once

#include "engine/AudioSystem.h"

namespace nuvra {

// The machine's real audio devices, on the desktop's sound server (PulseAudio, or PipeWire's
// PulseAudio service).
//
// Every listing and every source talks to the server over a connection of its own, made when it is
// needed: a server that went away and came back, after however long, is found again at the next
// listing or the next opening of the microphone.
//
// Devices are named by the server's names, which persist across runs and so serve as the uid.
// Numbers are positions in the list (inputs first, counting from 1); they only matter for a device
// without a uid, which this layer never reports. Monitors of outputs are no microphones and are not
// listed.
class MicrophoneSystem final : public AudioSystem {
public:
    QList<AudioSystemDevice> devices() const override;
    std::unique_ptr<AudioSource> makeSource() override;
};

} // namespace nuvra
