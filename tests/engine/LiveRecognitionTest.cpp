/*
 * Plays generated speech into the recognizer, and in one test straight into the decoding engine,
 * then checks the pieces that come out: their ids, order, times and speakers. The audio is written
 * as a file, cut into blocks and appended without pacing, so it arrives faster than it would from
 * a microphone. Words are checked loosely, since decoding is not exact, while the rules on ids and
 * times are checked strictly. The last test covers starts that must fail for want of a usable
 * model.
 */
#include "Await.h"
#include "RecognitionTestKit.h"
#include "SpeechFixture.h"
#include "TestRunner.h"

#include "engine/PocketSphinxEngine.h"
#include "engine/SpeechRecognizer.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <mutex>

using namespace nuvra;
using namespace nuvra::test;

namespace {

// Feeds a file to a recognizer with the installed model in microphone-sized blocks, stops it (which
// waits for the decoder to catch up) and gives everything it handed out.
QList<RecognizedPiece> recognise(const QString& wav, double threshold) {
    SpeechRecognizer recognizer(QStringLiteral("en-US"), threshold);
    QList<RecognizedPiece> pieces;
    // Connected before the start so that no piece is missed. Without a receiver object the lambda
    // runs directly in the thread that emits the signal.
    QObject::connect(&recognizer, &SpeechRecognizer::utteranceRecognized,
                     [&](const Utterance& utterance, bool isFinal) {
                         pieces.append({utterance, isFinal});
                     });
    const auto started = awaitTask(recognizer.start());
    if (!started) {
        // qFail records the failure but does not leave the function, and QVERIFY can't be used
        // where a value is returned. The empty list then makes the caller's own checks stop the
        // test.
        QTest::qFail(qPrintable(Error(started.error()).description()), __FILE__, __LINE__);
        return {};
    }
    for (const auto& block : splitIntoBlocks(readAudioFile(wav)))
        recognizer.appendAudio(block);
    QCoro::waitFor(recognizer.stop());
    return pieces;
}

// Partial versions are skipped, so an utterance counts once however often it was revised.
QStringList finalSpeakers(const QList<RecognizedPiece>& pieces) {
    QStringList speakers;
    for (const auto& piece : pieces) {
        if (piece.isFinal)
            speakers << piece.utterance.speaker;
    }
    return speakers;
}

} // namespace

class LiveRecognitionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recognisesFedSpeechWithStableIds() {
        QTemporaryDir folder;
        // What a headset typically delivers; the recognizer converts it to 16 kHz mono itself.
        const auto wav = SpeechFixture::speak({clearSentences().mid(0, 2), 1.0, 0.5, 48000, 2}, folder.path(),
                                              QStringLiteral("speech"));
        QVERIFY(!wav.isEmpty());
        // The threshold is far above the pause between the sentences, so the speaker must stay
        // "You" throughout.
        const auto pieces = recognise(wav, 30);
        QVERIFY(!pieces.isEmpty());

