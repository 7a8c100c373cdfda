/*
 * Runs AudioFileTranscriber from end to end on a generated speech recording, in several file
 * formats, and on files it must refuse. initTestCase makes the recording once; the tests share it
 * and its folder, while each builds its own transcriber. The segments that come back are checked
 * for order, time and wording, then passed to utterancesFromSegments, which is also tested alone
 * with made-up words. The recognition checks are loose on purpose, because exact words and times
 * depend on the speech model.
 */
#include "Await.h"
#include "RecognitionTestKit.h"
#include "SpeechFile.h"
#include "SpeechFixture.h"
#include "TestRunner.h"

#include "engine/AudioFileError.h"
#include "engine/AudioFileTranscriber.h"

#include <QTemporaryDir>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;

// QTest runs initTestCase before the other slots and skips them all if it fails, so the tests can
// rely on m_speech being there.
class AudioFileTranscriberTest : public QObject {
    Q_OBJECT

    SpeechFile m_speech;

private Q_SLOTS:
    void initTestCase() {
        // A second of silence first, so the words' times show they are measured from the file's start.
        QVERIFY(m_speech.make(QStringLiteral("meeting"), 0.8, 1.0, 44100, 2));
    }

    // The wav row has no encoder arguments and uses the recording as it was made. The other rows
    // convert it into the same folder, and the two CAF rows cover integer and float samples.
    void transcribesEachFormat_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QStringList>("ffmpegArguments");
        QTest::newRow("wav") << QStringLiteral("meeting.wav") << QStringList();
        QTest::newRow("mp3") << QStringLiteral("meeting.mp3")
                             << QStringList{QStringLiteral("-c:a"), QStringLiteral("libmp3lame")};
        QTest::newRow("m4a") << QStringLiteral("meeting.m4a")
                             << QStringList{QStringLiteral("-c:a"), QStringLiteral("aac")};
        QTest::newRow("caf, 16-bit") << QStringLiteral("meeting-s16.caf")
                                     << QStringList{QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")};
        QTest::newRow("caf, float") << QStringLiteral("meeting-f32.caf")
                                    << QStringList{QStringLiteral("-c:a"), QStringLiteral("pcm_f32le")};
    }

