/*
 * Drives a SpeechRecognizer with a scripted engine instead of a real decoder, so text, positions
 * and silences are exact. A test starts a Harness, feeds it script lines and compares the
 * collected pieces, failures and events. The engine's text is cumulative within one recognition,
 * and much of what is checked is how the recognizer cuts it into utterances, gives them ids,
 * speakers and timestamps, and resets on a restart. The later tests read the same pieces through
 * UtteranceStream and cover starts and stops that overlap.
 */
#include "Await.h"
#include "RecognitionTestKit.h"
#include "ScriptedRecognitionEngine.h"
#include "TestRunner.h"

#include "engine/SpeechRecognizer.h"
#include "engine/UtteranceStream.h"

#include <QCoreApplication>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;

namespace {

// A recognizer over a scripted engine, with everything it hands out collected in order.
struct Harness {
    explicit Harness(double threshold = 2.0)
        : recognizer(QStringLiteral("en-US"), threshold, ScriptedRecognitionEngine::factoryFor(engine)) {
        // The connections are made before start(), so nothing a recognition hands out can be
        // missed. Utterances are noted in `events` as well as in `pieces`, because only `events`
        // shows their order relative to the end of the stream.
        QObject::connect(&recognizer, &SpeechRecognizer::utteranceRecognized,
                         [this](const Utterance& utterance, bool isFinal) {
                             pieces.append({utterance, isFinal});
                             events << QStringLiteral("utterance");
                         });
        QObject::connect(&recognizer, &SpeechRecognizer::recognitionFailed,
                         [this](const SpeechRecognizerError& error) { failures.append(error); });
        QObject::connect(&recognizer, &SpeechRecognizer::streamFinished,
                         [this] { events << QStringLiteral("finished"); });
    }

    // True when the recognition started; a test that expects a certain error awaits the
    // recognizer's task itself.
    bool start() { return awaitTask(recognizer.start()).hasValue(); }
    void stop() { QCoro::waitFor(recognizer.stop()); }

    // Results travel to the recognizer through its event queue, as the engine's thread sends them.
    void deliver(const QString& text, bool isFinal, double position) {
        engine->deliver(text, isFinal, position);
        QCoreApplication::processEvents();
    }
    // Fed audio moves the recording clock on without producing words: 0.5 s makes 8000 mono
    // samples at 16 kHz. The positions in delivered results are given separately and do not follow
    // from it.
    void feedSilence(double seconds) {
        recognizer.appendAudio(AudioBuffer{16000, 1, QList<float>(qsizetype(seconds * 16000), 0.0f)});
    }

    // Runs lines of a script: "partial <position> <text>", "final <position> <text>", "silence"
    // (a quiet block noticed) and "audio <seconds>" (that much audio fed).
    void run(const QStringList& script) {
        // Fields are split at single spaces, so further spaces remain part of the text: "partial 2
        // Gamma delta " delivers the words with two spaces before and one after. A line of no
        // other kind is delivered as a partial.
        for (const auto& line : script) {
            const QString kind = line.section(QLatin1Char(' '), 0, 0);
            if (kind == QLatin1String("silence")) {
                recognizer.noteSilence();
            } else if (kind == QLatin1String("audio")) {
                feedSilence(line.section(QLatin1Char(' '), 1, 1).toDouble());
            } else {
                deliver(line.section(QLatin1Char(' '), 2), kind == QLatin1String("final"),
                        line.section(QLatin1Char(' '), 1, 1).toDouble());
            }
        }
    }

    QStringList speakers() const {
        QStringList labels;
        for (const auto& piece : pieces)
            labels << piece.utterance.speaker;
        return labels;
    }

    // Declared before the recognizer because members are initialised in this order and the
    // recognizer's factory is built from the engine. Sharing it lets a test script and inspect the
    // engine while the recognizer uses it.
    std::shared_ptr<ScriptedRecognitionEngine> engine = std::make_shared<ScriptedRecognitionEngine>();
    SpeechRecognizer recognizer;
    QList<RecognizedPiece> pieces;
    QList<SpeechRecognizerError> failures;
    QStringList events;
};

} // namespace

class SpeechRecognizerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Partials and the final result of one sentence must share an id, so that a reader can replace
    // the earlier text instead of adding to it. The fourth result repeats the finished sentence,
    // and only "We need" may come out of it.
    void finalResultCompletesTheUtteranceOfItsPartials() {
        Harness h;
        QVERIFY(h.start());
        h.run({QStringLiteral("partial 1.0 The project"), QStringLiteral("partial 1.3 The project is on"),
               QStringLiteral("final 1.6 The project is on schedule."),
               QStringLiteral("partial 3.0 The project is on schedule. We need"),
               QStringLiteral("final 3.4 The project is on schedule. We need it.")});

        QCOMPARE(h.pieces.size(), 5);
        const QUuid first = h.pieces[0].utterance.id;
        QCOMPARE(h.pieces[1].utterance.id, first);
        QCOMPARE(h.pieces[2].utterance.id, first);
        QCOMPARE(h.pieces[2].utterance.text, QStringLiteral("The project is on schedule."));
        QVERIFY(!h.pieces[1].isFinal && h.pieces[2].isFinal);
        // Words after a final result start a new utterance, which its own final completes.
        QVERIFY(h.pieces[3].utterance.id != first);
        QCOMPARE(h.pieces[3].utterance.text, QStringLiteral("We need"));
        QCOMPARE(h.pieces[4].utterance.id, h.pieces[3].utterance.id);
        QCOMPARE(h.pieces[4].utterance.text, QStringLiteral("We need it."));
        // The timestamp is the position of the result itself, so it moves on within an utterance:
        // the final one has 3.4, not the 3.0 of its first partial.
        QCOMPARE(h.pieces[4].utterance.timestamp, 3.4);
        QCOMPARE(h.pieces[0].utterance.timestamp, 1.0);
        // The final result has closed its utterance, so the id for the next words must already be
        // a new one.
        QVERIFY(h.recognizer.currentSegmentID() != h.pieces[4].utterance.id);
    }

    // A result with nothing left after the cut must not produce a piece at all, not even an empty
    // one. The spaces around the text in the first and last rows check that what remains is
    // trimmed.
    void textIsStrippedOfFinishedSentences_data() {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("texts");

        QTest::newRow("a partial repeating the last sentence yields nothing")
            << QStringList{QStringLiteral("final 1 Alpha beta."), QStringLiteral("partial 2 Alpha beta.  ")}
            << QStringList{QStringLiteral("Alpha beta.")};
        QTest::newRow("a final with nothing new yields nothing")
            << QStringList{QStringLiteral("final 1 Alpha beta."), QStringLiteral("final 2 Alpha beta."),
                           QStringLiteral("partial 3 Alpha beta. Gamma")}
            << QStringList{QStringLiteral("Alpha beta."), QStringLiteral("Gamma")};
        QTest::newRow("a partial not continuing the last sentence is yielded whole")
            << QStringList{QStringLiteral("final 1 Alpha beta."), QStringLiteral("partial 2   Gamma delta ")}
            << QStringList{QStringLiteral("Alpha beta."), QStringLiteral("Gamma delta")};
    }

    void textIsStrippedOfFinishedSentences() {
        QFETCH(QStringList, script);
        QFETCH(QStringList, texts);
        Harness h;
        QVERIFY(h.start());
        h.run(script);
        QStringList yielded;
        for (const auto& piece : std::as_const(h.pieces))
            yielded << piece.utterance.text;
        QCOMPARE(yielded, texts);
        // Each piece after a final result is a new utterance.
        if (h.pieces.size() == 2)
            QVERIFY(h.pieces[0].utterance.id != h.pieces[1].utterance.id);
    }

    // Each row expects one label per piece, so lines that only feed audio or note silence add
    // none. Pauses are measured between result positions, quiet moments by the amount of audio
    // fed.
    void speakerTurns_data() {
        QTest::addColumn<double>("threshold");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("speakers");

        const QString you = QStringLiteral("You");
        const QString second = QStringLiteral("Speaker 2");
        // The pause from 1 to 3 equals the threshold of 2.0 and already counts. The next two, from
        // 3.5 to 6 and from 6.5 to 9, are 2.5 each and pass the turn back and forth.
        QTest::newRow("a pause of the threshold passes the turn, and turns alternate")
            << 2.0
            << QStringList{QStringLiteral("final 1 One."),
                           QStringLiteral("partial 3 One. Two"),
                           QStringLiteral("final 3.5 One. Two."),
                           QStringLiteral("partial 6 One. Two. Three"),
                           QStringLiteral("final 6.5 One. Two. Three."),
                           QStringLiteral("partial 9 One. Two. Three. Four")}
            << QStringList{you, second, second, you, you, second};
        // From 1 to 2.9 is 1.9, just under the threshold.
        QTest::newRow("a shorter pause keeps the speaker")
            << 2.0 << QStringList{QStringLiteral("final 1 One."), QStringLiteral("partial 2.9 One. Two")}
            << QStringList{you, you};
        // The words at 1.5 begin the utterance only 0.5 after the last final result. The partial
        // at 4 comes 2.5 after the one before it, but a pause inside an utterance must not change
        // its speaker.
        QTest::newRow("a long sentence after a short pause keeps its speaker to the end")
            << 2.0
            << QStringList{QStringLiteral("final 1 One."), QStringLiteral("partial 1.5 One. Two"),
                           QStringLiteral("partial 4 One. Two three"),
                           QStringLiteral("final 6 One. Two three four.")}
            << QStringList{you, you, you, you};
        QTest::newRow("a quiet moment before any words does nothing")
            << 2.0
            << QStringList{QStringLiteral("audio 1"), QStringLiteral("silence"),
                           QStringLiteral("partial 2 Hi")}
            << QStringList{you};
        // The quiet moment is noted after 1 s of audio, so words at 1.5 lie behind it and belong
        // to the next speaker, although the engine is still in the same sentence. The turn passes
        // once: 1.8 stays with Speaker 2.
        QTest::newRow("a quiet moment after words passes the turn at the next words")
            << 2.0
            << QStringList{QStringLiteral("partial 0.5 Hi"), QStringLiteral("audio 1"),
                           QStringLiteral("silence"), QStringLiteral("partial 1.5 Hi there"),
                           QStringLiteral("partial 1.8 Hi there you")}
            << QStringList{you, second, second};
        // A result can arrive after the quiet moment and still be about earlier words. With
        // silence noted at 2 s, the partial at 1.5 stays with the first speaker and only the one
        // at 2.5 changes it.
        QTest::newRow("words said before the quiet moment keep their speaker")
            << 2.0
            << QStringList{QStringLiteral("partial 0.5 Hi"), QStringLiteral("audio 2"),
                           QStringLiteral("silence"), QStringLiteral("partial 1.5 Hi there"),
                           QStringLiteral("partial 2.5 Hi there friend")}
            << QStringList{you, you, second};
        // This threshold has to switch off both ways of passing the turn: quiet moments are noted
        // at 50 s and 100 s of audio, and the last pause, from 51 to 1000, is 949 s long.
        QTest::newRow("single speaker: neither pauses nor quiet moments pass the turn")
            << SpeechRecognizer::singleSpeakerPause
            << QStringList{QStringLiteral("final 1 One."),
                           QStringLiteral("audio 50"),
                           QStringLiteral("silence"),
                           QStringLiteral("partial 50 One. Two"),
                           QStringLiteral("final 51 One. Two."),
                           QStringLiteral("audio 50"),
                           QStringLiteral("silence"),
                           QStringLiteral("partial 1000 One. Two. Three")}
            << QStringList{you, you, you, you};
    }

    void speakerTurns() {
        QFETCH(double, threshold);
        QFETCH(QStringList, script);
        QFETCH(QStringList, speakers);
        Harness h(threshold);
        QVERIFY(h.start());
        h.run(script);
        QCOMPARE(h.speakers(), speakers);
    }

    // After a commit the engine knows nothing of it and keeps repeating the committed words, so
    // the recognizer has to cut them from each later result of the sentence, the final one
    // included.
    void committedWordsAreNotRepeated() {
        Harness h;
        QVERIFY(h.start());
        h.run({QStringLiteral("partial 1 We need to")});
        const QUuid committed = h.pieces.last().utterance.id;
        h.recognizer.commitSegment();
        // With "We need to" committed, these give "finish the", "finish the report." and "Next".
        // The last one shows that the committed words are not cut a second time once the sentence
        // is finished.
        h.run({QStringLiteral("partial 2 We need to finish the"),
               QStringLiteral("final 3 We need to finish the report."),
               QStringLiteral("partial 4 We need to finish the report. Next")});

        QCOMPARE(h.pieces.size(), 4);
        QVERIFY(h.pieces[1].utterance.id != committed);
        QCOMPARE(h.pieces[1].utterance.text, QStringLiteral("finish the"));
        QCOMPARE(h.pieces[2].utterance.id, h.pieces[1].utterance.id);
        QCOMPARE(h.pieces[2].utterance.text, QStringLiteral("finish the report."));
        QCOMPARE(h.pieces[3].utterance.text, QStringLiteral("Next"));

        // Two commits in one sentence strip both, and a commit before any words only moves the id.
        h.recognizer.commitSegment();
        // "Next" was committed above, so this yields "up is"; after the second commit "Next up is"
        // is cut as a whole and "the budget" remains.
        h.run({QStringLiteral("partial 5 We need to finish the report. Next up is")});
        h.recognizer.commitSegment();
        h.run({QStringLiteral("partial 6 We need to finish the report. Next up is the budget")});
        QCOMPARE(h.pieces.last().utterance.text, QStringLiteral("the budget"));
        QCOMPARE(h.pieces[4].utterance.text, QStringLiteral("up is"));
        QVERIFY(h.pieces[4].utterance.id != h.pieces[5].utterance.id);
    }

    // A failure ends the recognition but not the stream: isRunning() turns false while hasStream()
    // stays true, and only stop() announces the end.
    void errorDuringRecognitionIsReported() {
        Harness h;
        QVERIFY(h.start());
        h.run({QStringLiteral("partial 1 Hello")});
        h.engine->fail(SpeechRecognizerError::recognitionFailed(QStringLiteral("The decoder broke")));
        // The error travels through the event queue as results do, so it has to be processed
        // before anything can be checked.
        QCoreApplication::processEvents();

        QCOMPARE(h.failures.size(), 1);
        QCOMPARE(h.failures.first().kind(), SpeechRecognizerError::Kind::recognitionFailed);
        QCOMPARE(Error(h.failures.first()).description(),
                 QStringLiteral("Speech recognition stopped after an error: The decoder broke."));
        QVERIFY(!h.recognizer.isRunning());
        // The transcript so far stays, and the stream stays open until the recording stops.
        QVERIFY(h.recognizer.hasStream());
        QVERIFY(!h.events.contains(QStringLiteral("finished")));
        h.feedSilence(1);
        // Audio that arrives after the failure must not reach the engine.
        QCOMPARE(h.engine->appendedSeconds, 0.0);
        h.stop();
        QCOMPARE(h.events.last(), QStringLiteral("finished"));
    }

    // `where` picks the step that fails: 0 for the factory that makes the engine, 1 for the
    // loading of the model by an engine that was made.
    void startFailures_data() {
        QTest::addColumn<int>("where");
        QTest::addColumn<int>("kind");
        QTest::newRow("no model installed") << 0 << int(SpeechRecognizerError::Kind::notAuthorized);
        QTest::newRow("no model for the language")
            << 0 << int(SpeechRecognizerError::Kind::recognizerUnavailable);
        QTest::newRow("the model does not load")
            << 1 << int(SpeechRecognizerError::Kind::recognizerUnavailable);
    }

    void startFailures() {
        QFETCH(int, where);
        QFETCH(int, kind);
        const auto error = kind == int(SpeechRecognizerError::Kind::notAuthorized)
                               ? SpeechRecognizerError::notAuthorized()
                               : SpeechRecognizerError::recognizerUnavailable();
        auto engine = std::make_shared<ScriptedRecognitionEngine>();
        engine->prepareError = error;
        SpeechRecognizer recognizer(QStringLiteral("en-US"), 2.0,
                                    where == 0 ? ScriptedRecognitionEngine::failingFactory(error)
                                               : ScriptedRecognitionEngine::factoryFor(engine));
        // Awaited directly rather than through the harness because the error itself is compared. A
        // failed start must leave neither a recognition nor an open stream behind.
        const auto started = awaitTask(recognizer.start());
        QVERIFY(!started);
        QCOMPARE(started.error(), error);
        QVERIFY(!recognizer.isRunning());
        QVERIFY(!recognizer.hasStream());
        QCOMPARE(engine->beginCount, 0);
    }

    void stopDeliversTheLastWordsThenEndsTheStream() {
        Harness h;
        QVERIFY(h.start());
        // The silence is noted after 5 s of audio and the next words come at 6, which is 4.8 after
        // the final result, so they belong to the second speaker. That makes the return to "You"
        // after the new start below a real check.
        h.run({QStringLiteral("partial 1 Last"), QStringLiteral("final 1.2 Last."), QStringLiteral("audio 5"),
               QStringLiteral("silence"), QStringLiteral("partial 6 Last. Words")});
        QCOMPARE(h.pieces.last().utterance.speaker, QStringLiteral("Speaker 2"));
        // The engine hands this over only when it is told to finish, which is how the last words
        // of a recording arrive. They must come out before the stream ends, cut like any other
        // result.
        h.engine->resultsAtFinish = {RecognitionResult{QStringLiteral("Last. Words here."), true, 6.5}};
        h.stop();

        QCOMPARE(h.engine->finishCount, 1);
        QCOMPARE(h.events.mid(h.events.size() - 2),
                 (QStringList{QStringLiteral("utterance"), QStringLiteral("finished")}));
        QCOMPARE(h.pieces.last().utterance.text, QStringLiteral("Words here."));
        QVERIFY(h.pieces.last().isFinal);
        QVERIFY(!h.recognizer.hasStream());

        // A new start begins again with "You" and counts time from itself.
        h.engine->resultsAtFinish.clear();
        QVERIFY(h.start());
        h.run({QStringLiteral("partial 0.5 Again")});
        QCOMPARE(h.pieces.last().utterance.speaker, QStringLiteral("You"));
        QCOMPARE(h.pieces.last().utterance.timestamp, 0.5);
        QCOMPARE(h.pieces.last().utterance.text, QStringLiteral("Again"));
    }

    // Starting again while the stream is open continues the same recording, unlike a start after
    // stop(), which sets the clock back.
    void restartWithoutStopKeepsTheStreamAndItsClock() {
        Harness h;
        QVERIFY(h.start());
        h.feedSilence(3);
        h.run({QStringLiteral("partial 1 Hi")});
        const QUuid before = h.pieces.last().utterance.id;

        QVERIFY(h.start());
        QCOMPARE(h.engine->beginCount, 2);
        QVERIFY(!h.events.contains(QStringLiteral("finished")));
        h.run({QStringLiteral("partial 0.5 Hello")});
        // The new recognition counts from zero, so the 3 s of audio fed before it are added: 3 +
        // 0.5 = 3.5.
        QCOMPARE(h.pieces.last().utterance.timestamp, 3.5);
        QVERIFY(h.pieces.last().utterance.id != before);
    }

    // The new recognition's text starts over, so nothing of it is cut for what the old one finished
    // or the transcript took.
    void restartKeepsEveryWordOfTheNewRecognition_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<bool>("commit");
        QTest::addColumn<QString>("after");

        QTest::newRow("after a finished sentence")
            << QStringList{QStringLiteral("final 1 Yes.")} << false << QStringLiteral("final 0.5 Yes.");
        QTest::newRow("after committed words") << QStringList{QStringLiteral("partial 1 We need to")} << true
                                               << QStringLiteral("partial 0.5 Hello there");
    }

    // The first row repeats the very sentence that was finished before, which would be swallowed
    // if the old text were still cut off. The second does the same for a committed beginning.
    void restartKeepsEveryWordOfTheNewRecognition() {
        QFETCH(QStringList, before);
        QFETCH(bool, commit);
        QFETCH(QString, after);
        Harness h;
        QVERIFY(h.start());
        h.run(before);
        if (commit)
            h.recognizer.commitSegment();
        const qsizetype count = h.pieces.size();

        QVERIFY(h.start());
        h.run({after});
        QCOMPARE(h.pieces.size(), count + 1);
        // The text of a script line begins at its third field, so "final 0.5 Yes." has to yield
        // "Yes.".
        QCOMPARE(h.pieces.last().utterance.text, after.section(QLatin1Char(' '), 2));
    }

    void streamHandsOutEveryPieceInOrderUntilStop() {
        Harness h;
        QVERIFY(h.start());
        // Made after the start, since a stream over a recognizer without an open recognition
        // counts as ended.
        UtteranceStream stream(&h.recognizer);
        h.run({QStringLiteral("partial 1 One"), QStringLiteral("final 1.5 One.")});

        QList<RecognizedUtterance> taken;
        bool ended = false;
        // The coroutine uses its captures through the lambda object, so `read` must be kept in a
        // variable that lives until the reader is done.
        const auto read = [&]() -> QCoro::Task<> {
            while (auto piece = co_await stream.next())
                taken.append(*piece);
            ended = true;
        };
        // A QCoro task runs at once up to its first real wait, which is why the two waiting pieces
        // can be checked without running the event loop.
        auto reader = read();
        // What came before anyone read is there at once; later pieces wake the reader.
        QCOMPARE(taken.size(), 2);
        QVERIFY(!ended);
        h.run({QStringLiteral("partial 3 One. Two")});
        QTRY_COMPARE(taken.size(), 3);
        // Set before stop() so that the last piece arrives during it: the reader has to get the
        // final "Two three." first and the end of the stream after it.
        h.engine->resultsAtFinish = {RecognitionResult{QStringLiteral("One. Two three."), true, 4}};
        h.stop();
        QCoro::waitFor(std::move(reader));
        QVERIFY(ended);
        QCOMPARE(taken.size(), 4);
        QCOMPARE(taken[1].utterance.text, QStringLiteral("One."));
        QVERIFY(taken[1].isFinal && !taken[2].isFinal && taken[3].isFinal);
        QCOMPARE(taken[3].utterance.id, taken[2].utterance.id);
        QVERIFY(stream.isFinished());
    }

    // The engine hands over a final result and the next words together; the reader woken by the first
    // may take one piece and go, and nothing of the wake-up may be left to land on its finished wait.
    void piecesArrivingTogetherWakeTheReaderOnce() {
        Harness h;
        QVERIFY(h.start());
        UtteranceStream stream(&h.recognizer);
        std::optional<RecognizedUtterance> first;
        const auto readOne = [&]() -> QCoro::Task<> { first = co_await stream.next(); };
        auto reader = readOne();
        // Delivered straight to the engine, not through the harness, whose deliver() would process
        // events after the first result. Here both wait in the queue together.
        h.engine->deliver(QStringLiteral("One."), true, 1);
        h.engine->deliver(QStringLiteral("One. Two"), false, 1.5);
        QTRY_VERIFY(first.has_value());
        // Gives a leftover wake-up time to run; it would meet a coroutine that has already
        // finished.
        QTest::qWait(50);
        QCOMPARE(first->utterance.text, QStringLiteral("One."));
        // The reader took "One." only, so "Two" has to be kept for the next call.
        QCOMPARE(stream.queuedCount(), 1);
        QCOMPARE(awaitTask(stream.next())->utterance.text, QStringLiteral("Two"));
    }

    // A transcript loop over a recognizer with nothing to hand out ends at once instead of waiting
    // for the end of the recording; a stream that has ended takes nothing from a later start.
    void streamWithoutOpenRecognitionHasEnded_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("never started") << QStringLiteral("never started");
        QTest::newRow("start failed") << QStringLiteral("start failed");
        QTest::newRow("stopped") << QStringLiteral("stopped");
    }

    // The harness starts out in the state of the first row, so only the other two need preparing.
    void streamWithoutOpenRecognitionHasEnded() {
        QFETCH(QString, state);
        Harness h;
        if (state == QLatin1String("start failed")) {
            h.engine->prepareError = SpeechRecognizerError::recognizerUnavailable();
            QVERIFY(!h.start());
        } else if (state == QLatin1String("stopped")) {
            QVERIFY(h.start());
            h.stop();
        }
        UtteranceStream stream(&h.recognizer);
        QVERIFY(stream.isFinished());
        // next() must complete with nothing; if it waited for a piece here, the test would hang.
        QVERIFY(!awaitTask(stream.next()));
    }

    // Pieces taken in before the stop remain readable after it, and the end comes after them. The
    // later "Two" belongs to another stream, so the count stays at 1.
    void endedStreamTakesNothingFromTheNextStart() {
        Harness h;
        QVERIFY(h.start());
        UtteranceStream first(&h.recognizer);
        h.run({QStringLiteral("partial 1 One")});
        h.stop();
        QVERIFY(h.start());
        h.run({QStringLiteral("partial 1 Two")});
        QCOMPARE(first.queuedCount(), 1);
        QCOMPARE(awaitTask(first.next())->utterance.text, QStringLiteral("One"));
        QVERIFY(!awaitTask(first.next()));
        QVERIFY(first.isFinished());

        // A recognizer that goes away while its stream is open ends the stream too.
        auto harness = std::make_unique<Harness>();
        QVERIFY(harness->start());
        UtteranceStream orphan(&harness->recognizer);
        // Destroys the recognizer without a stop() while the stream still refers to it.
        harness.reset();
        QVERIFY(orphan.isFinished());
        QVERIFY(!awaitTask(orphan.next()));
    }

    // Loading the model takes a while; a stop asked for meanwhile comes after the start, so no
    // recognition may be left running behind it.
    void stopWhileStartingLeavesNothingRunning() {
        Harness h;
        // The semaphore begins with no permits, so the loading of the model is held up until the
        // release below.
        h.engine->prepareGate = std::make_shared<QSemaphore>();
        QCoro::Task<Result<void, SpeechRecognizerError>> starting = h.recognizer.start();
        // stop() has to return while the model is still loading: the gate is opened only after it,
        // so a stop that waited for the start would never come back.
        h.stop();
        h.engine->prepareGate->release();
        // The overtaken start still reports success, but it must not begin a recognition:
        // beginCount stays 0 and no stream is open.
        QVERIFY(awaitTask(std::move(starting)));
        QVERIFY(!h.recognizer.isRunning());
        QVERIFY(!h.recognizer.hasStream());
        QCOMPARE(h.engine->beginCount, 0);

        // The next start runs as usual.
        h.engine->prepareGate.reset();
        QVERIFY(h.start());
        QVERIFY(h.recognizer.hasStream());
        QCOMPARE(h.engine->beginCount, 1);
    }

    // Only the 2 s fed between start and stop may reach the engine; the 1 s before and the 4 s
    // after are dropped without an error.
    void audioIsIgnoredWhileNotRunning() {
        Harness h;
        h.feedSilence(1);
        QVERIFY(h.start());
        h.feedSilence(2);
        h.stop();
        h.feedSilence(4);
        QCOMPARE(h.engine->appendedSeconds, 2.0);
    }
};

NUVRA_TEST(SpeechRecognizerTest)
#include "SpeechRecognizerTest.moc"
