// The crash-recovery offer of the main window: the stored copy stays until the user answers, a
// recovered meeting opens in review with an end, a copy belonging to a running recording is never
// offered, and an offer left open when a recording starts waits until the recording has ended.
#include "AppearanceRows.h"
#include "ContentViewProbe.h"
#include "ContentViewRig.h"
#include "ReviewParts.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"

#include "engine/AudioRecorder.h"
#include "engine/LoopTask.h"
#include "meeting/AudioPlayerState.h"
#include "meeting/PostMeetingView.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace nuvra;
using namespace nuvra::test;

namespace {

QPushButton* button(QMessageBox* box, const QString& text) {
    for (QAbstractButton* candidate : box->buttons())
        if (candidate->text() == text)
            return qobject_cast<QPushButton*>(candidate);
    return nullptr;
}

} // namespace

class ContentViewRecoveryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ContentViewRig> m_rig;
    std::unique_ptr<ContentView> m_view;

    // A returning user's window over the given copy, appeared.
    void appearOver(const QByteArray& copy, SessionManager::Phase phase = SessionManager::Phase::idle) {
        m_rig = std::make_unique<ContentViewRig>();
        m_rig->giveConsent();
        m_rig->completeOnboarding();
        m_rig->storeCrashCopy(copy);
        SessionManagerTestSeam::setPhase(*m_rig->sessionManager, phase);
        m_view = m_rig->makeView();
        m_view->appear();
    }

