#include "engine/SpeechRecognizer.h"

#include "core/BackgroundJob.h"
#include "engine/EngineLog.h"
#include "engine/PocketSphinxEngine.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>

#include <chrono>

namespace nuvra {

namespace {

const ComponentLog console = engineLog("SpeechRecognizer");

// How long stop() waits for the engine to work through the audio it still holds; a backlog that
// takes longer is given up, as a live transcript that lags this far is lost anyway.
constexpr std::chrono::seconds drainTimeout{30};
constexpr std::chrono::milliseconds drainPollInterval{10};

} // namespace

SpeechRecognizer::SpeechRecognizer(const QString& locale, double speakerChangePauseThreshold,
                                   const RecognitionEngineFactory& engineFactory, QObject* parent)
    : QObject(parent)
    , m_pauseThreshold(speakerChangePauseThreshold) {
    auto engine = engineFactory(locale);
    if (engine)
        m_engine = std::move(engine).value();
    else
        m_engineError = engine.error();
}

SpeechRecognizer::SpeechRecognizer(const QString& locale, double speakerChangePauseThreshold, QObject* parent)
    : SpeechRecognizer(locale, speakerChangePauseThreshold, PocketSphinxEngine::factory(), parent) {}

SpeechRecognizer::~SpeechRecognizer() {
    // The engine may outlive us while a start() still prepares it; it must call nothing of ours.
    if (m_engine)
        m_engine->cancel();
}

QCoro::Task<Result<void, SpeechRecognizerError>> SpeechRecognizer::start() {
    if (!m_engine)
        co_return *m_engineError;
    QPointer self(this);
    auto engine = m_engine;
    const quint64 stopsBefore = m_stopCount;
    // Made apart from the co_await: GCC 12 destroys a temporary inside a co_await expression twice.
    auto preparing = BackgroundJob::run([engine] { return engine->prepare(); });
    const auto prepared = co_await preparing;
    if (!self)
        co_return SpeechRecognizerError::recognizerUnavailable();
    if (!prepared) {
        console.warning().noquote() << prepared.error().errorDescription();
        co_return prepared.error();
    }
    // A stop() asked for while the model loaded comes after this start: the recognition it ended
    // must not begin now and run on with nobody to stop it.
    if (m_stopCount != stopsBefore)
        co_return {};

    if (!m_sessionStartTime)
        m_sessionStartTime = m_fedSeconds;
    m_recognitionOffset = m_fedSeconds;
    m_running = true;
    m_currentSegmentID = QUuid::createUuid();
    // The new recognition's text starts over: the sentences and words taken from the text of one it
    // replaces must not be cut from the front of the new one.
    m_lastFinalTranscript.clear();
    m_segmentText.clear();
    m_committedWordCount = 0;
    m_streamOpen = true;

    const quint64 generation = ++m_generation;
    RecognitionEngine::Callbacks callbacks;
    // The engine calls these on its own thread; everything they touch is handled back here.
    callbacks.result = [this, generation](const RecognitionResult& result) {
        QMetaObject::invokeMethod(
            this, [this, generation, result] { handleResult(generation, result); }, Qt::QueuedConnection);
    };
    callbacks.error = [this, generation](const SpeechRecognizerError& error) {
        QMetaObject::invokeMethod(
            this, [this, generation, error] { handleError(generation, error); }, Qt::QueuedConnection);
    };
    callbacks.finished = [this, generation] {
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                m_drainedGeneration = std::max(m_drainedGeneration, generation);
                Q_EMIT drained(generation);
            },
            Qt::QueuedConnection);
    };
    m_engine->begin(std::move(callbacks));
    co_return {};
}

QCoro::Task<> SpeechRecognizer::stop() {
    ++m_stopCount;
    const bool wasOpen = m_streamOpen;
    m_running = false;
    if (m_engine && wasOpen) {
        const quint64 generation = m_generation;
        QPointer self(this);
        m_engine->finish();
        // Polled rather than awaited as a signal: two drains (or a drain and the time-out) in one turn
        // of the event loop would each resume a signal wait, the second on a wait that has ended.
        QElapsedTimer waited;
        waited.start();
        while (m_drainedGeneration < generation) {
            if (std::chrono::milliseconds(waited.elapsed()) >= drainTimeout) {
                console.warning().noquote() << "Recognition did not finish in time; the last words are lost.";
                break;
            }
            co_await QCoro::sleepFor(drainPollInterval);
            if (!self)
                co_return;
        }
        // A start() during the wait owns the stream now.
        if (generation != m_generation)
            co_return;
        m_engine->cancel();
        ++m_generation;
    }
    if (wasOpen) {
        m_streamOpen = false;
        Q_EMIT streamFinished();
    }
    resetTurnState();
}

