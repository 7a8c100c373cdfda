#include "SpeechFixture.h"
#include "TestRunner.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using nuvra::test::SpeechFixture;
using nuvra::test::SpokenText;

namespace {

struct WavShape {
    int sampleRate = 0;
    int channels = 0;
    qint64 dataBytes = 0;
};

// Reads the format and data chunks of a RIFF WAVE file; a zero shape when it is not one.
WavShape readWav(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return {};
    WavShape shape;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        if (id == "fmt " && at + 16 <= bytes.size()) {
            shape.channels = qFromLittleEndian<quint16>(bytes.constData() + at + 10);
            shape.sampleRate = int(qFromLittleEndian<quint32>(bytes.constData() + at + 12));
        } else if (id == "data") {
            shape.dataBytes = qMin<qint64>(size, bytes.size() - at - 8);
        }
        at += 8 + qsizetype(size) + (size % 2);
    }
    return shape;
}

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class SpeechFixtureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void makesSpeechAndReshapesIt() {
        QTemporaryDir folder;
        const QString speech = SpeechFixture::make(QStringLiteral("Good morning, everyone."), folder.path());
        QVERIFY(!speech.isEmpty());
        const WavShape spoken = readWav(speech);
        QVERIFY(spoken.sampleRate > 0);
        QCOMPARE(spoken.channels, 1);
        // About a second of 16-bit speech at least.
        QVERIFY(spoken.dataBytes > spoken.sampleRate);

        const QString converted = SpeechFixture::convert(speech, 16000, 2);
        QVERIFY(!converted.isEmpty());
        QVERIFY(converted != speech);
        const WavShape reshaped = readWav(converted);
        QCOMPARE(reshaped.sampleRate, 16000);
        QCOMPARE(reshaped.channels, 2);

        const WavShape quiet = readWav(SpeechFixture::silence(0.5, folder.path(), 16000));
        QCOMPARE(quiet.sampleRate, 16000);
        QCOMPARE(quiet.dataBytes, 16000);
    }

    // The recognizer tests count on the lead and the gaps being where they were asked for, and on
    // the same sentences giving the same samples whatever run they are made in.
    void speaksSentencesWithTheirSilences() {
        QTemporaryDir folder;
        const SpokenText speech{
            {QStringLiteral("Good morning."), QStringLiteral("Let us begin.")}, 1.5, 2.0, 16000, 2};
        const QString first = SpeechFixture::speak(speech, folder.path(), QStringLiteral("first"));
        QVERIFY(!first.isEmpty());
        const WavShape shape = readWav(first);
        QCOMPARE(shape.sampleRate, 16000);
        QCOMPARE(shape.channels, 2);
        const qint64 bytesPerSecond = 16000 * 2 * 2;
        // The lead and both gaps alone last five seconds; each sentence adds some.
        QVERIFY2(shape.dataBytes > 5.5 * bytesPerSecond, qPrintable(QString::number(shape.dataBytes)));

        const QString second = SpeechFixture::speak(speech, folder.path(), QStringLiteral("second"));
        QVERIFY(!second.isEmpty());
        QVERIFY(contentsOf(second) == contentsOf(first));
    }

    void failuresGiveAnEmptyPath() {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^SpeechFixture: sox .* failed")));
        QVERIFY(SpeechFixture::convert(QStringLiteral("/nonexistent/speech.wav"), 16000, 1).isEmpty());
    }
};

NUVRA_TEST(SpeechFixtureTest)
#include "SpeechFixtureTest.moc"
