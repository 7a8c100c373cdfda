// Audio files dropped on the idle screen: what is taken, what is refused, and a file that cannot be
// transcribed, through the real recognizer and a loopback Ollama server for the summary.
#include "ContentViewProbe.h"
#include "IdleScreenParts.h"
#include "RecognitionTestKit.h"
#include "RecordingTestKit.h"
#include "SpeechFile.h"
#include "SpeechFixture.h"
#include "TestRunner.h"
#include "Waiting.h"

#include "engine/AudioRecorder.h"
#include "library/MeetingSearchService.h"
#include "meeting/AudioDropHighlight.h"
#include "meeting/ContentView.h"
#include "meeting/PostMeetingView.h"
#include "meeting/PreMeetingView.h"
#include "services/CalendarService.h"
#include "services/OAuthService.h"
#include "services/UpcomingMeetings.h"
#include "ui/AppNotifications.h"
#include "ui/NuvraTheme.h"
#include "ui/ProcessingStepsView.h"
#include "ui/RecordingActions.h"
#include "ui/SymbolIcon.h"
#include "ui/WindowDirectory.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;
using Phase = SessionManager::Phase;

namespace {

// The drag as the desktop delivers it: entering the view, then the drop, with the URLs in its data.
void dropOn(QWidget* target, const QList<QUrl>& urls) {
    // Both events only point at this data, so it has to outlive them. sendEvent delivers at once,
    // and the view has handled both by the time the function returns.
    QMimeData data;
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // Files of an unsupported kind are let in here as well; they are refused only at the drop,
    // which refusedDrops relies on.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

// The idle screen of a main window, shown.
struct Window {
    Window(RecordingRig& rig, SessionManager& manager)
        : upcoming(calendar, *rig.settings)
        , recording(manager, *rig.settings, notifications)
        , view(manager, *rig.settings, library, upcoming, notifications, oauth, nullptr, recording, windows,
               rig.scope.defaults()) {
        view.resize(1100, 760);
        view.show();
    }
    // The current idle screen; one the window has replaced may linger until its deletion.
    PreMeetingView* idleScreen() const {
        QWidget* screen = test::phaseScreen(view);
        // Null when the current screen holds no idle view, as while a file is being processed, so
        // callers check it or compare the phase first.
        return screen ? screen->findChild<PreMeetingView*>() : nullptr;
    }

    // Made before the window, which keeps references to them.
    MeetingSearchService library;
    // Stands before upcoming, which takes it in its constructor. Members are built in this order
    // and destroyed in reverse, so the view, declared last, goes first.
    CalendarService calendar;
    UpcomingMeetings upcoming;
    AppNotifications notifications;
    OAuthService oauth{std::make_shared<MemoryKeychain>()};
    RecordingActions recording;
    WindowDirectory windows;
    ContentView view;
};

// The window light and dark, as test artefacts.
void saveScreens(QWidget& window, const QString& name) {
    const QString folder = QStringLiteral(NUVRA_SCREENSHOT_DIR);
    QVERIFY(QDir().mkpath(folder));
    // The palette belongs to the whole application, so it is kept here and put back after the last
    // picture; later tests would otherwise draw in the dark one.
    const QPalette before = QApplication::palette();
    for (const auto& [palette, mode] : {std::pair{NuvraTheme::lightPalette(), QStringLiteral("light")},
                                        std::pair{NuvraTheme::darkPalette(), QStringLiteral("dark")}}) {
        QApplication::setPalette(palette);
        // Lets the palette change reach the widgets before the window is grabbed.
        QCoreApplication::processEvents();
        QVERIFY(window.grab().save(
            folder + QLatin1Char('/') + name + QLatin1Char('-') + mode + QStringLiteral(".png"), "PNG"));
    }
    QApplication::setPalette(before);
}

} // namespace

// Each test makes its own rig, manager and Window, in that order: the window works on the other
// two and has to be destroyed before them. Only the speech file is shared, along with the folder
// it lies in, where the tests put their other files.
class AudioFileDropTest : public QObject {
    Q_OBJECT

    SpeechFile m_speech;

private Q_SLOTS:
    // Made once for all tests. If it fails, Qt Test runs none of them.
    void initTestCase() { QVERIFY(m_speech.make(QStringLiteral("speech"))); }