private Q_SLOTS:
    void cleanup() {
        m_view.reset();
        m_rig.reset();
    }

    void offerKeepsTheCopyUntilAnswered() {
        appearOver(interruptedMeeting().encode());
        QVERIFY(m_view->showRecoveryAlert());
        // The meeting offered is the one the manager has to recover.
        const std::optional<MeetingSession> offered = m_rig->sessionManager->recoverableMeeting();
        QVERIFY(offered);
        QCOMPARE(offered->title, QStringLiteral("Quarterly planning"));
        QVERIFY(m_rig->hasCrashCopy());
        QVERIFY(SessionManagerTestSeam::crashRecovery(*m_rig->sessionManager).hasRecoverableSession());

        QMessageBox* alert = test::recoveryAlert(*m_view);
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("Recover Previous Session?"));
        QVERIFY(alert->informativeText().contains(
            QStringLiteral("Nuvra found an unsaved session from a previous recording that was interrupted. "
                           "Would you like to recover it?")));
        QVERIFY(button(alert, QStringLiteral("Recover")));
        QCOMPARE(alert->buttonRole(button(alert, QStringLiteral("Discard"))), QMessageBox::DestructiveRole);

        // A crash before the answer offers the same meeting at the next launch.
        auto nextLaunch = m_rig->makeView();
        nextLaunch->appear();
        QVERIFY(nextLaunch->showRecoveryAlert());
    }

    // The alert takes the window's appearance, at a dark start and when it changes while the alert
    // is up, its question readable on it; and it is wide enough for its own title beside a window
    // manager's buttons.
    void alertFollowsTheAppearance_data() { addAppearanceChangeRows(); }
    void alertFollowsTheAppearance() {
        QFETCH(bool, darkStart);
        QFETCH(bool, dark);
        const auto restore = qScopeGuard([] { QApplication::setPalette(NuvraTheme::lightPalette()); });
        QApplication::setPalette(darkStart ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette());
        m_rig = std::make_unique<ContentViewRig>();
        m_rig->giveConsent();
        m_rig->completeOnboarding();
        m_rig->storeCrashCopy(interruptedMeeting());
        auto window = m_rig->makeMainWindow(QSize(900, 600));
        window->show();
        auto* view = window->findChild<ContentView*>();
        QTRY_VERIFY(test::recoveryAlert(*view));
        QMessageBox* alert = test::recoveryAlert(*view);
        QVERIFY(QTest::qWaitForWindowExposed(alert));
        QApplication::setPalette(dark ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette());
        QTest::qWait(50);

        const QPalette expected = dark ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette();
        const QImage image = alert->grab().toImage();
        const QColor ground = image.pixelColor(2, 2);
        QVERIFY2(StyleKit::contrast(ground, expected.color(QPalette::Window)) < 1.1,
                 qPrintable(ground.name()));
        auto* label = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(label);
        const QRect area(label->mapTo(alert, QPoint()), label->size());
        qreal strongest = 1;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                strongest = std::max(strongest, StyleKit::contrast(image.pixelColor(x, y), ground));
        QVERIFY2(strongest >= 4.5, qPrintable(QString::number(strongest)));

        QFont titleFont = alert->font();
        titleFont.setBold(true);
        QVERIFY(alert->width() >= QFontMetrics(titleFont).horizontalAdvance(alert->windowTitle()) + 200);
        const QString folder = QStringLiteral(NUVRA_SCREENSHOT_DIR);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(
            window->grab().save(folder + QStringLiteral("/recovery-window-%1.png")
                                             .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")),
                                "PNG"));
        QVERIFY(image.save(folder + QStringLiteral("/recovery-alert-%1.png")
                                        .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")),
                           "PNG"));
        window.reset();
    }

    void recoverOpensTheMeetingInReview() {
        appearOver(interruptedMeeting().encode());
        QTest::mouseClick(button(test::recoveryAlert(*m_view), QStringLiteral("Recover")), Qt::LeftButton);

        SessionManager& manager = *m_rig->sessionManager;
        QCOMPARE(manager.phase(), SessionManager::Phase::review);
        QCOMPARE(manager.session().title, QStringLiteral("Quarterly planning"));
        QCOMPARE(manager.session().utterances.size(), 2);
        QVERIFY(!m_view->showRecoveryAlert());
        QTRY_VERIFY(!test::recoveryAlert(*m_view));
        QCOMPARE(test::phaseScreen(*m_view)->objectName(), QStringLiteral("PostMeetingView"));
        QVERIFY(!SessionManagerTestSeam::crashRecovery(manager).isAutoSaving());
        // Without a vault the meeting exists nowhere else: the copy stays for the next launch.
        QTest::qWait(50);
        QVERIFY(m_rig->hasCrashCopy());
        QVERIFY(!manager.meetingFileURL());
    }

    // The copy of a recording cut short names its audio file, which the recorder kept playable up to
    // the crash; the recovered review plays it.
    void aRecoveredMeetingPlaysItsRecording() {
        QTemporaryDir audio;
        QVERIFY(audio.isValid());
        const QUrl fileURL = QUrl::fromLocalFile(audio.filePath(QStringLiteral("cut-short.caf")));
        auto recorder = AudioRecorder::create(fileURL, AudioFormat{16000, 1});
        QVERIFY2(recorder, qPrintable(recorder ? QString() : recorder.error().description()));
        AudioBuffer second;
        second.sampleRate = 16000;
        second.channelCount = 1;
        second.samples = QList<float>(16000, 0.1f);
        for (int i = 0; i < 3; ++i)
            QVERIFY((*recorder)->write(second));
        // Never finished, as after a crash.
        MeetingSession session = interruptedMeeting();
        session.audioFileURL = fileURL;
        appearOver(session.encode());
        QTest::mouseClick(button(test::recoveryAlert(*m_view), QStringLiteral("Recover")), Qt::LeftButton);

        QCOMPARE(m_rig->sessionManager->session().audioFileURL, std::optional(fileURL));
        auto* review = qobject_cast<PostMeetingView*>(test::phaseScreen(*m_view));
        QVERIFY(review);
        QVERIFY(reviewPart::audioPlayerState(*review));
        QTRY_VERIFY_WITH_TIMEOUT(reviewPart::audioPlayerState(*review)->hasPlayer(), 10000);
        QVERIFY2(qAbs(reviewPart::audioPlayerState(*review)->duration() - 3.0) < 0.05,
                 qPrintable(QString::number(reviewPart::audioPlayerState(*review)->duration())));
    }

    // Recover finishes the meeting as a stop does: its vault file first, and only then does the
    // copy go. A write that fails keeps the copy.
    void recoverWritesTheMeetingFileBeforeDroppingTheCopy_data() {
        QTest::addColumn<bool>("writable");
        QTest::newRow("vault written") << true;
        QTest::newRow("write fails") << false;
    }
    void recoverWritesTheMeetingFileBeforeDroppingTheCopy() {
        QFETCH(bool, writable);
        appearOver(interruptedMeeting().encode());
        const QString vault = m_rig->folder.filePath(QStringLiteral("vault"));
        QVERIFY(QDir().mkpath(vault));
        m_rig->settings->setVaultPath(vault);
        if (!writable) {
            // A file where the meetings folder should be.
            const QString meetings = QDir::cleanPath(m_rig->settings->meetingsFolderURL()->toLocalFile());
            QVERIFY(QDir().mkpath(QFileInfo(meetings).absolutePath()));
            QFile blocker(meetings);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        SessionManager& manager = *m_rig->sessionManager;
        QSignalSpy written(&manager, &SessionManager::meetingFileURLChanged);
        QTest::mouseClick(button(test::recoveryAlert(*m_view), QStringLiteral("Recover")), Qt::LeftButton);
        QCOMPARE(manager.phase(), SessionManager::Phase::review);

        if (writable) {
            QTRY_VERIFY(manager.meetingFileURL());
            QFile file(manager.meetingFileURL()->toLocalFile());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll().contains("Quarterly planning"));
            QVERIFY(!m_rig->hasCrashCopy());
        } else {
            QTest::qWait(300);
            QVERIFY(!manager.meetingFileURL());
            QVERIFY(m_rig->hasCrashCopy());
            // What the next launch looks at before it offers the meeting again.
            QVERIFY(SessionManagerTestSeam::crashRecovery(manager).hasRecoverableSession());
        }
    }

    // Cut off without a stop, the meeting ends at its last words, so its length no longer grows.
    void recoveredMeetingHasAnEnd_data() {
        QTest::addColumn<MeetingSession>("stored");
        QTest::addColumn<std::optional<Date>>("expectedEnd");
        const MeetingSession talk = interruptedMeeting();
        QTest::newRow("ends at the last utterance")
            << talk << std::optional<Date>(talk.startTime->addingSeconds(95.5));
        MeetingSession silent = talk;
        silent.utterances.clear();
        QTest::newRow("nothing said: ends where it began") << silent << silent.startTime;
        MeetingSession ended = talk;
        ended.endTime = talk.startTime->addingSeconds(300);
        QTest::newRow("an end it has is kept") << ended << ended.endTime;
        MeetingSession unstarted = talk;
        unstarted.startTime.reset();
        QTest::newRow("never started: no end") << unstarted << std::optional<Date>();
    }
    void recoveredMeetingHasAnEnd() {
        QFETCH(MeetingSession, stored);
        QFETCH(std::optional<Date>, expectedEnd);
        appearOver(stored.encode());
        m_view->recover();

        const MeetingSession& recovered = m_rig->sessionManager->session();
        QCOMPARE(recovered.id, stored.id);
        QCOMPARE(recovered.endTime, expectedEnd);
        if (expectedEnd) {
            const double duration = recovered.duration();
            QTest::qWait(20);
            QCOMPARE(recovered.duration(), duration);
        }
    }

    void discardForgetsTheCopy() {
        appearOver(interruptedMeeting().encode());
        QTest::mouseClick(button(test::recoveryAlert(*m_view), QStringLiteral("Discard")), Qt::LeftButton);

        QVERIFY(!m_view->showRecoveryAlert());
        QVERIFY(!m_rig->sessionManager->hasRecoverableMeeting());
        QVERIFY(!m_rig->hasCrashCopy());
        QCOMPARE(m_rig->sessionManager->phase(), SessionManager::Phase::idle);
        QVERIFY(m_rig->sessionManager->session().title.isEmpty());

        auto nextLaunch = m_rig->makeView();
        nextLaunch->appear();
        QVERIFY(!nextLaunch->showRecoveryAlert());
    }

    // A copy cut short offers nothing to recover, but it is the meeting's last trace: it leaves the
    // preferences only as a file of its own, and the user is told where.
    void anUndecodableCopyIsKeptAsAFileAndTheUserTold() {
        const QByteArray copy("{\"id\": 4");
        appearOver(copy);
        QVERIFY(!m_view->showRecoveryAlert());
        QVERIFY(!test::recoveryAlert(*m_view));
        QVERIFY(!m_rig->sessionManager->recoverableMeeting());
        QMessageBox* notice = test::undecodableCopyNotice(*m_view);
        QVERIFY(notice);
        QTRY_VERIFY(notice->isVisible());
        QCOMPARE(notice->text(), QStringLiteral("An interrupted recording could not be read back."));
        const QString prefix = QStringLiteral("What was saved of it was kept as ");
        QVERIFY2(notice->informativeText().startsWith(prefix), qPrintable(notice->informativeText()));
        const QString path = notice->informativeText().mid(prefix.size()).chopped(1);
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(m_rig->scope.settingsFile()).absolutePath());
        QVERIFY(QFileInfo(path).fileName().startsWith(QStringLiteral("Nuvra-unreadable-meeting-")));
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), copy);
        QCOMPARE(kept.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QVERIFY(!m_rig->hasCrashCopy());
        QVERIFY(!SessionManagerTestSeam::crashRecovery(*m_rig->sessionManager).hasRecoverableSession());
        notice->close();

        // Told once: the next launch finds nothing more to say.
        auto nextLaunch = m_rig->makeView();
        nextLaunch->appear();
        QVERIFY(!test::undecodableCopyNotice(*nextLaunch));
        QVERIFY(!nextLaunch->showRecoveryAlert());
    }

    // The copy of a recording still running (or being finished) is that recording's own.
    void noOfferOutsideIdle_data() {
        QTest::addColumn<SessionManager::Phase>("phase");
        QTest::newRow("ready") << SessionManager::Phase::ready;
        QTest::newRow("recording") << SessionManager::Phase::recording;
        QTest::newRow("processing") << SessionManager::Phase::processing;
        QTest::newRow("review") << SessionManager::Phase::review;
    }
    void noOfferOutsideIdle() {
        QFETCH(SessionManager::Phase, phase);
        appearOver(interruptedMeeting().encode(), phase);
        QVERIFY(!m_view->showRecoveryAlert());
        QVERIFY(!test::recoveryAlert(*m_view));
        QVERIFY(m_rig->hasCrashCopy());
        QVERIFY(SessionManagerTestSeam::crashRecovery(*m_rig->sessionManager).hasRecoverableSession());
    }

    // A recording started behind the alert (the hot key, the tray) saves its own crash copy over the
    // interrupted meeting's: the alert steps aside, the recording runs undisturbed, and the same
    // offer comes back once the phase is idle again, still able to bring the meeting back.
    void offerWaitsOutARecordingStartedBehindIt() {
        m_rig = std::make_unique<ContentViewRig>();
        m_rig->recordOnStandIns(std::chrono::milliseconds(50));
        m_rig->giveConsent();
        m_rig->completeOnboarding();
        const MeetingSession interrupted = interruptedMeeting();
        m_rig->storeCrashCopy(interrupted);
        m_view = m_rig->makeView();
        m_view->appear();
        QVERIFY(test::recoveryAlert(*m_view));

        SessionManager& manager = *m_rig->sessionManager;
        QSignalSpy saved(&SessionManagerTestSeam::crashRecovery(manager), &CrashRecovery::sessionSaved);
        manager.startRecording(*m_rig->settings, QStringLiteral("Weekly sync"));
        QCOMPARE(manager.phase(), SessionManager::Phase::recording);
        QVERIFY(!m_view->showRecoveryAlert());
        QTRY_VERIFY(!test::recoveryAlert(*m_view));
        QVERIFY(manager.recoverableMeeting());
        QVERIFY(m_rig->waitForRecordingSetUp());

        const QUuid live = manager.session().id;
        QTRY_VERIFY_WITH_TIMEOUT(!saved.isEmpty(), 10000);
        QCOMPARE(SessionManagerTestSeam::crashRecovery(manager).loadSession()->id, live);
        QCOMPARE(manager.phase(), SessionManager::Phase::recording);
        QVERIFY(!test::recoveryAlert(*m_view));

        // The recording's loops end on a later turn of the event loop than its stop.
        const QList<std::shared_ptr<LoopTask>> loops = {manager.audioFeedTask(), manager.transcriptTask(),
                                                        manager.suggestionTask()};
        QCoro::waitFor(manager.stopRecording(*m_rig->settings));
        QTRY_COMPARE_WITH_TIMEOUT(manager.phase(), SessionManager::Phase::review, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(loops.begin(), loops.end(),
                                             [](const auto& loop) { return !loop || loop->isFinished(); }),
                                 10000);
        QCOMPARE(manager.session().id, live);
        QCOMPARE(manager.session().title, QStringLiteral("Weekly sync"));
        QVERIFY(!m_view->showRecoveryAlert());
        QVERIFY(!test::recoveryAlert(*m_view));

        manager.reset();
        QVERIFY(m_view->showRecoveryAlert());
        QMessageBox* alert = test::recoveryAlert(*m_view);
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("Recover Previous Session?"));
        QTest::mouseClick(button(alert, QStringLiteral("Recover")), Qt::LeftButton);
        QCOMPARE(manager.phase(), SessionManager::Phase::review);
        QCOMPARE(manager.session().id, interrupted.id);
        QCOMPARE(manager.session().title, QStringLiteral("Quarterly planning"));
        QCOMPARE(manager.session().utterances.size(), 2);
        QVERIFY(!m_view->showRecoveryAlert());
        // The finished recording's own copy went with its stop; the recovered meeting, with no vault
        // to be written to, is on disk nowhere else and keeps its copy.
        QCOMPARE(SessionManagerTestSeam::crashRecovery(manager).loadSession()->id, interrupted.id);

        // Back at idle after the answer, nothing is offered again.
        manager.reset();
        QVERIFY(!m_view->showRecoveryAlert());
        QVERIFY(!test::recoveryAlert(*m_view));
    }

    // An answer to the offer made again clears the stored copy only while it is still the
    // interrupted meeting's; a copy another recording saved over it stays.
    void answerClearsOnlyTheInterruptedCopy_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("overwritten");
        QTest::newRow("recover, copy still the meeting's") << QStringLiteral("Recover") << false;
        QTest::newRow("recover, copy overwritten") << QStringLiteral("Recover") << true;
        QTest::newRow("discard, copy still the meeting's") << QStringLiteral("Discard") << false;
        QTest::newRow("discard, copy overwritten") << QStringLiteral("Discard") << true;
    }
    void answerClearsOnlyTheInterruptedCopy() {
        QFETCH(QString, answer);
        QFETCH(bool, overwritten);
        appearOver(interruptedMeeting().encode());
        SessionManager& manager = *m_rig->sessionManager;
        SessionManagerTestSeam::setPhase(manager, SessionManager::Phase::ready);
        QVERIFY(!m_view->showRecoveryAlert());
        QTRY_VERIFY(!test::recoveryAlert(*m_view));

        MeetingSession other;
        other.title = QStringLiteral("Weekly sync");
        if (overwritten)
            m_rig->storeCrashCopy(other);
        SessionManagerTestSeam::setPhase(manager, SessionManager::Phase::idle);
        QVERIFY(m_view->showRecoveryAlert());
        QVERIFY(test::recoveryAlert(*m_view));
        // A recovered meeting's copy goes once its vault file is written.
        const QString vault = m_rig->folder.filePath(QStringLiteral("vault"));
        QVERIFY(QDir().mkpath(vault));
        m_rig->settings->setVaultPath(vault);
        QTest::mouseClick(button(test::recoveryAlert(*m_view), answer), Qt::LeftButton);

        QVERIFY(!m_view->showRecoveryAlert());
        QTRY_COMPARE(m_rig->hasCrashCopy(), overwritten);
        if (overwritten)
            QCOMPARE(SessionManagerTestSeam::crashRecovery(manager).loadSession()->id, other.id);
        QCOMPARE(manager.session().title,
                 answer == QStringLiteral("Recover") ? QStringLiteral("Quarterly planning") : QString());
    }
};

NUVRA_TEST(ContentViewRecoveryTest)
#include "ContentViewRecoveryTest.moc"
