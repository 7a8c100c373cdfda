// The real application, run in this process on the test session's X server: the consent notice
// and the onboarding at first start, a whole meeting started and stopped with the global hot key while
// another application has the focus (the test microphone fed with espeak-ng speech, PocketSphinx, an Ollama
// client talking to a loopback server, the vault on disk, the session's notification service), and
// a shortcut changed in the settings. The next calendar event comes from a calendar of the test's
// own in the session's Evolution Data Server. Screenshots of the screens go to the build's artifacts.
#include "ContentViewProbe.h"
#include "LoopbackHttpServer.h"
#include "NamedChild.h"
#include "NotificationListener.h"
#include "OtherApplication.h"
#include "RecordingTestKit.h"
#include "SessionManagerTestSeam.h"
#include "SessionNeeds.h"
#include "SettingsScope.h"
#include "SpeechFixture.h"
#include "TestCalendar.h"
#include "TestRunner.h"
#include "TrayParts.h"

#include "app/HotkeyManager.h"
#include "app/LaunchSequence.h"
#include "app/MainWindow.h"
#include "app/NuvraApp.h"
#include "app/TrayController.h"
#include "core/AppSettings.h"
#include "core/ConsentStore.h"
#include "engine/RecordingPermissions.h"
#include "engine/SoundPlayer.h"
#include "settings/OnboardingView.h"
#include "settings/RecordingConsentView.h"
#include "ui/AppNotifications.h"
#include "ui/ProcessingStepsView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace nuvra;
using namespace nuvra::test;
using namespace Qt::StringLiterals;

namespace {

constexpr auto summaryPromptStart = "You are a meeting assistant. Given the transcript below, produce:";
// Long enough for the processing screen to walk through all three of its steps.
constexpr int summaryHeldMs = 8000;

QByteArray ollamaReply(const QString& content) {
    const nlohmann::json body = {{"model", "llama3.2"},
                                 {"message", {{"role", "assistant"}, {"content", content.toStdString()}}},
                                 {"done", true}};
    return QByteArray::fromStdString(body.dump());
}

Reply answer(const RecordedRequest& request) {
    if (request.pathOnly() != "/api/chat"_L1)
        return Reply::json(404, R"({"error":"not found"})");
    const nlohmann::ordered_json body = request.orderedJson();
    const bool summary = !body.is_discarded() && body.contains("messages") && !body["messages"].empty() &&
                         QString::fromStdString(body["messages"][0].value("content", std::string()))
                             .startsWith(QLatin1String(summaryPromptStart));
    if (summary)
        return Reply::json(200, ollamaReply(u"## Summary\n- The project is on schedule.\n\n## Action Items\n"
                                            u"- [ ] Ada: finish the report by Friday\n"_s))
            .withDelay(summaryHeldMs);
    const nlohmann::json suggestions = {
        {"suggestions", {{{"category", "question"}, {"text", "Who owns the report?"}, {"confidence", 0.9}}}}};
    return Reply::json(200, ollamaReply(QString::fromStdString(suggestions.dump())));
}

bool debugLogHas(const QString& path, const QString& text) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(text);
}

// Presses keys through the X server, as the user's keyboard would.
bool press(const QString& keys) {
    QProcess xdotool;
    xdotool.start(u"xdotool"_s, {u"key"_s, keys});
    if (!xdotool.waitForFinished(30000) || xdotool.exitCode() != 0) {
        qWarning().noquote() << "xdotool key" << keys << "failed:" << xdotool.readAllStandardError();
        return false;
    }
    return true;
}

bool saveScreens(NuvraApp& app, const QString& screen) {
    const QString folder = QStringLiteral(NUVRA_SCREENSHOT_DIR);
    if (!QDir().mkpath(folder))
        return false;
    const AppearanceMode before = app.settings().appearanceMode();
    const std::pair<AppearanceMode, QString> modes[] = {{AppearanceMode::light, u"light"_s},
                                                        {AppearanceMode::dark, u"dark"_s}};
    for (const auto& [mode, name] : modes) {
        app.settings().setAppearanceMode(mode);
        QCoreApplication::processEvents();
        const QString file = folder + u"/"_s + screen + u"-"_s + name + u".png"_s;
        if (!app.mainWindow().grab().save(file, "PNG")) {
            qWarning().noquote() << "Could not write" << file;
            return false;
        }
    }
    app.settings().setAppearanceMode(before);
    return true;
}

} // namespace

class ApplicationShellTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        const QString lack = whatTheSessionLacks({.microphone = true, .xdotool = true});
        QVERIFY2(lack.isEmpty(), qPrintable(lack));
    }

    void aMeetingFromFirstStartToTheVaultByHotKey() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString vault = folder.filePath(u"vault"_s);
        const QString debugLog = folder.filePath(u"debug.log"_s);
        QVERIFY(QDir().mkpath(vault));
        const QString speech = SpeechFixture::speak(
            {{u"The project is on schedule and the budget is approved."_s,
              u"We need to finish the report by Friday."_s, u"This is a test of speech recognition."_s},
             1.0,
             0.5,
             48000,
             1},
            folder.path(), u"meeting"_s);
        QVERIFY(!speech.isEmpty());

        LoopbackHttpServer server;
        QVERIFY(server.listen());
        server.setHandler(answer);
        NotificationListener listener;
        QVERIFY2(listener.isListening(), qPrintable(listener.errorString()));

        // The next meeting in the user's calendar, which the launch hands to the tray.
        QString error;
        auto calendar =
            TestCalendar::createLocalCalendar(u"Shell "_s + QUuid::createUuid().toString(), &error);
        QVERIFY2(calendar, qPrintable(error));
        const QDateTime inHalfAnHour = QDateTime::currentDateTimeUtc().addSecs(30 * 60);
        QVERIFY2(!calendar
                      ->addEvent(u"BEGIN:VEVENT\r\nSUMMARY:Budget review\r\nDTSTART:"_s +
                                     TestCalendar::utc(inHalfAnHour) + u"\r\nDTEND:"_s +
                                     TestCalendar::utc(inHalfAnHour.addSecs(1800)) + u"\r\nEND:VEVENT\r\n"_s,
                                 &error)
                      .isEmpty(),
                 qPrintable(error));

        SettingsScope scope;
        NuvraApp::Options options;
        options.defaults = scope.defaults();
        options.environment.soundPlayer = std::make_shared<RecordingSoundPlayer>();
        options.environment.debugLogPath = debugLog;
        options.environment.temporaryFolder = folder.path();
        NuvraApp app(std::move(options));
        AppSettings& settings = app.settings();
        settings.setAiProvider(AIProviderType::ollama);
        settings.setOllamaBaseURL(server.baseUrl().toString());
        settings.setAiModel(u"llama3.2"_s);
        settings.setVaultURL(QUrl::fromLocalFile(vault));
        settings.setSelectedMicID(SpeechFixture::testMicrophone());
        settings.setSuggestionIntervalSeconds(2);
        settings.setCalendarEnabled(true);
        settings.setEnabledCalendarIDs({calendar->id()});
        SessionManager& manager = app.sessionManager();
        QSignalSpy launched(&app.launchSequence(), &LaunchSequence::finished);

        app.show();
        // This process is the test too: a window closed on the way must not end its event loops.
        QApplication::setQuitOnLastWindowClosed(false);
        ContentView* content = app.mainWindow().contentView();
        QVERIFY(content);

        // First start: the consent notice comes first, and nothing records before it is accepted.
        QTRY_VERIFY_WITH_TIMEOUT(
            test::presentedSheet(*content) && test::presentedSheet(*content)->isVisible(), 10000);
        QVERIFY(content->showConsentScreen());
        auto* consent = test::presentedSheet(*content)->findChild<RecordingConsentView*>();
        QVERIFY(consent);
        QCOMPARE(namedChild<QPushButton>(*consent, "mainButton")->text(), u"I Understand — Let’s Go"_s);
        QVERIFY(!namedChild<QPushButton>(*consent, "mainButton")->isEnabled());
        QCheckBox* box = namedChild<QCheckBox>(*consent, "acknowledgementBox");
        QStyleOptionButton option;
        option.initFrom(box);
        QTest::mouseClick(box, Qt::LeftButton, {},
                          box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center());
        QVERIFY(box->isChecked());
        QVERIFY(namedChild<QPushButton>(*consent, "mainButton")->isEnabled());
        QTest::mouseClick(namedChild<QPushButton>(*consent, "mainButton"), Qt::LeftButton);
        QTRY_VERIFY(!content->showConsentScreen());
        // The onboarding follows at once; the settings made above stay as they are when it is
        // walked through untouched.
        QTRY_VERIFY(content->showOnboarding());
        auto* onboarding = test::presentedSheet(*content)->findChild<OnboardingView*>();
        QVERIFY(onboarding);
        auto* next = onboarding->findChild<QPushButton*>(QStringLiteral("nextButton"));
        QVERIFY(next);
        // Each press moves one step, even while the last one still slides.
        for (int step = 0; step < OnboardingView::totalSteps - 1; ++step)
            QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(next->text(), QStringLiteral("Get Started"));
        QTest::mouseClick(next, Qt::LeftButton);
        QTRY_VERIFY(!test::presentedSheet(*content) || !test::presentedSheet(*content)->isVisible());
        QVERIFY(settings.hasCompletedOnboarding());
        QCOMPARE(settings.vaultPath(), vault);
        QVERIFY(hasRecordingConsent(scope.defaults()));
        QCOMPARE(manager.phase(), SessionManager::Phase::idle);
        QVERIFY(test::phaseScreen(*content) && test::phaseScreen(*content)->isVisible());

        QTRY_COMPARE_WITH_TIMEOUT(launched.size(), 1, 30000);
        QVERIFY(app.hotkeyManager().isRegistered());
        // The tray's "Up Next" and the idle screen offer the same meeting.
        const auto shownRows = [menu = trayMenuOf(app.tray())] {
            QStringList rows;
            for (const QAction* row : menu->actions()) {
                if (row->isVisible())
                    rows.append(row->text());
            }
            return rows;
        };
        QTRY_VERIFY_WITH_TIMEOUT(shownRows().contains(u"Up Next"_s), 20000);
        QVERIFY(shownRows().contains(u"Budget review"_s));
        auto* prepareTitle = test::phaseScreen(*content)->findChild<QLabel*>(u"prepareTitle"_s);
        QVERIFY(prepareTitle);
        QCOMPARE(prepareTitle->text(), u"Budget review"_s);
        QVERIFY(saveScreens(app, u"idle"_s));
        QCOMPARE(app.tray().toolTip(), u"Nuvra"_s);

        test::OtherApplication other;
        QVERIFY2(other.start(), "The other application's window did not take the focus.");
        QTRY_VERIFY(!app.mainWindow().isActiveWindow());

        QVERIFY(press(u"ctrl+shift+k"_s));
        QTRY_COMPARE_WITH_TIMEOUT(manager.phase(), SessionManager::Phase::recording, 30000);
        QTRY_VERIFY(app.tray().toolTip().startsWith(u"Nuvra — Recording"_s));
        QVERIFY(manager.session().title.isEmpty());

        // Speech played before the capture reads the microphone would be lost.
        QTRY_VERIFY_WITH_TIMEOUT(debugLogHas(debugLog, u"Audio buffer #1,"_s), 30000);
        QVERIFY(SpeechFixture::playAndWait(speech, 60000));
        QTRY_VERIFY_WITH_TIMEOUT(!manager.session().utterances.isEmpty(), 60000);
        QVERIFY(saveScreens(app, u"recording"_s));

        QVERIFY(press(u"ctrl+shift+k"_s));
        QTRY_COMPARE_WITH_TIMEOUT(manager.phase(), SessionManager::Phase::processing, 30000);
        QTRY_VERIFY(app.mainWindow().findChild<ProcessingStepsView*>());
        // Goes with the screen when the review replaces it.
        QPointer<ProcessingStepsView> steps = app.mainWindow().findChild<ProcessingStepsView*>();
        QSignalSpy stepped(steps.get(), &ProcessingStepsView::currentStepChanged);
        QCOMPARE(steps->currentStep(), 0);
        QVERIFY(saveScreens(app, u"processing"_s));
        // The steps walk on while the summary is still being written.
        QTRY_VERIFY_WITH_TIMEOUT(steps && steps->currentStep() == 2, 15000);
        QCOMPARE(manager.phase(), SessionManager::Phase::processing);
        QCOMPARE(stepped.size(), 2);
        QCOMPARE(stepped.at(0).at(0).toInt(), 1);
        QCOMPARE(stepped.at(1).at(0).toInt(), 2);

        QTRY_COMPARE_WITH_TIMEOUT(manager.phase(), SessionManager::Phase::review, 90000);
        QCOMPARE(app.tray().toolTip(), u"Nuvra"_s);
        QCOMPARE(manager.session().summary, u"- The project is on schedule."_s);
        const QFileInfoList files =
            QDir(settings.meetingsFolderURL()->toLocalFile()).entryInfoList({u"*.md"_s}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QFile file(files.first().filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString note = QString::fromUtf8(file.readAll());
        QVERIFY2(note.contains(u"\n## Summary\n\n- The project is on schedule.\n"_s), qPrintable(note));
        QVERIFY2(note.contains(u"- [ ] Ada: finish the report by Friday"_s), qPrintable(note));
        QTRY_VERIFY_WITH_TIMEOUT(!listener.received().isEmpty(), 10000);
        QCOMPARE(listener.received().first().summary, u"Summary Ready"_s);
    }

    // A shortcut recorded in the settings moves the hot key at once: the old combination does
    // nothing any more and the new one toggles.
    void aChangedShortcutMovesTheHotKey() {
        SettingsScope scope;
        recordRecordingConsent(scope.defaults());
        NuvraApp::Options options;
        options.defaults = scope.defaults();
        options.environment.soundPlayer = std::make_shared<RecordingSoundPlayer>();
        options.environment.permissions = refusingSpeech();
        NuvraApp app(std::move(options));
        app.settings().setHasCompletedOnboarding(true);
        SessionManager& manager = app.sessionManager();

        // Each start request is refused for the speech permission; counting the refusals counts the
        // presses that reached the session manager.
        int startRequests = 0;
        connect(&manager, &SessionManager::startErrorChanged, this, [&manager, &startRequests] {
            if (!manager.startError())
                return;
            ++startRequests;
            SessionManagerTestSeam::setStartError(manager, std::nullopt);
        });

        QSignalSpy launched(&app.launchSequence(), &LaunchSequence::finished);
        app.show();
        QApplication::setQuitOnLastWindowClosed(false);
        QTRY_COMPARE_WITH_TIMEOUT(launched.size(), 1, 30000);
        // A window shown again (from the tray) runs the launch again, which grabs the key again.
        app.mainWindow().hide();
        app.showMainWindow();
        QTRY_COMPARE_WITH_TIMEOUT(launched.size(), 2, 30000);
        QVERIFY(app.hotkeyManager().isRegistered());
        test::OtherApplication other;
        QVERIFY2(other.start(), "The other application's window did not take the focus.");

        QVERIFY(press(u"ctrl+shift+k"_s));
        QTRY_COMPARE_WITH_TIMEOUT(startRequests, 1, 10000);

        app.settings().setHotkeyKeyCode(38);           // J
        app.settings().setHotkeyModifiers(256 + 2048); // Ctrl+Alt here
        app.notifications().post(AppNotifications::hotkeyChangedName);
        QVERIFY(app.hotkeyManager().isRegistered());

        QVERIFY(press(u"ctrl+shift+k"_s));
        QVERIFY(press(u"ctrl+alt+j"_s));
        QTRY_VERIFY_WITH_TIMEOUT(startRequests >= 2, 10000);
        // Presses arrive in order, so an old combination still grabbed would have counted before a
        // marker pressed after them reaches a grab of its own.
        HotkeyManager marker;
        bool marked = false;
        marker.registerHotkey(46, 256 + 512 + 2048, [&marked] { marked = true; }); // Ctrl+Shift+Alt+M
        QVERIFY(marker.isRegistered());
        QVERIFY(press(u"ctrl+shift+alt+m"_s));
        QTRY_VERIFY_WITH_TIMEOUT(marked, 10000);
        QCOMPARE(startRequests, 2);
        QCOMPARE(manager.phase(), SessionManager::Phase::idle);
    }
};

NUVRA_TEST(ApplicationShellTest)
#include "ApplicationShellTest.moc"
