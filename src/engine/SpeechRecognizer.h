#pragma once

#include "core/Result.h"
#include "core/Utterance.h"
#include "engine/AudioBuffer.h"
#include "engine/RecognitionEngine.h"
#include "engine/SpeechRecognizerError.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QUuid>

#include <limits>
#include <memory>
#include <optional>

namespace nuvra {

// Live recognition for one recording: takes the microphone's blocks, recognises them on this
// computer, and hands out the transcript as utterances with speaker labels.
//
// The result stream is the signal utteranceRecognized(utterance, isFinal), one emission per
// recognised piece, in order, on the recognizer's thread (the main thread). A piece holds only the
// words after the last finished sentence; an utterance keeps its id while recognition refines it,
// including the final version, and the words after a final result start a new id. The stream ends
// with streamFinished() at stop(). UtteranceStream offers the same as a queue to await. A failure
// while recognition runs is logged and announced with recognitionFailed(); the stream then stays
// open without results until stop().
//
// Speaker turns alternate between "You" and "Speaker 2": the turn passes when the first words after
// a finished sentence come at least the pause threshold later, or at the first words heard after a
// quiet moment (noteSilence()) once something has been recognised. With the threshold
// singleSpeakerPause neither rule applies.
//
// Times are measured on the audio's own clock: seconds of audio fed since start(). Live, that runs
// with the wall clock; it keeps the turn rules and timestamps true to when words were said however
// far decoding lags behind, and audio fed from a file gives the same turns at any speed. A paused
// recording feeds nothing, so its pause neither passes the turn nor shows in the timestamps.
//
// Decoding runs on the engine's own thread; every method here is called on the recognizer's thread.
class SpeechRecognizer : public QObject {
    Q_OBJECT
public:
    using RecognizerError = SpeechRecognizerError;

    // The pause of single-speaker mode: no pause, and no quiet moment, passes the turn.
    static constexpr double singleSpeakerPause = std::numeric_limits<double>::max();

    // `locale` as the speechLanguage setting stores it ("en-US"). The engine is made here; when the
    // factory gives none, start() fails with its error.
    SpeechRecognizer(const QString& locale, double speakerChangePauseThreshold,
                     const RecognitionEngineFactory& engineFactory, QObject* parent = nullptr);
    // With the installed PocketSphinx models.
    SpeechRecognizer(const QString& locale, double speakerChangePauseThreshold, QObject* parent = nullptr);
    ~SpeechRecognizer() override;

    // Starts (or restarts) recognition. A restart without stop() keeps the stream and its clock and
    // cancels what the previous recognition had not yet delivered. A stop() called while the start
    // still loads the model wins: the start then succeeds without opening a stream.
    QCoro::Task<Result<void, SpeechRecognizerError>> start();
    // Ends recognition: the audio already given is still recognised and delivered, then the stream
    // ends and the turn state starts over.
    QCoro::Task<> stop();

    // One block from the microphone, any rate and channel count. Ignored when not running.
    void appendAudio(const AudioBuffer& audio);
    // The feed heard a quiet block: the next recognised words pass the turn.
    void noteSilence();
    // The transcript has taken the utterance last handed out as it stands: later words go to a new
    // utterance (a new currentSegmentID) that holds only the words after the ones taken.
    void commitSegment();

    bool isRunning() const { return m_running; }
    // Whether the stream is open: from a successful start() to stop().
    bool hasStream() const { return m_streamOpen; }
    QUuid currentSegmentID() const { return m_currentSegmentID; }
    double speakerChangePauseThreshold() const { return m_pauseThreshold; }
    bool isSingleSpeaker() const { return m_pauseThreshold >= singleSpeakerPause; }

Q_SIGNALS:
    void utteranceRecognized(const nuvra::Utterance& utterance, bool isFinal);
    void recognitionFailed(const nuvra::SpeechRecognizerError& error);
    void streamFinished();
    // Internal: the engine has delivered everything after finish().
    void drained(quint64 generation);

private:
    void handleResult(quint64 generation, const RecognitionResult& result);
    void handleError(quint64 generation, const SpeechRecognizerError& error);
    void speakerCheck(double now);
    void changeSpeaker();
    QString withoutCommittedWords(const QString& text) const;
    void resetTurnState();

    std::shared_ptr<RecognitionEngine> m_engine;
    std::optional<SpeechRecognizerError> m_engineError;
    const double m_pauseThreshold;

    quint64 m_generation = 0;
    // Counts stop() calls, so a start() still loading the model can tell that a stop came after it.
    quint64 m_stopCount = 0;
    // The newest recognition whose engine has delivered everything after finish().
    quint64 m_drainedGeneration = 0;
    bool m_running = false;
    bool m_streamOpen = false;
    // Seconds of audio fed since the first start, and where the current recognition began.
    double m_fedSeconds = 0;
    double m_recognitionOffset = 0;
    std::optional<double> m_sessionStartTime;

    QString m_lastFinalTranscript;
    QUuid m_currentSegmentID = QUuid::createUuid();
    // The text last handed out under the current segment id, and the words of committed segments
    // since the last finished sentence.
    QString m_segmentText;
    int m_committedWordCount = 0;

    QString m_currentSpeaker = QStringLiteral("You");
    // When the last sentence finished; measures the pause before the next words, once.
    std::optional<double> m_lastFinalResultTime;
    std::optional<double> m_lastSpeechActivityTime;
    int m_speakerCount = 1;
    QStringList m_speakerLabels{QStringLiteral("You")};
    int m_currentSpeakerIndex = 0;
    // Where in the audio a quiet moment was noted; words recognised after it pass the turn.
    std::optional<double> m_pendingSpeakerChangeAt;
};

} // namespace nuvra
