// The end of a recording: the summary, the meeting file, the saved speaker names, the crash-recovery
// copy, and what a stop must leave alone.
#include "Await.h"
#include "FullDisk.h"
#include "RecordingTestKit.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"

#include "engine/AudioCapture.h"
#include "engine/AudioRecorder.h"
#include "engine/CrashRecovery.h"
#include "engine/LoopTask.h"
#include "engine/MeetingSummary.h"
#include "engine/TranscriptLogger.h"
#include "services/ClaudeCLIClient.h"
#include "services/ProviderClientFactory.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

#include <sndfile.h>

using namespace nuvra;
using namespace nuvra::test;
using Phase = SessionManager::Phase;

// Phase travels through Qt Test's data tables as a metatype, in addColumn<Phase> and QFETCH(Phase,
// ...). The macro specialises a Qt template, so it has to stand at global scope, outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(nuvra::SessionManager::Phase)

namespace {

// A file that can't be opened reads as a null string, so a missing meeting file fails a later
// contains() check instead of stopping here. A check that some text is absent therefore needs
// another one beside it that the expected text is present.
QString readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The lines the stop itself writes, in order; the loops' own end lines come whenever the loops see
// their cancellation.
QStringList stopLines(const QStringList& messages) {
    QStringList lines;
    // The flag latches: once the stop's first line is seen it stays true, and that line itself is
    // kept. From "Phase → recording", "stopRecording called, phase=recording", "Audio loop ended",
    // "Cancelling tasks...", the second and fourth come back.
    bool stopping = false;
    for (const QString& message : messages) {
        stopping = stopping || message.startsWith(QStringLiteral("stopRecording called"));
        // The spaces around the word matter: they limit the match to "loop" as a separate word
        // inside the message, so the order of the remaining lines can be compared exactly.
        if (stopping && !message.contains(QStringLiteral(" loop ")))
            lines.append(message);
    }
    return lines;
}

} // namespace

