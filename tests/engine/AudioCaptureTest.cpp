/*
 * Drives AudioCapture against a FakeAudioSystem, so devices, formats and failures are scripted and
 * no real microphone is needed. Most tests set up the fake, build a capture on it, await
 * startCapture, then compare what the capture publishes with what the fake's sources recorded. A
 * block handed to a source's deliver comes out twice: as a level on the capture and as a buffer on
 * its stream. Log lines a test expects are registered before the call that prints them, because
 * QTest::ignoreMessage only matches later messages and fails the test if one never comes.
 */
#include "Await.h"
#include "FakeAudioSystem.h"
#include "TestRunner.h"

#include "engine/AudioCapture.h"
#include "engine/AudioCaptureError.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

using nuvra::AudioBuffer;
using nuvra::AudioCapture;
using nuvra::AudioCaptureError;
using nuvra::AudioFormat;
using nuvra::AudioLevel;
using nuvra::AudioSystemDevice;
using nuvra::Result;
using nuvra::test::awaitTask;
using nuvra::test::constantBuffer;
using nuvra::test::FakeAudioSystem;

namespace {

// Two microphones (one without a uid, one without a name) and a speaker.
QList<AudioSystemDevice> machineDevices() {
    // The ids 7, 12 and 42 and the order of the entries are repeated in the expectations below, so
    // change them together. The speakers are the one entry with 0 in the last field, and the one
    // the listing test expects to be left out.
    return {
        {"alsa_input.usb-headset", 7, QStringLiteral("USB Headset"), 1},
        {"", 12, QStringLiteral("Line In"), 2},
        {"alsa_output.speakers", 13, QStringLiteral("Speakers"), 0},
        {"bluetooth_input.earbuds", 42, QString(), 1},
    };
}

// Takes the shared pointer by value so the coroutine frame keeps the stream alive while suspended.
// The loop ends only when next() gives no value, so the stream has to be finished by then; the
// caller below drains after stopCapture.
QCoro::Task<QList<AudioBuffer>> drain(std::shared_ptr<nuvra::AudioBufferStream> stream) {
    QList<AudioBuffer> buffers;
    while (std::optional<AudioBuffer> buffer = co_await stream->next())
        buffers.append(*buffer);
    co_return buffers;
}

} // namespace

class AudioCaptureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A device without a uid is listed under its number as text (12 becomes "12"), and one without
    // a name gets a made-up name from its number ("Audio Device 42"). The remaining devices keep
    // the system's order.
    void listsInputDevicesOnly() {
        FakeAudioSystem system;
        system.deviceList = machineDevices();
        const QList<AudioCapture::InputDevice> expected{
            {QStringLiteral("alsa_input.usb-headset"), QStringLiteral("USB Headset")},
            {QStringLiteral("12"), QStringLiteral("Line In")},
            {QStringLiteral("bluetooth_input.earbuds"), QStringLiteral("Audio Device 42")},
        };
        QCOMPARE(AudioCapture::availableInputDevices(system), expected);

        system.deviceList.clear();
        QVERIFY(AudioCapture::availableInputDevices(system).isEmpty());
    }

    void errorDescriptions_data() {
        QTest::addColumn<AudioCaptureError>("error");
        QTest::addColumn<QString>("description");

        QTest::newRow("deviceNotFound") << AudioCaptureError::deviceNotFound(QStringLiteral("USB Headset"))
                                        << QStringLiteral("Audio input device not found: USB Headset");
        QTest::newRow("deviceConfigurationFailed")
            << AudioCaptureError::deviceConfigurationFailed(-10851)
            << QStringLiteral("Failed to configure audio input device (OSStatus -10851).");
        QTest::newRow("invalidFormat")
            << AudioCaptureError::invalidFormat()
            << QStringLiteral(
                   "Audio input format is invalid (sample rate is 0). Check microphone permissions.");
    }

    // The text has to be the same whether it is read from the error itself or after wrapping in
    // the general nuvra::Error, since startCapture hands its failures out in the wrapped form.
    void errorDescriptions() {
        QFETCH(AudioCaptureError, error);
        QFETCH(QString, description);
        QCOMPARE(error.errorDescription(), description);
        QCOMPARE(nuvra::Error(error).description(), description);
    }

    // The "selected" column lists the device ids the source was asked to use, whether or not it
    // accepted them. An empty "logLine" means the row expects no warning.
    void choosesTheSavedDevice_data() {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QList<quint32>>("selected");
        QTest::addColumn<QString>("logLine");

        const QList<quint32> none;
        QTest::newRow("by uid") << QStringLiteral("alsa_input.usb-headset") << QList<quint32>{7} << QString();
        QTest::newRow("uid match is exact")
            << QStringLiteral("ALSA_INPUT.usb-headset") << none
            << QStringLiteral(
                   "[AudioCapture] Saved audio device 'ALSA_INPUT.usb-headset' not found, using system "
                   "default");
        QTest::newRow("by number") << QStringLiteral("12") << QList<quint32>{12} << QString();
        // The saved text is read as a number rather than compared with "12", so the plus sign does
        // no harm.
        QTest::newRow("by number with a plus") << QStringLiteral("+12") << QList<quint32>{12} << QString();
        // Two warnings are told apart: a well-formed device number that no device has "no longer
        // exists", while text that is neither a known uid nor a usable number is "not found".
        QTest::newRow("number of an unplugged device")
            << QStringLiteral("99") << none
            << QStringLiteral(
                   "[AudioCapture] Saved audio device '99' no longer exists, using system default");
        // 4294967296 is 2^32, one more than a quint32 holds. It has to count as unusable text and
        // not wrap round to device 0.
        QTest::newRow("number past 32 bits")
            << QStringLiteral("4294967296") << none
            << QStringLiteral(
                   "[AudioCapture] Saved audio device '4294967296' not found, using system default");
        QTest::newRow("empty") << QString() << none
                               << QStringLiteral(
                                      "[AudioCapture] Saved audio device '' not found, using system default");
        // The uid matches, so device 42 is tried and stays in the recorded list; the refusal only
        // leads to the warning and the default device.
        QTest::newRow("device refuses")
            << QStringLiteral("bluetooth_input.earbuds") << QList<quint32>{42}
            << QStringLiteral(
                   "[AudioCapture] Failed to set audio device 42 (status -10851), using system default");
    }

    void choosesTheSavedDevice() {
        QFETCH(QString, saved);
        QFETCH(QList<quint32>, selected);
        QFETCH(QString, logLine);

        auto system = std::make_shared<FakeAudioSystem>();
        system->deviceList = machineDevices();
        // Makes selecting device 42 return -10851, which is the status the "device refuses" row
        // expects in its log line.
        system->script.selectStatuses = {{42, -10851}};
        AudioCapture capture(system);
        // Registered only when the row has a warning, because an expected message that never
        // arrives fails the test.
        if (!logLine.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(logLine));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^\\[AudioCapture\\] Capturing")));

        // A saved device that is gone or refuses is not a start failure: in each row the start
        // succeeds and capture runs, at worst on the system default.
        const Result<void> started = awaitTask(capture.startCapture(saved));
        QVERIFY2(started, started ? "" : qPrintable(started.error().description()));
        QVERIFY(capture.isCapturing());
        QCOMPARE(system->sources.size(), 1);
        QCOMPARE(system->sources.first()->selectedDevices, selected);
    }

    // Follows one capture from start to stop: blocks arrive on another thread, the level is
    // published on the main thread, and the stream keeps the blocks until someone reads them, even
    // past the stop.
    void deliversBlocksAndPublishesTheirLevel() {
        auto system = std::make_shared<FakeAudioSystem>();
        system->script.outputFormat = {44100, 2};
        AudioCapture capture(system);
        QSignalSpy capturingChanged(&capture, &AudioCapture::isCapturingChanged);
        QTest::ignoreMessage(QtInfoMsg, "[AudioCapture] Capturing at 44100 Hz, 2 channel(s)");
        QVERIFY(awaitTask(capture.startCapture()));
        QVERIFY(capture.isCapturing());
        QCOMPARE(capturingChanged.size(), 1);
        QCOMPARE(capture.format(), (AudioFormat{44100, 2}));
        // No device was named, so none may be selected; the source is left on the system default.
        QVERIFY(system->sources.first()->selectedDevices.isEmpty());
        QCOMPARE(system->sources.first()->tapFrames, AudioCapture::framesPerBuffer);

        auto stream = capture.bufferStream();
        QVERIFY(stream);
        // From the audio thread, as the device delivers.
        std::unique_ptr<QThread> audioThread(QThread::create([source = system->sources.first()] {
            source->deliver(constantBuffer(0.25f, 1024, 2, 44100));
            source->deliver(constantBuffer(0.5f, 1024, 2, 44100));
        }));
        audioThread->start();
        // Waits up to 5 seconds for both deliveries to finish, so the queue count checked below is
        // settled.
        QVERIFY(audioThread->wait(5000));
        // The level reaches the capture through the main thread's event loop, which QTRY_COMPARE
        // keeps running while it retries. The second block decides the result: its first channel
        // is 0.5 throughout, so peak and rms are both 0.5, below the clipping limit.
        QTRY_COMPARE(capture.audioLevel(), (AudioLevel{0.5f, 0.5f, false}));
        QCOMPARE(stream->queuedCount(), 2);

        // A second start while capturing changes nothing.
        QVERIFY(awaitTask(capture.startCapture(QStringLiteral("anything"))));
        QCOMPARE(system->sources.size(), 1);
        QCOMPARE(capture.bufferStream(), stream);

        // The stop clears the flag, signals the change a second time, lets go of the stream,
        // resets the level and stops the source once.
        capture.stopCapture();
        QVERIFY(!capture.isCapturing());
        QCOMPARE(capturingChanged.size(), 2);
        QVERIFY(!capture.bufferStream());
        QCOMPARE(capture.audioLevel(), AudioLevel{});
        QCOMPARE(system->sources.first()->stopCount, 1);
        // The test's own pointer still holds the stream. Both queued blocks can be read after the
        // stop, and the drain comes to an end, which shows that stopping also finished the stream.
        const QList<AudioBuffer> buffers = awaitTask(drain(stream));
        QCOMPARE(buffers.size(), 2);
        QCOMPARE(buffers.at(1), constantBuffer(0.5f, 1024, 2, 44100));
        // After the stop the source turns blocks away, which deliver reports by returning false.
        QVERIFY(!system->sources.first()->deliver(constantBuffer(0.1f)));
    }

    // The level of a block captured just before the stop reaches the main thread after it; it must
    // not bring back a level for a capture that has stopped.
    void levelInFlightAtStopIsDropped() {
        auto system = std::make_shared<FakeAudioSystem>();
        AudioCapture capture(system);
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^\\[AudioCapture\\] Capturing")));
        QVERIFY(awaitTask(capture.startCapture()));
        // No event loop runs between this delivery and the stop, so the block's level is still on
        // its way when stopCapture resets it.
        QVERIFY(system->sources.first()->deliver(constantBuffer(0.8f)));
        capture.stopCapture();
        // Gives the late level every chance to arrive. Without running the loop here, the check
        // below would pass simply because nothing had been handled yet.
        QCoreApplication::processEvents();
        QTest::qWait(20);
        QCOMPARE(capture.audioLevel(), AudioLevel{});
    }

    // A start asked for while another is still opening the device must not open a second one.
    void startWhileStartingDoesNothing() {
        auto system = std::make_shared<FakeAudioSystem>();
        AudioCapture capture(system);
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^\\[AudioCapture\\] Capturing")));
        // A QCoro task starts running at once and goes on to its first suspension, so this start
        // is already under way when the second one is made.
        QCoro::Task<Result<void>> first = capture.startCapture();
        QVERIFY(awaitTask(capture.startCapture(QStringLiteral("alsa_input.usb-headset"))));
        // The task can only be moved, not copied, so it is handed over once the second start has
        // returned. Both starts report success, yet only one source exists.
        QVERIFY(awaitTask(std::move(first)));
        QVERIFY(capture.isCapturing());
        QCOMPARE(system->sources.size(), 1);
        QVERIFY(system->sources.first()->selectedDevices.isEmpty());
    }

    // The rate is checked after the source is made but before it is started, so the fake has a
    // source with a start count of 0. No stream is left behind either, unlike when the source
    // itself fails to start.
    void zeroRateFailsWithInvalidFormat() {
        auto system = std::make_shared<FakeAudioSystem>();
        system->script.outputFormat = {0, 1};
        AudioCapture capture(system);
        const Result<void> started = awaitTask(capture.startCapture());
        QVERIFY(!started);
        QVERIFY(started.error().as<AudioCaptureError>());
        QCOMPARE(started.error().description(),
                 QStringLiteral(
                     "Audio input format is invalid (sample rate is 0). Check microphone permissions."));
        QVERIFY(!capture.isCapturing());
        QVERIFY(!capture.bufferStream());
        QCOMPARE(system->sources.first()->startCount, 0);
    }

    // The source's own message reaches the caller unchanged; only the log line puts a prefix in
    // front of it.
    void failedStartPassesTheErrorOnAndCanBeRetried() {
        auto system = std::make_shared<FakeAudioSystem>();
        system->script.startFailure = QStringLiteral("The microphone could not be opened.");
        AudioCapture capture(system);
        QTest::ignoreMessage(QtWarningMsg,
                             "[AudioCapture] Could not start: The microphone could not be opened.");
        const Result<void> started = awaitTask(capture.startCapture());
        QVERIFY(!started);
        QCOMPARE(started.error().description(), QStringLiteral("The microphone could not be opened."));
        QVERIFY(!capture.isCapturing());
        // The failed start's stream stays, unfinished; stopping a capture that is not running leaves it.
        const auto stream = capture.bufferStream();
        QVERIFY(stream);
        capture.stopCapture();
        QCOMPARE(capture.bufferStream(), stream);
        QVERIFY(!stream->isFinished());

        system->script.startFailure.clear();
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^\\[AudioCapture\\] Capturing")));
        QVERIFY(awaitTask(capture.startCapture()));
        // Each attempt makes its own source and the fake keeps the failed one in its list, so the
        // retry brings the count to 2.
        QCOMPARE(system->sources.size(), 2);
        // The old stream is still held here, so its address cannot be reused and differing
        // pointers really mean a new stream.
        QVERIFY(capture.bufferStream() != stream);
    }

    // Neither building a capture nor stopping an idle one may touch the audio system or emit a
    // signal, even though a stop normally resets the level.
    void stopBeforeAnyStartDoesNothing() {
        auto system = std::make_shared<FakeAudioSystem>();
        AudioCapture capture(system);
        QSignalSpy capturingChanged(&capture, &AudioCapture::isCapturingChanged);
        QSignalSpy levelChanged(&capture, &AudioCapture::audioLevelChanged);
        capture.stopCapture();
        QVERIFY(capturingChanged.isEmpty());
        QVERIFY(levelChanged.isEmpty());
        QVERIFY(system->sources.isEmpty());
    }

    // Before a start there is no source to resume, so resume answers false. Afterwards each call
    // reaches the source exactly once, and the capture still counts as running.
    void pauseAndResumeReachTheSource() {
        auto system = std::make_shared<FakeAudioSystem>();
        AudioCapture capture(system);
        QVERIFY(!capture.resume());
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^\\[AudioCapture\\] Capturing")));
        QVERIFY(awaitTask(capture.startCapture()));
        capture.pause();
        QVERIFY(capture.resume());
        QCOMPARE(system->sources.first()->pauseCount, 1);
        QCOMPARE(system->sources.first()->resumeCount, 1);
        QVERIFY(capture.isCapturing());
    }
};

// The class has Q_OBJECT but lives in a .cpp file, so the moc output has to be included here,
// after the class definition.
NUVRA_TEST(AudioCaptureTest)
#include "AudioCaptureTest.moc"
