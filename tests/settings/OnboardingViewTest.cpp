// The first-run wizard over the test session's real keyring, its PulseAudio test microphone and
// loopback servers for Google's token endpoint and Ollama: the navigation and its slides, each step's
// writes (and that nothing else writes), the key field that never stores what it was filled with,
// the work that outlives a dismissed sheet, and screenshots of every step.
#include "AppearanceRows.h"
#include "GatedKeychain.h"
#include "KeyringLock.h"
#include "LoopbackHttpServer.h"
#include "NamedChild.h"
#include "SettingsRig.h"
#include "SpeechFixture.h"
#include "TestRunner.h"

#include "core/SecretServiceKeychain.h"
#include "settings/ElidedPathLabel.h"
#include "settings/OnboardingView.h"
#include "settings/ProviderHintRow.h"
#include "ui/KeyCapGroup.h"
#include "ui/NuvraTheme.h"
#include "ui/StepProgressBar.h"
#include "ui/StyleKit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

using namespace nuvra;
using namespace nuvra::test;

namespace {

using Writes = QList<QPair<QString, QString>>;

const QString refreshAccount = QStringLiteral("google_refresh_token");
const QString accessAccount = QStringLiteral("google_access_token");

// The machine's microphones behind a gate: the listing waits until the test opens it, as a slow
// audio system would.
class SlowAudioSystem final : public AudioSystem {
public:
    QList<AudioSystemDevice> devices() const override {
        // Let go after a while in any case, so a failed test cannot leave a job waiting forever.
        if (m_gate.tryAcquire(1, 60000))
            m_gate.release();
        return m_inner->devices();
    }
    std::unique_ptr<AudioSource> makeSource() override { return m_inner->makeSource(); }
    void open() { m_gate.release(); }

private:
    std::shared_ptr<AudioSystem> m_inner = AudioSystem::microphone();
    mutable QSemaphore m_gate;
};

// The wizard in a window of its own, as the sheet shows it, and its parts as a person finds them.
struct Wizard {
    explicit Wizard(
        SettingsRig& rig, std::function<void()> onComplete = [] {})
        : view(new OnboardingView(*rig.settings, *rig.oauth, rig.audioSystem, std::move(onComplete))) {
        QObject::connect(view, &OnboardingView::stepChanged, view, [this](int shown) { step = shown; });
    }
    ~Wizard() { delete view; }

    bool show() {
        view->show();
        return QTest::qWaitForWindowExposed(view);
    }
    QPushButton* nextButton() const { return view->findChild<QPushButton*>(QStringLiteral("nextButton")); }
    QPushButton* backButton() const { return view->findChild<QPushButton*>(QStringLiteral("backButton")); }
    StepProgressBar* progressBar() const {
        return view->findChild<StepProgressBar*>(QStringLiteral("stepProgressBar"));
    }
    QVariantAnimation* slide() const {
        return view->findChild<QVariantAnimation*>(QStringLiteral("stepSlide"));
    }
    bool sliding() const { return slide()->state() == QAbstractAnimation::Running; }
    // The view of that step while it is on the sheet, sliding or not; a step that slid out is hidden
    // until it goes.
    QWidget* shownStep(int number) const {
        const auto* area = view->findChild<QWidget*>(QStringLiteral("stepArea"));
        for (QWidget* shown :
             area->findChildren<QWidget*>(QStringLiteral("step%1").arg(number), Qt::FindDirectChildrenOnly))
            if (!shown->isHidden())
                return shown;
        return nullptr;
    }
    // The view of the step shown (the one sliding in during a slide).
    QWidget* stepView() const { return shownStep(step); }
    // Clicks Next (or Back) and lets the slide end.
    void click(QPushButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([this] { return !sliding(); }));
    }
    void goTo(int target) {
        while (step < target)
            click(nextButton());
        while (step > target)
            click(backButton());
    }
    template <typename T> T* find(const QString& name) const { return stepView()->findChild<T*>(name); }

    QPointer<OnboardingView> view;
    int step = OnboardingView::welcome;
};

QStringList choiceTexts(const QWidget* step) {
    QStringList texts;
    for (const QRadioButton* button : step->findChildren<QRadioButton*>(QStringLiteral("micChoice")))
        texts.append(button->text());
    return texts;
}