    void transcribesEachFormat() {
        QFETCH(QString, fileName);
        QFETCH(QStringList, ffmpegArguments);
        QString path = m_speech.path();
        if (!ffmpegArguments.isEmpty()) {
            path = m_speech.filePath(fileName);
            QVERIFY(SpeechFixture::encode(m_speech.path(), path, ffmpegArguments));
        }

        AudioFileTranscriber transcriber;
        QList<double> progress;
        connect(&transcriber, &AudioFileTranscriber::progressChanged, this,
                [&](double fraction) { progress.append(fraction); });
        const auto result = awaitTask(transcriber.transcribe(path, QStringLiteral("en-US")));
        QVERIFY2(result, result ? "" : qPrintable(result.error().description()));

        const auto& segments = result.value();
        QVERIFY(!segments.isEmpty());
        QStringList words;
        double last = 0;
        for (const auto& segment : segments) {
            // Neighbouring words may share a time, but a time may never go back.
            QVERIFY2(segment.timestamp >= last, qPrintable(segment.text));
            last = segment.timestamp;
            // A segment holds a single word. The ten-word limit on utterances further down relies
            // on this, since it counts pieces split at spaces.
            QVERIFY(!segment.text.contains(QLatin1Char(' ')));
            words += wordsOf(segment.text);
        }
        // The speech starts after one second of silence; 0.8 leaves room for a recognizer that
        // places the first word a little early. Times counted from the first sound would start
        // near 0 and fail here.
        QVERIFY2(segments.first().timestamp > 0.8, qPrintable(QString::number(segments.first().timestamp)));
        // A generous upper bound in seconds, enough to catch times given in another unit such as
        // milliseconds.
        QVERIFY2(last < 14, qPrintable(QString::number(last)));
        QVERIFY(segments.last().text.endsWith(QLatin1Char('.')));
        int known = 0;
        for (const auto& word : reliableWords())
            known += words.contains(word) ? 1 : 0;
        // Two of the reliable words are enough, so a misheard word or a lossy format does not fail
        // the row.
        QVERIFY2(known >= 2, qPrintable(words.join(QLatin1Char(' '))));

        // Progress rises to the end as the file is worked through.
        QTRY_VERIFY(!progress.isEmpty() && progress.last() == 1.0);
        // More than two values means progress was reported along the way and not just at the start
        // and the end. Repeated values are allowed, falling ones are not.
        QVERIFY(progress.size() > 2);
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));

        const auto utterances = AudioFileTranscriber::utterancesFromSegments(segments);
        QVERIFY(!utterances.isEmpty());
        for (qsizetype i = 0; i < utterances.size(); ++i) {
            QVERIFY(utterances[i].text.split(QLatin1Char(' ')).size() <= 10);
            QVERIFY(i == 0 || utterances[i].timestamp >= utterances[i - 1].timestamp);
        }
    }

    // Empty content means the file is not created at all, which is how the "missing" row works.
    // The file name's extension matters too: text in notes.txt is an unsupported format, while
    // text in song.mp3 is a damaged file.
    void unreadableFilesGiveClearErrors_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("kind");
        QTest::newRow("missing") << QStringLiteral("gone.wav") << QByteArray()
                                 << int(AudioFileError::Kind::notFound);
        QTest::newRow("not an audio kind") << QStringLiteral("notes.txt") << QByteArray("Agenda\n")
                                           << int(AudioFileError::Kind::unsupportedFormat);
        QTest::newRow("damaged wav") << QStringLiteral("broken.wav") << QByteArray(4096, '\x5a')
                                     << int(AudioFileError::Kind::damaged);
        QTest::newRow("text named mp3") << QStringLiteral("song.mp3")
                                        << QByteArray("This is not audio at all, only words.\n").repeated(50)
                                        << int(AudioFileError::Kind::damaged);
        // The length 12 is given because the bytes contain zeros, at which a QByteArray made from
        // the bare literal would stop. The file ends right after the WAVE mark, with no format or
        // sample data.
        QTest::newRow("truncated wav header")
            << QStringLiteral("short.wav") << QByteArray("RIFF\x10\0\0\0WAVE", 12)
            << int(AudioFileError::Kind::damaged);
    }

    void unreadableFilesGiveClearErrors() {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(int, kind);
        const QString path = m_speech.filePath(fileName);
        if (!content.isEmpty()) {
            // The file object closes at the end of this block, so the content is on disk before
            // the transcriber opens it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        AudioFileTranscriber transcriber;
        const auto result = awaitTask(transcriber.transcribe(path, QStringLiteral("en-US")));
        QVERIFY(!result);
        const auto* error = result.error().as<AudioFileError>();
        // as() gives a null pointer for another error type; the message then shows which error
        // came instead.
        QVERIFY2(error, qPrintable(result.error().description()));
        QCOMPARE(int(error->kind()), kind);
        QVERIFY(result.error().description().contains(fileName));
        QVERIFY(result.error().description().endsWith(QLatin1Char('.')));
    }

    // Two cases are kept apart: a model folder with nothing in it gives notAuthorized, while a
    // language that the default setup cannot serve gives the "not available" text.
    void missingModelIsReported() {
        QTemporaryDir empty;
        AudioFileTranscriber withoutModels({empty.path()});
        auto result = awaitTask(withoutModels.transcribe(m_speech.path(), QStringLiteral("en-US")));
        QVERIFY(!result);
        QCOMPARE(result.error().as<SpeechRecognizerError>()->kind(),
                 SpeechRecognizerError::Kind::notAuthorized);

        AudioFileTranscriber transcriber;
        result = awaitTask(transcriber.transcribe(m_speech.path(), QStringLiteral("fr-FR")));
        QVERIFY(!result);
        QCOMPARE(result.error().description(),
                 QStringLiteral("On-device speech recognizer is not available."));
    }

    // Silence is a valid recording, so the result is a success with an empty list, not an error.
    // Encoding to AAC first takes it through the decoder as well.
    void silenceGivesNoWordsAndNoError() {
        const QString path = m_speech.filePath(QStringLiteral("quiet.m4a"));
        const QString wav = SpeechFixture::silence(3, m_speech.folder(), 44100);
        QVERIFY(!wav.isEmpty());
        QVERIFY(SpeechFixture::encode(wav, path, {QStringLiteral("-c:a"), QStringLiteral("aac")}));
        AudioFileTranscriber transcriber;
        const auto result = awaitTask(transcriber.transcribe(path, QStringLiteral("en-US")));
        QVERIFY2(result, result ? "" : qPrintable(result.error().description()));
        QVERIFY(result->isEmpty());
    }

    // Words come half a second apart, so 25 of them make groups of 10, 10 and 5 that start at
    // words 0, 10 and 20, which is at 0, 5 and 10 seconds. Multiples of 0.5 are exact in a double,
    // which matters for the comparison with 0.0, where a relative tolerance gives no slack.
    void utterancesCollectTenWords() {
        QList<TranscribedSegment> segments;
        for (int i = 0; i < 25; ++i)
            segments.append({QStringLiteral("w%1").arg(i), 0.5 * i});
        const auto utterances = AudioFileTranscriber::utterancesFromSegments(segments);
        QCOMPARE(utterances.size(), 3);
        QCOMPARE(utterances[0].text.split(QLatin1Char(' ')).size(), 10);
        QCOMPARE(utterances[1].text.split(QLatin1Char(' ')).size(), 10);
        QCOMPARE(utterances[2].text, QStringLiteral("w20 w21 w22 w23 w24"));
        QCOMPARE(utterances[0].timestamp, 0.0);
        QCOMPARE(utterances[1].timestamp, 5.0);
        QCOMPARE(utterances[2].timestamp, 10.0);
        for (const auto& utterance : utterances)
            QCOMPARE(utterance.speaker, QStringLiteral("You"));
        QVERIFY(utterances[0].id != utterances[1].id && !utterances[2].id.isNull());
        // No segments give no utterances, rather than one with empty text.
        QVERIFY(AudioFileTranscriber::utterancesFromSegments({}).isEmpty());
    }
};

NUVRA_TEST(AudioFileTranscriberTest)
#include "AudioFileTranscriberTest.moc"
