#include "Await.h"
#include "TestRunner.h"

#include "engine/AudioBufferStream.h"

#include <QCoro/QCoroTask>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>

using nuvra::AudioBuffer;
using nuvra::AudioBufferStream;

namespace {

AudioBuffer numbered(int number) {
    return AudioBuffer{48000, 1, {float(number)}};
}

// Reads the stream to its end, noting each block's number and whether it was read on this thread.
QCoro::Task<QList<int>> drain(std::shared_ptr<AudioBufferStream> stream, bool* stayedOnThread) {
    QThread* const thread = QThread::currentThread();
    QList<int> numbers;
    while (std::optional<AudioBuffer> buffer = co_await stream->next()) {
        numbers.append(int(buffer->samples.value(0)));
        if (QThread::currentThread() != thread)
            *stayedOnThread = false;
    }
    co_return numbers;
}

} // namespace

class AudioBufferStreamTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void blocksQueuedBeforeTheEndAreStillDelivered() {
        auto stream = std::make_shared<AudioBufferStream>();
        QVERIFY(stream->yield(numbered(1)));
        QVERIFY(stream->yield(numbered(2)));
        stream->finish();
        QVERIFY(!stream->yield(numbered(3)));

        bool stayedOnThread = true;
        QCOMPARE(nuvra::test::awaitTask(drain(stream, &stayedOnThread)), (QList<int>{1, 2}));
        QCOMPARE(stream->queuedCount(), 0);
    }

    // The producer runs on a thread of its own and outpaces or lags the consumer at random; the
    // consumer must see every block once, in order, on its own thread, and then the end.
    void consumerOnItsThreadGetsEveryBlockFromAnotherThread() {
        auto stream = std::make_shared<AudioBufferStream>();
        constexpr int count = 2000;
        std::unique_ptr<QThread> producer(QThread::create([stream] {
            for (int i = 0; i < count; ++i) {
                stream->yield(numbered(i));
                if (i % 97 == 0)
                    QThread::usleep(200);
            }
            stream->finish();
        }));
        producer->start();

        bool stayedOnThread = true;
        const QList<int> numbers = nuvra::test::awaitTask(drain(stream, &stayedOnThread));
        QVERIFY(producer->wait(10000));
        QCOMPARE(numbers.size(), count);
        for (int i = 0; i < count; ++i)
            QCOMPARE(numbers.at(i), i);
        QVERIFY(stayedOnThread);
    }

    void waitingConsumerSeesTheEnd() {
        auto stream = std::make_shared<AudioBufferStream>();
        QTimer::singleShot(50, [stream] { stream->finish(); });
        bool stayedOnThread = true;
        QCOMPARE(nuvra::test::awaitTask(drain(stream, &stayedOnThread)), QList<int>{});
        QVERIFY(stream->isFinished());
    }
};

NUVRA_TEST(AudioBufferStreamTest)
#include "AudioBufferStreamTest.moc"
