#pragma once

#include "core/Utterance.h"
#include "engine/CoroutineWaiter.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQueue>

#include <optional>

namespace nuvra {

class SpeechRecognizer;

struct RecognizedUtterance {
    Utterance utterance;
    bool isFinal = false;
};

// A recognizer's results as a queue that a loop awaits piece by piece, in order, however far it
// lags behind: what the recognizer hands out while nobody waits is kept, without limit. The stream
// ends when the recognizer ends its stream (stop()) or is destroyed; the pieces still queued are
// handed out first. Made over a recognizer without an open stream, it has ended already.
//
//     UtteranceStream stream(recognizer);
//     while (auto piece = co_await stream.next()) { ... }
//
// Lives on the recognizer's thread.
class UtteranceStream : public QObject {
    Q_OBJECT
public:
    // Collects from now on, until the recognizer's current stream ends.
    explicit UtteranceStream(SpeechRecognizer* recognizer, QObject* parent = nullptr);

    // The next piece, or nothing once the stream has ended and every piece was taken.
    QCoro::Task<std::optional<RecognizedUtterance>> next();
    // Ends the stream early, as a reader that gives up does: pieces already queued are still handed
    // out, later ones are not collected.
    void finish();
    bool isFinished() const { return m_finished && m_queue.isEmpty(); }
    qsizetype queuedCount() const { return m_queue.size(); }

private:
    QPointer<SpeechRecognizer> m_recognizer;
    QQueue<RecognizedUtterance> m_queue;
    bool m_finished = false;
    // Several pieces often come in one turn of the event loop; the reader wakes once for them.
    CoroutineWaiter m_reader;
};

} // namespace nuvra