    void dragHighlight() {
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        Window window(rig, *manager);
        PreMeetingView* screen = window.idleScreen();
        QVERIFY(screen);
        QVERIFY(screen->acceptDrops());
        // The highlight is there from the start and only hidden, so the later checks are about its
        // visibility.
        QVERIFY(!idle::dropHighlight(screen)->isVisible());

        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(m_speech.path())});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        // Only the entering is sent, no drop, to see the screen while the files hover over it.
        QCoreApplication::sendEvent(screen, &enter);
        QVERIFY(enter.isAccepted());
        QVERIFY(screen->isDropTargeted());
        AudioDropHighlight* highlight = idle::dropHighlight(screen);
        QVERIFY(highlight->isVisible());
        // Inset by 20 on each side: on a screen of 1000 by 700 it would cover 960 by 660.
        QCOMPARE(highlight->geometry(), screen->rect().adjusted(20, 20, -20, -20));
        // It lies on top of the screen's controls and must not take the mouse from them.
        QVERIFY(highlight->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(highlight->findChild<QLabel*>(QStringLiteral("dropHeadline"))->text(),
                 QStringLiteral("Drop audio file to transcribe"));
        QCOMPARE(highlight->findChild<QLabel*>(QStringLiteral("dropExtensions"))->text(),
                 QStringLiteral(".wav  .m4a  .mp3  .caf"));
        QCOMPARE(SymbolIcon::symbolOf(highlight->findChild<QLabel*>(QStringLiteral("dropSymbol"))),
                 QStringLiteral("waveform.badge.plus"));

        // Moved out again: gone, without a word.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(screen, &leave);
        QVERIFY(!screen->isDropTargeted());
        QVERIFY(!highlight->isVisible());
        QVERIFY(!idle::presentedAlert(screen));

        // A drag of plain text is not for this screen.
        QMimeData text;
        text.setText(QStringLiteral("notes"));
        QDragEnterEvent textEnter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(screen, &textEnter);
        // Refused on entering, unlike a file of the wrong kind, so there is neither a highlight
        // nor an alert.
        QVERIFY(!textEnter.isAccepted());
        QVERIFY(!screen->isDropTargeted());
        QCOMPARE(manager->phase(), Phase::idle);
    }

    void acceptedFilesBecomeReviewedMeetings_data() {
        QTest::addColumn<QString>("fileName");
        // The extension is matched without regard to case, and the title later keeps the capital
        // of the name.
        QTest::newRow("wav, upper-case extension") << QStringLiteral("Talk.WAV");
        QTest::newRow("m4a") << QStringLiteral("talk.m4a");
        QTest::newRow("caf from the recorder") << QStringLiteral("talk.caf");
    }
    void acceptedFilesBecomeReviewedMeetings() {
        QFETCH(QString, fileName);
        const QString path = m_speech.filePath(fileName);
        // The folder is shared by all rows and tests, so a file that is already there is used
        // again.
        if (!QFile::exists(path)) {
            if (fileName.endsWith(QLatin1String(".WAV"))) {
                QVERIFY(QFile::copy(m_speech.path(), path));
            } else if (fileName.endsWith(QLatin1String(".m4a"))) {
                QVERIFY(SpeechFixture::encode(m_speech.path(), path,
                                              {QStringLiteral("-c:a"), QStringLiteral("aac")}));
            } else {
                // Written by the application's own recorder, block by block, so the row also shows
                // that its recordings can be read back as dropped files.
                const AudioBuffer audio = readAudioFile(m_speech.path());
                auto recorder = AudioRecorder::create(QUrl::fromLocalFile(path),
                                                      AudioFormat{audio.sampleRate, audio.channelCount});
                // error() may be asked only when there is no recorder, and the message can be
                // evaluated even when the check passes, hence the condition.
                QVERIFY2(recorder, recorder ? "" : qPrintable(recorder.error().description()));
                for (const AudioBuffer& block : splitIntoBlocks(audio))
                    QVERIFY((*recorder)->write(block));
                // The file is complete only after finish, so this has to succeed before the drop.
                QVERIFY((*recorder)->finish());
            }
        }

        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        Window window(rig, *manager);
        QList<double> progress;
        // Connected before the drop, so that no early report is missed.
        connect(manager.get(), &SessionManager::fileTranscriptionProgressChanged, this,
                [&] { progress.append(manager->fileTranscriptionProgress()); });

        // Turns null by itself when the screen is deleted, which is how the wait further down sees
        // it go.
        QPointer<PreMeetingView> idle = window.idleScreen();
        dropOn(idle, {QUrl::fromLocalFile(path)});
        // The screen goes as soon as the phase leaves idle; the work goes on without it.
        QCOMPARE(manager->phase(), Phase::processing);
        auto* steps = qobject_cast<ProcessingStepsView*>(test::phaseScreen(window.view));
        QVERIFY(steps);
        auto* bar = steps->findChild<QProgressBar*>(QStringLiteral("fileTranscriptionProgress"));
        QVERIFY(bar);
        QCOMPARE(bar->format(), QStringLiteral("%p%"));
        // The replaced screen is deleted later, from the event loop, so its end has to be waited
        // for.
        QTRY_VERIFY_WITH_TIMEOUT(!idle, 5000);
        // A short recording can be through before the bar is seen above zero, so having reached
        // review counts as well.
        QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 0 || manager->phase() == Phase::review, 60000);
        // One row is enough for the pictures, and they are taken only while the processing screen
        // is still up.
        if (fileName.endsWith(QLatin1String(".WAV")) && manager->phase() == Phase::processing)
            saveScreens(window.view, QStringLiteral("processing-file"));

