#pragma once

#include "engine/AudioSource.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace nuvra {

// One audio device as the system reports it, inputs and outputs alike.
struct AudioSystemDevice {
    // The device's persistent identifier; empty when it reports none.
    QByteArray uid;
    // The device's identifier for this run of the system; the fallback for devices without a uid.
    quint32 number = 0;
    // Empty when the device reports none.
    QString name;
    // 0 for a device that only plays.
    int inputChannelCount = 0;

    friend bool operator==(const AudioSystemDevice&, const AudioSystemDevice&) = default;
};

// The machine's audio devices and the sources that read them: the seam under AudioCapture.
// microphone() is the real one (the desktop sound server: PulseAudio, or PipeWire in its stead).
class AudioSystem {
public:
    virtual ~AudioSystem() = default;

    // Every device in the order the system reports them. Any thread.
    virtual QList<AudioSystemDevice> devices() const = 0;
    // A new source on the system default input. Any thread.
    virtual std::unique_ptr<AudioSource> makeSource() = 0;

    static std::shared_ptr<AudioSystem> microphone();
};

} // namespace nuvra
