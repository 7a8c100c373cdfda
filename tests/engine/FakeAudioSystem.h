#pragma once

#include "engine/AudioSystem.h"

#include <QList>

#include <memory>
#include <mutex>

// A stand-in for the machine's audio devices: a scripted device list and sources that deliver
// exactly the blocks a test hands them, from whichever thread the test calls deliver() on. It is for
// the capture's own rules (device choice, formats, start and stop, levels); the real microphone is
// tested against the session's PulseAudio.
namespace nuvra::test {

class FakeAudioSource;

// What every source made by one FakeAudioSystem shares with the test.
struct FakeAudioScript {
    AudioFormat inputFormat{48000, 1};
    AudioFormat outputFormat{48000, 1};
    // Statuses that selectDevice() answers per device number; a number not listed gives 0.
    QList<QPair<quint32, qint32>> selectStatuses;
    // When set, start() fails with this sentence.
    QString startFailure;
};

class FakeAudioSystem final : public AudioSystem {
public:
    QList<AudioSystemDevice> deviceList;
    FakeAudioScript script;

    QList<AudioSystemDevice> devices() const override { return deviceList; }
    std::unique_ptr<AudioSource> makeSource() override;

    // The sources made so far, oldest first; they stay readable after their capture let them go.
    QList<std::shared_ptr<FakeAudioSource>> sources;
};

class FakeAudioSource final : public AudioSource {
public:
    explicit FakeAudioSource(const FakeAudioScript& script)
        : m_script(script) {}

    qint32 selectDevice(quint32 number) override;
    AudioFormat inputFormat() const override { return m_script.inputFormat; }
    AudioFormat outputFormat() const override { return m_script.outputFormat; }
    void installTap(int frames, Tap tap, Loss loss) override;
    void removeTap() override;
    Result<void> start() override;
    void stop() override;
    void pause() override { ++pauseCount; }
    Result<void> resume() override;

    // Runs the tap with the block, as the audio thread would; false when no tap is installed.
    bool deliver(const AudioBuffer& buffer);
    // Ends the stream as a dead sound server would: the loss is reported with `reason` and no block
    // is taken after it. False when no tap is installed.
    bool breakOff(const QString& reason);

    QList<quint32> selectedDevices;
    int tapFrames = 0;
    int startCount = 0;
    int stopCount = 0;
    int pauseCount = 0;
    int resumeCount = 0;

private:
    FakeAudioScript m_script;
    std::mutex m_tapMutex;
    Tap m_tap;
    Loss m_loss;
};

// A block of `frames` frames whose channel 0 holds `value` and the other channels its negation.
AudioBuffer constantBuffer(float value, int frames = 1024, int channels = 1, int sampleRate = 48000);

} // namespace nuvra::test
