/*
 * Records blocks through AudioRecorder into a temporary folder and reads the file back with
 * libsndfile, so the recorder is not judged by its own account. The usual path is makeRecorder,
 * some writes, finish, then readBack, though one test reads while the recorder is still open.
 * finish closes the file and gives its location only if a block was written. The tests also cover
 * channel conversion, refused blocks and files that cannot be created.
 */
#include "FakeAudioSystem.h"
#include "TestRunner.h"

#include "engine/AudioRecorder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sndfile.h>

using nuvra::AudioBuffer;
using nuvra::AudioFormat;
using nuvra::AudioRecorder;
using nuvra::test::constantBuffer;

namespace {

// What libsndfile reads back from a file, independently of the recorder.
struct FileContents {
    // Tells a file that could not be opened from one that opens but holds no audio.
    bool opened = false;
    int format = 0;
    int sampleRate = 0;
    int channels = 0;
    QList<float> samples;

    // Samples are interleaved, so a frame is one sample per channel. The guard avoids dividing by
    // zero when the file did not open.
    qsizetype frames() const { return channels > 0 ? samples.size() / channels : 0; }
};

FileContents readBack(const QUrl& url) {
    FileContents contents;
    // libsndfile expects the structure to be zeroed before a file is opened for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(url.toLocalFile()).constData(), SFM_READ, &info);
    if (!file)
        return contents;
    contents.opened = true;
    contents.format = info.format;
    contents.sampleRate = info.samplerate;
    contents.channels = info.channels;
    // Makes room for what the header promises, then shrinks to what was really read, so frames()
    // counts audio that is in the file and not just the header's claim.
    contents.samples.resize(qsizetype(info.frames) * info.channels);
    const sf_count_t read = sf_readf_float(file, contents.samples.data(), info.frames);
    contents.samples.resize(qsizetype(read) * info.channels);
    sf_close(file);
    return contents;
}

// Logs the reason and returns null, leaving the caller to stop with QVERIFY. QVERIFY cannot be
// used here because it returns without a value.
std::unique_ptr<AudioRecorder> makeRecorder(const QTemporaryDir& folder, AudioFormat format) {
    auto recorder =
        AudioRecorder::create(QUrl::fromLocalFile(folder.filePath(QStringLiteral("take.caf"))), format);
    if (!recorder) {
        qWarning().noquote() << recorder.error().description();
        return nullptr;
    }
    return std::move(*recorder);
}

} // namespace

class AudioRecorderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recordsInItsOwnFormat_data() {
        QTest::addColumn<AudioFormat>("fileFormat");
        QTest::addColumn<int>("bufferChannels");
        QTest::addColumn<QList<float>>("firstFrame");

