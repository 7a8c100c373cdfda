// A running recording's loops: the audio feed, the transcript and the live suggestions.
#include "RecordingTestKit.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"

#include "engine/AudioCapture.h"
#include "engine/AudioRecorder.h"
#include "engine/LoopTask.h"
#include "engine/SpeechRecognizer.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;
using Phase = SessionManager::Phase;

namespace {

// Each call makes a new id, so two utterances with equal text are still distinct. Tests place
// these straight into the session, which gives the suggestion loop words without going through the
// recognizer.
Utterance spoken(const QString& text) {
    return Utterance{QUuid::createUuid(), QStringLiteral("You"), text, 1.0};
}

// The creation time is counted back from the caller's now, not from the real time. With a clock
// held at that same now, an age of 181 seconds stays 181 however long the test waits.
Suggestion suggestionAged(Date now, const QString& text, double seconds, bool archived = false) {
    Suggestion suggestion = Suggestion::create(SuggestionCategory::fact, text, 0.5);
    suggestion.createdAt = now.addingSeconds(-seconds);
    suggestion.isArchived = archived;
    return suggestion;
}

// Returns the first match, or null when no suggestion has that text. The pointer leads into the
// session's own list, so it holds only while that session object lives and its list is left
// unchanged.
const Suggestion* findSuggestion(const MeetingSession& session, const QString& text) {
    for (const auto& suggestion : session.suggestions) {
        if (suggestion.text == text)
            return &suggestion;
    }
    return nullptr;
}

// A partial of 150 characters stays in the recognizer's segment, shown as the newest utterance; one of
// 151 is committed, and the recognizer starts a new segment.
void checkCommitPastTheLimit(RecordingRig& rig, const SessionManager& manager, const QString& atTheLimit,
                             const QString& pastTheLimit) {
    // The QVERIFY and QCOMPARE macros return from this helper only, not from the test that called
    // it. A caller with more steps to run has to ask QTest::currentTestFailed() before it goes on.
    const auto recognizer = manager.speechRecognizer();
    // A changed segment id is the sign of a commit, so the id is read before anything is
    // delivered.
    const QUuid firstSegment = recognizer->currentSegmentID();

    rig.recognition->deliver(atTheLimit, false, 1.0);
    // The emptiness check comes first because last() must not be called on an empty list. The wait
    // also gives the next comparison its meaning: right after the delivery, the segment could be
    // unchanged merely because the transcript loop had not run yet.
    QTRY_VERIFY(!manager.session().utterances.isEmpty() &&
                manager.session().utterances.last().text == atTheLimit);
    QCOMPARE(recognizer->currentSegmentID(), firstSegment);

    // Partials are cumulative: this text takes the place of the 150 characters before it and does
    // not add to them.
    rig.recognition->deliver(pastTheLimit, false, 1.5);
    QTRY_VERIFY(recognizer->currentSegmentID() != firstSegment);
}

} // namespace

