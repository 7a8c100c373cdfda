/*
 * Plays a recognizer by script: begin() stores the callbacks, and deliver(), fail() and finish()
 * call them directly on the caller's thread. Before begin() and after cancel() the callbacks are
 * empty, so a delivery then does nothing.
 */
#include "ScriptedRecognitionEngine.h"

namespace nuvra::test {

RecognitionEngineFactory
ScriptedRecognitionEngine::factoryFor(std::shared_ptr<ScriptedRecognitionEngine> engine) {
    // Every call returns the same engine, so the test keeps hold of the one it scripts.
    return [engine](const QString&) -> Result<std::shared_ptr<RecognitionEngine>, SpeechRecognizerError> {
        return std::shared_ptr<RecognitionEngine>(engine);
    };
}

RecognitionEngineFactory ScriptedRecognitionEngine::failingFactory(SpeechRecognizerError error) {
    return [error](const QString&) -> Result<std::shared_ptr<RecognitionEngine>, SpeechRecognizerError> {
        return error;
    };
}

void ScriptedRecognitionEngine::deliver(const QString& text, bool isFinal, double position) {
    if (m_callbacks.result)
        m_callbacks.result(RecognitionResult{text, isFinal, position});
}

void ScriptedRecognitionEngine::fail(const SpeechRecognizerError& error) {
    if (m_callbacks.error)
        m_callbacks.error(error);
}

Result<void, SpeechRecognizerError> ScriptedRecognitionEngine::prepare() {
    if (prepareGate)
        prepareGate->acquire();
    // Checked after the gate, so a scripted failure can also be held back until the test releases
    // it.
    if (prepareError)
        return *prepareError;
    return {};
}

void ScriptedRecognitionEngine::begin(Callbacks callbacks) {
    ++beginCount;
    m_callbacks = std::move(callbacks);
}

void ScriptedRecognitionEngine::append(const AudioBuffer& audio) {
    appendedSeconds += audio.durationSeconds();
}

void ScriptedRecognitionEngine::finish() {
    ++finishCount;
    // The callbacks stay set afterwards, so results can still be delivered late.
    for (const auto& result : std::as_const(resultsAtFinish)) {
        if (m_callbacks.result)
            m_callbacks.result(result);
    }
    if (m_callbacks.finished)
        m_callbacks.finished();
}

void ScriptedRecognitionEngine::cancel() {
    ++cancelCount;
    m_callbacks = {};
}

} // namespace nuvra::test