        QStringList heard;
        QList<QUuid> closed;
        QUuid current;
        bool sawPartialBeforeFinal = false;
        double lastTimestamp = 0;
        for (const auto& piece : pieces) {
            const auto& u = piece.utterance;
            // An utterance's pieces come together and none follows its final version.
            QVERIFY2(!closed.contains(u.id), qPrintable(u.text));
            // A new id closes the one before it, even if that one never got a final version. After
            // pieces A, A, B, another A is found in the closed list and fails the check above.
            if (u.id != current && !current.isNull())
                closed << current;
            if (piece.isFinal) {
                // An equal id means that the piece just before belonged to this utterance. It
                // can't have been a final one, because the check at the top of the loop would have
                // stopped there, so it was a partial.
                sawPartialBeforeFinal = sawPartialBeforeFinal || u.id == current;
                closed << u.id;
                heard += wordsOf(u.text);
                QVERIFY2(u.text.endsWith(QLatin1Char('.')) && u.text.front().isUpper(), qPrintable(u.text));
            }
            current = u.id;
            // Versions of one utterance may share a time, but it must never go back.
            QVERIFY(u.timestamp >= lastTimestamp);
            lastTimestamp = u.timestamp;
            QCOMPARE(u.speaker, QStringLiteral("You"));
        }
        QVERIFY(sawPartialBeforeFinal);
        // The speech lasts about eight seconds, on the audio's clock.
        QVERIFY2(lastTimestamp > 4 && lastTimestamp < 12, qPrintable(QString::number(lastTimestamp)));
        // Each reliable word counts once, however often it was heard. Two are enough, because the
        // decoder may mishear the rest.
        int known = 0;
        for (const auto& word : reliableWords())
            known += heard.contains(word) ? 1 : 0;
        QVERIFY2(known >= 2, qPrintable(heard.join(QLatin1Char(' '))));
    }

    void pauseLongerThanTheThresholdPassesTheTurn_data() {
        QTest::addColumn<double>("threshold");
        QTest::addColumn<bool>("switches");
        // The pause between the two sentences is 3.0: it exceeds 1.5, so the turn passes to
        // "Speaker 2", but stays under 6.0, so "You" goes on speaking.
        QTest::newRow("pause over the threshold") << 1.5 << true;
        QTest::newRow("pause under the threshold") << 6.0 << false;
        QTest::newRow("single speaker") << SpeechRecognizer::singleSpeakerPause << false;
    }

    void pauseLongerThanTheThresholdPassesTheTurn() {
        QFETCH(double, threshold);
        QFETCH(bool, switches);
        QTemporaryDir folder;
        const auto wav =
            SpeechFixture::speak({{clearSentences().at(0), clearSentences().at(2)}, 3.0, 0.5, 16000, 1},
                                 folder.path(), QStringLiteral("turns"));
        QVERIFY(!wav.isEmpty());
        const auto speakers = finalSpeakers(recognise(wav, threshold));
        // With a single final piece, first and last would be the same one and the comparison of
        // speakers would say nothing about the pause.
        QVERIFY(speakers.size() >= 2);
        QCOMPARE(speakers.first(), QStringLiteral("You"));
        QCOMPARE(speakers.last(), switches ? QStringLiteral("Speaker 2") : QStringLiteral("You"));
    }

    void fallingBehindDropsTheOldestAudioButKeepsTheClock() {
        QTemporaryDir folder;
        // Twelve seconds of silence, then speech; all of it arrives at once, far faster than decoding.
        const auto wav = SpeechFixture::speak({{clearSentences().at(0)}, 1.0, 12.0, 16000, 1}, folder.path(),
                                              QStringLiteral("late"));
        QVERIFY(!wav.isEmpty());
        const auto model = SpeechModel::find(QStringLiteral("en-US"));
        QVERIFY(model);
        // The engine is used without the recognizer around it so that the position of each raw
        // result can be read.
        PocketSphinxEngine engine({*model, 5.0, 0.3});
        QVERIFY(engine.prepare());

        std::mutex mutex;
        QList<RecognitionResult> results;
        // The callbacks may run on another thread than the test, hence the atomic flag and the
        // mutex around the list.
        std::atomic<bool> finished = false;
        engine.begin({[&](const RecognitionResult& result) {
                          std::lock_guard lock(mutex);
                          results.append(result);
                      },
                      [](const SpeechRecognizerError&) {}, [&] { finished = true; }});
        // Must be announced before the audio is appended. Qt Test also fails the function if the
        // warning never comes, so this proves that audio was really dropped.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("falling behind")));
        const auto audio = readAudioFile(wav);
        for (const auto& block : splitIntoBlocks(audio))
            engine.append(block);
        engine.finish();
        // finish() only marks the end of the audio; the results are complete once the last
        // callback has set the flag.
        QTRY_VERIFY_WITH_TIMEOUT(finished, 60000);

        std::lock_guard lock(mutex);
        QVERIFY(!results.isEmpty());
        // The speech is recognised where it is in the audio, though most of the silence was dropped.
        for (const auto& result : std::as_const(results))
            QVERIFY2(result.position > 12, qPrintable(QString::number(result.position)));
        QVERIFY(results.last().isFinal);
        // The upper bound catches a clock that counts dropped audio twice, which would place the
        // speech behind the end of the file. The tenth allows for small differences.
        QVERIFY(results.last().position <= audio.durationSeconds() + 0.1);
    }

    void missingModels_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("models");
        QTest::addColumn<int>("kind");
        // "none" matches neither branch in the test body, so the search stays in the empty
        // temporary folder.
        QTest::newRow("no model installed") << QStringLiteral("en-US") << QStringLiteral("none")
                                            << int(SpeechRecognizerError::Kind::notAuthorized);
        // Relies on the machine's standard folders holding a model, though not one for German: the
        // error differs from the one given when there is no model at all.
        QTest::newRow("no model for the language") << QStringLiteral("de-DE") << QStringLiteral("installed")
                                                   << int(SpeechRecognizerError::Kind::recognizerUnavailable);
        QTest::newRow("a model that does not load")
            << QStringLiteral("en-US") << QStringLiteral("broken")
            << int(SpeechRecognizerError::Kind::recognizerUnavailable);
    }

    void missingModels() {
        QFETCH(QString, locale);
        QFETCH(QString, models);
        QFETCH(int, kind);
        QTemporaryDir folder;
        QStringList searchFolders{folder.path()};
        if (models == QLatin1String("installed")) {
            searchFolders = SpeechModel::standardSearchFolders();
        } else if (models == QLatin1String("broken")) {
            // The files get the names a model is looked up by, so it is found and fails only when
            // loaded. With a name missing, this would turn into the case of no model.
            QDir root(folder.path());
            QVERIFY(root.mkpath(QStringLiteral("en-us/en-us")));
            for (const auto* name : {"en-us/en-us/mdef", "en-us/en-us.lm.bin", "en-us/cmudict-en-us.dict"}) {
                QFile file(root.filePath(QString::fromLatin1(name)));
                QVERIFY(file.open(QIODevice::WriteOnly));
                // The file closes at the end of each round, so its text is written out before the
                // recognizer looks at it.
                file.write("not a model\n");
            }
        }
        SpeechRecognizer recognizer(locale, 2.0, PocketSphinxEngine::factory(searchFolders));
        const auto started = awaitTask(recognizer.start());
        QVERIFY(!started);
        QCOMPARE(int(started.error().kind()), kind);
        // A failed start must not leave a half-opened stream behind.
        QVERIFY(!recognizer.hasStream());
    }
};

NUVRA_TEST(LiveRecognitionTest)
#include "LiveRecognitionTest.moc"
