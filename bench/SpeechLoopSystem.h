#pragma once

#include "engine/AudioSystem.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace nuvra::bench {

// What a looped-speech microphone shares with the benchmark that drives it. The source's thread reads
// and writes it; the benchmark and the recognition meter write it from theirs.
struct SpeechLoopPace {
    // How far ahead of the recognised audio the source may deliver, in seconds; below zero the source
    // keeps the wall clock's pace instead (a live microphone).
    double leadSeconds = -1;
    // The source stops delivering after this much audio; below zero it never stops.
    double totalSeconds = -1;
    // Seconds of audio the recognizer has reported results for.
    std::atomic<double> recognisedSeconds{0};
    std::atomic<double> deliveredSeconds{0};
    std::atomic<bool> done{false};
};

// A stand-in for the machine's audio inputs with one device, whose sources play a speech recording
// in a loop, in 1024-frame blocks from a thread of their own, the way a microphone's audio thread
// hands them to the capture.
class SpeechLoopSystem final : public AudioSystem {
public:
    SpeechLoopSystem(AudioBuffer speech, std::shared_ptr<SpeechLoopPace> pace);

    QList<AudioSystemDevice> devices() const override;
    std::unique_ptr<AudioSource> makeSource() override;

private:
    AudioBuffer m_speech;
    std::shared_ptr<SpeechLoopPace> m_pace;
};

} // namespace nuvra::bench