void SpeechRecognizer::resetTurnState() {
    m_sessionStartTime.reset();
    m_fedSeconds = 0;
    m_recognitionOffset = 0;
    m_lastFinalTranscript.clear();
    m_segmentText.clear();
    m_committedWordCount = 0;
    m_currentSpeaker = QStringLiteral("You");
    m_lastFinalResultTime.reset();
    m_lastSpeechActivityTime.reset();
    m_pendingSpeakerChangeAt.reset();
    m_speakerCount = 1;
    m_speakerLabels = QStringList{QStringLiteral("You")};
    m_currentSpeakerIndex = 0;
}

void SpeechRecognizer::appendAudio(const AudioBuffer& audio) {
    if (!m_running || !m_engine || audio.isEmpty())
        return;
    m_fedSeconds += audio.durationSeconds();
    m_engine->append(audio);
}

void SpeechRecognizer::noteSilence() {
    // Silence is part of every monologue; it must not hand one speaker's words to another.
    if (isSingleSpeaker() || !m_lastSpeechActivityTime)
        return;
    if (!m_pendingSpeakerChangeAt)
        m_pendingSpeakerChangeAt = m_fedSeconds;
}

void SpeechRecognizer::commitSegment() {
    if (!m_segmentText.isEmpty())
        m_committedWordCount += int(m_segmentText.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
    m_segmentText.clear();
    m_currentSegmentID = QUuid::createUuid();
}

QString SpeechRecognizer::withoutCommittedWords(const QString& text) const {
    if (m_committedWordCount == 0)
        return text;
    // By count rather than by spelling: the recognizer may still revise words the transcript has
    // already taken, and those stay as taken.
    const auto words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.mid(m_committedWordCount).join(QLatin1Char(' '));
}

void SpeechRecognizer::handleResult(quint64 generation, const RecognitionResult& result) {
    if (generation != m_generation || !m_streamOpen)
        return;
    const double now = m_recognitionOffset + result.position;

    const QString& text = result.text;
    QString remainder =
        text.startsWith(m_lastFinalTranscript) ? text.mid(m_lastFinalTranscript.size()) : text;
    remainder = withoutCommittedWords(remainder.trimmed()).trimmed();
    if (!result.isFinal && remainder.isEmpty())
        return;

    // A final result completes the utterance its partial results built, so it keeps their id; only
    // what follows starts a new one.
    const QUuid id = m_currentSegmentID;
    if (result.isFinal) {
        m_lastFinalTranscript = text;
        m_committedWordCount = 0;
        m_segmentText.clear();
        m_currentSegmentID = QUuid::createUuid();
        if (remainder.isEmpty()) {
            m_lastFinalResultTime = now;
            m_lastSpeechActivityTime = now;
            return;
        }
    } else {
        m_segmentText = remainder;
    }

    m_lastSpeechActivityTime = now;
    speakerCheck(now);
    // The pause is counted from the end of this sentence, not from before it.
    if (result.isFinal)
        m_lastFinalResultTime = now;

    const double timestamp = m_sessionStartTime ? now - *m_sessionStartTime : 0.0;
    Q_EMIT utteranceRecognized(Utterance{id, m_currentSpeaker, remainder, timestamp}, result.isFinal);
}

void SpeechRecognizer::speakerCheck(double now) {
    // Words made from audio up to the quiet block were said before it and keep their speaker.
    const bool afterQuiet = m_pendingSpeakerChangeAt && now > *m_pendingSpeakerChangeAt;
    const bool afterPause = m_lastFinalResultTime && now - *m_lastFinalResultTime >= m_pauseThreshold;
    // A pause is measured once, up to the first words after it: words later in the same sentence
    // came after speech, not after a pause.
    m_lastFinalResultTime.reset();
    if (afterQuiet)
        m_pendingSpeakerChangeAt.reset();
    if (afterQuiet || afterPause)
        changeSpeaker();
}

void SpeechRecognizer::changeSpeaker() {
    const int index = (m_currentSpeakerIndex + 1) % std::max(int(m_speakerLabels.size()), 2);
    m_currentSpeakerIndex = index;
    if (index >= m_speakerLabels.size()) {
        ++m_speakerCount;
        m_speakerLabels.append(QStringLiteral("Speaker %1").arg(m_speakerCount));
    }
    m_currentSpeaker = m_speakerLabels.at(index);
}

void SpeechRecognizer::handleError(quint64 generation, const SpeechRecognizerError& error) {
    if (generation != m_generation || !m_streamOpen)
        return;
    console.warning().noquote() << "Error:" << error.errorDescription();
    m_running = false;
    Q_EMIT recognitionFailed(error);
}

} // namespace nuvra
