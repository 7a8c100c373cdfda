#pragma once

#include "core/Result.h"
#include "engine/SpeechModel.h"

#include <QList>
#include <QString>

#include <memory>

struct ps_decoder_s;
struct cmd_ln_s;

namespace nuvra {

// One PocketSphinx decoder over 16 kHz mono 16-bit audio, cut into utterances by the decoder's own
// voice-activity detection: while speech goes on it reports the growing hypothesis of the current
// utterance now and then, and when the speech stops it reports that utterance's final text, with
// the start and end of every word. Shared by live recognition and file transcription.
//
// Blocking and single-threaded: one thread owns a decoder and makes every call on it. Knows no Qt
// beyond its value types.
class PocketSphinxDecoder {
public:
    struct Word {
        QString text;
        // Seconds from the beginning of the stream.
        double start = 0;
        double end = 0;
    };

    struct Hypothesis {
        bool isFinal = false;
        // The words of the current utterance only, as recognised: lower case, no punctuation.
        QString text;
        // Final hypotheses only; fillers and silences left out.
        QList<Word> words;
        // The stream position, in seconds of audio, when the hypothesis was made.
        double position = 0;
    };

    // Loads the model; takes a second or so, so never on the main thread. Fails with
    // recognizerUnavailable when PocketSphinx refuses the model.
    static Result<std::unique_ptr<PocketSphinxDecoder>, SpeechRecognizerError> load(const SpeechModel& model);
    ~PocketSphinxDecoder();
    PocketSphinxDecoder(const PocketSphinxDecoder&) = delete;
    PocketSphinxDecoder& operator=(const PocketSphinxDecoder&) = delete;

    // Seconds of audio between two reports of a growing hypothesis; 0 reports none.
    void setPartialInterval(double seconds) { m_partialInterval = seconds; }

    // Starts a new stream at position 0, forgetting any utterance in progress.
    Result<void, SpeechRecognizerError> beginStream();
    // Decodes the next samples of the stream, appending what they produced to `out`.
    Result<void, SpeechRecognizerError> process(const qint16* samples, qsizetype count,
                                                QList<Hypothesis>& out);
    // Audio that never reached the decoder (dropped under load) still moves the stream position.
    void skip(qsizetype samples);
    // The end of the stream: the utterance in progress, if any, becomes final.
    Result<void, SpeechRecognizerError> endStream(QList<Hypothesis>& out);

    double position() const { return double(m_samples) / sampleRate; }

    // Recognised words as a reader expects them: the first word and "i" capitalised, and a full
    // stop when the sentence is complete.
    static QString sentence(const QString& words, bool complete);

    static constexpr int sampleRate = 16000;

private:
    PocketSphinxDecoder(ps_decoder_s* decoder, cmd_ln_s* config);
    void finishUtterance(QList<Hypothesis>& out);

    ps_decoder_s* m_decoder;
    cmd_ln_s* m_config;
    double m_frameRate = 100;
    qint64 m_samples = 0;
    bool m_inUtterance = false;
    bool m_utteranceHasSpeech = false;
    double m_partialInterval = 0.3;
    qint64 m_lastPartialAt = 0;
    QString m_lastPartial;
};

} // namespace nuvra