        // constantBuffer puts 0.5 on channel 0 and -0.5 on every other channel.
        QTest::newRow("as delivered, mono") << AudioFormat{48000, 1} << 1 << QList<float>{0.5f};
        QTest::newRow("as delivered, stereo") << AudioFormat{44100, 2} << 2 << QList<float>{0.5f, -0.5f};
        QTest::newRow("mono block to stereo file") << AudioFormat{48000, 2} << 1 << QList<float>{0.5f, 0.5f};
        // Channels are averaged into mono: (0.5 - 0.5) / 2 = 0. With three channels it is (0.5 -
        // 0.5 - 0.5) / 3, or -0.5 / 3. In the other direction, a mono block is copied to both
        // channels.
        QTest::newRow("stereo block to mono file") << AudioFormat{48000, 1} << 2 << QList<float>{0.0f};
        QTest::newRow("three channels to mono file") << AudioFormat{16000, 1} << 3 << QList<float>{-0.5f / 3};
    }

    // A few seconds of blocks reopen as a Core Audio Format file of float samples in the recorder's
    // format, every frame there.
    void recordsInItsOwnFormat() {
        QFETCH(AudioFormat, fileFormat);
        QFETCH(int, bufferChannels);
        QFETCH(QList<float>, firstFrame);

        // Declared before the recorder, so the recorder is destroyed first and the folder is
        // removed after it.
        QTemporaryDir folder;
        std::unique_ptr<AudioRecorder> recorder = makeRecorder(folder, fileFormat);
        QVERIFY(recorder);
        QVERIFY(QFile::exists(recorder->fileURL().toLocalFile()));
        // About three seconds in whole blocks: at 48000 Hz, 144000 / 1024 rounds down to 140
        // blocks, or 143360 frames.
        const int blocks = 3 * fileFormat.sampleRate / 1024;
        for (int i = 0; i < blocks; ++i) {
            const auto written =
                recorder->write(constantBuffer(0.5f, 1024, bufferChannels, fileFormat.sampleRate));
            QVERIFY2(written, written ? "" : qPrintable(written.error().description()));
        }
        QVERIFY(recorder->hasWritten());
        QCOMPARE(recorder->finish(), std::optional<QUrl>(recorder->fileURL()));

        const FileContents contents = readBack(recorder->fileURL());
        QVERIFY(contents.opened);
        QCOMPARE(contents.format, SF_FORMAT_CAF | SF_FORMAT_FLOAT);
        QCOMPARE(contents.sampleRate, fileFormat.sampleRate);
        QCOMPARE(contents.channels, fileFormat.channelCount);
        QCOMPARE(contents.frames(), qsizetype(blocks) * 1024);
        // Compares the first and the last frame. For the stereo row, 129 blocks hold 264192
        // samples, so the last frame sits at 264190 and 264191.
        for (int c = 0; c < fileFormat.channelCount; ++c) {
            QVERIFY(qAbs(contents.samples.at(c) - firstFrame.at(c)) < 1e-6f);
            QVERIFY(qAbs(contents.samples.at(contents.samples.size() - fileFormat.channelCount + c) -
                         firstFrame.at(c)) < 1e-6f);
        }
    }

    void finishedBeforeAnyBlockKeepsAnEmptyFile() {
        QTemporaryDir folder;
        std::unique_ptr<AudioRecorder> recorder = makeRecorder(folder, {48000, 1});
        QVERIFY(recorder);
        // With nothing recorded, finish gives no location, yet the file stays on disk and opens as
        // a valid recording of 0 frames.
        QVERIFY(!recorder->finish());
        QVERIFY(!recorder->isOpen());
        const FileContents contents = readBack(recorder->fileURL());
        QVERIFY(contents.opened);
        QCOMPARE(contents.frames(), 0);
        // Nothing is written after the finish, and a second finish answers the same.
        QVERIFY(recorder->write(constantBuffer(0.5f)));
        QVERIFY(!recorder->hasWritten());
        QVERIFY(!recorder->finish());
        QCOMPARE(readBack(recorder->fileURL()).frames(), 0);
    }

    void writesAfterFinishAreIgnored() {
        QTemporaryDir folder;
        std::unique_ptr<AudioRecorder> recorder = makeRecorder(folder, {48000, 1});
        QVERIFY(recorder);
        QVERIFY(recorder->write(constantBuffer(0.25f)));
        const std::optional<QUrl> location = recorder->finish();
        QCOMPARE(location, std::optional<QUrl>(recorder->fileURL()));
        // A late block is dropped silently: write still reports success, but the file keeps its
        // 1024 frames and finish repeats its first answer.
        QVERIFY(recorder->write(constantBuffer(0.25f)));
        QCOMPARE(recorder->finish(), location);
        QCOMPARE(readBack(recorder->fileURL()).frames(), 1024);
    }

    // A block at another rate would play at the wrong speed: it is refused, and the recording goes
    // on with the blocks before and after it.
    void blockAtAnotherRateIsRefusedAndLaterBlocksWritten() {
        QTemporaryDir folder;
        std::unique_ptr<AudioRecorder> recorder = makeRecorder(folder, {48000, 1});
        QVERIFY(recorder);
        const auto refused = recorder->write(constantBuffer(0.5f, 1024, 1, 44100));
        QVERIFY(!refused);
        QCOMPARE(refused.error().description(),
                 QStringLiteral(
                     "A stretch of audio at 44100 Hz was left out of the recording, which is at 48000 Hz."));
        // A refused block does not count as written. Had it been the only one, finish would have
        // given no location.
        QVERIFY(!recorder->hasWritten());
        QVERIFY(recorder->write(constantBuffer(0.5f)));
        QCOMPARE(recorder->finish(), std::optional<QUrl>(recorder->fileURL()));
        // Only the accepted block is in the file: 1024 frames, not 2048.
        QCOMPARE(readBack(recorder->fileURL()).frames(), 1024);
    }

    // A recording cut short (the process dies before finish) still opens with what was written.
    void fileIsReadableWhileOpen() {
        QTemporaryDir folder;
        std::unique_ptr<AudioRecorder> recorder = makeRecorder(folder, {48000, 2});
        QVERIFY(recorder);
        for (int i = 0; i < 10; ++i)
            QVERIFY(recorder->write(constantBuffer(0.5f, 1024, 2)));
        // There is no finish before this read, so each write has to leave the file, including the
        // length a reader finds in it, complete up to that point.
        const FileContents contents = readBack(recorder->fileURL());
        QVERIFY(contents.opened);
        QCOMPARE(contents.frames(), 10 * 1024);
    }

    // Only the start of the description is compared, because the rest can depend on the path and
    // the system. The "rate 0" row gives the whole sentence, so the numbers in it are checked too.
    void creationFailures_data() {
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<AudioFormat>("format");
        QTest::addColumn<QString>("descriptionStart");

        QTest::newRow("missing folder") << QStringLiteral("missing/take.caf") << AudioFormat{48000, 1}
                                        << QStringLiteral("The recording file ");
        QTest::newRow("rate 0") << QStringLiteral("take.caf") << AudioFormat{0, 1}
                                << QStringLiteral(
                                       "The recording cannot be saved because the audio format (0 Hz, 1 "
                                       "channels) is not valid.");
        QTest::newRow("no channels") << QStringLiteral("take.caf") << AudioFormat{48000, 0}
                                     << QStringLiteral("The recording cannot be saved");
    }

    void creationFailures() {
        QFETCH(QString, relativePath);
        QFETCH(AudioFormat, format);
        QFETCH(QString, descriptionStart);

        QTemporaryDir folder;
        const auto recorder =
            AudioRecorder::create(QUrl::fromLocalFile(folder.filePath(relativePath)), format);
        QVERIFY(!recorder);
        QVERIFY2(recorder.error().description().startsWith(descriptionStart),
                 qPrintable(recorder.error().description()));
        // Even where only the start is known, the message has to be a whole sentence ending in a
        // full stop.
        QVERIFY(recorder.error().description().endsWith(u'.'));
    }
};

NUVRA_TEST(AudioRecorderTest)
#include "AudioRecorderTest.moc"
