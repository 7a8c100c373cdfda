// The crash-recovery offer of the main window: the stored copy stays until the user answers, a
// recovered meeting opens in review with an end, and a copy belonging to a running recording is
// never offered.
#include "ContentViewRig.h"
#include "TestRunner.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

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
        m_rig->sessionManager->setPhase(phase);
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
        QVERIFY(m_view->recoveredSession());
        QCOMPARE(m_view->recoveredSession()->title, QStringLiteral("Quarterly planning"));
        QVERIFY(m_rig->hasCrashCopy());
        QVERIFY(m_rig->sessionManager->crashRecovery().hasRecoverableSession());

        QMessageBox* alert = m_view->recoveryAlert();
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

    void recoverOpensTheMeetingInReview() {
        appearOver(interruptedMeeting().encode());
        QTest::mouseClick(button(m_view->recoveryAlert(), QStringLiteral("Recover")), Qt::LeftButton);

        SessionManager& manager = *m_rig->sessionManager;
        QCOMPARE(manager.phase(), SessionManager::Phase::review);
        QCOMPARE(manager.session().title, QStringLiteral("Quarterly planning"));
        QCOMPARE(manager.session().utterances.size(), 2);
        QVERIFY(!m_view->showRecoveryAlert());
        QTRY_VERIFY(!m_view->recoveryAlert());
        QVERIFY(!m_rig->hasCrashCopy());
        QVERIFY(!manager.crashRecovery().hasRecoverableSession());
        QCOMPARE(m_view->phaseScreen()->objectName(), QStringLiteral("PostMeetingView"));
        QVERIFY(!manager.crashRecovery().isAutoSaving());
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
        QTest::mouseClick(button(m_view->recoveryAlert(), QStringLiteral("Discard")), Qt::LeftButton);

        QVERIFY(!m_view->showRecoveryAlert());
        QVERIFY(!m_view->recoveredSession());
        QVERIFY(!m_rig->hasCrashCopy());
        QCOMPARE(m_rig->sessionManager->phase(), SessionManager::Phase::idle);
        QVERIFY(m_rig->sessionManager->session().title.isEmpty());

        auto nextLaunch = m_rig->makeView();
        nextLaunch->appear();
        QVERIFY(!nextLaunch->showRecoveryAlert());
    }

    void undecodableCopyIsDroppedSilently() {
        appearOver(QByteArray("{\"id\": 4"));
        QVERIFY(!m_view->showRecoveryAlert());
        QVERIFY(!m_view->recoveryAlert());
        QVERIFY(!m_view->recoveredSession());
        QVERIFY(!m_rig->hasCrashCopy());
        QVERIFY(!m_rig->sessionManager->crashRecovery().hasRecoverableSession());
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
        QVERIFY(!m_view->recoveryAlert());
        QVERIFY(m_rig->hasCrashCopy());
        QVERIFY(m_rig->sessionManager->crashRecovery().hasRecoverableSession());
    }

    // A recording started behind the alert (the hot key) keeps its session whatever the answer.
    void answerDuringARecordingLeavesItAlone() {
        appearOver(interruptedMeeting().encode());
        SessionManager& manager = *m_rig->sessionManager;
        const MeetingSession live = manager.session();
        manager.setPhase(SessionManager::Phase::recording);
        m_view->recover();
        QCOMPARE(manager.phase(), SessionManager::Phase::recording);
        QCOMPARE(manager.session(), live);
        QVERIFY(!m_view->showRecoveryAlert());
    }
};

NUVRA_TEST(ContentViewRecoveryTest)
#include "ContentViewRecoveryTest.moc"
