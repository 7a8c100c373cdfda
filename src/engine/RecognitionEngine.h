#pragma once

#include "core/Result.h"
#include "engine/AudioBuffer.h"
#include "engine/SpeechRecognizerError.h"

#include <QString>

#include <functional>
#include <memory>

namespace nuvra {

// One result of a running recognition: the whole text recognised since the recognition began
// (every finished sentence, then the words of the sentence in progress), and whether the sentence
// in progress has just finished. `position` is where in the audio the result was made, in seconds
// since the recognition began, counting audio that was dropped under load.
struct RecognitionResult {
    QString text;
    bool isFinal = false;
    double position = 0;
};

// The recognizer underneath SpeechRecognizer: takes audio, reports the growing text of the current
// recognition. The real one is PocketSphinxEngine; tests hand in one that plays a script, and the
// turn rules, segment ids and stream above stay the real ones.
//
// Every method but prepare() is called on the owner's thread and returns at once; the callbacks
// arrive on any thread, in order. After cancel() or a new begin() returns, no callback of the
// recognition it replaced runs any more.
class RecognitionEngine {
public:
    struct Callbacks {
        std::function<void(const RecognitionResult&)> result;
        // Recognition broke off; no more results come for this recognition.
        std::function<void(const SpeechRecognizerError&)> error;
        // After finish(): every result has been delivered.
        std::function<void()> finished;
    };

    virtual ~RecognitionEngine() = default;

    // Loads what recognition needs; may block for a while, so it runs off the main thread. Safe to
    // call again: a prepared engine returns at once.
    virtual Result<void, SpeechRecognizerError> prepare() = 0;
    // A new recognition, replacing any that runs; its audio starts at position 0.
    virtual void begin(Callbacks callbacks) = 0;
    virtual void append(const AudioBuffer& audio) = 0;
    // No more audio: the sentence in progress becomes final, then `finished` is called.
    virtual void finish() = 0;
    virtual void cancel() = 0;
};

// Makes the engine for a locale, or says why there is none (no model at all: notAuthorized; none
// for the locale: recognizerUnavailable).
using RecognitionEngineFactory =
    std::function<Result<std::shared_ptr<RecognitionEngine>, SpeechRecognizerError>(const QString& locale)>;

} // namespace nuvra