QRadioButton* choice(const QWidget* step, const QString& text) {
    for (QRadioButton* button : step->findChildren<QRadioButton*>(QStringLiteral("micChoice")))
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

class OnboardingViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        for (const auto type : allAIProviderTypes())
            QVERIFY(m_real->remove(apiKeyAccount(type)).hasValue());
        QVERIFY(m_real->remove(refreshAccount).hasValue());
        QVERIFY(m_real->remove(accessAccount).hasValue());
        m_keychain->open();
        m_keychain->forget();
    }

    void navigationBarByStep_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("back");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("title");
        for (int step = 0; step < OnboardingView::totalSteps; ++step)
            QTest::addRow("step %d", step)
                << step << (step > 0) << (step == 6 ? QStringLiteral("Get Started") : QStringLiteral("Next"))
                << OnboardingView::title(step);
    }
    void navigationBarByStep() {
        QFETCH(int, step);
        QFETCH(bool, back);
        QFETCH(QString, next);
        QFETCH(QString, title);
        SettingsRig rig(m_keychain);
        Wizard wizard(rig);
        QVERIFY(wizard.show());
        QCOMPARE(wizard.view->size(), QSize(520, 420));
        wizard.goTo(step);

        QCOMPARE(wizard.step, step);
        QCOMPARE(wizard.stepView()->property("step").toInt(), step);
        auto* heading = wizard.find<QLabel>(QStringLiteral("stepTitle"));
        QVERIFY(heading);
        QCOMPARE(heading->text(), title);
        QCOMPARE(wizard.backButton()->isVisible(), back);
        QCOMPARE(wizard.nextButton()->text(), next);
        // Never disabled, and at the right edge whether or not "Back" is there.
        QVERIFY(wizard.nextButton()->isEnabled() && wizard.backButton()->isEnabled());
        QCOMPARE(wizard.nextButton()->geometry().right(), wizard.view->width() - 1 - 24);
        QCOMPARE(wizard.progressBar()->width(), 200);
        QCOMPARE(wizard.progressBar()->targetFraction(), step / 6.0);
        // Only the step shown is left once its slide has ended.
        QTRY_COMPARE(
            wizard.view->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^step\\d$"))).size(), 1);
        if (step == 6) {
            wizard.click(wizard.backButton());
            QCOMPARE(wizard.step, 5);
            QCOMPARE(wizard.nextButton()->text(), QStringLiteral("Next"));
        }
    }

    // Six Next presses and "Get Started", touching nothing: only the completion is written, and the
    // owner is called once, with the flag already set.
    void walkingThroughUntouchedOnlyCompletes() {
        SettingsRig rig(m_keychain);
        const QByteArray before = rig.scope.settingsFileContents();
        int completed = 0;
        bool doneInside = false;
        Wizard wizard(rig, [&] {
            ++completed;
            doneInside = rig.settings->hasCompletedOnboarding();
        });
        QVERIFY(wizard.show());
        for (int press = 0; press < 6; ++press)
            wizard.click(wizard.nextButton());
        QCOMPARE(wizard.step, 6);
        QCOMPARE(wizard.nextButton()->text(), QStringLiteral("Get Started"));
        QCOMPARE(rig.scope.settingsFileContents(), before);
        QCOMPARE(completed, 0);

        QTest::mouseClick(wizard.nextButton(), Qt::LeftButton);
        QCOMPARE(completed, 1);
        QVERIFY(doneInside);
        QVERIFY(rig.reopenedSettings()->hasCompletedOnboarding());
        rig.settings->waitForKeychainWrites();
        QCOMPARE(m_keychain->writes(), Writes());
    }

    // Presses during a slide each move one step; the new step comes from the trailing edge after
    // Next and from the leading edge after Back.
    void slidesAndQuickPresses() {
        SettingsRig rig(m_keychain);
        Wizard wizard(rig);
        QVERIFY(wizard.show());
        QTest::mouseClick(wizard.nextButton(), Qt::LeftButton);
        QVERIFY(wizard.sliding());
        QTest::mouseClick(wizard.nextButton(), Qt::LeftButton);
        QCOMPARE(wizard.step, 2);
        QCOMPARE(wizard.stepView()->property("step").toInt(), 2);
        QCOMPARE(wizard.slide()->duration(), 300);
        QCOMPARE(wizard.slide()->easingCurve().type(), QEasingCurve::InOutQuad);
        wizard.slide()->setCurrentTime(150);
        QVERIFY(wizard.stepView()->x() > 0);
        QVERIFY(wizard.shownStep(1)->x() < 0);
        QTRY_VERIFY(!wizard.sliding());
        QCOMPARE(wizard.stepView()->x(), 0);

        QTest::mouseClick(wizard.backButton(), Qt::LeftButton);
        wizard.slide()->setCurrentTime(150);
        QVERIFY(wizard.stepView()->x() < 0);
        QVERIFY(wizard.shownStep(2)->x() > 0);
        QTest::mouseClick(wizard.backButton(), Qt::LeftButton);
        QCOMPARE(wizard.step, 0);
        QTRY_VERIFY(!wizard.sliding());
        QCOMPARE(wizard.stepView()->x(), 0);
        QVERIFY(!wizard.backButton()->isVisible());
    }

    // The list is read once, when the sheet first shows: until it arrives step 2 offers only the
    // system default, then the test microphone too. The user's pick is stored at once.
    void microphoneListArrivesLateAndPicksAreStored() {
        const QString microphone = SpeechFixture::testMicrophone();
        QVERIFY2(!microphone.isEmpty(), "No test microphone: run inside tests/session/run.");
        auto slow = std::make_shared<SlowAudioSystem>();
        SettingsRig rig(m_keychain, slow);
        Wizard wizard(rig);
        QSignalSpy loaded(wizard.view, &OnboardingView::devicesLoaded);
        QVERIFY(wizard.show());
        wizard.goTo(2);
        QCOMPARE(choiceTexts(wizard.stepView()), QStringList{QStringLiteral("System Default")});
        QVERIFY(choice(wizard.stepView(), QStringLiteral("System Default"))->isChecked());

        slow->open();
        QVERIFY(loaded.wait(20000));
        QRadioButton* testMic = choice(wizard.stepView(), QStringLiteral("Nuvra-Test-Microphone"));
        QVERIFY2(testMic, qPrintable(choiceTexts(wizard.stepView()).join(QStringLiteral(", "))));
        QTest::mouseClick(testMic, Qt::LeftButton, {}, QPoint(8, testMic->height() / 2));
        QCOMPARE(rig.settings->selectedMicID(), std::optional<QString>(microphone));
        QCOMPARE(rig.reopenedSettings()->selectedMicID(), std::optional<QString>(microphone));
        screenshot(wizard.view, QStringLiteral("onboarding-step2-microphone"));

        QRadioButton* systemDefault = choice(wizard.stepView(), QStringLiteral("System Default"));
        QTest::mouseClick(systemDefault, Qt::LeftButton, {}, QPoint(8, systemDefault->height() / 2));
        QCOMPARE(rig.settings->selectedMicID(), std::nullopt);
        // Read once per sheet: coming back to the step reads nothing again.
        wizard.goTo(3);
        wizard.goTo(2);
        QCOMPARE(loaded.count(), 1);
    }

    // The microphone choices stand out of the sheet in both appearances, the unchecked ones too, at a
    // dark start and after a switch while the sheet is open.
    void microphoneChoicesStandOut_data() { addAppearanceChangeRows(); }
    void microphoneChoicesStandOut() {
        QFETCH(bool, darkStart);
        QFETCH(bool, dark);
        QApplication::setPalette(darkStart ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette());
        const auto restore = qScopeGuard([] { QApplication::setPalette(NuvraTheme::lightPalette()); });
        SettingsRig rig(m_keychain);
        Wizard wizard(rig);
        QSignalSpy loaded(wizard.view, &OnboardingView::devicesLoaded);
        QVERIFY(wizard.show());
        wizard.goTo(2);
        QVERIFY(loaded.count() > 0 || loaded.wait(20000));
        QApplication::setPalette(dark ? NuvraTheme::darkPalette() : NuvraTheme::lightPalette());
        QTest::qWait(50);
        // The system default checked, the test microphone not.
        QVERIFY(wizard.stepView()->findChildren<QRadioButton*>(QStringLiteral("micChoice")).size() >= 2);
        const QImage image = wizard.view->grab().toImage();
        const QString unreadable = unreadableIndicator(*wizard.stepView(), image);
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable));
    }

    // A stored device that is not connected stays stored, and no choice is checked for it.
    void aStoredMicrophoneNotListedStaysStored() {
        SettingsRig rig(m_keychain);
        rig.settings->setSelectedMicID(QStringLiteral("usb-headset-gone"));
        Wizard wizard(rig);
        QSignalSpy loaded(wizard.view, &OnboardingView::devicesLoaded);
        QVERIFY(wizard.show());
        // The list may have arrived while the window came up.
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000);
        wizard.goTo(2);
        QVERIFY(choice(wizard.stepView(), QStringLiteral("Nuvra-Test-Microphone")));
        for (const QRadioButton* button : wizard.stepView()->findChildren<QRadioButton*>())
            QVERIFY2(!button->isChecked(), qPrintable(button->text()));
        wizard.goTo(6);
        QCOMPARE(rig.reopenedSettings()->selectedMicID(),
                 std::optional<QString>(QStringLiteral("usb-headset-gone")));
    }

    void notesFolderChoiceAndCancel() {
        QTemporaryDir chosen;
        SettingsRig rig(m_keychain);
        rig.settings->setMeetingsSubfolder(QStringLiteral("Meetings"));
        Wizard wizard(rig);
        QVERIFY(wizard.show());
        wizard.goTo(1);
        auto* label = wizard.find<ElidedPathLabel>(QStringLiteral("folderLabel"));
        QVERIFY(label);
        const QByteArray before = rig.scope.settingsFileContents();

        // Cancelled: nothing changes.
        QTest::mouseClick(wizard.find<QPushButton>(QStringLiteral("chooseFolderButton")), Qt::LeftButton);
        QFileDialog* dialog = nullptr;
        QVERIFY(QTest::qWaitFor([&] {
            dialog = wizard.view->findChild<QFileDialog*>(QStringLiteral("meetingsFolderDialog"));
            return dialog && dialog->isVisible();
        }));
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!wizard.view->findChild<QFileDialog*>());
        QCOMPARE(rig.scope.settingsFileContents(), before);

        // Chosen: stored with no subfolder, shown in the primary colour.
        QTest::mouseClick(wizard.find<QPushButton>(QStringLiteral("chooseFolderButton")), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] {
            dialog = wizard.view->findChild<QFileDialog*>(QStringLiteral("meetingsFolderDialog"));
            return dialog && dialog->isVisible();
        }));
        dialog->setDirectory(QFileInfo(chosen.path()).absolutePath());
        dialog->selectFile(chosen.path());
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_VERIFY(!wizard.view->findChild<QFileDialog*>());
        QCOMPARE(rig.settings->vaultPath(), chosen.path());
        QCOMPARE(rig.settings->meetingsSubfolder(), QString());
        QCOMPARE(label->text(), chosen.path());
        QCOMPARE(label->foregroundRole(), QPalette::WindowText);
        screenshot(wizard.view, QStringLiteral("onboarding-step1-folder"));
    }

    void calendarStepShowsAStoredConnection() {
        QVERIFY(m_real->save(QStringLiteral("1/stored"), refreshAccount).hasValue());
        SettingsRig rig(m_keychain);
        QTRY_VERIFY_WITH_TIMEOUT(rig.oauth->isSignedIn(), 20000);
        Wizard wizard(rig);
        QVERIFY(wizard.show());
        wizard.goTo(3);
        QVERIFY(wizard.find<QWidget>(QStringLiteral("googleConnectedLabel"))->isVisible());
        QCOMPARE(wizard.find<QLabel>(QStringLiteral("googleConnectedText"))->text(),
                 QStringLiteral("Google Calendar Connected"));
        QVERIFY(!wizard.find<QPushButton>(QStringLiteral("connectGoogleButton"))->isVisible());
        QCOMPARE(
            wizard.find<QLabel>(QStringLiteral("calendarLaterCaption"))->text(),
            QStringLiteral("You can also connect later in Settings > Integrations,\nor add accounts in the "
                           "desktop's Settings > Online Accounts."));
        screenshot(wizard.view, QStringLiteral("onboarding-step3-connected"));
    }

    // A failed exchange says why in red and leaves the calendar off; pressing again clears the
    // sentence, and a sign-in that succeeds turns the calendar on and shows the connected label.
    void calendarSignInFailsThenSucceeds() {
        LoopbackHttpServer tokens;
        QVERIFY(tokens.listen());
        tokens.enqueue(Reply::json(400, R"({"error":"invalid_grant"})"));
        tokens.enqueue(
            Reply::json(200, R"({"access_token":"ya29.a0","refresh_token":"1/0gR"})").withDelay(300));
        SettingsRig rig(m_keychain);
        rig.oauth = loopbackSignIn(m_keychain, tokens, m_browser);
        Wizard wizard(rig);
        QVERIFY(wizard.show());
        wizard.goTo(3);
        QSignalSpy finished(wizard.view, &OnboardingView::googleSignInFinished);
        auto* button = wizard.find<QPushButton>(QStringLiteral("connectGoogleButton"));
        auto* error = wizard.find<QLabel>(QStringLiteral("googleError"));
        QVERIFY(button->isVisible() && !error->isVisible());

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!button->isEnabled());
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.takeFirst().first().toBool(), false);
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("Failed to exchange authorization code for tokens."));
        QCOMPARE(error->textFormat(), Qt::PlainText);
        QCOMPARE(error->palette().color(QPalette::WindowText),
                 StyleKit::legible(NuvraTheme::recordingRed()).on(QApplication::palette()));
        QVERIFY(!rig.settings->calendarEnabled());
        QVERIFY(button->isEnabled());
        screenshot(wizard.view, QStringLiteral("onboarding-step3-error"));

        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!error->isVisible());
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.takeFirst().first().toBool(), true);
        QVERIFY(rig.settings->calendarEnabled());
        QVERIFY(wizard.find<QWidget>(QStringLiteral("googleConnectedLabel"))->isVisible());
        QVERIFY(!button->isVisible());
        QCOMPARE(m_real->load(refreshAccount).value(), QStringLiteral("1/0gR"));
    }

    // A desktop that cannot show the consent page ends the sign-in at once, with its sentence and
    // the page's address in a field a person can copy from; a sign-in that waits for the browser
    // can be cancelled, which brings the button back with no word.
    void calendarSignInThatCannotGoOn_data() {
        QTest::addColumn<bool>("desktopOpensPages");
        QTest::newRow("no browser") << false;
        QTest::newRow("cancelled") << true;
    }
    void calendarSignInThatCannotGoOn() {
        QFETCH(bool, desktopOpensPages);
        SettingsRig rig(m_keychain);
        rig.oauth = unansweredSignIn(m_keychain, desktopOpensPages);
        Wizard wizard(rig);
        QVERIFY(wizard.show());
        wizard.goTo(3);
        QSignalSpy finished(wizard.view, &OnboardingView::googleSignInFinished);
        auto* button = wizard.find<QPushButton>(QStringLiteral("connectGoogleButton"));
        auto* cancel = wizard.find<QPushButton>(QStringLiteral("cancelGoogleSignInButton"));
        auto* error = wizard.find<QLabel>(QStringLiteral("googleError"));
        auto* address = wizard.find<QLineEdit>(QStringLiteral("googleSignInAddress"));
        QVERIFY(!address->isVisible() && !cancel->isVisible());

        press(button);
        if (desktopOpensPages) {
            QVERIFY(!button->isEnabled());
            QVERIFY(cancel->isVisible());
            QTest::qWait(200);
            QCOMPARE(finished.count(), 0);
            press(cancel);
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QCOMPARE(finished.takeFirst().first().toBool(), false);
        QVERIFY(button->isEnabled());
        QVERIFY(!cancel->isVisible());
        QVERIFY(!rig.settings->calendarEnabled());
        if (desktopOpensPages) {
            QVERIFY(!error->isVisible());
            QVERIFY(!address->isVisible());
            return;
        }
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(),
                 QStringLiteral("Nuvra could not open a web browser for the Google sign-in. Set "
                                "a default web browser for your desktop, then connect again."));
        QVERIFY(address->isVisible());
        QVERIFY(address->isReadOnly());
        QVERIFY2(address->text().startsWith(QStringLiteral("http://127.0.0.1:9/o/oauth2/v2/auth?client_id=")),
                 qPrintable(address->text()));
        // The sheet keeps its width however long the address is.
        QVERIFY(address->width() <= wizard.view->width());
        QVERIFY(selectsWhole(address));
        screenshot(wizard.view, QStringLiteral("onboarding-step3-no-browser"));

        // A new attempt ends the same way, with nothing left over from the first.
        press(button);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        QVERIFY(address->isVisible());
        QCOMPARE(error->text().count(QStringLiteral("Nuvra could not open")), 1);
    }

    // The sheet dismissed (the wizard deleted) while the device list is read and a sign-in runs:
    // nothing touches the wizard, and the sign-in's tokens and calendar switch still land.
    void dismissedMidWorkTheSignInStillLands() {
        LoopbackHttpServer tokens;
        QVERIFY(tokens.listen());
        tokens.enqueue(
            Reply::json(200, R"({"access_token":"ya29.late","refresh_token":"1/late"})").withDelay(500));
        auto slow = std::make_shared<SlowAudioSystem>();
        SettingsRig rig(m_keychain, slow);
        rig.oauth = loopbackSignIn(m_keychain, tokens, m_browser);
        {
            Wizard wizard(rig);
            QVERIFY(wizard.show());
            wizard.goTo(3);
            auto* connect = wizard.find<QPushButton>(QStringLiteral("connectGoogleButton"));
            QTest::mouseClick(connect, Qt::LeftButton);
            QVERIFY(!connect->isEnabled());
            QVERIFY(tokens.waitForRequestCount(1, std::chrono::seconds(20)));
        }
        slow->open();
        QTRY_VERIFY_WITH_TIMEOUT(rig.oauth->isSignedIn(), 20000);
        QTRY_VERIFY(rig.settings->calendarEnabled());
        QCOMPARE(m_real->load(refreshAccount).value(), QStringLiteral("1/late"));
        QVERIFY(rig.reopenedSettings()->calendarEnabled());
    }

    // Anthropic to Grok, Ollama and the command-line tool: each provider's own rules.
    void providerChangesApplyTheirRules() {
        QVERIFY(m_real->save(QStringLiteral("xai-stored"), apiKeyAccount(AIProviderType::grok)).hasValue());
        SettingsRig rig(m_keychain);
        rig.settings->setAiProvider(AIProviderType::anthropic);
        rig.settings->setAiModel(QStringLiteral("claude-sonnet-4-20250514"));
        Wizard wizard(rig);
        QVERIFY(wizard.show());
        wizard.goTo(4);
        auto* picker = wizard.find<QComboBox>(QStringLiteral("providerPicker"));
        auto* key = wizard.find<QLineEdit>(QStringLiteral("keyField"));
        auto* baseURLRow = wizard.find<QWidget>(QStringLiteral("baseURLRow"));
        auto* hints = wizard.find<ProviderHintRow>(QStringLiteral("providerHintRow"));
        QCOMPARE(picker->currentText(), QStringLiteral("Anthropic API"));
        QCOMPARE(wizard.find<QLabel>(QStringLiteral("providerPickerLabel"))->buddy(), picker);
        QCOMPARE(wizard.find<QLabel>(QStringLiteral("baseURLLabel"))->buddy(),
                 wizard.find<QLineEdit>(QStringLiteral("baseURLField")));
        QCOMPARE(key->echoMode(), QLineEdit::Password);
        QCOMPARE(key->placeholderText(), QStringLiteral("Paste your API key"));
        QVERIFY(key->isVisible() && !baseURLRow->isVisible());
        QCOMPARE(namedChild<QPushButton>(hints, "keyPageLink")->text(),
                 QStringLiteral("console.anthropic.com"));

        // Reselecting the provider already chosen changes nothing.
        QSignalSpy providerChanged(rig.settings.get(), &AppSettings::aiProviderChanged);
        QSignalSpy modelChanged(rig.settings.get(), &AppSettings::aiModelChanged);
        QVERIFY(pick(picker, int(allAIProviderTypes().indexOf(AIProviderType::anthropic))));
        QCOMPARE(providerChanged.count(), 0);
        QCOMPARE(modelChanged.count(), 0);

        QVERIFY(pick(picker, int(allAIProviderTypes().indexOf(AIProviderType::grok))));
        QCOMPARE(rig.settings->aiProvider(), AIProviderType::grok);
        QCOMPARE(rig.settings->aiModel(), QStringLiteral("grok-3"));
        QTRY_COMPARE(key->text(), QStringLiteral("xai-stored"));
        screenshot(wizard.view, QStringLiteral("onboarding-step4-grok"));

        QVERIFY(pick(picker, int(allAIProviderTypes().indexOf(AIProviderType::ollama))));
        QCOMPARE(rig.settings->aiModel(), QStringLiteral("grok-3"));
        QVERIFY(!key->isVisible() && baseURLRow->isVisible());
        QCOMPARE(wizard.find<QLineEdit>(QStringLiteral("baseURLField"))->text(),
                 rig.settings->ollamaBaseURL());
        screenshot(wizard.view, QStringLiteral("onboarding-step4-ollama"));

        QVERIFY(pick(picker, int(allAIProviderTypes().indexOf(AIProviderType::claudeCLI))));
        QCOMPARE(rig.settings->aiModel(), QStringLiteral("claude-cli"));
        QVERIFY(!key->isVisible() && !baseURLRow->isVisible());
        QVERIFY(!namedChild<QPushButton>(hints, "keyPageLink")->isVisible());
        QCOMPARE(namedChild<QLabel>(hints, "providerHelp")->text(), setupHint(AIProviderType::claudeCLI));

        // Every provider in turn fills the field with its key and stores none.
        for (const AIProviderType type : allAIProviderTypes())
            QVERIFY(pick(picker, int(allAIProviderTypes().indexOf(type))));
        wizard.goTo(5);
        wizard.goTo(4);
        QTest::qWait(200);
        rig.settings->waitForKeychainWrites();
        QCOMPARE(m_keychain->writes(), Writes());
        QCOMPARE(m_real->load(apiKeyAccount(AIProviderType::grok)).value(), QStringLiteral("xai-stored"));
    }

    // The key typed is stored under the provider chosen; leaving the step and coming back reads the
    // field anew from the store.
    void typedKeysAreStoredAndTheFieldReloads() {
        SettingsRig rig(m_keychain);
        rig.settings->setAiProvider(AIProviderType::openAI);
        Wizard wizard(rig);
        QVERIFY(wizard.show());
        wizard.goTo(4);
        auto* key = wizard.find<QLineEdit>(QStringLiteral("keyField"));
        QTest::keyClicks(key, QStringLiteral("sk-typed"));
        rig.settings->waitForKeychainWrites();
        QCOMPARE(m_real->load(apiKeyAccount(AIProviderType::openAI)).value(), QStringLiteral("sk-typed"));

        wizard.goTo(5);
        rig.settings->setAPIKey(QStringLiteral("sk-elsewhere"), AIProviderType::openAI);
        rig.settings->waitForKeychainWrites();
        m_keychain->forget();
        wizard.goTo(4);
        key = wizard.find<QLineEdit>(QStringLiteral("keyField"));
        QTRY_COMPARE(key->text(), QStringLiteral("sk-elsewhere"));
        rig.settings->waitForKeychainWrites();
        QCOMPARE(m_keychain->writes(), Writes());
    }

    // Leaving the step with Ollama chosen asks the server entered for its models and takes the first
    // one when the stored model is not among them.
    void leavingWithOllamaTakesAModelTheServerHas() {
        LoopbackHttpServer ollama;
        QVERIFY(ollama.listen());
        ollama.setDefaultReply(
            Reply::json(200, R"({"models":[{"name":"llama3.2:latest"},{"name":"mistral:7b"}]})"));
        SettingsRig rig(m_keychain);
        rig.settings->setAiProvider(AIProviderType::ollama);
        rig.settings->setAiModel(QStringLiteral("claude-sonnet-4-20250514"));
        Wizard wizard(rig);
        QVERIFY(wizard.show());
        wizard.goTo(4);
        auto* baseURL = wizard.find<QLineEdit>(QStringLiteral("baseURLField"));
        baseURL->selectAll();
        QTest::keyClicks(baseURL, ollama.baseUrl().toString());
        QCOMPARE(rig.settings->ollamaBaseURL(), ollama.baseUrl().toString());
        QCOMPARE(ollama.requestCount(), 0);

        wizard.click(wizard.nextButton());
        QVERIFY(ollama.waitForRequestCount(1, std::chrono::seconds(20)));
        QCOMPARE(ollama.lastRequest().path, QByteArray("/api/tags"));
        QTRY_COMPARE(rig.settings->aiModel(), QStringLiteral("llama3.2:latest"));
        QCOMPARE(ollama.requestCount(), 1);
    }

    void personaFieldsWriteAsTyped() {
        SettingsRig rig(m_keychain);
        Wizard wizard(rig);
        QVERIFY(wizard.show());
        wizard.goTo(5);
        auto* persona = wizard.find<QPlainTextEdit>(QStringLiteral("personaField"));
        auto* keywords = wizard.find<QLineEdit>(QStringLiteral("focusKeywordsField"));
        QCOMPARE(persona->placeholderText(), QStringLiteral("e.g. Product Manager at a SaaS startup"));
        QCOMPARE(keywords->placeholderText(), QStringLiteral("Focus keywords (comma-separated, optional)"));
        const int threeLines = persona->height();
        QTest::keyClicks(persona, QStringLiteral(" Head of Sales "));
        QTest::keyClicks(keywords, QStringLiteral("pricing, churn"));
        QCOMPARE(rig.settings->copilotPersona(), QStringLiteral(" Head of Sales "));
        QCOMPARE(rig.settings->copilotFocusKeywords(), QStringLiteral("pricing, churn"));
        screenshot(wizard.view, QStringLiteral("onboarding-step5-persona"));
        // Grows to five lines, then scrolls.
        for (int line = 0; line < 8; ++line)
            QTest::keyClick(persona, Qt::Key_Return);
        const int fiveLines = persona->height();
        QVERIFY(fiveLines > threeLines);
        QTest::keyClick(persona, Qt::Key_Return);
        QCOMPARE(persona->height(), fiveLines);
    }

    // Every step, light and dark, for the eye; the done step's key caps.
    void everyStepLooksRight() {
        SettingsRig rig(m_keychain);
        Wizard wizard(rig);
        QVERIFY(wizard.show());
        for (int step = 0; step < OnboardingView::totalSteps; ++step) {
            wizard.goTo(step);
            screenshot(wizard.view, QStringLiteral("onboarding-step%1").arg(step));
        }
        QStringList caps;
        for (const KeyCapGroup* group : wizard.stepView()->findChildren<KeyCapGroup*>())
            caps.append(group->keys().join(QLatin1Char(' ')));
        QCOMPARE(caps, QStringList({QStringLiteral("Ctrl Shift K"), QStringLiteral("Shortcuts"),
                                    QStringLiteral("Tray"), QStringLiteral("Templates")}));
        for (const KeyCapGroup* group : wizard.stepView()->findChildren<KeyCapGroup*>())
            QVERIFY(group->parentWidget()->width() >= 120);
    }

    // Last on purpose: it locks the session's keyring (see KeyringLock). Walking through the AI step
    // and every provider with the keyring locked writes no key and removes none.
    void withTheKeyringLockedNoKeyIsWrittenOrRemoved() {
        KeyringLock keyring(QStringLiteral(KEYCHAIN_PROBE));
        QVERIFY(keyring.lockHolding(*m_real,
                                    {{apiKeyAccount(AIProviderType::anthropic), QStringLiteral("sk-ant")},
                                     {apiKeyAccount(AIProviderType::openAI), QStringLiteral("sk-oai")}}));
        SettingsRig rig(m_keychain);
        rig.settings->setAiProvider(AIProviderType::anthropic);
        rig.settings->setOllamaBaseURL(LoopbackHttpServer::refusedUrl().toString());
        Wizard wizard(rig);
        QVERIFY(wizard.show());
        wizard.goTo(4);
        auto* picker = wizard.find<QComboBox>(QStringLiteral("providerPicker"));
        for (const AIProviderType type : allAIProviderTypes())
            QVERIFY(pick(picker, int(allAIProviderTypes().indexOf(type))));
        QVERIFY(pick(picker, int(allAIProviderTypes().indexOf(AIProviderType::openAI))));
        wizard.goTo(5);
        wizard.goTo(4);
        QTest::qWait(500);
        rig.settings->waitForKeychainWrites();
        QCOMPARE(m_keychain->writes(), Writes());

        QCOMPARE(keyring.unlockAndRemoveHeldItems(), QStringList());
    }

private:
    std::shared_ptr<KeychainHelper> m_real = std::make_shared<SecretServiceKeychain>();
    std::shared_ptr<GatedKeychain> m_keychain = std::make_shared<GatedKeychain>(m_real);
    QNetworkAccessManager m_browser;
};

NUVRA_TEST(OnboardingViewTest)
#include "OnboardingViewTest.moc"