// The tests build their own RecordingRig and then a manager from it, in that order, so the manager
// is destroyed before the rig it uses. QCoro::waitFor runs an event loop until the stop's
// coroutine has finished. QVERIFY and QCOMPARE return from the function they fail in, which is why
// rig.problem() is checked before the rig is put to use.
class SessionManagerStopTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this table with the test of the same name without "_data". Phase::recording is
    // left out because a stop does its real work there. The second column holds the phase as the
    // log line spells it.
    void aStopOutsideARecordingOnlyLogs_data() {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QString>("name");
        QTest::newRow("idle") << Phase::idle << QStringLiteral("idle");
        QTest::newRow("ready") << Phase::ready << QStringLiteral("ready");
        QTest::newRow("processing") << Phase::processing << QStringLiteral("processing");
        QTest::newRow("review") << Phase::review << QStringLiteral("review");
    }

    void aStopOutsideARecordingOnlyLogs() {
        QFETCH(Phase, phase);
        QFETCH(QString, name);
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        SessionManagerTestSeam::setPhase(*manager, phase);
        // The session is copied before the stop and compared whole afterwards, so an end time or a
        // summary set by mistake would show up as a difference.
        const MeetingSession before = manager->session();

        QCoro::waitFor(manager->stopRecording(*rig.settings));
        // The complete log is compared, not searched: for the idle row it must be the single line
        // "stopRecording called, phase=idle". A stop that went on to cancel tasks or change the
        // phase would add lines and fail here.
        QCOMPARE(rig.logMessages(), QStringList{QStringLiteral("stopRecording called, phase=") + name});
        QCOMPARE(manager->phase(), phase);
        QCOMPARE(manager->session(), before);
        QVERIFY(rig.sounds->played.isEmpty());
        QVERIFY(rig.notices->isEmpty());
        QCOMPARE(rig.server.requestCount(), 0);
    }

    // Follows one full stop from a live recording with a vault, an audio folder and one spoken
    // line, then checks in turn the session, the log order, the request sent, the meeting file,
    // the sounds and notice, and what the manager has let go of.
    void aStopSummarisesWritesTheFileAndReleasesEverything() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.useVault();
        const QString audioFolder = rig.useAudioFolder();
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager, QStringLiteral("Quarterly planning")));
        // The crash copy has to exist before the stop. Without this wait, the check at the end
        // that it is gone could pass because it had not been saved yet.
        QTRY_VERIFY(rig.scope.defaults().contains(CrashRecovery::sessionKey));
        // These buffers give the recorder something to write, so that the audio file checked below
        // has content.
        for (int i = 0; i < 3; ++i)
            QVERIFY(rig.feed(*manager, 0.2f));
        QVERIFY(rig.say(*manager, QStringLiteral("we agreed on the budget")));
        // The summary is asked of the provider and model chosen when the stop comes.
        rig.settings->setAiModel(QStringLiteral("llama-summary"));

        QCoro::waitFor(manager->stopRecording(*rig.settings));
        QCOMPARE(manager->phase(), Phase::review);
        const MeetingSession& session = manager->session();
        QVERIFY(session.endTime);
        QCOMPARE(session.summary, std::optional<QString>(QStringLiteral("- Budget agreed")));
        QCOMPARE(session.actionItems, QStringList{QStringLiteral("- [ ] Dana: send figures")});
        QVERIFY(session.audioFileURL);
        // The path comes from the session and is then expected word for word in the "Audio saved
        // to" log line, which ties the two together.
        const QString audioPath = session.audioFileURL->toLocalFile();
        QCOMPARE(QFileInfo(audioPath).absolutePath(), QFileInfo(audioFolder).absoluteFilePath());
        QVERIFY(QFileInfo(audioPath).size() > 0);

        // The order carries meaning: the recognizer and the capture stop before the summary is
        // asked for, so late words can still join the transcript, and the summary comes before the
        // vault write, because the file contains it. Review is announced last, when the results
        // are in place.
        const QStringList expected{
            QStringLiteral("stopRecording called, phase=recording"),
            QStringLiteral("Cancelling tasks..."),
            QStringLiteral("Stopping speech recognizer..."),
            QStringLiteral("Stopping audio capture..."),
            QStringLiteral("Audio saved to ") + audioPath,
            QStringLiteral("Generating summary..."),
            QStringLiteral("Summary generated"),
            QStringLiteral("Session finalized to vault"),
            QStringLiteral("Phase → review"),
        };
        QCOMPARE(stopLines(rig.logMessages()), expected);

        const auto summaries = rig.summaryRequests();
        QCOMPARE(summaries.size(), 1);
        // The body of the request shows which model was really asked. The setting changed after
        // the recording began, so a model remembered from the start would fail here.
        const auto request = summaries.first().orderedJson();
        QCOMPARE(QString::fromStdString(request["model"].get<std::string>()),
                 QStringLiteral("llama-summary"));
        QCOMPARE(QString::fromStdString(request["messages"][1]["content"].get<std::string>()),
                 session.transcriptText());
        // Pins the transcript to a known text. Without it the comparison above could hold for two
        // equally wrong strings, such as two empty ones.
        QCOMPARE(session.transcriptText(), QStringLiteral("You: we agreed on the budget"));

        const QStringList files = rig.meetingFiles();
        QCOMPARE(files.size(), 1);
        const QString markdown = readFile(files.first());
        QVERIFY2(markdown.contains(QStringLiteral("we agreed on the budget")), qPrintable(markdown));
        QVERIFY2(markdown.contains(QStringLiteral("Budget agreed")), qPrintable(markdown));
        QVERIFY2(markdown.contains(QStringLiteral("Dana: send figures")), qPrintable(markdown));

        const QStringList& played = rig.sounds->played;
        // indexOf gives -1 for a sound that was not played. This check is needed because -1 would
        // also count as "before Glass" on the next line. If Glass were missing, its own -1 would
        // make the next line fail, so together the two checks prove both sounds and their order.
        QVERIFY(played.indexOf(QStringLiteral("Purr")) >= 0);
        QVERIFY(played.indexOf(QStringLiteral("Purr")) < played.indexOf(QStringLiteral("Glass")));
        QCOMPARE(rig.notices->size(), 1);
        QCOMPARE(rig.notices->first().categoryIdentifier, QStringLiteral("SUMMARY_READY"));
        QVERIFY2(rig.notices->first().body.contains(QStringLiteral("\"Quarterly planning\"")),
                 qPrintable(rig.notices->first().body));

        // After the stop the manager must hold no part of the pipeline and no task, or a later
        // recording would start beside leftovers of this one. The level returns to its default
        // value for the same reason.
        QVERIFY(!manager->audioCapture());
        QVERIFY(!manager->speechRecognizer());
        QVERIFY(!manager->audioRecorder());
        QVERIFY(!manager->transcriptLogger());
        QVERIFY(!manager->suggestionEngine());
        QVERIFY(!manager->audioFeedTask());
        QVERIFY(!manager->transcriptTask());
        QVERIFY(!manager->suggestionTask());
        QVERIFY(manager->scopedURLs().isEmpty());
        QVERIFY(manager->audioLevel() == AudioLevel());
        // At least one stop is required rather than exactly one, so the test leaves room for the
        // source being told to stop more than once.
        QVERIFY(rig.source()->stopCount >= 1);
        QVERIFY(!SessionManagerTestSeam::crashRecovery(*manager).isAutoSaving());
        // The saved session and the was-recording flag are separate keys, and both have to go, so
        // that the next launch sees no trace of an interrupted recording.
        QVERIFY(!rig.scope.defaults().contains(CrashRecovery::sessionKey));
        QVERIFY(!rig.scope.defaults().boolean(CrashRecovery::wasRecordingKey));
    }

    // What the recognizer still makes of the last second of audio arrives while it stops; those
    // words belong in the summary and the file.
    void theWordsSaidJustBeforeTheStopAreKept() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.useVault();
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager, QStringLiteral("Last words")));
        QVERIFY(rig.say(*manager, QStringLiteral("the budget is agreed")));
        // The final result repeats the words already heard and adds new ones. The manager must cut
        // off the known part: "the budget is agreed see you on monday" after "the budget is
        // agreed" leaves a second utterance of "see you on monday". It is set before the stop
        // because it is delivered during it.
        rig.recognition->resultsAtFinish = {
            RecognitionResult{QStringLiteral("the budget is agreed see you on monday"), true, 4.0}};

        QCoro::waitFor(manager->stopRecording(*rig.settings));
        QCOMPARE(manager->session().utterances.size(), 2);
        QCOMPARE(manager->session().utterances[1].text, QStringLiteral("see you on monday"));
        const auto summaries = rig.summaryRequests();
        QCOMPARE(summaries.size(), 1);
        // A contains() check is enough, since the transcript also holds the earlier line. It
        // proves that the summary was asked for after the recognizer had finished, not before.
        QVERIFY(QString::fromStdString(
                    summaries.first().orderedJson()["messages"][1]["content"].get<std::string>())
                    .contains(QStringLiteral("see you on monday")));
        QCOMPARE(rig.meetingFiles().size(), 1);
        QVERIFY(readFile(rig.meetingFiles().first()).contains(QStringLiteral("see you on monday")));
    }

    // Cut short without a stop: the crash copy names the recording from its opening, and the file
    // holds what was heard up to then, so the meeting the next launch recovers has its audio.
    void aRecordingCutShortLeavesACopyThatNamesItsAudio() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.useAudioFolder();
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager, QStringLiteral("Cut short")));
        QVERIFY(manager->audioRecorder());
        const QUrl fileURL = manager->audioRecorder()->fileURL();
        // The session names its audio file while the recording is still running. If the stop were
        // the one to set it, a crash would leave a copy without it.
        QCOMPARE(manager->session().audioFileURL, std::optional(fileURL));
        for (int i = 0; i < 5; ++i)
            QVERIFY(rig.feed(*manager, 0.2f));
        // The five feeds come to 5 × 1024 = 5120 frames. The count is polled because the buffers
        // may reach the recorder some time after feed() has returned.
        QTRY_COMPARE(manager->audioRecorder()->framesWritten(), qint64(5 * 1024));

        // What the next launch finds, read while the recording still runs, as a crash leaves it.
        const CrashRecovery nextLaunch(rig.scope.defaults());
        // The first loadSession() guards the second: without a stored copy the && stops before the
        // result is dereferenced. The condition is polled, since the copy may be saved after the
        // start.
        QTRY_VERIFY(nextLaunch.loadSession() && nextLaunch.loadSession()->audioFileURL == fileURL);
        // libsndfile expects the format field to be zero when a file is opened for reading, hence
        // the empty braces.
        SF_INFO info{};
        SNDFILE* file = sf_open(QFile::encodeName(fileURL.toLocalFile()).constData(), SFM_READ, &info);
        // With no handle to ask, sf_strerror(nullptr) gives the reason the last open failed.
        QVERIFY2(file, sf_strerror(nullptr));
        sf_close(file);
        // The frame count comes from the opened file while the recorder is still at work. It must
        // already be 5120, which shows that the file can be read up to the last buffer without a
        // proper close.
        QCOMPARE(info.frames, sf_count_t(5 * 1024));

        // A fresh manager plays the part of the next launch. This form of recoverSession takes the
        // session alone, without settings, and is not awaited.
        auto recovered = rig.makeManager();
        recovered->recoverSession(*nextLaunch.loadSession());
        QCOMPARE(recovered->session().audioFileURL, std::optional(fileURL));
    }

    // Nothing is said and no audio folder is set, so the stop has neither a transcript to
    // summarise nor a recording to save. It must still reach review, write a file and post its
    // notice.
    void withoutWordsNoSummaryIsAsked() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.useVault();
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager, QStringLiteral("Silent meeting")));

        QCoro::waitFor(manager->stopRecording(*rig.settings));
        QCOMPARE(manager->phase(), Phase::review);
        // Counts requests of whatever kind at the server, which is stricter than looking for
        // summary requests alone.
        QCOMPARE(rig.server.requestCount(), 0);
        QVERIFY(!manager->session().summary);
        QVERIFY(manager->session().actionItems.isEmpty());
        QVERIFY(!manager->session().audioFileURL);
        const QStringList messages = rig.logMessages();
        // The step is announced even without words, but no success line follows it. The log
        // therefore can't be read as proof that a provider was asked.
        QVERIFY(messages.contains(QStringLiteral("Generating summary...")));
        QVERIFY(!messages.contains(QStringLiteral("Summary generated")));
        QVERIFY(messages.filter(QStringLiteral("Audio saved to")).isEmpty());
        const QStringList files = rig.meetingFiles();
        QCOMPARE(files.size(), 1);
        QVERIFY(readFile(files.first()).contains(QStringLiteral("_No transcript recorded._")));
        QCOMPARE(rig.notices->size(), 1);
    }

    void aFailingProviderStillEndsInAWrittenReview() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.useVault();
        // The server answers the summary request with status 500; the rest of the stop runs as
        // usual. The failure should cost the meeting its summary and nothing more.
        rig.summaryStatus = 500;
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager, QStringLiteral("Provider down")));
        // Waits for a saved copy, so that its absence after the stop means it was removed.
        QTRY_VERIFY(rig.scope.defaults().contains(CrashRecovery::sessionKey));
        QVERIFY(rig.say(*manager, QStringLiteral("we agreed on the budget")));

        QCoro::waitFor(manager->stopRecording(*rig.settings));
        QCOMPARE(manager->phase(), Phase::review);
        QCOMPARE(rig.summaryRequests().size(), 1);
        // The dot after the colon demands at least one character of reason, so a failure logged
        // with an empty message would not be counted.
        const QStringList failures =
            rig.logMessages().filter(QRegularExpression(QStringLiteral("^Summary generation failed: .")));
        QCOMPARE(failures.size(), 1);
        QVERIFY(!manager->session().summary);
        QVERIFY(manager->session().actionItems.isEmpty());
        // The review says why there is no summary; the next meeting starts without it.
        QVERIFY2(manager->summaryError().startsWith(QStringLiteral("API error (500)")),
                 qPrintable(manager->summaryError()));
        QCOMPARE(rig.meetingFiles().size(), 1);
        QVERIFY(rig.logMessages().contains(QStringLiteral("Session finalized to vault")));
        QVERIFY(rig.sounds->played.contains(QStringLiteral("Glass")));
        QCOMPARE(rig.notices->size(), 1);
        // A missing summary does not count as an unsaved meeting: the file was written, so the
        // crash copy goes although the provider failed.
        QVERIFY(!rig.scope.defaults().contains(CrashRecovery::sessionKey));
        manager->reset();
        QCOMPARE(manager->summaryError(), QString());
    }

    // A reply under the transport's cap can still be far beyond any summary: it would land whole in
    // the meeting file, the crash copy and the review's card.
    void aSummaryOver1MBIsRefusedAndTheMeetingStillWritten() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.useVault();
        // The heading's 11 characters and 1,048,576 letters make a reply of 1,048,587 characters,
        // a little over 1 MB. It arrives as a well-formed answer, so the refusal has to come from
        // its length and not from a failed request.
        rig.summaryReply = QStringLiteral("## Summary\n") + QString(1024 * 1024, QLatin1Char('w'));
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager, QStringLiteral("Runaway model")));
        QVERIFY(rig.say(*manager, QStringLiteral("we agreed on the budget")));

        QCoro::waitFor(manager->stopRecording(*rig.settings));
        QCOMPARE(manager->phase(), Phase::review);
        QVERIFY(rig.logMessages().contains(QStringLiteral(
            "Summary generation failed: The summary was longer than 1 MB, so it was not kept.")));
        QVERIFY(!manager->session().summary);
        const QStringList files = rig.meetingFiles();
        QCOMPARE(files.size(), 1);
        // A file with this one short line stays far below 100 KB, while one that had taken in the
        // reply would exceed 1 MB. The wide gap keeps the check independent of the exact layout of
        // the file.
        QVERIFY(QFileInfo(files.first()).size() < 100 * 1024);
    }

    // A provider that stays silent, or trickles its reply a byte at a time, would hold the processing
    // screen for its whole time-out (two minutes for Ollama). Skipping lets the meeting go on to its
    // file at once: no summary, and no failure to tell of.
    void skippingTheSummaryWritesTheMeetingAtOnce_data() {
        QTest::addColumn<bool>("trickles");
        QTest::newRow("silent provider") << false;
        QTest::newRow("trickling provider") << true;
    }

    // The skip has to come while the stop is waiting, so the stop is started and held as a task
    // instead of being awaited at once. The polling macros below run the event loop that carries
    // it forward.
    void skippingTheSummaryWritesTheMeetingAtOnce() {
        QFETCH(bool, trickles);
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.useVault();
        // A reply that would take far longer than the time-out to arrive whole.
        rig.summaryAnswer =
            trickles ? Reply::json(200, ollamaReply(QStringLiteral("## Summary\n") + wordsOfLength(4000)))
                           .withTrickle(100)
                     : Reply::hang();
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager, QStringLiteral("Silent provider")));
        QVERIFY(rig.say(*manager, QStringLiteral("we agreed on the budget")));
        // Attached before the stop, so that it catches both changes of the flag: on when the wait
        // begins and off when it ends. That makes the count of 2 expected below.
        QSignalSpy awaiting(manager.get(), &SessionManager::isAwaitingSummaryChanged);

        auto stopping = manager->stopRecording(*rig.settings);
        QTRY_VERIFY_WITH_TIMEOUT(manager->isAwaitingSummary(), 15000);
        // The flag alone does not prove that the request is under way. Waiting for the server to
        // have received it makes sure that the skip interrupts a real exchange.
        QTRY_COMPARE_WITH_TIMEOUT(rig.summaryRequests().size(), 1, 15000);
        QCOMPARE(manager->phase(), Phase::processing);
        manager->skipSummary();
        // Long before the provider's own time-out would end the wait.
        QTRY_COMPARE_WITH_TIMEOUT(manager->phase(), Phase::review, 20000);
        QVERIFY(!manager->isAwaitingSummary());
        QCOMPARE(awaiting.size(), 2);
        QVERIFY(!manager->session().summary);
        QCOMPARE(manager->summaryError(), QString());
        const QStringList files = rig.meetingFiles();
        QCOMPARE(files.size(), 1);
        const QString markdown = readFile(files.first());
        QVERIFY2(markdown.contains(QStringLiteral("we agreed on the budget")), qPrintable(markdown));
        // The trickled reply opens with "## Summary", so a part of it that leaked into the file
        // would be found here. The check above, that the spoken words are present, shows that the
        // file was really read.
        QVERIFY2(!markdown.contains(QStringLiteral("## Summary")), qPrintable(markdown));
        const QStringList lines = stopLines(rig.logMessages());
        QVERIFY2(lines.contains(QStringLiteral("Summary skipped")), qPrintable(lines.join(u'\n')));
        QVERIFY(lines.filter(QStringLiteral("Summary generation failed")).isEmpty());
        QVERIFY(!rig.scope.defaults().contains(CrashRecovery::sessionKey));
        QCOMPARE(rig.notices->size(), 1);
        // Reaching review does not mean that the coroutine has returned. It is awaited so that it
        // does not outlive the manager and the rig it works on.
        QCoro::waitFor(stopping);
        // Only while a meeting is processed.
        manager->skipSummary();
        QCOMPARE(manager->phase(), Phase::review);
    }

    // Without a key for the web service the user chose, the command-line tool stands in; when it
    // fails too, the user is first told of the key they can add, and only then what the tool said.
    void aMissingKeyIsNamedBeforeTheStandInTool_data() {
        // The first column decides whether a script is placed at the tool's path, the second holds
        // the words expected from the tool in that case.
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("toolSays");
        QTest::newRow("tool not installed") << false << QStringLiteral("Claude CLI not found.");
        QTest::newRow("tool fails") << true << QStringLiteral("Claude CLI exited with code 1: please log in");
    }

    void aMissingKeyIsNamedBeforeTheStandInTool() {
        QFETCH(bool, installed);
        QFETCH(QString, toolSays);
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.useVault();
        // The path lies in the rig's own folder, so a tool really installed on the machine has no
        // influence. In the row without installation nothing exists there.
        const QString tool = rig.folder.filePath(QStringLiteral("claude"));
        if (installed) {
            QFile script(tool);
            QVERIFY(script.open(QIODevice::WriteOnly));
            // Writes its complaint to standard error and exits with 1, which is where both the
            // code and the words in "exited with code 1: please log in" come from. The file must
            // be closed before it is run: the text has to be flushed, and Linux refuses to execute
            // a file that is open for writing.
            script.write("#!/bin/sh\necho 'please log in' >&2\nexit 1\n");
            script.close();
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        // Replaces the command-line provider alone and passes other recipes to the usual factory,
        // so the missing key is met by the real client code. The return type is spelled out
        // because the two branches return different pointer types, which a lambda can't deduce.
        // The path is captured by value, so the stored function does not depend on this local.
        rig.settings->setAIProviderFactory(
            [tool](const AIProviderRecipe& recipe) -> std::unique_ptr<AIProvider> {
                if (recipe.type == AIProviderType::claudeCLI)
                    return std::make_unique<ClaudeCLIClient>(QStringList{tool});
                return makeProviderClient(recipe);
            });
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager, QStringLiteral("No key")));
        QVERIFY(rig.say(*manager, QStringLiteral("we agreed on the budget")));
        // Switched after the words are in, so the recording itself runs with the rig's provider
        // and the stop is the first to meet the missing key.
        rig.settings->setAiProvider(AIProviderType::anthropic);

        QCoro::waitFor(manager->stopRecording(*rig.settings));
        QCOMPARE(manager->phase(), Phase::review);
        const QString error = manager->summaryError();
        // The prefix ends in a space because the tool's message follows it. Checking the start for
        // the key and the rest for the tool's words settles which of the two comes first.
        QVERIFY2(error.startsWith(QStringLiteral(
                     "No API key configured for Anthropic API. Add your key in Settings > AI. ")),
                 qPrintable(error));
        QVERIFY2(error.contains(toolSays), qPrintable(error));
        QCOMPARE(rig.meetingFiles().size(), 1);
    }

    void speakerNamesAreKeptForTheNextRecording() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        // A name saved earlier for a speaker who does not appear in this meeting. It shows whether
        // the stop merges the new names in or replaces the list.
        rig.settings->setSavedSpeakerNames({{QStringLiteral("Speaker 4"), QStringLiteral("Kim")}});
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager, QStringLiteral("Names")));
        // session() gives read access, so the names are set on a copy, which then goes back
        // through the test seam.
        MeetingSession session = manager->session();
        session.speakerNames = {{QStringLiteral("You"), QStringLiteral("Alex")},
                                {QStringLiteral("Speaker 2"), QStringLiteral("Dana")},
                                {QStringLiteral("Speaker 3"), QStringLiteral("Lee")}};
        SessionManagerTestSeam::setSession(*manager, session);

        QCoro::waitFor(manager->stopRecording(*rig.settings));
        // One name from before and three from this meeting make four: a merge keeps Kim, a
        // replacement would lose him.
        const QMap<QString, QString> expected{{QStringLiteral("Speaker 4"), QStringLiteral("Kim")},
                                              {QStringLiteral("You"), QStringLiteral("Alex")},
                                              {QStringLiteral("Speaker 2"), QStringLiteral("Dana")},
                                              {QStringLiteral("Speaker 3"), QStringLiteral("Lee")}};
        QCOMPARE(rig.settings->savedSpeakerNames(), expected);
        // Kept in the preferences, not only in this settings store.
        AppSettings reread(rig.scope.defaults(), std::make_shared<MemoryKeychain>());
        QCOMPARE(reread.savedSpeakerNames(), expected);

        // The names must be in the session as soon as startRecording returns, before the set-up is
        // through. The wait afterwards keeps the test from ending in the middle of it.
        manager->startRecording(*rig.settings, QStringLiteral("Next"));
        QCOMPARE(manager->session().speakerNames, expected);
        QVERIFY(waitForSetUp(*manager));
    }

    void resetAfterAReviewLeavesABlankIdleManager() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        // The calendar values are set before the start, so reset() is tried on a manager that has
        // been through a whole meeting with them.
        SessionManagerTestSeam::setCalendarContext(*manager, QStringLiteral("Meeting: Planning"));
        SessionManagerTestSeam::setCalendarEndDate(*manager, Date::now().addingSeconds(1800));
        QVERIFY(startAndSetUp(rig, *manager, QStringLiteral("Planning")));
        QCoro::waitFor(manager->stopRecording(*rig.settings));
        SessionManagerTestSeam::setStartError(*manager, SessionManager::StartError::microphoneNotAuthorized);
        // The id is kept to tell a new session from the old one merely emptied: after the reset it
        // must differ.
        const QUuid reviewed = manager->session().id;

        manager->reset();
        QCOMPARE(manager->phase(), Phase::idle);
        QVERIFY(manager->session().id != reviewed);
        QCOMPARE(manager->session().captureMode, CaptureMode::call);
        QVERIFY(!manager->session().startTime);
        QVERIFY(manager->session().title.isEmpty());
        QVERIFY(manager->calendarContext().isEmpty());
        QVERIFY(!manager->calendarEndDate());
        // The refusal stays until a window clears it.
        QCOMPARE(manager->startError(), std::optional(SessionManager::StartError::microphoneNotAuthorized));
    }

    // The copy is the only trace of a meeting whose file could not be written; it goes only once
    // the meeting is safe in the vault, or when there is no vault to write to.
    void theCrashCopyGoesOnlyOnceTheMeetingIsSafe_data() {
        // The vault column selects a usable folder, no vault, or a meetings path that can't become
        // a folder. The kept column says whether the copy should survive the stop.
        QTest::addColumn<QString>("vault");
        QTest::addColumn<bool>("kept");
        QTest::newRow("file written") << QStringLiteral("folder") << false;
        QTest::newRow("no vault") << QString() << false;
        QTest::newRow("meetings folder is a file") << QStringLiteral("blocked") << true;
    }

    void theCrashCopyGoesOnlyOnceTheMeetingIsSafe() {
        QFETCH(QString, vault);
        QFETCH(bool, kept);
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        if (!vault.isEmpty()) {
            const QString path = rig.useVault();
            if (vault == QLatin1String("blocked")) {
                rig.settings->setMeetingsSubfolder(QStringLiteral("Meetings"));
                // Opening for writing creates an empty file where the meetings folder belongs. A
                // folder can't be made under a name that a file already has, so the write fails
                // without touching permissions, which a privileged user could bypass.
                QFile blocker(QDir(path).filePath(QStringLiteral("Meetings")));
                QVERIFY(blocker.open(QIODevice::WriteOnly));
            }
        }
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager, QStringLiteral("Crash copy")));
        QSignalSpy saved(&SessionManagerTestSeam::crashRecovery(*manager), &CrashRecovery::sessionSaved);
        QVERIFY(rig.say(*manager, QStringLiteral("remember to book the room")));
        // A copy that holds the words.
        saved.clear();
        // wait() returns on a signal that arrives after the call. A save from before the words
        // were spoken would not do, because the copy is later expected to hold one utterance.
        QVERIFY(saved.wait(5000));

        QCoro::waitFor(manager->stopRecording(*rig.settings));
        QCOMPARE(manager->phase(), Phase::review);
        const QStringList failures =
            rig.logMessages().filter(QRegularExpression(QStringLiteral("^Failed to finalize session: .")));
        // Having no vault is a choice and not a failure, so just the blocked row expects a logged
        // error.
        QCOMPARE(failures.size(), kept ? 1 : 0);
        // The review knows the file it may rewrite (tags), and whether the meeting exists on disk.
        if (vault == QLatin1String("folder")) {
            QVERIFY(manager->meetingFileURL());
            QCOMPARE(rig.meetingFiles().size(), 1);
            QVERIFY(QFile::exists(manager->meetingFileURL()->toLocalFile()));
        } else {
            QVERIFY(!manager->meetingFileURL());
        }
        // An auto-save left running would bring a cleared copy back.
        QTest::qWait(300);
        QCOMPARE(rig.scope.defaults().contains(CrashRecovery::sessionKey), kept);
        if (kept) {
            QVERIFY(SessionManagerTestSeam::crashRecovery(*manager).hasRecoverableSession());
            // Decoding the stored bytes shows that the kept copy is usable: it must be this
            // meeting, by its id, and hold the one line that was said.
            const auto copy =
                MeetingSession::decode(rig.scope.defaults().object(CrashRecovery::sessionKey).toByteArray());
            QVERIFY(copy);
            QCOMPARE(copy->id, manager->session().id);
            QCOMPARE(copy->utterances.size(), 1);
        }
    }

    // The copy goes the moment the file is confirmed, before the review is built: a process killed
    // in between would otherwise recover, at the next launch, a meeting that is already in the vault.
    void theCrashCopyGoesAsSoonAsTheFileIsWritten() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.useVault();
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager, QStringLiteral("Crash copy")));
        QVERIFY(rig.say(*manager, QStringLiteral("remember to book the room")));
        // Empty means that the signal did not come, which a plain bool could not tell from "came,
        // and no copy was there".
        std::optional<bool> copyAtFile;
        std::optional<bool> copyAtReview;
        // The lambda runs inside the signal's emission, so it samples the preferences at that very
        // moment. A look after the stop had returned would miss the order of the steps.
        connect(manager.get(), &SessionManager::meetingFileURLChanged, this,
                [&] { copyAtFile = rig.scope.defaults().contains(CrashRecovery::sessionKey); });
        connect(manager.get(), &SessionManager::phaseChanged, this, [&] {
            if (manager->phase() == Phase::review)
                copyAtReview = rig.scope.defaults().contains(CrashRecovery::sessionKey);
        });

        QCoro::waitFor(manager->stopRecording(*rig.settings));
        QCOMPARE(rig.meetingFiles().size(), 1);
        // Fails in both bad cases: if review was not announced, the optional is empty, and if the
        // copy was still there, it holds true.
        QCOMPARE(copyAtReview, std::optional(false));
        // Up to the write the copy holds the meeting as written, so a kill during it loses nothing.
        QVERIFY(copyAtFile.has_value());
    }

    // A meetings folder on a full disk: the stop fails as a failure, leaves no file (empty or not),
    // and the meeting's copy outlives the next recording, which keeps its own copy beside it.
    void aFullDiskAtTheStopKeepsTheMeetingInItsCopy() {
        // Declared before the rig and the manager, so the disk outlives what may still write to
        // it.
        FullDisk disk;
        QVERIFY2(disk.error().isEmpty(), qPrintable(disk.error()));
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.settings->setVaultURL(QUrl::fromLocalFile(disk.path()));
        const QString meetings = rig.settings->meetingsFolderURL()->toLocalFile();
        // The folder is made before the disk is filled, since creating it needs room too. The
        // failure then falls on the meeting file itself.
        QVERIFY(QDir().mkpath(meetings));
        QVERIFY(disk.fill());
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager, QStringLiteral("Full disk")));
        QVERIFY(rig.say(*manager, QStringLiteral("remember to book the room")));

        QCoro::waitFor(manager->stopRecording(*rig.settings));
        QCOMPARE(manager->phase(), Phase::review);
        QCOMPARE(rig.logMessages().filter(QStringLiteral("Failed to finalize session: ")).size(), 1);
        QVERIFY(!manager->meetingFileURL());
        // Hidden files are listed as well, so a temporary file left behind by the failed write
        // would be noticed.
        QCOMPARE(QDir(meetings).entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY2(manager->meetingFileError().startsWith(QStringLiteral("Failed to write transcript file: ")),
                 qPrintable(manager->meetingFileError()));
        // "Try Again" on a disk still full says why again, and writes nothing.
        QCoro::waitFor(manager->retryMeetingFile(*rig.settings));
        QVERIFY(!manager->meetingFileError().isEmpty());
        QCOMPARE(QDir(meetings).entryList(QDir::Files | QDir::Hidden), QStringList());
        // Taken before reset() replaces the session. Its id is the key under which the unsaved
        // copy is looked up later.
        const MeetingSession unsaved = manager->session();

        manager->reset();
        QSignalSpy saved(&SessionManagerTestSeam::crashRecovery(*manager), &CrashRecovery::sessionSaved);
        QVERIFY(startAndSetUp(rig, *manager, QStringLiteral("Next meeting")));
        // Waits until the next recording has saved its own copy, since that is the moment at which
        // the unsaved meeting could be overwritten.
        QVERIFY(saved.wait(10000));
        const auto kept = rig.scope.defaults().dictionary(CrashRecovery::unsavedSessionsKey);
        QVERIFY(kept);
        // Unsaved meetings are stored in a dictionary by id, written without braces. The key must
        // have that same form, or the lookup finds nothing.
        const auto copy =
            MeetingSession::decode(kept->value(unsaved.id.toString(QUuid::WithoutBraces)).toByteArray());
        QVERIFY(copy);
        QCOMPARE(copy->utterances.size(), 1);
        QCOMPARE(copy->utterances.first().text, QStringLiteral("remember to book the room"));

        // Once the space is back the next meeting is written, and the unsaved one is still offered.
        disk.free();
        QCoro::waitFor(manager->stopRecording(*rig.settings));
        QVERIFY(manager->meetingFileURL());
        QVERIFY(SessionManagerTestSeam::crashRecovery(*manager).hasRecoverableSession());
        // The second meeting's copy went with its successful write, so the one still on offer must
        // be the first. It is then discarded by its id, after which nothing is left to recover.
        QCOMPARE(SessionManagerTestSeam::crashRecovery(*manager).loadSession()->id, unsaved.id);
        SessionManagerTestSeam::crashRecovery(*manager).discard(unsaved.id);
        QVERIFY(!SessionManagerTestSeam::crashRecovery(*manager).hasRecoverableSession());
    }

    // "Try Again" once there is room writes the meeting, and only then does its copy go.
    void tryingAgainWritesTheMeetingOnceThereIsRoom() {
        FullDisk disk;
        QVERIFY2(disk.error().isEmpty(), qPrintable(disk.error()));
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.settings->setVaultURL(QUrl::fromLocalFile(disk.path()));
        QVERIFY(QDir().mkpath(rig.settings->meetingsFolderURL()->toLocalFile()));
        QVERIFY(disk.fill());
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager, QStringLiteral("Full disk")));
        QVERIFY(rig.say(*manager, QStringLiteral("remember to book the room")));
        QCoro::waitFor(manager->stopRecording(*rig.settings));
        QVERIFY(!manager->meetingFileError().isEmpty());
        // The starting point for the retry: the write failed and the copy is still there. Without
        // this, its absence at the end would prove little.
        QVERIFY(SessionManagerTestSeam::crashRecovery(*manager).hasRecoverableSession());

        disk.free();
        // Attached after the failed stop, so it counts the retry alone. One change is expected,
        // from the error to empty, which rules out a passing second error.
        QSignalSpy errorChanged(manager.get(), &SessionManager::meetingFileErrorChanged);
        QCoro::waitFor(manager->retryMeetingFile(*rig.settings));
        QVERIFY(manager->meetingFileError().isEmpty());
        QCOMPARE(errorChanged.size(), 1);
        QCOMPARE(rig.meetingFiles().size(), 1);
        QCOMPARE(manager->meetingFileURL(), std::optional(QUrl::fromLocalFile(rig.meetingFiles().first())));
        QVERIFY(readFile(rig.meetingFiles().first()).contains(QStringLiteral("remember to book the room")));
        QVERIFY(!SessionManagerTestSeam::crashRecovery(*manager).hasRecoverableSession());
    }

    // A copy left by a process killed after the write is recognised in the file it wrote; a meeting
    // of the same second with other words is not taken for it.
    void recoveringAMeetingWritesItOnce_data() {
        // The files column is the total after recovery: 1 when the meeting is written anew, 1 when
        // the existing file is recognised, and 2 when the file there belongs to another meeting
        // and a new one joins it.
        QTest::addColumn<QString>("inVault");
        QTest::addColumn<int>("files");
        QTest::newRow("nothing written yet") << QString() << 1;
        QTest::newRow("already written") << QStringLiteral("same") << 1;
        QTest::newRow("another meeting of that second") << QStringLiteral("other") << 2;
    }
    void recoveringAMeetingWritesItOnce() {
        QFETCH(QString, inVault);
        QFETCH(int, files);
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.useVault();
        MeetingSession meeting;
        meeting.title = QStringLiteral("Planning");
        // The start is cut to a whole second, so a fraction lost in writing it to a file can't
        // decide whether the meeting is recognised. The end keeps a fraction, 125.4 seconds later,
        // so a length that is not whole has to be coped with.
        meeting.startTime = Date::fromSecondsSinceReference(std::floor(Date::now().secondsSinceReference()));
        meeting.endTime = meeting.startTime->addingSeconds(125.4);
        meeting.upsertUtterance(
            {QUuid::createUuid(), QStringLiteral("You"), QStringLiteral("Book the room."), 2});
        meeting.summary = QStringLiteral("- Room booked");
        if (!inVault.isEmpty()) {
            // The copy shares the id, the title and both times with the meeting to be recovered.
            // In the "other" row the spoken text alone differs, so recognising the file has to
            // take the words into account.
            MeetingSession written = meeting;
            if (inVault == QLatin1String("other"))
                written.utterances.first().text = QStringLiteral("Cancel the room.");
            TranscriptLogger logger(rig.settings->meetingsFolderURL());
            QVERIFY(awaitTask(logger.finalize(written)));
        }
        // Copy and flag are stored before the manager is made, the state a killed process leaves
        // behind.
        rig.scope.defaults().set(CrashRecovery::sessionKey, meeting.encode());
        rig.scope.defaults().set(CrashRecovery::wasRecordingKey, true);
        auto manager = rig.makeManager();

        QCoro::waitFor(manager->recoverSession(meeting, *rig.settings));
        QCOMPARE(rig.meetingFiles().size(), files);
        QVERIFY(manager->meetingFileURL());
        // The manager must point at the file with these words. In the "other" row this shows that
        // it chose the new file and not the one that was there before.
        QVERIFY(
            readFile(manager->meetingFileURL()->toLocalFile()).contains(QStringLiteral("Book the room.")));
        QVERIFY(!SessionManagerTestSeam::crashRecovery(*manager).hasRecoverableSession());
    }

    // A stop while paused ends the pause too: its time is not recorded, and the next recording
    // starts out unpaused.
    void aStopWhilePausedClosesThePause() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager, QStringLiteral("Paused")));
        // A whole second as the base lets the later subtraction come out exactly: the pause lasts
        // from pausedAt to pausedAt + 42, giving 42.0 without a rounding remainder.
        const Date pausedAt =
            Date::fromSecondsSinceReference(std::floor(Date::now().secondsSinceReference()));
        rig.clock->heldAt = pausedAt;
        manager->pauseRecording();
        // The held clock is moved forward instead of waiting, so the stop sees a pause of 42
        // seconds while the test takes no such time.
        rig.clock->heldAt = pausedAt.addingSeconds(42);

        QCoro::waitFor(manager->stopRecording(*rig.settings));
        QCOMPARE(manager->session().pausedDuration, 42.0);
        QVERIFY(!manager->isPaused());
        QVERIFY(!manager->pauseStartTime());

        QVERIFY(startAndSetUp(rig, *manager, QStringLiteral("Fresh")));
        QVERIFY(!manager->isPaused());
        QCOMPARE(manager->session().pausedDuration, 0.0);
        manager->pauseRecording();
        QVERIFY(manager->isPaused());
        // Index 1 is the audio source of the second recording. Its single pause shows that the new
        // pause reached the new source, and that the first recording's pause was not carried over.
        QCOMPARE(rig.source(1)->pauseCount, 1);
    }

    void aDroppedFileIsRefusedWhileAMeetingRuns_data() {
        QTest::addColumn<Phase>("phase");
        QTest::newRow("recording") << Phase::recording;
        QTest::newRow("processing") << Phase::processing;
    }

    void aDroppedFileIsRefusedWhileAMeetingRuns() {
        QFETCH(Phase, phase);
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        // Holding the reply back for a second keeps the stop in the processing phase long enough
        // for the dropped file to be tried against it.
        rig.summaryDelayMs = 1000;
        auto manager = rig.makeManager();
        QVERIFY(startAndSetUp(rig, *manager, QStringLiteral("Live")));
        QVERIFY(rig.say(*manager, QStringLiteral("we agreed on the budget")));
        // The stop is begun in the processing row alone, so the task is optional. It has to be
        // kept, since it is awaited at the end of the test.
        std::optional<QCoro::Task<>> stopping;
        if (phase == Phase::processing) {
            stopping.emplace(manager->stopRecording(*rig.settings));
            QTRY_COMPARE(rig.summaryRequests().size(), 1);
        }
        QCOMPARE(manager->phase(), phase);
        const MeetingSession before = manager->session();
        const QString dropped = rig.folder.filePath(QStringLiteral("dropped.wav"));
        QFile file(dropped);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, '\x5a'));
        file.close();

        // The call is awaited to its end and must leave phase, id and title as they were. The
        // missing "Audio file transcription" line shows that the work was not even begun.
        QCoro::waitFor(manager->transcribeAudioFile(QUrl::fromLocalFile(dropped), *rig.settings));
        QCOMPARE(manager->phase(), phase);
        QCOMPARE(manager->session().id, before.id);
        QCOMPARE(manager->session().title, QStringLiteral("Live"));
        QVERIFY(rig.logMessages().filter(QStringLiteral("Audio file transcription")).isEmpty());

        if (stopping) {
            // A QCoro task can be moved but not copied, hence the std::move. The meeting then ends
            // with its normal summary, so the refused file has not disturbed the stop in progress.
            QCoro::waitFor(std::move(*stopping));
            QCOMPARE(manager->phase(), Phase::review);
            QCOMPARE(manager->session().summary, std::optional<QString>(QStringLiteral("- Budget agreed")));
        }
    }
};

// The class is declared in a .cpp file, so the moc output is included after it. Without that
// include the code generated for Q_OBJECT would be missing when the test is linked.
NUVRA_TEST(SessionManagerStopTest)
#include "SessionManagerStopTest.moc"