        // The long limit covers the real recognizer's work on the whole file and the summary after
        // it.
        QTRY_COMPARE_WITH_TIMEOUT(manager->phase(), Phase::review, 120000);
        QVERIFY(qobject_cast<PostMeetingView*>(test::phaseScreen(window.view)));
        // More than two reports show that progress moves along the way and does not just jump from
        // start to end.
        QVERIFY2(progress.size() > 2, qPrintable(QString::number(progress.size())));
        QCOMPARE(progress.last(), 1.0);
        const MeetingSession& session = manager->session();
        // Only the last extension goes: "Talk.WAV" gives "Talk", and a name like "a.b.wav" would
        // give "a.b".
        QCOMPARE(session.title, QFileInfo(path).completeBaseName());
        QStringList words;
        for (const Utterance& utterance : session.utterances)
            words += wordsOf(utterance.text);
        // The recognizer need not get each word right, so two of the reliable words are enough. A
        // word counts once, however often it was heard.
        int known = 0;
        for (const QString& word : reliableWords())
            known += words.contains(word) ? 1 : 0;
        QVERIFY2(known >= 2, qPrintable(words.join(QLatin1Char(' '))));
        QCOMPARE(session.summary, std::optional<QString>(QStringLiteral("- Budget agreed")));
        // The file is summarised exactly once, although its text may arrive in several utterances.
        QCOMPARE(rig.summaryRequests().size(), 1);
        QVERIFY(manager->fileTranscriptionError().isEmpty());
    }

    // Only local files of the four kinds go on; everything else gets the alert and the window stays
    // idle. Of several files only the first counts.
    void refusedDrops_data() {
        QTest::addColumn<QList<QUrl>>("urls");
        // Only makes a URL; none of these files is written here, so the refusal rests on the URL
        // and its extension and not on the content.
        const auto file = [this](const char* name) {
            return QUrl::fromLocalFile(m_speech.filePath(QString::fromLatin1(name)));
        };
        QTest::newRow("text file") << QList<QUrl>{file("notes.txt")};
        QTest::newRow("aiff") << QList<QUrl>{file("talk.aiff")};
        QTest::newRow("no extension") << QList<QUrl>{file("talk")};
        // The extension would do, but the URL is not a local file.
        QTest::newRow("web link") << QList<QUrl>{QUrl(QStringLiteral("https://example.com/talk.wav"))};
        QTest::newRow("three files, the second supported")
            << QList<QUrl>{file("a.txt"), QUrl::fromLocalFile(m_speech.path()), file("c.pdf")};
    }
    void refusedDrops() {
        QFETCH(QList<QUrl>, urls);
        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        Window window(rig, *manager);
        PreMeetingView* screen = window.idleScreen();
        // Watches from before the drop, so even a short trip to processing and back would be
        // counted.
        QSignalSpy phase(manager.get(), &SessionManager::phaseChanged);

        dropOn(screen, urls);
        QMessageBox* alert = idle::presentedAlert(screen);
        QVERIFY(alert);
        // The alert exists as soon as the drop returns but may be shown a moment later.
        QTRY_VERIFY(alert->isVisible());
        QCOMPARE(alert->text(), QStringLiteral("Unsupported File"));
        QCOMPARE(alert->informativeText(),
                 QStringLiteral("Please drop a .wav, .m4a, .mp3, or .caf audio file."));
        QCOMPARE(alert->buttons().size(), 1);
        QCOMPARE(alert->buttons().first()->text(), QStringLiteral("OK"));
        QVERIFY(!screen->isDropTargeted());

        QTest::mouseClick(alert->buttons().first(), Qt::LeftButton);
        QTRY_VERIFY(!idle::presentedAlert(screen));
        // That nothing happens can only be seen over time: for 300 ms after the alert is closed no
        // phase change may come in late.
        QVERIFY(test::holdsFor(300, [&] { return phase.isEmpty(); }));
        QCOMPARE(manager->phase(), Phase::idle);
        QCOMPARE(rig.server.requestCount(), 0);
    }

    // A file that cannot be transcribed sends the window back to idle, which says why, once.
    void aFileThatFailsIsReported() {
        const QString path = m_speech.filePath(QStringLiteral("minutes.wav"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 1680 bytes of plain text under a .wav name: the extension lets the file through, and it
        // fails only when its audio is to be read.
        file.write(QByteArray("These are the minutes, typed, not spoken.\n").repeated(40));
        // Closing writes out what is still buffered, so the file is complete before it is dropped.
        file.close();

        RecordingRig rig;
        QVERIFY2(rig.problem().isEmpty(), qPrintable(rig.problem()));
        auto manager = rig.makeManager();
        Window window(rig, *manager);
        QSignalSpy phase(manager.get(), &SessionManager::phaseChanged);

        dropOn(window.idleScreen(), {QUrl::fromLocalFile(path)});
        // Two changes, to processing and back to idle. Waiting for the idle phase alone would not
        // show that the work had ever begun.
        QTRY_COMPARE_WITH_TIMEOUT(phase.count(), 2, 30000);
        QCOMPARE(manager->phase(), Phase::idle);
        // Asked for again, because the idle screen that took the drop was replaced when processing
        // began.
        PreMeetingView* screen = window.idleScreen();
        QVERIFY(screen);
        QTRY_VERIFY(idle::presentedAlert(screen));
        QMessageBox* alert = idle::presentedAlert(screen);
        QTRY_VERIFY(alert->isVisible());
        QCOMPARE(alert->text(), QStringLiteral("Transcription Failed"));
        QVERIFY(!alert->informativeText().isEmpty());
        // The text names the file, so the user can tell which one failed.
        QVERIFY2(alert->informativeText().contains(QStringLiteral("minutes.wav")),
                 qPrintable(alert->informativeText()));
        QCOMPARE(alert->buttons().size(), 1);
        QCOMPARE(alert->buttons().first()->text(), QStringLiteral("OK"));
        // Told once: the manager has let it go, and the next idle screen says nothing.
        QVERIFY(manager->fileTranscriptionError().isEmpty());
        // The failure is logged once as well; a second attempt would leave a second message.
        QVERIFY(rig.logMessages().filter(QStringLiteral("Audio file transcription failed: ")).size() == 1);
        QTest::mouseClick(alert->buttons().first(), Qt::LeftButton);
        QTRY_VERIFY(!idle::presentedAlert(screen));
        // Without a transcript there is nothing to summarise, so the server is never asked.
        QCOMPARE(rig.server.requestCount(), 0);

        // A second idle view on the same manager plays the next idle screen. It would show the
        // alert again if the manager still held the error.
        PreMeetingView again(*manager, *rig.settings, window.upcoming);
        again.show();
        // The view has to be really on screen first, or the quiet that follows would prove
        // nothing.
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QVERIFY(test::holdsFor(300, [&] { return !idle::presentedAlert(&again); }));
    }
};

NUVRA_TEST(AudioFileDropTest)
#include "AudioFileDropTest.moc"
