#include "engine/UtteranceStream.h"

#include "engine/SpeechRecognizer.h"

#include <QMetaObject>
#include <QScopeGuard>

#include <utility>

namespace nuvra {

// Parks next() until a piece arrives or the stream ends.
struct UtteranceStream::Wait {
    UtteranceStream* stream;

    bool await_ready() const { return !stream->m_queue.isEmpty() || stream->m_finished; }
    void await_suspend(std::coroutine_handle<> handle) const {
        Q_ASSERT_X(!stream->m_waiter, "UtteranceStream::next", "only one reader may wait at a time");
        stream->m_waiter = handle;
    }
    void await_resume() const {}
};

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
                wake();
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
    wake();
}

QCoro::Task<std::optional<RecognizedUtterance>> UtteranceStream::next() {
    while (m_queue.isEmpty() && !m_finished) {
        // A reader dropped while it waits leaves no waiter behind for a wake-up to resume.
        const auto leave = qScopeGuard([stream = QPointer(this)] {
            if (stream)
                stream->m_waiter = nullptr;
        });
        co_await Wait{this};
    }
    if (m_queue.isEmpty())
        co_return std::nullopt;
    co_return m_queue.dequeue();
}

void UtteranceStream::wake() {
    // A resumption posted per piece would outlive the wait it was meant for: the first one wakes the
    // reader, which may take every piece and go, and the rest would land on a wait that is gone. One
    // is posted at a time, to the stream itself, so it also goes with a stream that is destroyed.
    if (!m_waiter || m_wakePosted)
        return;
    m_wakePosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_wakePosted = false;
            if (const std::coroutine_handle<> waiter = std::exchange(m_waiter, nullptr))
                waiter.resume();
        },
        Qt::QueuedConnection);
}

} // namespace nuvra
