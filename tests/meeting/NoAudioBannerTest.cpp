// The warning over the live panels while no audio arrives: it follows the session manager's flag
// during a recording only, and its two buttons.
#include "ContentViewRig.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"

#include "meeting/MaterialPanel.h"
#include "meeting/NoAudioBanner.h"
#include "ui/SymbolIcon.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;

namespace {

using Phase = SessionManager::Phase;

NoAudioBanner* bannerOf(const ContentView& view) {
    return view.phaseScreen() ? view.phaseScreen()->findChild<NoAudioBanner*>() : nullptr;
}

} // namespace

class NoAudioBannerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followsTheWarningAndItsButtonsAct() {
        ContentViewRig rig;
        rig.recordOnStandIns();
        rig.giveConsent();
        auto view = rig.makeView();
        view->resize(1100, 700);
        view->show();
        rig.sessionManager->startRecording(*rig.settings, QStringLiteral("Weekly sync"));
        QVERIFY(rig.waitForRecordingSetUp());

        NoAudioBanner* banner = bannerOf(*view);
        QVERIFY(banner);
        QVERIFY(!banner->isVisible());
        SessionManagerTestSeam::setShowSilenceWarning(*rig.sessionManager, true);
        QVERIFY(banner->isVisible());

        auto* text = banner->findChild<QLabel*>(QStringLiteral("bannerText"));
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("No audio detected — check your audio source"));
        QCOMPARE(banner->reconnectButton()->text(), QStringLiteral("Reconnect"));
        QCOMPARE(banner->dismissButton()->text(), QStringLiteral("Dismiss"));
        QCOMPARE(banner->reconnectButton()->property("prominentTint").value<QColor>(),
                 MaterialPanel::orange());
        bool symbolFound = false;
        for (QLabel* label : banner->findChildren<QLabel*>())
            symbolFound |= SymbolIcon::symbolOf(label) == QLatin1String("waveform.slash");
        QVERIFY(symbolFound);

        // Over the bottom of the live panels: 12 px up, centred.
        QWidget* screen = view->phaseScreen();
        QTRY_VERIFY(banner->panel()->width() > 0);
        const QRect panel(banner->panel()->mapTo(screen, QPoint()), banner->panel()->size());
        QCOMPARE(screen->rect().bottom() - panel.bottom(), 12);
        QVERIFY(qAbs(panel.center().x() - screen->rect().center().x()) <= 1);

        // Dismiss only lowers the flag; the manager may raise it again.
        banner->dismissButton()->click();
        QVERIFY(!rig.sessionManager->showSilenceWarning());
        QVERIFY(!banner->isVisible());
        QCOMPARE(rig.sessionManager->phase(), Phase::recording);
        SessionManagerTestSeam::setShowSilenceWarning(*rig.sessionManager, true);
        QVERIFY(banner->isVisible());

        // Reconnect opens a fresh capture of the microphone and the warning goes.
        const qsizetype sourcesBefore = rig.audio->sources.size();
        const auto captureBefore = rig.sessionManager->audioCapture();
        banner->reconnectButton()->click();
        QVERIFY(!rig.sessionManager->showSilenceWarning());
        QVERIFY(!banner->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(rig.sessionManager->audioCapture() != captureBefore, 10000);
        QCOMPARE(rig.audio->sources.size(), sourcesBefore + 1);
        QCOMPARE(rig.sessionManager->phase(), Phase::recording);
    }

    // The flag means nothing outside a recording.
    void onlyWhileRecording_data() {
        QTest::addColumn<Phase>("phase");
        QTest::newRow("idle") << Phase::idle;
        QTest::newRow("ready") << Phase::ready;
        QTest::newRow("processing") << Phase::processing;
        QTest::newRow("review") << Phase::review;
    }
    void onlyWhileRecording() {
        QFETCH(Phase, phase);
        ContentViewRig rig;
        SessionManagerTestSeam::setShowSilenceWarning(*rig.sessionManager, true);
        SessionManagerTestSeam::setPhase(*rig.sessionManager, phase);
        auto view = rig.makeView();
        view->show();
        QVERIFY(view->findChildren<NoAudioBanner*>().isEmpty());
        QVERIFY(!view->findChild<QLabel*>(QStringLiteral("bannerText")));
    }

    // A warning already up when the recording screen appears shows at once.
    void aRaisedWarningShowsAtOnce() {
        ContentViewRig rig;
        SessionManagerTestSeam::setShowSilenceWarning(*rig.sessionManager, true);
        auto view = rig.makeView();
        view->show();
        SessionManagerTestSeam::setPhase(*rig.sessionManager, Phase::recording);
        NoAudioBanner* banner = bannerOf(*view);
        QVERIFY(banner);
        QVERIFY(banner->isVisible());
    }
};

NUVRA_TEST(NoAudioBannerTest)
#include "NoAudioBannerTest.moc"
