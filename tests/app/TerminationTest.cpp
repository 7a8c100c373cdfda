// The `nuvra` executable itself, run in a process of its own on the test session's X server and
// microphone. A second launch beside a recording one hands over to it and leaves its crash copy
// alone; a launch after a kill -9 starts over the lock the killed one left and offers its meeting
// back; a start clears the hidden leftovers of a meeting file's interrupted write and keeps its logs
// in one private state folder. Ended by SIGTERM or SIGINT during a recording started with the global
// hot key, the meeting is written into the vault before the process ends, and when the stop cannot
// finish in time (a summary that never comes) the crash copy holds the meeting for the next launch.
// Killed outright mid-recording, it leaves a crash copy that names a playable recording, and the
// next run's recovery plays it and writes a meeting file that names it.
#include "ContentViewProbe.h"
#include "LoopbackHttpServer.h"
#include "MemoryKeychain.h"
#include "NamedChild.h"
#include "OtherApplication.h"
#include "PlaybackListening.h"
#include "RecordingTestKit.h"
#include "SessionManagerTestSeam.h"
#include "SessionNeeds.h"
#include "SpeechFixture.h"
#include "TestRunner.h"

#include "app/MainWindow.h"
#include "app/NuvraApp.h"
#include "core/AppSettings.h"
#include "core/ConsentStore.h"
#include "engine/AudioFileDecoder.h"
#include "engine/CrashRecovery.h"
#include "meeting/AudioPlayerState.h"
#include "meeting/AudioPlayerView.h"
#include "meeting/ContentView.h"
#include "meeting/PostMeetingView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <csignal>

#include <sys/stat.h>

using namespace nuvra;
using namespace nuvra::test;
using namespace Qt::StringLiterals;

namespace termination_test {

constexpr auto summaryPromptStart = "You are a meeting assistant. Given the transcript below, produce:";

bool isSummaryRequest(const RecordedRequest& request) {
    const nlohmann::ordered_json body = request.orderedJson();
    return !body.is_discarded() && body.contains("messages") && !body["messages"].empty() &&
           QString::fromStdString(body["messages"][0].value("content", std::string()))
               .startsWith(QLatin1String(summaryPromptStart));
}

QString fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool press(const QString& keys) {
    return SpeechFixture::run(u"xdotool"_s, {u"key"_s, keys});
}

// Gives the application's shown window of this exact title the keyboard focus and types `keys` into
// it, as a person would who clicked the window first; false while no such window is shown. The keys
// go through the X server's input as a keyboard's do: xdotool sends keys given a window as events of
// its own to that window, and Qt took no Tab from those.
bool typeInto(const QString& title, const QStringList& keys) {
    QProcess xdotool;
    xdotool.start(u"xdotool"_s,
                  {u"search"_s, u"--onlyvisible"_s, u"--name"_s,
                   u"^"_s + QRegularExpression::escape(title) + u"$"_s, u"windowfocus"_s, u"--sync"_s});
    if (!xdotool.waitForFinished(30000) || xdotool.exitStatus() != QProcess::NormalExit ||
        xdotool.exitCode() != 0)
        return false;
    QProcess typing;
    typing.start(u"xdotool"_s, QStringList{u"key"_s, u"--delay"_s, u"100"_s} + keys);
    return typing.waitForFinished(30000) && typing.exitStatus() == QProcess::NormalExit &&
           typing.exitCode() == 0;
}

bool visibleWindow(const QString& title) {
    QProcess xdotool;
    xdotool.start(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s,
                                 u"^"_s + QRegularExpression::escape(title) + u"$"_s});
    return xdotool.waitForFinished(30000) && xdotool.exitStatus() == QProcess::NormalExit &&
           xdotool.exitCode() == 0;
}

// The X server's clients, named when a run gets no hot key: which of them holds its grab is otherwise
// unknown.
QString xClients() {
    QProcess clients;
    clients.start(u"xlsclients"_s, {u"-l"_s});
    if (!clients.waitForFinished(10000))
        return u"(xlsclients is not available)"_s;
    return QString::fromUtf8(clients.readAllStandardOutput());
}

