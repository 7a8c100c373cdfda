#pragma once

#include <QString>

namespace nuvra {

// Why speech recognition cannot start, or why it stopped during a recording.
class SpeechRecognizerError {
public:
    enum class Kind {
        // No recognition model is installed at all: recognition is not possible on this computer.
        notAuthorized,
        // No model for the chosen language, or the model would not load.
        recognizerUnavailable,
        // Recognition broke off while it ran; detail() says why.
        recognitionFailed,
    };

    static SpeechRecognizerError notAuthorized() { return SpeechRecognizerError(Kind::notAuthorized); }
    static SpeechRecognizerError recognizerUnavailable() {
        return SpeechRecognizerError(Kind::recognizerUnavailable);
    }
    static SpeechRecognizerError recognitionFailed(QString detail);

    Kind kind() const { return m_kind; }
    QString detail() const { return m_detail; }
    QString errorDescription() const;

    friend bool operator==(const SpeechRecognizerError&, const SpeechRecognizerError&) = default;

private:
    explicit SpeechRecognizerError(Kind kind)
        : m_kind(kind) {}

    Kind m_kind;
    QString m_detail;
};

} // namespace nuvra
