// A dropped audio file turned into a reviewed meeting, with the real recognizer and models on speech
// made by espeak-ng.
#include "RecognitionTestKit.h"
#include "RecordingTestKit.h"
#include "SessionManagerTestSeam.h"
#include "SpeechFile.h"
#include "SpeechFixture.h"
#include "TestRunner.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <sndfile.h>

using namespace nuvra;
using namespace nuvra::test;
using Phase = SessionManager::Phase;

// Each test builds its own rig and manager; only the spoken file is shared, because it is made
// once and then just read.
class SessionManagerFileTest : public QObject {
    Q_OBJECT

    SpeechFile m_speech;
    // The playing time that libsndfile reports for the spoken file, against which the meeting's
    // length is checked.
    double m_speechSeconds = 0;

private Q_SLOTS:
    void initTestCase() {
        // Dots in the name: only the last one starts the extension.
        QVERIFY(m_speech.make(QStringLiteral("weekly.sync.2024")));
        // libsndfile expects the format field to be zero when it opens an ordinary file for
        // reading, hence the braces.
        SF_INFO info{};
        SNDFILE* file = sf_open(QFile::encodeName(m_speech.path()).constData(), SFM_READ, &info);
        QVERIFY2(file, sf_strerror(nullptr));
        sf_close(file);
        // Frames count one sample per channel, so the channel count plays no part: 32000 frames at
        // 16000 Hz are 2 seconds. The cast keeps the fraction that integer division would drop.
        m_speechSeconds = double(info.frames) / info.samplerate;
    }

    void aDroppedFileBecomesAReviewedMeeting_data() {
        QTest::addColumn<int>("summaryStatus");
        QTest::newRow("with a summary") << 200;
        // A failing provider may cost the meeting its summary and nothing else: the transcript,
        // the review phase, the cue and the notice are checked in both rows.
        QTest::newRow("provider fails") << 500;
    }