// A first-run-free home for the application: consent given, onboarding done, a vault, the test
// microphone and an Ollama client on the loopback server.
struct ApplicationHome {
    QTemporaryDir folder;
    QString config() const { return folder.filePath(u"config"_s); }
    QString state() const { return folder.filePath(u"state"_s); }
    QString vault() const { return folder.filePath(u"vault"_s); }
    QString preferences() const { return config() + u"/Nuvra/Nuvra.json"_s; }
    QString debugLog() const { return state() + u"/nuvra/nuvra_debug.log"_s; }
    QString meetingsFolder;

    bool prepare(const QUrl& server, bool recordAudio = false) {
        if (!folder.isValid() || !QDir().mkpath(vault()))
            return false;
        UserDefaults defaults(preferences());
        recordRecordingConsent(defaults);
        AppSettings settings(defaults, std::make_shared<MemoryKeychain>());
        settings.setHasCompletedOnboarding(true);
        settings.setAiProvider(AIProviderType::ollama);
        settings.setOllamaBaseURL(server.toString());
        settings.setAiModel(u"llama3.2"_s);
        settings.setVaultURL(QUrl::fromLocalFile(vault()));
        settings.setSelectedMicID(SpeechFixture::testMicrophone());
        settings.setSuggestionIntervalSeconds(2);
        settings.setAudioRecordingEnabled(recordAudio);
        meetingsFolder = settings.meetingsFolderURL().value_or(QUrl()).toLocalFile();
        return !meetingsFolder.isEmpty();
    }
};

// Starts the application over the home, without waiting for anything.
void startApplication(QProcess& nuvra, const ApplicationHome& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_CONFIG_HOME"_s, home.config());
    environment.insert(u"XDG_STATE_HOME"_s, home.state());
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    nuvra.setProcessEnvironment(environment);
    nuvra.setProcessChannelMode(QProcess::MergedChannels);
    nuvra.start(QStringLiteral(NUVRA_EXECUTABLE), {});
}

// Starts the application and waits until it holds its hot key; what it printed by then goes to
// `seen`.
bool launch(QProcess& nuvra, const ApplicationHome& home, QByteArray* seen = nullptr) {
    startApplication(nuvra, home);
    if (!nuvra.waitForStarted(30000))
        return false;
    QByteArray output;
    const auto keep = qScopeGuard([&] {
        if (seen)
            *seen = output;
    });
    QElapsedTimer waited;
    waited.start();
    while (!output.contains("Registered the global hot key") && waited.elapsed() < 60000 &&
           nuvra.state() == QProcess::Running) {
        nuvra.waitForReadyRead(500);
        output += nuvra.readAll();
    }
    if (!output.contains("Registered the global hot key")) {
        qWarning().noquote() << "The application did not register its hot key:" << output
                             << "\nThe X server's clients:" << xClients();
        return false;
    }
    return true;
}

// Starts the application and a recording with the hot key, and waits until the microphone's sound
// arrives, by when the crash copy's saving runs.
bool startRecording(QProcess& nuvra, const ApplicationHome& home) {
    if (!launch(nuvra, home) || !press(u"ctrl+shift+k"_s))
        return false;
    QElapsedTimer waited;
    waited.start();
    while (!fileText(home.debugLog()).contains(u"Audio buffer #1,"_s) && waited.elapsed() < 60000)
        QTest::qWait(200);
    return fileText(home.debugLog()).contains(u"Audio buffer #1,"_s);
}

// The process whose window has the X server's focus, as xdotool finds it; 0 when none. The test
// session's X server has no window manager to keep an active window, so this is the input focus.
qint64 focusedProcess() {
    QProcess xdotool;
    xdotool.start(u"xdotool"_s, {u"getwindowfocus"_s, u"getwindowpid"_s});
    if (!xdotool.waitForFinished(10000) || xdotool.exitCode() != 0)
        return 0;
    return xdotool.readAllStandardOutput().trimmed().toLongLong();
}

