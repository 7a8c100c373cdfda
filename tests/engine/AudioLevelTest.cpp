/*
 * Checks AudioLevel::measure against a table of small sample lists whose peak, rms and clipping
 * flag can be worked out by hand, and checks that an empty list gives the default level.
 */
#include "TestRunner.h"

#include "engine/AudioLevel.h"

#include <QTest>

using nuvra::AudioLevel;

class AudioLevelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void measure_data() {
        QTest::addColumn<QList<float>>("samples");
        QTest::addColumn<int>("channels");
        QTest::addColumn<float>("peak");
        QTest::addColumn<float>("rms");
        QTest::addColumn<bool>("clipping");

        QTest::newRow("no samples is the zero level") << QList<float>{} << 1 << 0.0f << 0.0f << false;
        QTest::newRow("silence") << QList<float>(1024, 0.0f) << 1 << 0.0f << 0.0f << false;
        QTest::newRow("plus and minus a half") << QList<float>{0.5f, -0.5f} << 1 << 0.5f << 0.5f << false;
        // The rms is sqrt((0.01 + 0.9801) / 2) = 0.7036. Clipping starts at 0.99 itself, and the
        // next row shows that the sign does not matter.
        QTest::newRow("0.99 clips") << QList<float>{0.1f, 0.99f} << 1 << 0.99f << 0.7035979f << true;
        QTest::newRow("-0.99 clips") << QList<float>{-0.99f} << 1 << 0.99f << 0.99f << true;
        QTest::newRow("just under 0.99 does not clip")
            << QList<float>{0.9899f} << 1 << 0.9899f << 0.9899f << false;
        // One loud sample in four: sqrt(0.64 / 4) = 0.4, half the peak.
        QTest::newRow("peak and rms differ")
            << QList<float>{0.0f, 0.0f, 0.0f, 0.8f} << 1 << 0.8f << 0.4f << false;
        // Only the first channel counts: the loud second channel is not measured.
        QTest::newRow("first channel of stereo")
            << QList<float>{0.25f, 1.0f, -0.25f, -1.0f} << 2 << 0.25f << 0.25f << false;
        QTest::newRow("one frame of three channels")
            << QList<float>{-0.3f, 0.9f, 0.9f} << 3 << 0.3f << 0.3f << false;
    }

    void measure() {
        QFETCH(QList<float>, samples);
        QFETCH(int, channels);
        QFETCH(float, peak);
        QFETCH(float, rms);
        QFETCH(bool, clipping);

        const AudioLevel level = AudioLevel::measure(samples, channels);
        QCOMPARE(level.peak, peak);
        // The rms goes through squares and a root, so it gets a small absolute tolerance that also
        // works at 0.
        QVERIFY2(qAbs(level.rms - rms) < 1e-6f, qPrintable(QString::number(level.rms)));
        QCOMPARE(level.isClipping, clipping);
    }

    void zeroLevelEqualsDefault() {
        QCOMPARE(AudioLevel::measure({}), AudioLevel{});
        QVERIFY(AudioLevel::measure(QList<float>{0.5f}) != AudioLevel{});
    }
};

NUVRA_TEST(AudioLevelTest)
#include "AudioLevelTest.moc"
