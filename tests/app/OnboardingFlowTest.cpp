// The first-run onboarding in the real application on the test session's X server: with the consent
// already recorded and fresh settings, the main window's appearance brings the wizard; walked through
// with the mouse it writes the folder, microphone, provider, key and persona chosen, closes on "Get
// Started", and the next run over the same preferences does not show it again.
#include "ContentViewProbe.h"
#include "RecordingTestKit.h"
#include "SessionNeeds.h"
#include "SettingsScope.h"
#include "SpeechFixture.h"
#include "TestRunner.h"
#include "Waiting.h"

#include "app/MainWindow.h"
#include "app/NuvraApp.h"
#include "core/AppSettings.h"
#include "core/ConsentStore.h"
#include "core/SecretServiceKeychain.h"
#include "engine/SoundPlayer.h"
#include "settings/OnboardingView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

using namespace nuvra;
using namespace nuvra::test;
using namespace Qt::StringLiterals;

namespace {

// Grabs the sheet once in each appearance, so "onboarding-step0" gives
// app-onboarding-step0-light.png and app-onboarding-step0-dark.png. A QVERIFY that fails here
// leaves only this helper: the caller walks on, and the appearance mode stays as the loop last set
// it.
void saveSheet(NuvraApp& app, QWidget* sheet, const QString& name) {
    const QString folder = QStringLiteral(NUVRA_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    for (const AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        app.settings().setAppearanceMode(mode);
        QVERIFY(test::appearanceApplied());
        sheet->grab().save(folder + u"/app-"_s + name +
                               (mode == AppearanceMode::dark ? u"-dark.png"_s : u"-light.png"_s),
                           "PNG");
    }
    app.settings().setAppearanceMode(AppearanceMode::system);
}

} // namespace

class OnboardingFlowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        const QString lack = whatTheSessionLacks({.microphone = true});
        QVERIFY2(lack.isEmpty(), qPrintable(lack));
    }

    void aFirstRunIsSetUpByMouseAndNotOfferedAgain() {
        SecretServiceKeychain keyring;
        // A key left by an earlier run would satisfy the keyring check at the end even if the
        // wizard wrote none.
        QVERIFY(keyring.remove(apiKeyAccount(AIProviderType::openAI)).hasValue());
        QTemporaryDir folder;
        const QString notes = folder.filePath(u"Notes"_s);
        QVERIFY(QDir().mkpath(notes));
        SettingsScope scope;
        recordRecordingConsent(scope.defaults());
        // Builds the options afresh for each run: both share the preferences, log path and
        // temporary folder, which is what makes the second a next run, while each gets a sound
        // player of its own.
        const auto options = [&] {
            NuvraApp::Options made;
            made.defaults = scope.defaults();
            made.environment.soundPlayer = std::make_shared<RecordingSoundPlayer>();
            made.environment.debugLogPath = folder.filePath(u"debug.log"_s);
            made.environment.temporaryFolder = folder.path();
            return made;
        };
        {
            NuvraApp app(options());
            app.show();
            // Qt quits by default once the last window closes, and the second run still needs this
            // QApplication.
            QApplication::setQuitOnLastWindowClosed(false);
            ContentView* content = app.mainWindow().contentView();
            QTRY_VERIFY_WITH_TIMEOUT(
                test::presentedSheet(*content) && test::presentedSheet(*content)->isVisible(), 10000);
            QVERIFY(content->showOnboarding());
            // A QPointer turns null when the dialog is deleted, which is how the end of the wizard
            // is noticed below. The raw pointers found inside the sheet have no such guard and
            // must not be used after that.
            QPointer<QDialog> sheet = test::presentedSheet(*content);
            auto* wizard = sheet->findChild<OnboardingView*>();
            QVERIFY(wizard);
            auto* nextButton = wizard->findChild<QPushButton*>(u"nextButton"_s);
            auto* slide = wizard->findChild<QVariantAnimation*>(u"stepSlide"_s);
            QVERIFY(nextButton && slide);
            // Presses the button and waits for the slide between steps to stop, so that the next
            // step's controls are clicked where they come to rest. False when the animation still
            // runs at qWaitFor's default timeout.
            const auto next = [nextButton, slide] {
                QTest::mouseClick(nextButton, Qt::LeftButton);
                return QTest::qWaitFor([slide] { return slide->state() != QAbstractAnimation::Running; });
            };
            saveSheet(app, sheet, u"onboarding-step0"_s);

            // The notes folder, through the folder chooser.
            QVERIFY(next());
            QTest::mouseClick(wizard->findChild<QPushButton*>(u"chooseFolderButton"_s), Qt::LeftButton);
            QFileDialog* dialog = nullptr;
            QVERIFY(QTest::qWaitFor([&] {
                dialog = sheet->findChild<QFileDialog*>(u"meetingsFolderDialog"_s);
                return dialog && dialog->isVisible();
            }));
            // The folder is picked by name from its parent, and Return in the file name field
            // accepts it. That field belongs to Qt's own dialog, not to a native one.
            dialog->setDirectory(QFileInfo(notes).absolutePath());
            dialog->selectFile(notes);
            QTest::keyClick(dialog->findChild<QLineEdit*>(u"fileNameEdit"_s), Qt::Key_Return);
            QTRY_VERIFY(!sheet->findChild<QFileDialog*>());

            // The test microphone, once the list has arrived. The sheet reads the list from its first
            // showing, so it may have come before this step or come while the step shows: what counts
            // is the choice on the step, not a signal that may have gone by before anyone listened.
            const auto testMicrophone = [wizard]() -> QRadioButton* {
                for (QRadioButton* button : wizard->findChildren<QRadioButton*>())
                    if (button->text() == u"Nuvra-Test-Microphone"_s)
                        return button;
                return nullptr;
            };
            QVERIFY(next());
            QTRY_VERIFY_WITH_TIMEOUT(testMicrophone(), 20000);
            QRadioButton* microphone = testMicrophone();
            // A radio button answers clicks on its indicator and label, not on the whole width it
            // may be stretched to, so the click lands near the left edge instead of the centre.
            QTest::mouseClick(microphone, Qt::LeftButton, {}, QPoint(8, microphone->height() / 2));

            // Past the calendar to the AI step: OpenAI and its key.
            QVERIFY(next());
            QVERIFY(next());
            auto* provider = wizard->findChild<QComboBox*>(u"providerPicker"_s);
            provider->showPopup();
            QTRY_VERIFY(provider->view()->isVisible());
            // The row is taken from the order of allAIProviderTypes, so the picker has to list the
            // providers in that same order; the aiProvider check at the end would show a mismatch.
            const int openAI = int(allAIProviderTypes().indexOf(AIProviderType::openAI));
            QTest::mouseClick(provider->view()->viewport(), Qt::LeftButton, {},
                              provider->view()->visualRect(provider->model()->index(openAI, 0)).center());
            QTRY_VERIFY(!provider->view()->isVisible());
            auto* key = wizard->findChild<QLineEdit*>(u"keyField"_s);
            QTest::mouseClick(key, Qt::LeftButton);
            QTest::keyClicks(key, u"sk-onboarded"_s);
            // Steps count from 0, and four presses have led here: folder 1, microphone 2, calendar
            // 3, AI 4.
            saveSheet(app, sheet, u"onboarding-step4"_s);

            // The persona, then the end.
            QVERIFY(next());
            auto* persona = wizard->findChild<QPlainTextEdit*>(u"personaField"_s);
            QTest::mouseClick(persona->viewport(), Qt::LeftButton);
            QTest::keyClicks(persona, u"Product Manager at a SaaS startup"_s);
            QVERIFY(next());
            QCOMPARE(nextButton->text(), u"Get Started"_s);
            saveSheet(app, sheet, u"onboarding-step6"_s);
            // Clicked directly rather than through next, whose wait would read the slide animation
            // when the sheet around it may already be gone.
            QTest::mouseClick(nextButton, Qt::LeftButton);
            QTRY_VERIFY(!sheet);
            QVERIFY(!content->showOnboarding());

            AppSettings& settings = app.settings();
            // The key reaches the keyring by a write of its own; without this wait the load below
            // could run before it is done.
            settings.waitForKeychainWrites();
            QVERIFY(settings.hasCompletedOnboarding());
            QCOMPARE(settings.vaultPath(), notes);
            QCOMPARE(settings.meetingsSubfolder(), QString());
            QCOMPARE(settings.selectedMicID(), std::optional<QString>(SpeechFixture::testMicrophone()));
            QCOMPARE(settings.aiProvider(), AIProviderType::openAI);
            // No step of the walk picks a model; this one is expected along with the provider.
            QCOMPARE(settings.aiModel(), u"gpt-4o"_s);
            QCOMPARE(settings.copilotPersona(), u"Product Manager at a SaaS startup"_s);
            QCOMPARE(keyring.load(apiKeyAccount(AIProviderType::openAI)).value(), u"sk-onboarded"_s);
        }

        // The next run over the same preferences offers nothing.
        NuvraApp again(options());
        QVERIFY(again.settings().hasCompletedOnboarding());
        again.show();
        ContentView* content = again.mainWindow().contentView();
        QVERIFY(QTest::qWaitForWindowExposed(&again.mainWindow()));
        // An absence gives no event to wait for, so both conditions have to hold throughout half a
        // second.
        QVERIFY(test::holdsFor(
            500, [&] { return !content->showOnboarding() && !test::presentedSheet(*content); }));
        // Leaves no test key behind. A check that fails earlier returns before this line, so the
        // removal at the start is needed too.
        QVERIFY(keyring.remove(apiKeyAccount(AIProviderType::openAI)).hasValue());
    }
};

NUVRA_TEST(OnboardingFlowTest)
#include "OnboardingFlowTest.moc"