    void aDroppedFileBecomesAReviewedMeeting() {
        QFETCH(int, summaryStatus);
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        // With a vault chosen there is a place to write to, so the check for no meeting files at
        // the end means that none was written.
        rig.useVault();
        rig.summaryStatus = summaryStatus;
        auto manager = rig.makeManager();
        const QUrl url = QUrl::fromLocalFile(m_speech.path());

        // Runs the event loop until the whole task is over, summary included, so the checks below
        // need no waiting of their own.
        QCoro::waitFor(manager->transcribeAudioFile(url, *rig.settings));
        QCOMPARE(manager->phase(), Phase::review);
        const MeetingSession& session = manager->session();
        QCOMPARE(session.title, QStringLiteral("weekly.sync.2024"));
        QVERIFY(!session.utterances.isEmpty());
        QStringList words;
        for (const auto& utterance : session.utterances) {
            QCOMPARE(utterance.speaker, QStringLiteral("You"));
            // Long speech has to be split: no utterance may hold more than ten words.
            QVERIFY(utterance.text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() <= 10);
            words += wordsOf(utterance.text);
        }
        // Synthetic speech is not recognized word for word, so two of the reliable words are
        // enough to show that this file's speech was transcribed.
        int known = 0;
        for (const auto& word : reliableWords())
            known += words.contains(word) ? 1 : 0;
        QVERIFY2(known >= 2, qPrintable(words.join(QLatin1Char(' '))));
        // The meeting lasts as long as the file plays, not no time at all.
        QVERIFY(session.startTime && session.endTime);
        // Guards the next check: with a file of almost no length, a meeting that lasted no time
        // would pass it as well.
        QVERIFY(m_speechSeconds > 1.0);
        QVERIFY2(qAbs(session.endTime->secondsSince(*session.startTime) - m_speechSeconds) < 0.01,
                 qPrintable(QString::number(session.endTime->secondsSince(*session.startTime))));
        QCOMPARE(session.captureMode, CaptureMode::call);
        QCOMPARE(session.audioFileURL, std::optional<QUrl>(url));
        QCOMPARE(manager->fileTranscriptionProgress(), 1.0);
        QVERIFY(!manager->isTranscribingFile());
        QVERIFY(manager->fileTranscriptionError().isEmpty());

        const auto summaries = rig.summaryRequests();
        // One request in both rows, so a failed summary is not asked for again.
        QCOMPARE(summaries.size(), 1);
        // The second chat message carries the transcript and nothing around it.
        QCOMPARE(QString::fromStdString(
                     summaries.first().orderedJson()["messages"][1]["content"].get<std::string>()),
                 session.transcriptText());
        if (summaryStatus == 200) {
            // The rig's reply has two sections. The headings are dropped, the bullet becomes the
            // summary, and the action item keeps its checkbox.
            QCOMPARE(session.summary, std::optional<QString>(QStringLiteral("- Budget agreed")));
            QCOMPARE(session.actionItems, QStringList{QStringLiteral("- [ ] Dana: send figures")});
            QVERIFY(rig.logMessages().filter(QStringLiteral("failed")).isEmpty());
        } else {
            QVERIFY(!session.summary);
            QVERIFY(session.actionItems.isEmpty());
            // The final dot in the pattern demands at least one character after the colon, so a
            // line that gives no reason does not count.
            QCOMPARE(rig.logMessages()
                         .filter(QRegularExpression(
                             QStringLiteral("^Summary generation for audio file failed: .")))
                         .size(),
                     1);
        }
        QVERIFY(rig.sounds->played.contains(QStringLiteral("Glass")));
        QVERIFY(!rig.sounds->played.contains(QStringLiteral("Purr")));
        QCOMPARE(rig.notices->size(), 1);
        QVERIFY(rig.notices->first().body.contains(QStringLiteral("\"weekly.sync.2024\"")));
        // Nothing is recorded or written for a dropped file.
        QVERIFY(rig.meetingFiles().isEmpty());
        // No capture source was ever opened.
        QVERIFY(rig.audio->sources.isEmpty());
    }

    void aSilentFileOpensAnEmptyReview() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        // Silence is valid audio with nothing to recognize, so this path ends in review, unlike a
        // file that cannot be read.
        const QString silence = SpeechFixture::silence(2, m_speech.folder(), 16000);
        QVERIFY(!silence.isEmpty());
        auto manager = rig.makeManager();

