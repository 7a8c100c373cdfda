/*
 * Hands each capture a thin forwarding source while the test keeps a second owner of the fake
 * behind it, so calls can be counted and blocks delivered after the capture has let go. Callbacks
 * come in through installTap and are run by deliver or breakOff on the caller's thread. One mutex
 * guards both callbacks, but not the call counters.
 */
#include "FakeAudioSystem.h"

#include <utility>

namespace nuvra::test {

namespace {

// The source a capture owns is handed out as a unique_ptr; the system keeps a second owner so the
// test can still drive and inspect it.
class SharedSource final : public AudioSource {
public:
    explicit SharedSource(std::shared_ptr<FakeAudioSource> source)
        : m_source(std::move(source)) {}

    qint32 selectDevice(quint32 number) override { return m_source->selectDevice(number); }
    AudioFormat inputFormat() const override { return m_source->inputFormat(); }
    AudioFormat outputFormat() const override { return m_source->outputFormat(); }
    void installTap(int frames, Tap tap, Loss loss) override {
        m_source->installTap(frames, std::move(tap), std::move(loss));
    }
    void removeTap() override { m_source->removeTap(); }
    Result<void> start() override { return m_source->start(); }
    void stop() override { m_source->stop(); }
    void pause() override { m_source->pause(); }
    Result<void> resume() override { return m_source->resume(); }

private:
    std::shared_ptr<FakeAudioSource> m_source;
};

} // namespace

std::unique_ptr<AudioSource> FakeAudioSystem::makeSource() {
    // The source copies the script, so a test must fill it in before this call; later changes
    // reach only sources made afterwards.
    auto source = std::make_shared<FakeAudioSource>(script);
    sources.append(source);
    return std::make_unique<SharedSource>(source);
}

qint32 FakeAudioSource::selectDevice(quint32 number) {
    // Refused numbers are recorded too. If a number is listed twice, its first status wins.
    selectedDevices.append(number);
    for (const auto& [device, status] : m_script.selectStatuses) {
        if (device == number)
            return status;
    }
    return 0;
}

void FakeAudioSource::installTap(int frames, Tap tap, Loss loss) {
    std::lock_guard lock(m_tapMutex);
    tapFrames = frames;
    m_tap = std::move(tap);
    m_loss = std::move(loss);
}

void FakeAudioSource::removeTap() {
    std::lock_guard lock(m_tapMutex);
    m_tap = nullptr;
    m_loss = nullptr;
}

Result<void> FakeAudioSource::start() {
    // Counted before the failure is decided, so failed starts are included.
    ++startCount;
    if (!m_script.startFailure.isEmpty())
        return Error::message(m_script.startFailure);
    return {};
}

void FakeAudioSource::stop() {
    ++stopCount;
}

Result<void> FakeAudioSource::resume() {
    ++resumeCount;
    return {};
}

bool FakeAudioSource::deliver(const AudioBuffer& buffer) {
    std::lock_guard lock(m_tapMutex);
    if (!m_tap)
        return false;
    // The tap runs under the lock, so removeTap on another thread waits until the block is done. A
    // tap must not call back into installTap or removeTap, since the mutex is not recursive.
    m_tap(buffer);
    return true;
}

bool FakeAudioSource::breakOff(const QString& reason) {
    std::lock_guard lock(m_tapMutex);
    if (!m_loss)
        return false;
    // Both callbacks are cleared before the report goes out, so a second break gives false.
    const Loss loss = std::exchange(m_loss, nullptr);
    m_tap = nullptr;
    loss(reason);
    return true;
}

AudioBuffer constantBuffer(float value, int frames, int channels, int sampleRate) {
    AudioBuffer buffer{sampleRate, channels, {}};
    buffer.samples.resize(qsizetype(frames) * channels);
    // Samples are interleaved: 0.5 over two frames of two channels gives 0.5, -0.5, 0.5, -0.5.
    for (qsizetype i = 0; i < buffer.samples.size(); ++i)
        buffer.samples[i] = i % channels == 0 ? value : -value;
    return buffer;
}

} // namespace nuvra::test
