#pragma once

#include "engine/PocketSphinxDecoder.h"
#include "engine/RecognitionEngine.h"
#include "engine/SampleConverter.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace nuvra {

// Live recognition with PocketSphinx on a worker thread of its own. Audio waits in a bounded queue:
// when decoding falls behind by more than `maxQueuedSeconds`, the oldest waiting audio is dropped
// (and counted, so positions stay on the audio's clock) rather than letting memory and latency grow
// without end. The worker converts each block to 16 kHz mono itself, so the caller's thread only
// queues it.
class PocketSphinxEngine final : public RecognitionEngine {
public:
    struct Config {
        SpeechModel model;
        double maxQueuedSeconds = 30;
        // How often a growing sentence is reported, in seconds of audio.
        double partialInterval = 0.3;
    };

    explicit PocketSphinxEngine(Config config);
    ~PocketSphinxEngine() override;

    // The factory SpeechRecognizer uses by default: the installed model for the locale.
    static RecognitionEngineFactory factory(QStringList searchFolders = SpeechModel::standardSearchFolders());

    Result<void, SpeechRecognizerError> prepare() override;
    void begin(Callbacks callbacks) override;
    void append(const AudioBuffer& audio) override;
    void finish() override;
    void cancel() override;

private:
    struct Command {
        enum class Kind { begin, audio, gap, finish, quit } kind;
        quint64 generation = 0;
        AudioBuffer audio;
        double gapSeconds = 0;
    };

    void push(Command command);
    void dropOldestAudio();
    void run();
    void decode(const AudioBuffer& converted);
    void deliver(const QList<PocketSphinxDecoder::Hypothesis>& hypotheses);
    void fail(const SpeechRecognizerError& error);

    Config m_config;
    std::mutex m_loadMutex;
    std::unique_ptr<PocketSphinxDecoder> m_decoder;

    std::mutex m_queueMutex;
    std::condition_variable m_queueChanged;
    std::deque<Command> m_queue;
    double m_queuedSeconds = 0;

    // Held while a callback runs, so cancel() can promise that none runs after it returns.
    std::mutex m_callbackMutex;
    Callbacks m_callbacks;
    // Which recognition the callbacks belong to; begin() and cancel() move it on.
    quint64 m_generation = 0;

    // Worker-thread state of the current recognition.
    quint64 m_workerGeneration = 0;
    SampleConverter m_converter{PocketSphinxDecoder::sampleRate, 1};
    QString m_finishedText;
    bool m_failed = false;
    bool m_reportedDrop = false;

    std::thread m_worker;
};

} // namespace nuvra