        QCoro::waitFor(manager->transcribeAudioFile(QUrl::fromLocalFile(silence), *rig.settings));
        QCOMPARE(manager->phase(), Phase::review);
        QCOMPARE(manager->session().title, QFileInfo(silence).completeBaseName());
        QVERIFY(manager->session().utterances.isEmpty());
        // Two seconds of silence are still two seconds of meeting.
        const MeetingSession& session = manager->session();
        QVERIFY(session.startTime && session.endTime);
        QVERIFY(qAbs(session.endTime->secondsSince(*session.startTime) - 2.0) < 0.01);
        QVERIFY(!manager->session().summary);
        // An empty transcript is not sent to the provider, which is why there is no summary
        // either.
        QCOMPARE(rig.server.requestCount(), 0);
        QVERIFY(rig.sounds->played.contains(QStringLiteral("Glass")));
        QCOMPARE(rig.notices->size(), 1);
    }

    // The user hears why: the reason stays with the manager until the window has shown it.
    void aLanguageWithoutAModelGoesBackToIdle() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        rig.settings->setSpeechLanguage(QStringLiteral("fr-FR"));
        auto manager = rig.makeManager();
        // Starting from ready shows that a failure sets the phase to idle rather than leaving it
        // as it was.
        SessionManagerTestSeam::setPhase(*manager, Phase::ready);
        // Held by value, because a reference would follow the manager's session and the comparison
        // below would prove nothing.
        const MeetingSession before = manager->session();

        QCoro::waitFor(manager->transcribeAudioFile(QUrl::fromLocalFile(m_speech.path()), *rig.settings));
        QCOMPARE(manager->phase(), Phase::idle);
        QCOMPARE(manager->session(), before);
        QCOMPARE(manager->fileTranscriptionError(),
                 QStringLiteral("On-device speech recognizer is not available."));
        QVERIFY(!manager->isTranscribingFile());
        // Compares the whole log, so the failure is reported once and nothing else is logged along
        // with it.
        QCOMPARE(rig.logMessages(),
                 QStringList{QStringLiteral(
                     "Audio file transcription failed: On-device speech recognizer is not available.")});
        QCOMPARE(rig.server.requestCount(), 0);

        // Created after the failure, so the one change it counts is the dismissal.
        QSignalSpy errorChanged(manager.get(), &SessionManager::fileTranscriptionErrorChanged);
        manager->dismissFileTranscriptionError();
        QVERIFY(manager->fileTranscriptionError().isEmpty());
        QCOMPARE(errorChanged.count(), 1);
    }

    void aDamagedFileLeavesTheEarlierMeeting() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        MeetingSession earlier;
        earlier.title = QStringLiteral("Earlier meeting");
        earlier.startTime = Date::now().addingSeconds(-600);
        earlier.endTime = Date::now().addingSeconds(-60);
        earlier.utterances.append(
            Utterance{QUuid::createUuid(), QStringLiteral("You"), QStringLiteral("see you next week"), 3.0});
        // Puts a finished meeting on screen without recording one, so that the failed drop has
        // something to lose.
        SessionManagerTestSeam::setSession(*manager, earlier);
        SessionManagerTestSeam::setPhase(*manager, Phase::review);

        const QString path = m_speech.filePath(QStringLiteral("broken.wav"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The name says WAV but the content is one byte repeated, with no header to read, so the
        // failure comes from the file's content and not from its extension or a missing file.
        file.write(QByteArray(4096, '\x5a'));
        file.close();

        QCoro::waitFor(manager->transcribeAudioFile(QUrl::fromLocalFile(path), *rig.settings));
        // The phase leaves review although the earlier meeting is still held unchanged.
        QCOMPARE(manager->phase(), Phase::idle);
        QCOMPARE(manager->session(), earlier);
        const QStringList failures = rig.logMessages().filter(
            QRegularExpression(QStringLiteral("^Audio file transcription failed: .")));
        QCOMPARE(failures.size(), 1);
        const QString reason = manager->fileTranscriptionError();
        QVERIFY(!reason.isEmpty());
        // The log line ends with the same reason the manager keeps for the window, so the two
        // cannot tell different stories.
        QVERIFY2(failures.first().endsWith(reason), qPrintable(failures.first()));
        QCOMPARE(rig.server.requestCount(), 0);
        // A failed transcription gives neither the completion cue nor a notice.
        QVERIFY(!rig.sounds->played.contains(QStringLiteral("Glass")));
        QVERIFY(rig.notices->isEmpty());

        // The next drop starts without the old reason, and a good file leaves none.
        QSignalSpy errorChanged(manager.get(), &SessionManager::fileTranscriptionErrorChanged);
        QSignalSpy transcribing(manager.get(), &SessionManager::isTranscribingFileChanged);
        QCoro::waitFor(manager->transcribeAudioFile(QUrl::fromLocalFile(m_speech.path()), *rig.settings));
        QCOMPARE(manager->phase(), Phase::review);
        // The single change is the old reason being cleared; a success that set the error again,
        // even for a moment, would add to the count.
        QCOMPARE(errorChanged.count(), 1);
        QVERIFY(manager->fileTranscriptionError().isEmpty());
        // Once when transcribing begins and once when it ends.
        QCOMPARE(transcribing.count(), 2);
        QVERIFY(!manager->isTranscribingFile());
    }
};

NUVRA_TEST(SessionManagerFileTest)
#include "SessionManagerFileTest.moc"
