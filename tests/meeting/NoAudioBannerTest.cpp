// The warning over the live panels while no audio arrives: it follows the session manager's flag
// during a recording only, and its two buttons.
#include "ContentViewProbe.h"
#include "ContentViewRig.h"
#include "NamedChild.h"
#include "SessionManagerTestSeam.h"
#include "TestRunner.h"

#include "meeting/MaterialPanel.h"
#include "meeting/NoAudioBanner.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace nuvra;
using namespace nuvra::test;

namespace {

using Phase = SessionManager::Phase;

NoAudioBanner* bannerOf(const ContentView& view) {
    // Null both when no phase screen is up and when that screen has no banner, so callers have one
    // pointer to check.
    return test::phaseScreen(view) ? test::phaseScreen(view)->findChild<NoAudioBanner*>() : nullptr;
}

// What a person can press or type into, in `within` and not part of the banner.
QList<QWidget*> controlsBeside(QWidget* within, const NoAudioBanner* banner, const QWidget* window) {
    // The search covers the whole subtree, and isVisibleTo leaves out widgets hidden anywhere
    // between them and the window. The banner's own buttons are skipped because they lie on its
    // panel and would count as covered by it.
    QList<QWidget*> controls;
    for (QWidget* widget : within->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget);
        if (control && widget->isVisibleTo(window) && !banner->isAncestorOf(widget))
            controls.append(widget);
    }
    return controls;
}

// Shows the main window and starts a recording in it; false when either did not come.
bool recordInShownWindow(ContentViewRig& rig, QMainWindow& window) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    rig.sessionManager->startRecording(*rig.settings, QStringLiteral("Weekly sync"));
    return rig.waitForRecordingSetUp();
}

// Raises the warning: its banner once shown and laid out, or null when it did not come.
NoAudioBanner* raisedBanner(ContentViewRig& rig, const ContentView& view) {
    SessionManagerTestSeam::setShowSilenceWarning(*rig.sessionManager, true);
    NoAudioBanner* banner = bannerOf(view);
    // Being visible comes before being laid out: a panel without a width gives an empty rectangle,
    // which intersects nothing, so an overlap check on it would pass without proving anything. A
    // missing banner gives false at once, without the wait.
    const bool shown =
        banner && QTest::qWaitFor([banner] {
            return banner->isVisible() && namedChild<MaterialPanel>(*banner, "panel")->width() > 0;
        });
    return shown ? banner : nullptr;
}

} // namespace

class NoAudioBannerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Takes one recording through the life of the warning: raised, dismissed, raised again,
    // reconnected. The same banner pointer serves throughout, so the screen has to show and hide
    // one widget and not build a new one each time.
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
        // Checked without a wait, so the banner has to follow the flag within the call that sets
        // it.
        QVERIFY(banner->isVisible());

        auto* text = banner->findChild<QLabel*>(QStringLiteral("bannerText"));
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("No audio detected — check your audio source"));
        QCOMPARE(namedChild<QPushButton>(*banner, "reconnectButton")->text(), QStringLiteral("Reconnect"));
        QCOMPARE(namedChild<QPushButton>(*banner, "dismissButton")->text(), QStringLiteral("Dismiss"));
        QCOMPARE(
            namedChild<QPushButton>(*banner, "reconnectButton")->property("prominentTint").value<QColor>(),
            StyleKit::orange());
        bool symbolFound = false;
        for (QLabel* label : banner->findChildren<QLabel*>())
            symbolFound |= SymbolIcon::symbolOf(label) == QLatin1String("waveform.slash");
        QVERIFY(symbolFound);

        // At the bottom of the recording screen: 12 px up, centred.
        QWidget* screen = test::phaseScreen(*view);
        QTRY_VERIFY(namedChild<MaterialPanel>(*banner, "panel")->width() > 0);
        const QRect panel(namedChild<MaterialPanel>(*banner, "panel")->mapTo(screen, QPoint()),
                          namedChild<MaterialPanel>(*banner, "panel")->size());
        // QRect::bottom is top + height - 1 for both, so the ones cancel out: a screen 700 high
        // has its bottom at 699, and a panel ending at 687 leaves 12.
        QCOMPARE(screen->rect().bottom() - panel.bottom(), 12);
        // QRect::center works in whole pixels, hence the allowance of one: a screen 1100 wide has
        // its centre at 549, while a panel 301 wide starting at 400 has it at 550.
        QVERIFY(qAbs(panel.center().x() - screen->rect().center().x()) <= 1);

        // Dismiss only lowers the flag; the manager may raise it again.
        namedChild<QPushButton>(*banner, "dismissButton")->click();
        QVERIFY(!rig.sessionManager->showSilenceWarning());
        QVERIFY(!banner->isVisible());
        QCOMPARE(rig.sessionManager->phase(), Phase::recording);
        // The second raise shows that a dismissal does not block later warnings, and gives
        // Reconnect a visible banner to be clicked in.
        SessionManagerTestSeam::setShowSilenceWarning(*rig.sessionManager, true);
        QVERIFY(banner->isVisible());

        // Reconnect opens a fresh capture of the microphone and the warning goes.
        const qsizetype sourcesBefore = rig.audio->sources.size();
        // The reconnect is told by identity: the manager must end up holding a different capture,
        // not the old one started again.
        const auto captureBefore = rig.sessionManager->audioCapture();
        namedChild<QPushButton>(*banner, "reconnectButton")->click();
        // The flag and the banner drop within the click itself, while the new capture is given up
        // to ten seconds to come.
        QVERIFY(!rig.sessionManager->showSilenceWarning());
        QVERIFY(!banner->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(rig.sessionManager->audioCapture() != captureBefore, 10000);
        // One more source exactly: a reconnect that opened two would pass the check above but fail
        // here.
        QCOMPARE(rig.audio->sources.size(), sourcesBefore + 1);
        QCOMPARE(rig.sessionManager->phase(), Phase::recording);
    }

    // A Reconnect that fails brings the warning back saying why, in full, and one that works says
    // nothing of the failure before it.
    void aFailedReconnectSaysWhy() {
        ContentViewRig rig;
        rig.recordOnStandIns();
        rig.giveConsent();
        rig.completeOnboarding();
        const std::unique_ptr<QMainWindow> frame = rig.makeMainWindow(QSize(900, 600));
        QMainWindow& window = *frame;
        auto* view = qobject_cast<ContentView*>(window.centralWidget());
        QVERIFY(recordInShownWindow(rig, window));
        NoAudioBanner* banner = raisedBanner(rig, *view);
        QVERIFY(banner);
        auto* text = namedChild<QLabel>(*banner, "bannerText");
        auto* reconnect = namedChild<QPushButton>(*banner, "reconnectButton");

        const QString reason =
            QStringLiteral("Nuvra cannot reach the sound server (Connection refused). Check that "
                           "PulseAudio or PipeWire is running, then try again.");
        // Set only now, with the recording already running, so the first start succeeds and the
        // failure hits the reconnect alone.
        rig.audio->script.startFailure = reason;
        const auto captureBefore = rig.sessionManager->audioCapture();
        // Both warnings are announced before the click because Qt Test matches them as they are
        // logged; one that never comes fails the test too.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Could not start")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("audio reconnect failed")));
        QTest::mouseMove(reconnect, reconnect->rect().center());
        QTest::mouseClick(reconnect, Qt::LeftButton, {}, reconnect->rect().center());
        // Visibility alone would not do, since the banner may still be up from before the click;
        // the wait ends only once the text has changed as well.
        QTRY_VERIFY_WITH_TIMEOUT(banner->isVisible() &&
                                     text->text() !=
                                         QStringLiteral("No audio detected — check your audio source"),
                                 10000);
        QCOMPARE(text->text(), QStringLiteral("Reconnect failed: ") + reason);
        // Plain text keeps markup characters in the reason as they are, where the label might
        // otherwise read them as rich text.
        QCOMPARE(text->textFormat(), Qt::PlainText);
        // A failed start must not cost the manager the capture it already had.
        QCOMPARE(rig.sessionManager->audioCapture(), captureBefore);
        // The reason wraps inside the window rather than pushing the buttons out of it.
        QTRY_VERIFY(window.rect().contains(rectIn(reconnect, &window)));
        QVERIFY(window.rect().contains(rectIn(namedChild<QPushButton>(*banner, "dismissButton"), &window)));
        // heightForWidth is what the wrapped text needs at the label's present width, so a smaller
        // height would mean cut lines. The retry gives the layout time to settle.
        QTRY_VERIFY(text->height() >= text->heightForWidth(text->width()));
        QVERIFY(text->height() >= 2 * text->fontMetrics().height());
        QVERIFY(saveScreens(window, QStringLiteral("recording-reconnect-failed")));

        rig.audio->script.startFailure.clear();
        QTest::mouseMove(reconnect, reconnect->rect().center());
        QTest::mouseClick(reconnect, Qt::LeftButton, {}, reconnect->rect().center());
        QTRY_VERIFY_WITH_TIMEOUT(rig.sessionManager->audioCapture() != captureBefore, 10000);
        QVERIFY(rig.sessionManager->audioReconnectError().isEmpty());
        // The flag went down with the reconnect, so it is raised by hand to read the text: the
        // default wording has to be back.
        SessionManagerTestSeam::setShowSilenceWarning(*rig.sessionManager, true);
        QCOMPARE(text->text(), QStringLiteral("No audio detected — check your audio source"));
    }

    // The warning takes a row of its own under the panels, at the window's first size and at its
    // smallest: every control of the recording screen stays whole and uncovered, and so does the
    // banner.
    void hidesNoControl_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("default") << QSize(900, 600);
        QTest::newRow("minimum") << QSize(700, 500);
    }
    void hidesNoControl() {
        QFETCH(QSize, size);
        ContentViewRig rig;
        rig.recordOnStandIns();
        rig.giveConsent();
        rig.completeOnboarding();
        // The question field is the control the banner used to lie on.
        rig.settings->setLiveChatEnabled(true);
        const std::unique_ptr<QMainWindow> frame = rig.makeMainWindow(size);
        QMainWindow& window = *frame;
        auto* view = qobject_cast<ContentView*>(window.centralWidget());
        QVERIFY(recordInShownWindow(rig, window));
        // An utterance and a suggestion fill the panels, so the layout is measured with content
        // claiming its share of the height.
        SessionManagerTestSeam::upsertUtterance(
            *rig.sessionManager,
            {QUuid::createUuid(), QStringLiteral("You"),
             QStringLiteral("Let's go through the launch checklist before we lose the room."), 4.0});
        SessionManagerTestSeam::appendSuggestions(
            *rig.sessionManager,
            {Suggestion::create(SuggestionCategory::question,
                                QStringLiteral("Ask who signs off on the launch checklist this week."),
                                0.8)});
        NoAudioBanner* banner = raisedBanner(rig, *view);
        QVERIFY(banner);
        // The window must not have grown to make room for the banner, or the rest would be checked
        // at an easier size than the row names.
        QCOMPARE(window.size(), size);

        const QRect panel = rectIn(namedChild<MaterialPanel>(*banner, "panel"), &window);
        QVERIFY2(window.rect().contains(panel), qPrintable(QStringLiteral("banner at %1,%2 %3x%4")
                                                               .arg(panel.x())
                                                               .arg(panel.y())
                                                               .arg(panel.width())
                                                               .arg(panel.height())));
        // A part narrower than its size hint is squeezed: a button asking for 90 px and given 70
        // fails. Hidden parts have no claim to room.
        for (QWidget* part : namedChild<MaterialPanel>(*banner, "panel")->findChildren<QWidget*>()) {
            if (part->isVisibleTo(&window))
                QVERIFY2(part->width() >= part->sizeHint().width(), qPrintable(part->objectName()));
        }

        auto* chatField = test::phaseScreen(*view)->findChild<QLineEdit*>(QStringLiteral("chatField"));
        QVERIFY(chatField);
        QVERIFY(chatField->isVisibleTo(&window));
        const QList<QWidget*> controls = controlsBeside(view, banner, &window);
        // Proves that the search does find controls; on an empty list the loop below would pass
        // without a single check.
        QVERIFY(controls.contains(chatField));
        for (QWidget* control : controls) {
            const QRect place = rectIn(control, &window);
            const QString name = control->objectName() + QStringLiteral(" (") +
                                 QString::fromLatin1(control->metaObject()->className()) +
                                 QStringLiteral(")");
            QVERIFY2(!place.intersects(panel), qPrintable(name + QStringLiteral(" lies under the banner")));
            QVERIFY2(window.rect().contains(place),
                     qPrintable(name + QStringLiteral(" is cut by the window")));
        }
        // The size is part of the name, as in recording-no-audio-700x500, so the two rows do not
        // overwrite each other's picture.
        QVERIFY(saveScreens(window, QStringLiteral("recording-no-audio-") + QString::number(size.width()) +
                                        QStringLiteral("x") + QString::number(size.height())));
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
        // Flag and phase are both set before the view exists, so the view is built with the
        // warning already up. No banner may exist at all in these phases; even a hidden one would
        // fail the check.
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
        // The flag goes up before the recording screen exists, so no later change of it is left to
        // react to: the new banner has to take on the present value when it appears.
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
