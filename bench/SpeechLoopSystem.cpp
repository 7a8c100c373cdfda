/*
 * Plays a recording in an endless loop as an audio source. Each start() runs a thread that cuts
 * blocks and hands them to the installed tap, at the wall clock's pace or a set lead ahead of the
 * recognised audio. The control methods change flags and the tap under m_mutex, which the thread
 * also holds except while it waits. Progress goes back to the benchmark through the shared
 * SpeechLoopPace.
 */
#include "SpeechLoopSystem.h"

#include <chrono>

namespace nuvra::bench {

namespace {

class SpeechLoopSource final : public AudioSource {
public:
    SpeechLoopSource(AudioBuffer speech, std::shared_ptr<SpeechLoopPace> pace)
        : m_speech(std::move(speech))
        , m_pace(std::move(pace)) {}

    // Joins the thread before the members it uses go; destroying a joinable std::thread would end
    // the program.
    ~SpeechLoopSource() override { stop(); }

    qint32 selectDevice(quint32) override { return 0; }
    AudioFormat inputFormat() const override { return {m_speech.sampleRate, m_speech.channelCount}; }
    AudioFormat outputFormat() const override { return inputFormat(); }

    // The loop never breaks off, so it has no loss to report.
    void installTap(int frames, Tap tap, Loss) override {
        std::lock_guard lock(m_mutex);
        m_frames = frames;
        m_tap = std::move(tap);
    }

    // The tap runs with m_mutex held, so this returns only once a call in progress has finished,
    // and no further call follows.
    void removeTap() override {
        std::lock_guard lock(m_mutex);
        m_tap = nullptr;
    }

    Result<void> start() override {
        // An earlier thread has to be joined before m_stopping is cleared, or it would miss the
        // request and play on.
        stop();
        {
            std::lock_guard lock(m_mutex);
            m_stopping = false;
            m_paused = false;
        }
        m_thread = std::thread([this] { run(); });
        return {};
    }

    void stop() override {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        // Cuts short a wait for the next block. The mutex is already released, since run() needs
        // it to see m_stopping and end before the join.
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void pause() override {
        std::lock_guard lock(m_mutex);
        m_paused = true;
    }

    Result<void> resume() override {
        {
            std::lock_guard lock(m_mutex);
            m_paused = false;
        }
        m_changed.notify_all();
        return {};
    }

private:
    using Clock = std::chrono::steady_clock;

    // The next block of the loop; the recording's end wraps round to its start.
    AudioBuffer nextBlock(int frames) {
        // Samples are interleaved, so 1024 stereo frames need 2048 of them.
        const qsizetype wanted = qsizetype(frames) * m_speech.channelCount;
        AudioBuffer block{m_speech.sampleRate, m_speech.channelCount, {}};
        block.samples.reserve(wanted);
        while (block.samples.size() < wanted) {
            // With 3000 samples, the offset at 2500 and 1024 wanted, the first pass takes 500 and
            // wraps to 0, and the second takes 524. The recording must not be empty, as its size
            // is the divisor of the wrap.
            const qsizetype take =
                std::min(wanted - block.samples.size(), m_speech.samples.size() - m_offset);
            block.samples.append(m_speech.samples.mid(m_offset, take));
            m_offset = (m_offset + take) % m_speech.samples.size();
        }
        return block;
    }

    void run() {
        const Clock::time_point began = Clock::now();
        double delivered = 0;
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            // The total is checked between blocks, so the last one may overshoot: at 48 kHz a
            // total of 1 s ends after 47 blocks of 1024 frames, about 1.003 s.
            if (m_paused || !m_tap || (m_pace->totalSeconds >= 0 && delivered >= m_pace->totalSeconds)) {
                if (m_pace->totalSeconds >= 0 && delivered >= m_pace->totalSeconds)
                    m_pace->done = true;
                m_changed.wait_for(lock, std::chrono::milliseconds(5));
                continue;
            }
            if (m_pace->leadSeconds < 0) {
                // A block is due once as much time has passed as the audio before it lasts, so the
                // first goes out at once. Counting from the start keeps small delays from adding
                // up.
                const auto due = began + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(delivered));
                if (Clock::now() < due) {
                    m_changed.wait_until(lock, due);
                    continue;
                }
            } else if (delivered > m_pace->recognisedSeconds + m_pace->leadSeconds) {
                // A rise in recognisedSeconds does not signal m_changed, so it is polled. With 10
                // s recognised and a lead of 2 s, delivery waits once more than 12 s are out.
                m_changed.wait_for(lock, std::chrono::milliseconds(2));
                continue;
            }
            const AudioBuffer block = nextBlock(m_frames);
            // Called under m_mutex: a tap that calls this source's start, stop, pause, resume or
            // tap methods would deadlock.
            m_tap(block);
            delivered += block.durationSeconds();
            m_pace->deliveredSeconds = delivered;
        }
    }

    const AudioBuffer m_speech;
    const std::shared_ptr<SpeechLoopPace> m_pace;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Tap m_tap;
    int m_frames = 1024;
    bool m_stopping = false;
    bool m_paused = false;
    // In samples, not frames. Only the playing thread moves it, and a restart carries on from here
    // while the delivered time begins again at zero.
    qsizetype m_offset = 0;
    std::thread m_thread;
};

} // namespace

SpeechLoopSystem::SpeechLoopSystem(AudioBuffer speech, std::shared_ptr<SpeechLoopPace> pace)
    : m_speech(std::move(speech))
    , m_pace(std::move(pace)) {}

QList<AudioSystemDevice> SpeechLoopSystem::devices() const {
    return {
        AudioSystemDevice{"bench-speech-loop", 1, QStringLiteral("Looped speech"), m_speech.channelCount}};
}

// Each source has its own position in the loop, but all share one pace and write their progress to
// it.
std::unique_ptr<AudioSource> SpeechLoopSystem::makeSource() {
    return std::make_unique<SpeechLoopSource>(m_speech, m_pace);
}

} // namespace nuvra::bench
