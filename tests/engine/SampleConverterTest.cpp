/*
 * Feeds synthetic audio through SampleConverter and measures what comes out, since resampled
 * samples cannot be compared one by one with expected values. The sine helper makes the input
 * blocks, and the frequency and rms helpers judge pitch and loudness from the collected output. A
 * converter carries state from one block to the next, so a stream goes through a single instance
 * in order and ends with flush(), which hands over the frames still held back.
 */
#include "TestRunner.h"

#include "engine/SampleConverter.h"

#include <QTest>

#include <cmath>
#include <numbers>

using namespace nuvra;

namespace {

// A sine of `frequency` Hz at amplitude 0.5 on every channel, fed in microphone-sized blocks.
QList<AudioBuffer> sineBlocks(int rate, int channels, double frequency, double seconds) {
    QList<AudioBuffer> blocks;
    // One second at 48000 Hz is 48000 frames, which makes 46 full blocks of 1024 and a last one of
    // 896, so a short final block is covered too.
    const qsizetype total = qsizetype(seconds * rate);
    for (qsizetype start = 0; start < total; start += 1024) {
        AudioBuffer block{rate, channels, {}};
        for (qsizetype frame = start; frame < std::min(total, start + 1024); ++frame) {
            // The phase comes from the frame's place in the whole signal, not in its block.
            // Restarting it per block would put a jump at each boundary and spoil the crossing
            // count.
            const float value =
                0.5f * float(std::sin(2 * std::numbers::pi * frequency * double(frame) / rate));
            for (int c = 0; c < channels; ++c)
                block.samples.append(value);
        }
        blocks.append(block);
    }
    return blocks;
}

// Upward zero crossings per second of channel 0, away from the filter's run-in at both ends.
double frequencyOf(const AudioBuffer& audio) {
    const qsizetype frames = audio.frameCount();
    // For 32000 frames at 16 kHz this keeps frames 3200 to 28800, which is 1.6 seconds; 440 Hz
    // then gives about 704 crossings, and one crossing more or less shifts the result by only
    // 0.625 Hz.
    const qsizetype from = frames / 10;
    const qsizetype to = frames - frames / 10;
    int crossings = 0;
    for (qsizetype i = from + 1; i < to; ++i) {
        // Samples are interleaved, so frame i of channel 0 sits at i * channelCount. Pairing
        // "below zero" with "zero or above" counts a sample of exactly zero once.
        if (audio.samples[(i - 1) * audio.channelCount] < 0 && audio.samples[i * audio.channelCount] >= 0)
            ++crossings;
    }
    return crossings / (double(to - from) / audio.sampleRate);
}

double rmsOf(const AudioBuffer& audio) {
    const qsizetype frames = audio.frameCount();
    double sum = 0;
    qsizetype count = 0;
    for (qsizetype i = frames / 10; i < frames - frames / 10; ++i, ++count)
        sum += double(audio.samples[i * audio.channelCount]) * audio.samples[i * audio.channelCount];
    // Audio without frames gives 0 rather than a division by zero, so the caller's comparison
    // fails with a readable number.
    return count ? std::sqrt(sum / count) : 0;
}

} // namespace

class SampleConverterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void convertsRateAndChannels_data() {
        QTest::addColumn<int>("inRate");
        QTest::addColumn<int>("inChannels");
        QTest::addColumn<int>("outRate");
        QTest::addColumn<int>("outChannels");
        // The rows cover a whole-number ratio (3 to 1), a fractional one (44100 to 16000),
        // upsampling, spreading mono over two channels, and mixing with no change of rate.
        QTest::newRow("48 kHz stereo to the recognizer's 16 kHz mono") << 48000 << 2 << 16000 << 1;
        QTest::newRow("44.1 kHz mono to 16 kHz mono") << 44100 << 1 << 16000 << 1;
        QTest::newRow("8 kHz mono up to 16 kHz") << 8000 << 1 << 16000 << 1;
        QTest::newRow("16 kHz mono to a 48 kHz stereo file") << 16000 << 1 << 48000 << 2;
        QTest::newRow("six channels to mono at the same rate") << 48000 << 6 << 48000 << 1;
    }

    void convertsRateAndChannels() {
        QFETCH(int, inRate);
        QFETCH(int, inChannels);
        QFETCH(int, outRate);
        QFETCH(int, outChannels);
        const double seconds = 2.0;
        SampleConverter converter(outRate, outChannels);
        AudioBuffer all{outRate, outChannels, {}};
        for (const auto& block : sineBlocks(inRate, inChannels, 440, seconds)) {
            const auto out = converter.convert(block);
            QCOMPARE(out.sampleRate, outRate);
            QCOMPARE(out.channelCount, outChannels);
            all.samples += out.samples;
        }
        // Without the flush the end of the signal would be missing from the frame count below.
        all.samples += converter.flush().samples;

        // Every frame comes out once: only the filter's rounding may differ.
        QVERIFY2(std::abs(all.frameCount() - qsizetype(seconds * outRate)) <= outRate / 500,
                 qPrintable(QString::number(all.frameCount())));
        QVERIFY2(std::abs(frequencyOf(all) - 440) < 3, qPrintable(QString::number(frequencyOf(all))));
        // Amplitude 0.5 has an rms of 0.354; channels carrying the same signal are averaged, not summed.
        QVERIFY2(std::abs(rmsOf(all) - 0.5 / std::sqrt(2.0)) < 0.02, qPrintable(QString::number(rmsOf(all))));
        for (int c = 1; c < outChannels; ++c)
            QCOMPARE(all.samples[all.samples.size() / 2 + c], all.samples[all.samples.size() / 2]);
    }

    // Equal rates leave the mixing as the thing under test: 0.5 and 0.1 average to 0.3, which
    // reads as 300 after scaling, while a sum would read as 600.
    void stereoIsMixedByAverage() {
        SampleConverter converter(16000, 1);
        AudioBuffer stereo{16000, 2, {}};
        for (int i = 0; i < 1024; ++i)
            stereo.samples << 0.5f << 0.1f;
        const auto mono = converter.convert(stereo);
        // There is no flush here, so fewer than the 1024 input frames may have come out.
        QVERIFY(mono.frameCount() > 900);
        QCOMPARE(qRound(mono.samples[mono.samples.size() / 2] * 1000), 300);
    }

    void followsAChangeOfInputShape() {
        SampleConverter converter(16000, 1);
        qsizetype frames = 0;
        for (const auto& block : sineBlocks(48000, 2, 440, 1.0))
            frames += converter.convert(block).frameCount();
        // Another device: 44.1 kHz mono from here on.
        for (const auto& block : sineBlocks(44100, 1, 440, 1.0))
            frames += converter.convert(block).frameCount();
        // Each second of input becomes 16000 frames whatever its own rate, hence 32000 in total.
        // The single flush comes after the second shape, so frames held back from the first must
        // already have come out at the change; the slack of 200 frames is 12.5 ms.
        frames += converter.flush().frameCount();
        QVERIFY2(std::abs(frames - 32000) < 200, qPrintable(QString::number(frames)));
    }

    void impossibleInputGivesNothing_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("samples");
        QTest::newRow("no rate") << 0 << 1 << 1024;
        QTest::newRow("no channels") << 16000 << 0 << 1024;
        // One sample cannot fill a frame of two channels.
        QTest::newRow("less than one frame") << 16000 << 2 << 1;
        QTest::newRow("empty") << 16000 << 1 << 0;
    }

    void impossibleInputGivesNothing() {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, samples);
        SampleConverter converter(16000, 1);
        const auto out = converter.convert(AudioBuffer{rate, channels, QList<float>(samples, 0.25f)});
        QVERIFY(out.isEmpty());
        // Even an empty result carries the output rate, so callers can rely on the shape of what
        // they get.
        QCOMPARE(out.sampleRate, 16000);
        // The converter still works for proper input afterwards.
        QVERIFY(!converter.convert(AudioBuffer{16000, 1, QList<float>(1024, 0.25f)}).isEmpty());
    }

    // The scale is 32768: 0.5 becomes 16384 and -1.0 fits exactly as -32768, but 1.0 would be
    // 32768, one past the largest qint16, and is held at 32767. Values beyond full scale stop at
    // the same limits instead of wrapping round.
    void int16IsScaledAndClipped() {
        const AudioBuffer audio{16000, 1, {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 1.7f, -3.0f}};
        QCOMPARE(SampleConverter::toInt16(audio),
                 (QList<qint16>{0, 16384, -16384, 32767, -32768, 32767, -32768}));
    }
};

NUVRA_TEST(SampleConverterTest)
#include "SampleConverterTest.moc"
