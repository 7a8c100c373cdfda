#pragma once

#include "engine/AudioSource.h"

#include <QThread>

namespace nuvra {

// Reads one input device through Qt Multimedia on an audio thread of its own, so captured blocks
// keep flowing while the main thread is busy. The device delivers 32-bit float where it can (16-bit
// integers otherwise, converted); either way the tap gets float blocks at the device's rate and
// channel count.
//
// Every call from another thread is carried out on the audio thread and waited for.
class MicrophoneSource final : public AudioSource {
public:
    MicrophoneSource();
    ~MicrophoneSource() override;

    qint32 selectDevice(quint32 number) override;
    AudioFormat inputFormat() const override;
    AudioFormat outputFormat() const override;
    void installTap(int frames, Tap tap, Loss loss) override;
    void removeTap() override;
    Result<void> start() override;
    void stop() override;
    void pause() override;
    Result<void> resume() override;

private:
    class Reader;

    template <typename F> auto onAudioThread(F function) const;

    QThread m_thread;
    Reader* m_reader;
};

} // namespace nuvra