// Every test builds its own rig and manager, so nothing carries over from one to the next. Rules
// measured in seconds are mostly checked by holding the rig's clock at chosen moments, while the
// QTRY macros and waits keep the event loop turning so that the manager's loops can do their work
// in real time. Where a test needs a state that is hard to reach from outside, it sets it through
// the test seam.
class SessionManagerLoopTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theFeedLoopLogsItsFirstAndEveryHundredthBuffer() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager));
        for (int i = 0; i < 100; ++i)
            QVERIFY(rig.feed(*manager, 0.25f));
        // The comma closes the number, so a line for a buffer such as #1001 would not match.
        QTRY_VERIFY(rig.logMessages().filter(QStringLiteral("Audio buffer #100,")).size() == 1);

        QCoro::waitFor(manager->stopRecording(*rig.settings));
        // The loops may write their closing lines after the stop has returned, so both are waited
        // for. Only then is the log copied, which makes the copy complete for the checks that
        // follow.
        QTRY_VERIFY(rig.logMessages().contains(QStringLiteral("Audio feed loop ended after 100 buffers")));
        QTRY_VERIFY(rig.logMessages().contains(QStringLiteral("Transcript loop ended")));
        const QStringList messages = rig.logMessages();
        QVERIFY(messages.contains(QStringLiteral("Audio feed loop starting")));
        QVERIFY(messages.contains(QStringLiteral("Transcript loop started, waiting for utterances...")));
        // filter() accepts a match anywhere in a line, hence the anchor at the start.
        const QStringList bufferLines =
            messages.filter(QRegularExpression(QStringLiteral("^Audio buffer #")));
        // A hundred buffers leave two lines, for the first and the hundredth; a third would mean
        // that one in between was logged too.
        QCOMPARE(bufferLines.size(), 2);
        QVERIFY2(bufferLines[0].startsWith(QStringLiteral("Audio buffer #1, level=")),
                 qPrintable(bufferLines[0]));
        // All samples of the fed buffer have the same value, so its level is that value and can be
        // looked for in the text.
        QVERIFY2(bufferLines[0].contains(QStringLiteral("0.25")), qPrintable(bufferLines[0]));
        QVERIFY2(bufferLines[1].startsWith(QStringLiteral("Audio buffer #100, level=")),
                 qPrintable(bufferLines[1]));
        // Here indexOf() wants the expression to match the whole line, hence the trailing
        // wildcard, and the comma keeps #1 from matching #100. A missing start line would give -1
        // and pass this comparison, which is why its presence is checked first.
        QVERIFY(messages.indexOf(QStringLiteral("Audio feed loop starting")) <
                messages.indexOf(QRegularExpression(QStringLiteral("Audio buffer #1,.*"))));
    }

    void silenceOfMoreThanThirtySecondsRaisesTheWarning() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager));
        // The spy is set up after the recording has started, so it counts only changes caused by
        // the blocks below.
        QSignalSpy warningChanged(manager.get(), &SessionManager::showSilenceWarningChanged);
        const Date quietFrom = Date::now();
        // With the clock held, blocks are dated with exactly these moments, and the edge at 30
        // seconds can be tested to a hundredth of a second.
        rig.clock->heldAt = quietFrom;

        // Silence need not be digital zero: 0.0005 already starts the count, while 0.01 further
        // down ends it, so the limit for this warning lies between the two.
        QVERIFY(rig.feed(*manager, 0.0005f));
        QCOMPARE(manager->silenceStartTime(), std::optional<Date>(quietFrom));
        QVERIFY(!manager->showSilenceWarning());
        QVERIFY(manager->audioLevel() == AudioLevel::measure(constantBuffer(0.0005f).samples));

        // Exactly 30 seconds is not yet too long; the warning needs more than that, as the step to
        // 30.01 shows.
        rig.clock->heldAt = quietFrom.addingSeconds(30);
        QVERIFY(rig.feed(*manager, 0.0f));
        QVERIFY(!manager->showSilenceWarning());

        rig.clock->heldAt = quietFrom.addingSeconds(30.01);
        QVERIFY(rig.feed(*manager, 0.0f));
        QVERIFY(manager->showSilenceWarning());
        // The start stays at the first silent block. If each silent block moved it forward, a
        // steady silence would never reach the limit.
        QCOMPARE(manager->silenceStartTime(), std::optional<Date>(quietFrom));
        // Another silent block while the warning is up must not announce it again, so the count of
        // signals stays at one.
        QVERIFY(rig.feed(*manager, 0.0f));
        QCOMPARE(warningChanged.count(), 1);

        // Quiet for the recognizer, but sound for the warning.
        QVERIFY(rig.feed(*manager, 0.01f));
        QVERIFY(!manager->showSilenceWarning());
        // Sound clears the start time as well as the warning, so a later silence is counted from
        // its own first block. The signal count of two is one raise and one lowering.
        QVERIFY(!manager->silenceStartTime());
        QCOMPARE(warningChanged.count(), 2);
    }

    void aDismissalHoldsUntilSoundIsHeard() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager));
        const Date quietFrom = Date::now();
        rig.clock->heldAt = quietFrom;
        QVERIFY(rig.feed(*manager, 0.0f));
        // 31 seconds is past the limit, so there is a warning to dismiss.
        rig.clock->heldAt = quietFrom.addingSeconds(31);
        QVERIFY(rig.feed(*manager, 0.0f));
        QVERIFY(manager->showSilenceWarning());

        manager->dismissSilenceWarning();
        QVERIFY(!manager->showSilenceWarning());
        // The same silence, block after block, for another minute.
        for (double seconds = 31.02; seconds <= 91.0; seconds += 10.0) {
            // The blocks fall at 31.02, 41.02 and so on up to 81.02 seconds. Each is past the
            // limit on its own, so only the remembered dismissal keeps the warning down.
            rig.clock->heldAt = quietFrom.addingSeconds(seconds);
            QVERIFY(rig.feed(*manager, 0.0f));
            QVERIFY2(!manager->showSilenceWarning(), qPrintable(QString::number(seconds)));
        }

        // Sound ends that silence; the next one warns after its own 30 seconds.
        rig.clock->heldAt = quietFrom.addingSeconds(95);
        QVERIFY(rig.feed(*manager, 0.2f));
        // The new silence is counted from its first silent block at 96 seconds, not from the sound
        // at 95. It may therefore warn only after 126: the block at exactly 126 must stay quiet
        // and the one at 126.01 must not.
        const Date quietAgain = quietFrom.addingSeconds(96);
        rig.clock->heldAt = quietAgain;
        QVERIFY(rig.feed(*manager, 0.0f));
        rig.clock->heldAt = quietAgain.addingSeconds(30);
        QVERIFY(rig.feed(*manager, 0.0f));
        QVERIFY(!manager->showSilenceWarning());
        rig.clock->heldAt = quietAgain.addingSeconds(30.01);
        QVERIFY(rig.feed(*manager, 0.0f));
        QVERIFY(manager->showSilenceWarning());
    }

    // A device that stalls without a word delivers no block for the feed loop to measure; the time
    // without blocks is silence all the same, counted from the last block (or from where silent
    // blocks began before it), and a pause is no such time.
    void noBlocksAtAllCountAsSilence_data() {
        // lastLevel is the level of the blocks fed before the stall, quietBefore says how many
        // seconds before the last block the first one came, and warnsAfter counts from the last
        // block. A negative warnsAfter marks the row in which no warning may come while paused.
        QTest::addColumn<float>("lastLevel");
        QTest::addColumn<double>("quietBefore");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<double>("warnsAfter");
        QTest::newRow("sound, then nothing") << 0.2f << 0.0 << false << 30.0;
        // Silent blocks began 12 seconds before the last one, so of the 30 seconds only 30 - 12 =
        // 18 remain once the blocks stop.
        QTest::newRow("silence, then nothing") << 0.0f << 12.0 << false << 18.0;
        QTest::newRow("paused") << 0.2f << 0.0 << true << -1.0;
    }
    void noBlocksAtAllCountAsSilence() {
        QFETCH(float, lastLevel);
        QFETCH(double, quietBefore);
        QFETCH(bool, paused);
        QFETCH(double, warnsAfter);
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager));
        const Date t0 = Date::now();
        // Two blocks are fed, one quietBefore seconds early and one at t0. When they are silent,
        // the first sets the start of the silence and the second must not move it.
        rig.clock->heldAt = t0.addingSeconds(-quietBefore);
        QVERIFY(rig.feed(*manager, lastLevel));
        rig.clock->heldAt = t0;
        QVERIFY(rig.feed(*manager, lastLevel));
        if (paused)
            manager->pauseRecording();

        // The check runs every second on its own: give it a few turns at each moment.
        const double limit = warnsAfter < 0 ? 600.0 : warnsAfter;
        rig.clock->heldAt = t0.addingSeconds(limit);
        // The wait is real time while the held clock stands still, so each turn of the check sees
        // exactly the limit, 30 or 18 seconds, which is not yet enough. In the paused row it sees
        // ten minutes without a block.
        QTest::qWait(2500);
        QVERIFY(!manager->showSilenceWarning());
        rig.clock->heldAt = t0.addingSeconds(limit + 0.5);
        if (warnsAfter < 0) {
            QTest::qWait(2500);
            QVERIFY(!manager->showSilenceWarning());
            // Nor does the paused time count once the recording goes on.
            manager->resumeRecording();
            // The recording went on at 600.5 seconds on the held clock. At 630 only 29.5 seconds
            // have passed since then, so no warning is due; at 631 it is 30.5, and the check
            // shared by all rows below expects it.
            rig.clock->heldAt = t0.addingSeconds(limit + 30.0);
            QTest::qWait(2500);
            QVERIFY(!manager->showSilenceWarning());
            rig.clock->heldAt = t0.addingSeconds(limit + 31.0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(manager->showSilenceWarning(), 10000);

        // The first block with sound lowers it, as for silent blocks.
        QVERIFY(rig.feed(*manager, 0.2f));
        QVERIFY(!manager->showSilenceWarning());
    }

    // The sound server went away: the stream breaks off, the user is told at once and offered the
    // reconnection, which takes the microphone again; the meeting is written as usual.
    void aStreamThatBreaksOffIsReportedAndReconnectionResumes() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.useVault();
        rig.useAudioFolder();
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager));
        QVERIFY(rig.feed(*manager, 0.2f));
        // Holding on to the old capture lets the test question it after the loss. It also makes
        // the later comparison sound, since a new capture cannot be given the address of one that
        // is still alive.
        const auto lost = manager->audioCapture();
        // A silence the user dismissed before does not keep this news down.
        SessionManagerTestSeam::setShowSilenceWarning(*manager, true);
        manager->dismissSilenceWarning();

        const QString reason = QStringLiteral("The sound system stopped delivering audio.");
        // The expected warning has to be announced before the stream breaks off. QTest then keeps
        // it out of the output, and fails the test if it does not come.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("[AudioCapture] Capture lost: ") + reason));
        QVERIFY(rig.source()->breakOff(reason));
        // A block with sound was fed just before, so ten seconds of waiting cannot build up the 30
        // seconds of silence. The warning can only come from the loss itself.
        QTRY_VERIFY_WITH_TIMEOUT(manager->showSilenceWarning(), 10000);
        QVERIFY(manager->audioFeedTask()->isFinished());
        QVERIFY(!lost->isCapturing());
        QCOMPARE(lost->lossReason(), reason);
        QCOMPARE(rig.source()->stopCount, 1);
        QVERIFY(rig.logMessages().contains(QStringLiteral("Audio stream lost: ") + reason));
        // Losing the microphone ends the feed loop but not the recording, which is what leaves
        // something to reconnect.
        QCOMPARE(manager->phase(), Phase::recording);

        manager->reconnectAudio(*rig.settings);
        // The warning goes down as soon as reconnection is asked for, before the new capture is
        // there; that one is waited for next.
        QVERIFY(!manager->showSilenceWarning());
        QTRY_VERIFY_WITH_TIMEOUT(manager->audioCapture() != lost, 10000);
        // The amount heard is read after the reconnection, so any growth comes from the new
        // capture.
        const double heardBefore = rig.recognition->appendedSeconds;
        QVERIFY(rig.feed(*manager, 0.3f));
        QTRY_VERIFY(rig.recognition->appendedSeconds > heardBefore);
        // The margin allows for rounding in the measured 0.3, and the 0.2 from before the loss
        // could not pass.
        QVERIFY(manager->audioLevel().rms > 0.29f);

        // The loops are collected while the recording still runs, so that they can be asked after
        // the stop whether they ended.
        const auto loops = recordingLoops(*manager);
        QCoro::waitFor(manager->stopRecording(*rig.settings));
        QCOMPARE(manager->phase(), Phase::review);
        QTRY_VERIFY(allEnded(loops));
        QCOMPARE(rig.meetingFiles().size(), 1);
        QVERIFY(manager->session().audioFileURL);
    }

    void quietBlocksPassTheTurn_data() {
        QTest::addColumn<float>("level");
        QTest::addColumn<QString>("speaker");
        // A quiet block after a finished sentence makes the next words someone else's; with a
        // block at speech level the same speaker goes on.
        QTest::newRow("quiet block") << 0.01f << QStringLiteral("Speaker 2");
        QTest::newRow("speech level") << 0.3f << QStringLiteral("You");
    }

    void quietBlocksPassTheTurn() {
        QFETCH(float, level);
        QFETCH(QString, speaker);
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager));
        rig.recognition->deliver(QStringLiteral("hello there"), true, 0.5);
        QTRY_COMPARE(manager->session().utterances.size(), 1);

        // The block has to come between the final result and the next words, because its level
        // decides who those words are given to.
        QVERIFY(rig.feed(*manager, level));
        // The recognizer's text still begins with the words of the final result. Those are taken
        // off, so the new utterance holds just "how are you".
        rig.recognition->deliver(QStringLiteral("hello there how are you"), false, 1.0);
        QTRY_COMPARE(manager->session().utterances.size(), 2);
        QCOMPARE(manager->session().utterances[1].text, QStringLiteral("how are you"));
        QCOMPARE(manager->session().utterances[1].speaker, speaker);
    }

    void aPartialIsCommittedAt151CharactersAndAFinalStartsTheCountAgain() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager));
        const auto recognizer = manager->speechRecognizer();

        const QString first151 = wordsOfLength(151, 'a');
        checkCommitPastTheLimit(rig, *manager, wordsOfLength(150, 'a'), first151);
        // Without this return, a failure inside the helper would let the test go on and index
        // utterances that may not exist.
        if (QTest::currentTestFailed())
            return;
        // The partials of 150 and 151 characters were the same utterance growing, so there is one
        // entry and not two.
        QCOMPARE(manager->session().utterances.size(), 1);
        QCOMPARE(manager->session().utterances[0].text, first151);

        // The committed words stay; the sentence ends in a new utterance.
        const QString sentence = first151 + QStringLiteral(" bbbb");
        rig.recognition->deliver(sentence, true, 2.0);
        QTRY_COMPARE(manager->session().utterances.size(), 2);
        QCOMPARE(manager->session().utterances[0].text, first151);
        QCOMPARE(manager->session().utterances[1].text, QStringLiteral("bbbb"));

        // After the final result the count starts from nothing: 150 new characters wait, 151 commit.
        const QUuid afterFinal = recognizer->currentSegmentID();
        // The segment id above is read only after the final result's utterance has appeared, so it
        // belongs to the new count. The space that joins the old words to the new ones is not
        // counted: it would make 151 of these 150 and commit them too early.
        const QString next150 = sentence + QLatin1Char(' ') + wordsOfLength(150, 'c');
        rig.recognition->deliver(next150, false, 3.0);
        QTRY_COMPARE(manager->session().utterances.size(), 3);
        QCOMPARE(manager->session().utterances[2].text.size(), 150);
        QCOMPARE(recognizer->currentSegmentID(), afterFinal);
        rig.recognition->deliver(sentence + QLatin1Char(' ') + wordsOfLength(151, 'c'), false, 3.5);
        QTRY_VERIFY(recognizer->currentSegmentID() != afterFinal);
        QCOMPARE(manager->session().utterances[2].text.size(), 151);
    }

    // A user reads an accented letter or an emoji as one character, whatever it takes to store it.
    void partialsAreMeasuredInCharactersAsTheUserSeesThem_data() {
        QTest::addColumn<QString>("character");
        // QString::size() counts UTF-16 units, which equals the characters only in this row. The
        // accented letter and the emoji take two units each, so 150 of them have a size of 300,
        // and a limit on size() would commit them already at the 76th character.
        QTest::newRow("plain letter") << QStringLiteral("a");
        QTest::newRow("letter and combining accent") << QStringLiteral("e\u0301");
        QTest::newRow("emoji") << QString::fromUtf8("\xF0\x9F\x91\x8D");
    }

    void partialsAreMeasuredInCharactersAsTheUserSeesThem() {
        QFETCH(QString, character);
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager));
        // Nothing follows the helper here, so there is no need to ask whether it failed.
        checkCommitPastTheLimit(rig, *manager, character.repeated(150), character.repeated(151));
    }

    void aPartialOlderThanEightSecondsIsCommitted() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        const Date loopStart = Date::now();
        // The clock is held before the manager exists, so the age of the partial is counted from
        // exactly this moment.
        rig.clock->heldAt = loopStart;
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager));
        const auto recognizer = manager->speechRecognizer();
        const QUuid segment = recognizer->currentSegmentID();
        // A transcript view updates the one row that grew.
        QSignalSpy inserted(manager.get(), &SessionManager::utteranceInserted);
        QSignalSpy updated(manager.get(), &SessionManager::utteranceUpdated);

        rig.recognition->deliver(QStringLiteral("hello there"), false, 1.0);
        QTRY_COMPARE(manager->session().utterances.size(), 1);
        QCOMPARE(inserted, QList<QVariantList>{{0}});
        // Exactly eight seconds is still young enough; the segment must change only at 8.01.
        rig.clock->heldAt = loopStart.addingSeconds(8);
        rig.recognition->deliver(QStringLiteral("hello there my friend"), false, 2.0);
        QTRY_COMPARE(manager->session().utterances[0].text, QStringLiteral("hello there my friend"));
        QCOMPARE(recognizer->currentSegmentID(), segment);
        // The longer partial rewrites row 0 and announces an update for it, with no second
        // insertion.
        QCOMPARE(updated, QList<QVariantList>{{0}});
        QCOMPARE(inserted.size(), 1);

        rig.clock->heldAt = loopStart.addingSeconds(8.01);
        // The text has 27 characters, far below the limit on length, so only its age can cause
        // this commit.
        rig.recognition->deliver(QStringLiteral("hello there my friend again"), false, 3.0);
        QTRY_VERIFY(recognizer->currentSegmentID() != segment);
        // A commit by age closes the segment but adds no row: the utterance already shown keeps
        // its place with the latest text.
        QCOMPARE(manager->session().utterances.size(), 1);
        QCOMPARE(manager->session().utterances[0].text, QStringLiteral("hello there my friend again"));
    }

    // The recognizer hands out only the words after those already taken, so the next commit of a
    // long sentence is due after another 151 new characters, not after twice as many.
    void aLongSentenceIsCommittedAgainAfterAnother151Characters() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager));
        const auto recognizer = manager->speechRecognizer();
        const QUuid firstSegment = recognizer->currentSegmentID();

        const QString taken = wordsOfLength(151, 'a');
        rig.recognition->deliver(taken, false, 1.0);
        QTRY_VERIFY(recognizer->currentSegmentID() != firstSegment);
        const QUuid secondSegment = recognizer->currentSegmentID();

        // The whole sentence is now 151 + 1 + 150 = 302 characters, of which 150 are new. A count
        // over the whole sentence would commit at once; a count over the new words must wait for
        // one more.
        rig.recognition->deliver(taken + QLatin1Char(' ') + wordsOfLength(150, 'b'), false, 2.0);
        QTRY_COMPARE(manager->session().utterances.size(), 2);
        QCOMPARE(manager->session().utterances[1].text.size(), 150);
        QCOMPARE(recognizer->currentSegmentID(), secondSegment);

        rig.recognition->deliver(taken + QLatin1Char(' ') + wordsOfLength(151, 'b'), false, 2.5);
        QTRY_COMPARE(manager->session().utterances[1].text.size(), 151);
        QTRY_VERIFY(recognizer->currentSegmentID() != secondSegment);
    }

    // Recognition that breaks off mid-meeting leaves a recording with audio only, and says so.
    void recognitionThatBreaksOffIsShown() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        // The audio folder gives the recording a file to write, which is how the test can tell
        // that sound is still being kept.
        rig.useAudioFolder();
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager));
        QVERIFY(!manager->speechRecognitionFailed());

        rig.recognition->fail(
            SpeechRecognizerError::recognitionFailed(QStringLiteral("The decoder stopped.")));
        QTRY_VERIFY(manager->speechRecognitionFailed());
        QCOMPARE(manager->phase(), Phase::recording);
        // A block fed after the failure has to reach the recorder, which shows that the feed loop
        // does not end with recognition.
        QVERIFY(rig.feed(*manager, 0.2f));
        QTRY_VERIFY(manager->audioRecorder()->hasWritten());

        QCoro::waitFor(manager->stopRecording(*rig.settings));
        // The failure mark belongs to the running recording and is gone after the stop, while the
        // audio file stays with the session.
        QVERIFY(!manager->speechRecognitionFailed());
        QVERIFY(manager->session().audioFileURL);
    }

    void suggestionsWaitForAnIntervalWordsAndAnActiveCopilot() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        // Later cycles find nothing new, so this one request is all the test sees.
        rig.nextSuggestionReplies = {threeSuggestionsReply()};
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager));
        QSignalSpy generating(manager.get(), &SessionManager::isGeneratingSuggestionsChanged);
        // What a panel finds when the request is over: the reply is already in the session.
        QList<qsizetype> suggestionsWhenDone;
        connect(manager.get(), &SessionManager::isGeneratingSuggestionsChanged, this, [&] {
            if (!manager->isGeneratingSuggestions())
                suggestionsWhenDone.append(manager->session().suggestions.size());
        });

        // No words yet: two intervals pass without a request.
        QTest::qWait(2200);
        QCOMPARE(rig.suggestionRequests().size(), 0);

        // The copilot is paused before the words are put in. The other way round, the running loop
        // could find words and an active copilot and send the request too early.
        SessionManagerTestSeam::setIsCopilotPaused(*manager, true);
        // The session is copied, changed and put back whole, so the words arrive without a
        // recognizer result.
        MeetingSession session = manager->session();
        session.utterances.append(spoken(QStringLiteral("Let us talk about the launch date.")));
        SessionManagerTestSeam::setSession(*manager, session);
        QTest::qWait(2200);
        QCOMPARE(rig.suggestionRequests().size(), 0);
        QCOMPARE(generating.count(), 0);
        QVERIFY(!manager->isGeneratingSuggestions());

        SessionManagerTestSeam::setIsCopilotPaused(*manager, false);
        QElapsedTimer clock;
        clock.start();
        // The loop already running may be anywhere in its interval, so a request from it would say
        // nothing about waiting. Starting one anew right after the timer gives the measured second
        // a known beginning.
        SessionManagerTestSeam::startSuggestionLoop(*manager, 1, *rig.settings);
        QVERIFY(rig.server.waitForRequestCount(1, std::chrono::seconds(10)));
        // A coarse timer may fire a little early, never half an interval.
        QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE(manager->session().suggestions.size(), 3);
        QTRY_VERIFY(!manager->isGeneratingSuggestions());
        // One request switches the state on and off again, which makes two signals; later cycles
        // may add more, so the count is only a lower limit.
        QVERIFY(generating.count() >= 2);
        // value(0) gives 0 for an empty list, so a signal that never came shows up as a failed
        // comparison and not as a bad index.
        QCOMPARE(suggestionsWhenDone.value(0), qsizetype(3));

        const auto request = rig.suggestionRequests().first().orderedJson();
        QCOMPARE(QString::fromStdString(request["model"].get<std::string>()), QStringLiteral("llama-test"));
        const QString userPrompt =
            QString::fromStdString(request["messages"][1]["content"].get<std::string>());
        QVERIFY2(userPrompt.contains(QStringLiteral("Let us talk about the launch date.")),
                 qPrintable(userPrompt));
    }

    void newSuggestionsBeepOnceAndOldOnesAreArchived_data() {
        QTest::addColumn<bool>("sound");
        QTest::addColumn<int>("beeps");
        // Three suggestions arrive in one reply and make one beep, not three.
        QTest::newRow("sound on") << true << 1;
        QTest::newRow("sound off") << false << 0;
    }

    void newSuggestionsBeepOnceAndOldOnesAreArchived() {
        QFETCH(bool, sound);
        QFETCH(int, beeps);
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        // Later cycles find nothing new, so this one request is all the test sees.
        rig.nextSuggestionReplies = {threeSuggestionsReply()};
        rig.settings->setSuggestionSoundEnabled(sound);
        // Three minutes are 180 seconds, so of the suggestions below the one aged 181 is due for
        // the archive and the one aged 179 is not.
        rig.settings->setAutoArchiveMinutes(3);
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager));
        const Date now = Date::now();
        // The clock must stand still here. Were it running, the suggestion aged 179 seconds would
        // pass the limit after little more than a second of waiting and be archived too.
        rig.clock->heldAt = now;
        MeetingSession session = manager->session();
        session.utterances.append(spoken(QStringLiteral("The budget is twenty thousand.")));
        session.suggestions = {suggestionAged(now, QStringLiteral("old"), 181),
                               suggestionAged(now, QStringLiteral("recent"), 179),
                               suggestionAged(now, QStringLiteral("archived"), 600, true)};
        SessionManagerTestSeam::setSession(*manager, session);
        QSignalSpy appended(manager.get(), &SessionManager::suggestionsAppended);
        QSignalSpy archived(manager.get(), &SessionManager::suggestionArchiveChanged);

        QTRY_COMPARE_WITH_TIMEOUT(manager->session().suggestions.size(), 6, 10000);
        QTRY_VERIFY(!manager->isGeneratingSuggestions());
        QCOMPARE(rig.sounds->beeps, beeps);
        // The three new ones after the three there were, and then the one that grew too old.
        QCOMPARE(appended, (QList<QVariantList>{{3, 3}}));
        // Only row 0 is announced. The suggestion in row 2 is old as well but was archived from
        // the start, so nothing changes for it.
        QCOMPARE(archived, QList<QVariantList>{{0}});
        const MeetingSession& after = manager->session();
        QCOMPARE(after.suggestions[3].text, QStringLiteral("Who owns the budget?"));
        QCOMPARE(after.suggestions[5].text, QStringLiteral("Ties in with the hiring plan."));
        QVERIFY(findSuggestion(after, QStringLiteral("old"))->isArchived);
        QVERIFY(!findSuggestion(after, QStringLiteral("recent"))->isArchived);
        QVERIFY(findSuggestion(after, QStringLiteral("archived"))->isArchived);
        // Of the six suggestions, the one just archived and the one archived before drop out,
        // which leaves the recent one and the three new ones.
        QCOMPARE(after.activeSuggestions().size(), 4);
    }

    void aFailedRequestIsLoggedAndArchivesNothing() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        // The status is set before the recording starts, so the very first request already fails.
        rig.suggestionStatus = 503;
        rig.settings->setAutoArchiveMinutes(3);
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager));
        MeetingSession session = manager->session();
        session.utterances.append(spoken(QStringLiteral("The budget is twenty thousand.")));
        // At 400 seconds this is well past the three minutes, so only the failed request can keep
        // it out of the archive. The margin is wide enough that the clock need not be held.
        session.suggestions = {suggestionAged(Date::now(), QStringLiteral("old"), 400)};
        SessionManagerTestSeam::setSession(*manager, session);

        const QString prefix = QStringLiteral("Suggestion generation failed: ");
        // The prefix holds no characters with a special meaning in a regular expression, so it can
        // be used in the pattern as it is.
        QTRY_VERIFY_WITH_TIMEOUT(
            !rig.logMessages().filter(QRegularExpression(QLatin1Char('^') + prefix)).isEmpty(), 10000);
        QTRY_VERIFY(!manager->isGeneratingSuggestions());
        QCOMPARE(manager->session().suggestions.size(), 1);
        QVERIFY(!manager->session().suggestions[0].isArchived);
        // The developer's view of the error, its case and values, not the sentence shown to users.
        QCOMPARE(rig.logMessages().filter(QRegularExpression(QLatin1Char('^') + prefix))[0],
                 prefix + QStringLiteral("httpError(statusCode: 503, body: "
                                         "\"{\\n  \\\"error\\\": \\\"the model is busy\\\"\\n}\")"));
        // The user's sentence, for the copilot panel.
        QCOMPARE(manager->suggestionError(),
                 QStringLiteral("API error (503): {\n  \"error\": \"the model is busy\"\n}"));

        // The loop goes on, and the next good answer archives what has grown old and ends the failure.
        rig.suggestionStatus = 200;
        // No second recording is started: the same loop has to try again by itself for this to
        // come true.
        QTRY_VERIFY_WITH_TIMEOUT(manager->session().suggestions[0].isArchived, 10000);
        QCOMPARE(manager->suggestionError(), QString());
    }

    // A request under way at the stop is still the meeting's: its reply, held by the provider until
    // after the stop, lands in the review (with its beep) before the meeting file is written.
    void aSuggestionReplyInFlightAtTheStopIsKept() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.useVault();
        rig.suggestionReply = threeSuggestionsReply();
        // The reply is held for two seconds, which leaves time to stop the recording after the
        // request has arrived and before it is answered.
        rig.suggestionDelayMs = 2000;
        rig.settings->setSuggestionSoundEnabled(true);
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager));
        MeetingSession session = manager->session();
        session.utterances.append(spoken(QStringLiteral("The budget is twenty thousand.")));
        SessionManagerTestSeam::setSession(*manager, session);
        QVERIFY(rig.server.waitForRequestCount(1, std::chrono::seconds(10)));
        // Confirms that the request is still open. Had the reply come already, the rest would pass
        // without testing a stop in mid-request.
        QVERIFY(manager->isGeneratingSuggestions());

        // The appending comes first, then the file, then the review.
        QStringList order;
        QObject watcher;
        // The watcher is the context of these connections and is declared after the list they
        // write to, so it is destroyed first. A signal sent while the manager is being torn down
        // then finds no connection and cannot touch a list that is gone.
        connect(manager.get(), &SessionManager::suggestionsAppended, &watcher,
                [&] { order.append(QStringLiteral("suggestions")); });
        connect(manager.get(), &SessionManager::meetingFileURLChanged, &watcher,
                [&] { order.append(QStringLiteral("file")); });
        // The phase may change more than once on the way, so only the arrival in the review is
        // noted.
        connect(manager.get(), &SessionManager::phaseChanged, &watcher, [&] {
            if (manager->phase() == Phase::review)
                order.append(QStringLiteral("review"));
        });
        // waitFor() keeps the event loop running until the stop is complete, so the delayed reply
        // can be received meanwhile.
        QCoro::waitFor(manager->stopRecording(*rig.settings));
        QCOMPARE(manager->phase(), Phase::review);
        QCOMPARE(manager->session().suggestions.size(), 3);
        QCOMPARE(manager->session().suggestions.first().text, QStringLiteral("Who owns the budget?"));
        QCOMPARE(rig.sounds->beeps, 1);
        QVERIFY(!manager->isGeneratingSuggestions());
        // The file has to come after the suggestions, or it would be written without them; the
        // review comes last, when both are in place.
        QCOMPARE(order, (QStringList{QStringLiteral("suggestions"), QStringLiteral("file"),
                                     QStringLiteral("review")}));
    }
};

// A class with Q_OBJECT defined in a .cpp file needs its generated moc file included after the
// class, as below. Through that code QTest finds the test slots by name and pairs each with its
// _data slot.
NUVRA_TEST(SessionManagerLoopTest)
#include "SessionManagerLoopTest.moc"
