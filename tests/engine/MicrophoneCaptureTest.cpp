#include "Await.h"
#include "SpeechFixture.h"
#include "TestRunner.h"

#include "engine/AudioCapture.h"
#include "engine/AudioRecorder.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <sndfile.h>

#include <algorithm>

using nuvra::AudioBuffer;
using nuvra::AudioBufferStream;
using nuvra::AudioCapture;
using nuvra::AudioFormat;
using nuvra::AudioLevel;
using nuvra::AudioRecorder;
using nuvra::test::awaitTask;
using nuvra::test::SpeechFixture;

// The real microphone path: a sound-server connection of its own reading the test session's PulseAudio
// microphone, which plays speech made by espeak-ng in real time. The session's server needs about two seconds
// before the first block arrives, hence the generous waits.
namespace {

constexpr int firstBlockTimeoutMs = 15000;

// Keeps every block of the stream as it arrives, writing each to the recorder when there is one,
// until the stream ends.
QCoro::Task<int> collect(std::shared_ptr<AudioBufferStream> stream, QList<AudioBuffer>* buffers,
                         AudioRecorder* recorder) {
    while (std::optional<AudioBuffer> buffer = co_await stream->next()) {
        buffers->append(*buffer);
        if (recorder)
            (void)recorder->write(*buffer);
    }
    co_return int(buffers->size());
}

float loudestRms(const QList<AudioBuffer>& buffers, qsizetype from) {
    float loudest = 0.0f;
    for (qsizetype i = from; i < buffers.size(); ++i)
        loudest =
            std::max(loudest, AudioLevel::measure(buffers.at(i).samples, buffers.at(i).channelCount).rms);
    return loudest;
}

} // namespace

class MicrophoneCaptureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(!SpeechFixture::testMicrophone().isEmpty(),
                 "No test microphone: run the tests inside tests/session/run, which starts PulseAudio.");
    }

    void listsTheTestMicrophone() {
        const QList<AudioCapture::InputDevice> devices = AudioCapture::availableInputDevices();
        const AudioCapture::InputDevice microphone{SpeechFixture::testMicrophone(),
                                                   QStringLiteral("Nuvra-Test-Microphone")};
        QVERIFY2(devices.contains(microphone), qPrintable(QStringLiteral("%1 devices").arg(devices.size())));
        QSet<QString> ids;
        for (const AudioCapture::InputDevice& device : devices) {
            QVERIFY(!device.id.isEmpty());
            QVERIFY(!device.name.isEmpty());
            ids.insert(device.id);
        }
        QCOMPARE(ids.size(), devices.size());
        // The speaker only plays: it is no input.
        QVERIFY(!ids.contains(SpeechFixture::testSpeaker()));

        // The settings window lists the devices from a background thread.
        QFuture<QList<AudioCapture::InputDevice>> listing =
            QtConcurrent::run([] { return AudioCapture::availableInputDevices(); });
        listing.waitForFinished();
        QCOMPARE(listing.result(), devices);
    }

    // Silence first, then speech: every block is 1024 frames of the microphone's format, quiet
    // blocks measure near zero and spoken ones well above it, and the recording of it all reopens
    // with every captured frame.
    void capturesAndRecordsSpeech() {
        QTemporaryDir folder;
        const QString speech = SpeechFixture::make(
            QStringLiteral("Let us review the quarterly numbers before the meeting ends."), folder.path());
        QVERIFY(!speech.isEmpty());

        AudioCapture capture;
        QTest::ignoreMessage(QtInfoMsg, "[AudioCapture] Capturing at 48000 Hz, 1 channel(s)");
        const auto started = awaitTask(capture.startCapture(SpeechFixture::testMicrophone()));
        QVERIFY2(started, started ? "" : qPrintable(started.error().description()));
        QVERIFY(capture.isCapturing());
        QCOMPARE(capture.format(), (AudioFormat{48000, 1}));

        auto recorded = AudioRecorder::create(
            QUrl::fromLocalFile(folder.filePath(QStringLiteral("take.caf"))), capture.format());
        QVERIFY(recorded);
        std::unique_ptr<AudioRecorder> recorder = std::move(*recorded);
        QList<AudioBuffer> buffers;
        QCoro::Task<int> collecting = collect(capture.bufferStream(), &buffers, recorder.get());

        QTRY_VERIFY_WITH_TIMEOUT(!buffers.isEmpty(), firstBlockTimeoutMs);
        const qsizetype silenceFrom = buffers.size();
        QTRY_VERIFY(buffers.size() >= silenceFrom + 20);
        const qsizetype speechFrom = buffers.size();
        QVERIFY(loudestRms(buffers, silenceFrom) < 0.001f);
        QTRY_COMPARE(capture.audioLevel().rms, 0.0f);

        std::unique_ptr<QProcess> playing = SpeechFixture::play(speech);
        QVERIFY(playing);
        QTRY_VERIFY_WITH_TIMEOUT(capture.audioLevel().rms > 0.01f, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(playing->state() == QProcess::NotRunning, 30000);
        QCOMPARE(playing->exitCode(), 0);
        // The speaker goes quiet again once the speech has passed through.
        QTRY_VERIFY_WITH_TIMEOUT(capture.audioLevel().peak < 0.001f, 10000);

        capture.stopCapture();
        QCOMPARE(capture.audioLevel(), AudioLevel{});
        const int count = awaitTask(std::move(collecting));
        QCOMPARE(count, buffers.size());
        QVERIFY(loudestRms(buffers, speechFrom) > 0.02f);
        for (const AudioBuffer& buffer : buffers) {
            QCOMPARE(buffer.frameCount(), AudioCapture::framesPerBuffer);
            QCOMPARE(buffer.sampleRate, 48000);
            QCOMPARE(buffer.channelCount, 1);
        }

        const std::optional<QUrl> file = recorder->finish();
        QVERIFY(file);
        SF_INFO info{};
        SNDFILE* reopened = sf_open(QFile::encodeName(file->toLocalFile()).constData(), SFM_READ, &info);
        QVERIFY(reopened);
        sf_close(reopened);
        QCOMPARE(info.format, SF_FORMAT_CAF | SF_FORMAT_FLOAT);
        QCOMPARE(info.samplerate, 48000);
        QCOMPARE(info.channels, 1);
        QCOMPARE(info.frames, sf_count_t(buffers.size()) * AudioCapture::framesPerBuffer);
        QVERIFY(info.frames > 2 * 48000);
    }

    // A paused capture keeps its stream open but receives nothing until it resumes.
    void pauseHoldsTheFlowUntilResume() {
        AudioCapture capture;
        QTest::ignoreMessage(QtInfoMsg, "[AudioCapture] Capturing at 48000 Hz, 1 channel(s)");
        QVERIFY(awaitTask(capture.startCapture()));
        QList<AudioBuffer> buffers;
        QCoro::Task<int> collecting = collect(capture.bufferStream(), &buffers, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!buffers.isEmpty(), firstBlockTimeoutMs);

        capture.pause();
        // Blocks already on their way when the pause took effect may still land: wait until the flow
        // has settled, then check that it stays still.
        qsizetype whilePaused = -1;
        for (int tries = 0; tries < 20 && whilePaused != buffers.size(); ++tries) {
            whilePaused = buffers.size();
            QTest::qWait(500);
        }
        QCOMPARE(buffers.size(), whilePaused);
        QTest::qWait(1000);
        QCOMPARE(buffers.size(), whilePaused);
        QVERIFY(capture.isCapturing());

        const auto resumed = capture.resume();
        QVERIFY2(resumed, resumed ? "" : qPrintable(resumed.error().description()));
        QTRY_VERIFY_WITH_TIMEOUT(buffers.size() > whilePaused + 5, firstBlockTimeoutMs);
        capture.stopCapture();
        const int count = awaitTask(std::move(collecting));
        QCOMPARE(count, buffers.size());
    }

    void unknownSavedDeviceFallsBackToTheDefault() {
        AudioCapture capture;
        QTest::ignoreMessage(
            QtWarningMsg,
            "[AudioCapture] Saved audio device 'usb-mic-unplugged' not found, using system default");
        QTest::ignoreMessage(QtInfoMsg, "[AudioCapture] Capturing at 48000 Hz, 1 channel(s)");
        QVERIFY(awaitTask(capture.startCapture(QStringLiteral("usb-mic-unplugged"))));
        QList<AudioBuffer> buffers;
        QCoro::Task<int> collecting = collect(capture.bufferStream(), &buffers, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!buffers.isEmpty(), firstBlockTimeoutMs);
        capture.stopCapture();
        QVERIFY(awaitTask(std::move(collecting)) >= 1);
        QCOMPARE(buffers.first().frameCount(), AudioCapture::framesPerBuffer);
    }
};

NUVRA_TEST(MicrophoneCaptureTest)
#include "MicrophoneCaptureTest.moc"
