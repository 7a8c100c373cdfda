#include "engine/UtteranceStream.h"

#include "engine/SpeechRecognizer.h"

namespace nuvra {

UtteranceStream::UtteranceStream(SpeechRecognizer* recognizer, QObject* parent)
    : QObject(parent) {
    // Without an open stream (recognition never started, failed to start or was stopped) nothing
    // will come: a loop over it must end at once rather than wait for a recording that has no words.
    if (!recognizer || !recognizer->hasStream()) {
        m_finished = true;
        return;
    }
    connect(recognizer, &SpeechRecognizer::utteranceRecognized, this,
            [this](const Utterance& utterance, bool isFinal) {
                m_queue.enqueue({utterance, isFinal});
                m_reader.wake();
            });
    // The stream ends for good: a later start() of the same recognizer opens a new stream, whose
    // pieces belong to whoever reads that one.
    m_recognizer = recognizer;
    connect(recognizer, &SpeechRecognizer::streamFinished, this, &UtteranceStream::finish);
    connect(recognizer, &QObject::destroyed, this, &UtteranceStream::finish);
}

void UtteranceStream::finish() {
    if (m_finished)
        return;
    if (m_recognizer)
        disconnect(m_recognizer, nullptr, this, nullptr);
    m_finished = true;
    m_reader.wake();
}

QCoro::Task<std::optional<RecognizedUtterance>> UtteranceStream::next() {
    while (m_queue.isEmpty() && !m_finished)
        co_await m_reader.wait();
    if (m_queue.isEmpty())
        co_return std::nullopt;
    co_return m_queue.dequeue();
}

} // namespace nuvra
