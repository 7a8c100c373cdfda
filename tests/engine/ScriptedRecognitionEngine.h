#pragma once

#include "engine/RecognitionEngine.h"

#include <QList>
#include <QSemaphore>

#include <optional>

namespace nuvra::test {

// A recognizer that says what the test tells it to: results and errors are delivered through the
// real callbacks (so they travel to the recognizer's thread as PocketSphinx's would), and what the
// recognizer asked of it is counted. Stands in for the platform recognizer only; the turn rules,
// ids and stream above it are the real ones.
class ScriptedRecognitionEngine final : public RecognitionEngine {
public:
    std::optional<SpeechRecognizerError> prepareError;
    // When set, prepare() (which runs on a pool thread) waits for one release of it, so a test can
    // act while the model is still "loading" however fast or slow the machine is.
    std::shared_ptr<QSemaphore> prepareGate;
    // Delivered when the recognizer calls finish(), before `finished`.
    QList<RecognitionResult> resultsAtFinish;

    int beginCount = 0;
    int cancelCount = 0;
    int finishCount = 0;
    double appendedSeconds = 0;

    // The factory that hands out this engine for any locale.
    static RecognitionEngineFactory factoryFor(std::shared_ptr<ScriptedRecognitionEngine> engine);
    // A factory that has no engine to give.
    static RecognitionEngineFactory failingFactory(SpeechRecognizerError error);

    void deliver(const QString& text, bool isFinal, double position);
    void fail(const SpeechRecognizerError& error);
    bool isRecognizing() const { return bool(m_callbacks.result); }

    Result<void, SpeechRecognizerError> prepare() override;
    void begin(Callbacks callbacks) override;
    void append(const AudioBuffer& audio) override;
    void finish() override;
    void cancel() override;

private:
    Callbacks m_callbacks;
};

} // namespace nuvra::test