// Waits with the event loop running, so that the loopback server goes on answering the stop.
bool waitForEnd(QProcess& nuvra) {
    return QTest::qWaitFor([&] { return nuvra.state() == QProcess::NotRunning; }, 60000);
}

// The first `count` sentences of a meeting, spoken into a file in `folder` for the test microphone.
QString meetingSpeech(const QTemporaryDir& folder, qsizetype count) {
    const QStringList sentences{u"The project is on schedule and the budget is approved."_s,
                                u"We need to finish the report by Friday."_s,
                                u"The vendor will send the new contract on Monday."_s,
                                u"Please review the slides before the next meeting."_s,
                                u"We will hire two more engineers this quarter."_s,
                                u"The launch moves to the first week of May."_s};
    return SpeechFixture::speak({sentences.first(count), 1.0, 0.5, 48000, 1}, folder.path(), u"meeting"_s);
}

// Seconds of audio in the file, read to its end as a player would; a negative number when it does
// not decode.
double recordedSeconds(const QString& path) {
    auto decoder = AudioFileDecoder::open(path);
    if (!decoder) {
        qWarning().noquote() << decoder.error().description();
        return -1;
    }
    for (;;) {
        const auto block = (*decoder)->read();
        if (!block) {
            qWarning().noquote() << block.error().description();
            return -1;
        }
        if (!*block)
            return (*decoder)->position();
    }
}

// A provider that answers everything but the summary, which it never answers.
void withholdTheSummary(LoopbackHttpServer& server) {
    server.setHandler([](const RecordedRequest& request) {
        if (isSummaryRequest(request))
            return Reply::hang();
        return Reply::json(200, ollamaReply(u"{}"_s));
    });
}

// Whether the auto-save's crash copy holds words: what the application has heard so far.
bool crashCopyHasWords(const QString& preferences) {
    const std::optional<MeetingSession> copy = CrashRecovery(UserDefaults(preferences)).loadSession();
    return copy && !copy->utterances.isEmpty();
}

// A meeting whose provider never gives its summary, recording in the real application until its crash
// copy holds the two sentences' words; the process ends with the fixture.
struct MeetingWithoutSummary {
    QTemporaryDir speechFolder;
    LoopbackHttpServer server;
    ApplicationHome home;
    QProcess nuvra;

    ~MeetingWithoutSummary() {
        if (nuvra.state() != QProcess::NotRunning) {
            nuvra.kill();
            nuvra.waitForFinished(10000);
        }
    }

    // Whether the meeting got that far.
    bool heard() {
        const QString speech = meetingSpeech(speechFolder, 2);
        if (!speechFolder.isValid() || speech.isEmpty() || !server.listen())
            return false;
        withholdTheSummary(server);
        if (!home.prepare(server.baseUrl()) || !startRecording(nuvra, home) ||
            !SpeechFixture::playAndWait(speech, 60000))
            return false;
        return QTest::qWaitFor([this] { return crashCopyHasWords(home.preferences()); }, 60000);
    }
};

} // namespace termination_test

using namespace termination_test;

class TerminationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        const QString lack = whatTheSessionLacks({.microphone = true, .xdotool = true});
        QVERIFY2(lack.isEmpty(), qPrintable(lack));
    }

    void aSignalWhileRecordingWritesTheMeeting_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void aSignalWhileRecordingWritesTheMeeting() {
        QFETCH(int, signal);
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([](const RecordedRequest&) { return Reply::json(200, ollamaReply(u"{}"_s)); });
        ApplicationHome home;
        QVERIFY(home.prepare(server.baseUrl()));

        QProcess nuvra;
        QVERIFY(startRecording(nuvra, home));
        QVERIFY(::kill(static_cast<pid_t>(nuvra.processId()), signal) == 0);
        QVERIFY2(waitForEnd(nuvra), "The application kept running after the signal.");
        const QString output = QString::fromUtf8(nuvra.readAll());
        QCOMPARE(nuvra.exitStatus(), QProcess::NormalExit);
        QCOMPARE(nuvra.exitCode(), 0);

        const QFileInfoList files = QDir(home.meetingsFolder).entryInfoList({u"*.md"_s}, QDir::Files);
        QVERIFY2(files.size() == 1, qPrintable(output));
        QVERIFY(fileText(home.debugLog()).contains(u"Session finalized to vault"_s));
        // Written, so no copy is left to offer the same meeting again at the next launch.
        const UserDefaults defaults(home.preferences());
        QVERIFY(!defaults.contains(CrashRecovery::sessionKey));
        QVERIFY(!defaults.boolean(CrashRecovery::wasRecordingKey));
    }

    // The stop waits for a summary that does not come before the process must go: the run ends by
    // itself, and the meeting it heard is in the crash copy.
    void aStopThatCannotFinishInTimeLeavesTheCrashCopy() {
        MeetingWithoutSummary meeting;
        QVERIFY(meeting.heard());
        QProcess& nuvra = meeting.nuvra;
        const ApplicationHome& home = meeting.home;
        const LoopbackHttpServer& server = meeting.server;

        QElapsedTimer sinceSignal;
        sinceSignal.start();
        QVERIFY(::kill(static_cast<pid_t>(nuvra.processId()), SIGTERM) == 0);
        QVERIFY2(waitForEnd(nuvra), "The application kept running after the signal.");
        QVERIFY(sinceSignal.elapsed() >= NuvraApp::signalStopDeadline.count() - 1000);
        QCOMPARE(nuvra.exitStatus(), QProcess::NormalExit);
        // A sanitizer's finding ends the run with a failure: its report is in what the run said.
        if (nuvra.exitCode() != 0)
            qWarning().noquote() << "The application said:" << nuvra.readAll();
        QCOMPARE(nuvra.exitCode(), 0);
        const QList<RecordedRequest> requests = server.requests();
        QVERIFY(std::any_of(requests.cbegin(), requests.cend(), isSummaryRequest));

        QVERIFY(QDir(home.meetingsFolder).entryList({u"*.md"_s}, QDir::Files).isEmpty());
        CrashRecovery recovery{UserDefaults(home.preferences())};
        QVERIFY(recovery.hasRecoverableSession());
        const std::optional<MeetingSession> copy = recovery.loadSession();
        QVERIFY(copy);
        QVERIFY(!copy->utterances.isEmpty());
    }

    // The summary is asked of a provider that stays silent, and the user quits while the meeting is
    // processed. The question speaks of the processing; "Stop and Quit" ends the run as soon as the
    // meeting is written, without its summary, not when the provider's two minutes are up.
    void stopAndQuitWhileProcessingWritesTheMeetingAtOnce() {
        MeetingWithoutSummary meeting;
        QVERIFY(meeting.heard());
        QProcess& nuvra = meeting.nuvra;
        const ApplicationHome& home = meeting.home;
        const LoopbackHttpServer& server = meeting.server;

        QVERIFY(termination_test::press(u"ctrl+shift+k"_s));
        const auto summaryAsked = [&] {
            const QList<RecordedRequest> requests = server.requests();
            return std::any_of(requests.cbegin(), requests.cend(), isSummaryRequest);
        };
        QTRY_VERIFY_WITH_TIMEOUT(summaryAsked(), 60000);

        QVERIFY(typeInto(u"Nuvra"_s, {u"ctrl+q"_s}));
        const QString question = u"Stop processing the meeting and quit?"_s;
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindow(question), 20000);
        // "Cancel" holds the focus; the other button is one Tab away.
        QElapsedTimer sinceAnswer;
        sinceAnswer.start();
        QVERIFY(typeInto(question, {u"Tab"_s, u"space"_s}));
        // The application's account of the answer says which button the keys reached.
        if (!waitForEnd(nuvra))
            qWarning().noquote() << "The application said:" << nuvra.readAll();
        QVERIFY2(nuvra.state() == QProcess::NotRunning, "The application kept running after Stop and Quit.");
        qInfo() << "The run ended" << sinceAnswer.elapsed() << "ms after Stop and Quit";
        // The provider would have held it for 120 s.
        QVERIFY2(sinceAnswer.elapsed() < 30000, qPrintable(QString::number(sinceAnswer.elapsed())));
        QCOMPARE(nuvra.exitStatus(), QProcess::NormalExit);
        QCOMPARE(nuvra.exitCode(), 0);

        const QFileInfoList files = QDir(home.meetingsFolder).entryInfoList({u"*.md"_s}, QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString markdown = fileText(files.first().filePath());
        QVERIFY2(!markdown.contains(u"## Summary"_s), qPrintable(markdown));
        const QString log = fileText(home.debugLog());
        QVERIFY(log.contains(u"Summary skipped"_s));
        QVERIFY(log.contains(u"Session finalized to vault"_s));
        QVERIFY(!UserDefaults(home.preferences()).contains(CrashRecovery::sessionKey));
    }

    // One Nuvra per user: a second launch while the first records ends by itself at once, brings the
    // first one's window forward and touches neither its crash copy nor its hot key. Once the first is
    // killed outright, its lock stands in nobody's way: the next launch runs and offers the meeting.
    void aSecondLaunchHandsOverToTheRunningOne() {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([](const RecordedRequest&) { return Reply::json(200, ollamaReply(u"{}"_s)); });
        ApplicationHome home;
        QVERIFY(home.prepare(server.baseUrl()));

        QProcess first;
        QProcess third;
        const auto ending = qScopeGuard([&] {
            for (QProcess* run : {&first, &third}) {
                run->kill();
                run->waitForFinished(30000);
            }
        });
        QVERIFY(startRecording(first, home));
        const auto copied = [&] {
            return CrashRecovery(UserDefaults(home.preferences())).loadSession().has_value();
        };
        QTRY_VERIFY_WITH_TIMEOUT(copied(), 120000);
        const QUuid meeting = CrashRecovery(UserDefaults(home.preferences())).loadSession()->id;
        test::OtherApplication other;
        {
            // This test draws offscreen; the other application's window belongs on the X server.
            const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
            qputenv("QT_QPA_PLATFORM", "xcb");
            const bool focused = other.start();
            qputenv("QT_QPA_PLATFORM", platform);
            QVERIFY2(focused, "The other application's window did not take the focus.");
        }
        QVERIFY(focusedProcess() != first.processId());

        QProcess second;
        QElapsedTimer took;
        took.start();
        startApplication(second, home);
        QVERIFY2(second.waitForFinished(30000), "The second launch kept running.");
        qInfo().noquote() << "The second launch ended after" << took.elapsed() << "ms";
        const QString said = QString::fromUtf8(second.readAll());
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(said.contains(u"Nuvra already runs"_s), qPrintable(said));
        QVERIFY2(!said.contains(u"Offering to recover"_s), qPrintable(said));
        QTRY_COMPARE_WITH_TIMEOUT(focusedProcess(), first.processId(), 10000);
        // Nothing of the running meeting's copy changed but what the first run itself writes: it is
        // still marked as recording, under the same meeting.
        CrashRecovery recovery{UserDefaults(home.preferences())};
        QVERIFY(recovery.hasRecoverableSession());
        QCOMPARE(recovery.loadSession()->id, meeting);
        QCOMPARE(first.state(), QProcess::Running);

        first.kill();
        QVERIFY(first.waitForFinished(30000));
        QVERIFY(QFileInfo::exists(home.state() + u"/nuvra/nuvra.lock"_s));
        QByteArray output;
        QVERIFY2(launch(third, home, &output),
                 "A lock left by a killed run kept the next one from starting.");
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         output += third.readAll();
                         return output.contains("Offering to recover an interrupted session");
                     },
                     30000),
                 output.constData());
    }

    // A kill between the meeting file's write and its rename leaves a hidden temporary in the
    // meetings folder; the next start clears it, and nothing else there. The logs of the run live in
    // one state folder that only the user can enter.
    void aStartClearsTheLeftoversOfAnInterruptedWrite() {
        LoopbackHttpServer server;
        QVERIFY(server.listen());
        ApplicationHome home;
        QVERIFY(home.prepare(server.baseUrl()));
        QVERIFY(QDir().mkpath(home.meetingsFolder));
        const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
        const auto plant = [&](const QString& name) {
            QFile file(QDir(home.meetingsFolder).filePath(name));
            // Written out before the date is set, so that no later flush moves the date on.
            return file.open(QIODevice::WriteOnly) && file.write("---\ntype: meeting\n") > 0 &&
                   file.flush() && file.setFileTime(yesterday, QFileDevice::FileModificationTime);
        };
        const QString leftover = u".2026-03-05_140709_meeting.md.1k3x9qa"_s;
        const QStringList kept{u".notes.md.1k3x9qa"_s, u"2026-03-05_140709_meeting.md"_s,
                               u".2026-03-05_140709_meeting.md.swp-backup"_s};
        QVERIFY(plant(leftover));
        for (const QString& name : kept)
            QVERIFY(plant(name));

        QProcess nuvra;
        const auto ending = qScopeGuard([&] {
            nuvra.kill();
            nuvra.waitForFinished(30000);
        });
        QVERIFY(launch(nuvra, home));
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QDir(home.meetingsFolder).filePath(leftover)), 30000);
        for (const QString& name : kept)
            QVERIFY2(QFileInfo::exists(QDir(home.meetingsFolder).filePath(name)), qPrintable(name));

        // The lock, the crash logs (reporting is on by default) and the debug log share one folder.
        const QString stateFolder = home.state() + u"/nuvra"_s;
        QCOMPARE(QFileInfo(home.debugLog()).absolutePath(), stateFolder);
        QVERIFY(QFileInfo::exists(stateFolder + u"/nuvra.lock"_s));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(stateFolder + u"/logs"_s).isDir(), 30000);
        QVERIFY(!QFileInfo::exists(home.state() + u"/Nuvra"_s));
        for (const QString& folder : {stateFolder, stateFolder + u"/logs"_s}) {
            struct stat status {};
            QVERIFY(::stat(QFile::encodeName(folder).constData(), &status) == 0);
            QCOMPARE(status.st_mode & 07777, mode_t(0700));
        }
    }

    // kill -9 twelve seconds into a recording with audio on. What the next run offers to recover
    // plays those seconds in its review, and the recovered meeting keeps its recording to the end.
    void aKilledRecordingIsRecoveredWithItsAudio() {
        QTemporaryDir speechFolder;
        QVERIFY(speechFolder.isValid());
        // Longer than the recording, so that it speaks up to the kill.
        const QString speech = meetingSpeech(speechFolder, 6);
        QVERIFY(!speech.isEmpty());

        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setHandler([](const RecordedRequest&) { return Reply::json(200, ollamaReply(u"{}"_s)); });
        ApplicationHome home;
        QVERIFY(home.prepare(server.baseUrl(), true));

        QProcess nuvra;
        QVERIFY(launch(nuvra, home));
        std::unique_ptr<QProcess> speaking = SpeechFixture::play(speech);
        QVERIFY(speaking);
        QVERIFY(termination_test::press(u"ctrl+shift+k"_s));
        // The recording holds what the microphone gave from here on.
        QByteArray output;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         output += nuvra.readAll();
                         return output.contains("audio capture started");
                     },
                     60000),
                 output.constData());
        QElapsedTimer recording;
        recording.start();
        // With the event loop running, for the loopback server's answers to the suggestion requests.
        QTest::qWait(12000);
        // The copies begin once the recognizer is ready, which a loaded machine can hold back past
        // the first twelve seconds: the kill comes after the first copy, as it would for a meeting
        // of any length. Without a copy, the application's own account of its set-up says why.
        const bool copied = QTest::qWaitFor(
            [&] { return CrashRecovery(UserDefaults(home.preferences())).loadSession().has_value(); },
            120000);
        output += nuvra.readAll();
        QVERIFY2(copied, output.constData());
        nuvra.kill();
        const double killedAfter = recording.elapsed() / 1000.0;
        QVERIFY(nuvra.waitForFinished(30000));
        QCOMPARE(nuvra.exitStatus(), QProcess::CrashExit);
        speaking.reset();

        const std::optional<MeetingSession> copy =
            CrashRecovery(UserDefaults(home.preferences())).loadSession();
        QVERIFY(copy);
        QVERIFY2(copy->audioFileURL, "The crash copy names no recording.");
        const QString recordingPath = copy->audioFileURL->toLocalFile();
        // The recording lies in the session's runtime folder, which the other tests share.
        const auto removeRecording = qScopeGuard([&] { QFile::remove(recordingPath); });
        struct stat status {};
        QVERIFY2(::stat(QFile::encodeName(recordingPath).constData(), &status) == 0,
                 qPrintable(recordingPath));
        QVERIFY(S_ISREG(status.st_mode));
        QCOMPARE(status.st_mode & 07777, mode_t(0600));
        const double recorded = recordedSeconds(recordingPath);
        QVERIFY2(recorded >= 10.0 && recorded < killedAfter + 1.0,
                 qPrintable(u"%1 s recorded, killed after %2 s"_s.arg(recorded).arg(killedAfter)));

        // The next run, in this process, so that its review can be looked into.
        NuvraApp::Options options;
        options.defaults = UserDefaults(home.preferences());
        options.keychain = std::make_shared<MemoryKeychain>();
        options.environment.debugLogPath = home.debugLog();
        // A beep would be heard as the recording playing.
        options.environment.soundPlayer = std::make_shared<RecordingSoundPlayer>();
        options.endRun = [] {};
        auto app = std::make_unique<NuvraApp>(std::move(options));
        // This process is the test too.
        QApplication::setQuitOnLastWindowClosed(false);
        app->show();
        ContentView* content = app->mainWindow().contentView();
        QTRY_VERIFY_WITH_TIMEOUT(test::recoveryAlert(*content) && test::recoveryAlert(*content)->isVisible(),
                                 30000);
        QMessageBox* alert = test::recoveryAlert(*content);
        QVERIFY(QTest::qWaitForWindowExposed(alert, 20000));
        QAbstractButton* recover = nullptr;
        for (QAbstractButton* button : alert->buttons())
            if (button->text() == u"Recover"_s)
                recover = button;
        QVERIFY(recover);
        pointAndClick(recover);

        SessionManager& manager = app->sessionManager();
        QTRY_COMPARE_WITH_TIMEOUT(manager.phase(), SessionManager::Phase::review, 10000);
        QCOMPARE(manager.session().id, copy->id);
        QCOMPARE(manager.session().audioFileURL, copy->audioFileURL);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<PostMeetingView*>(test::phaseScreen(*content)), 10000);
        auto* review = qobject_cast<PostMeetingView*>(test::phaseScreen(*content));
        auto* bar = review->findChild<AudioPlayerView*>();
        QVERIFY2(bar, "The recovered review has no player.");
        QTRY_VERIFY_WITH_TIMEOUT(bar->state()->hasPlayer() || bar->state()->loadFailed(), 60000);
        QVERIFY(!bar->state()->loadFailed());
        QVERIFY2(
            qAbs(bar->state()->duration() - recorded) < 0.1,
            qPrintable(
                u"the player has %1 s of the %2 s recorded"_s.arg(bar->state()->duration()).arg(recorded)));
        Microphone mic;
        pointAndClick(namedChild<QToolButton>(*bar, "playPauseButton"));
        const QString problem = soundingProblem(bar, mic);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        pointAndClick(namedChild<QToolButton>(*bar, "playPauseButton"));
        QVERIFY(!bar->state()->isPlaying());

        QTRY_VERIFY_WITH_TIMEOUT(manager.meetingFileURL(), 30000);
        QVERIFY(QFileInfo(manager.meetingFileURL()->toLocalFile()).size() > 0);
        QCOMPARE(manager.session().audioFileURL, copy->audioFileURL);
        // Written, so the next launch offers nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!SessionManagerTestSeam::crashRecovery(manager).hasRecoverableSession(),
                                 10000);
        app.reset();
    }
};

NUVRA_TEST(TerminationTest)
#include "TerminationTest.moc"
