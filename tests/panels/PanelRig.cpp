#include "PanelRig.h"

#include "MemoryKeychain.h"
#include "RecordingTestKit.h"
#include "ScriptedRecognitionEngine.h"
#include "StandInEnvironment.h"

#include "core/ConsentStore.h"
#include "panels/CompactView.h"

#include <QCoro/QCoroTask>
#include <QTest>
#include <QVBoxLayout>

namespace nuvra::test {

PanelRig::PanelRig() {
    recordRecordingConsent(scope.defaults());
    settings = std::make_unique<AppSettings>(scope.defaults(), std::make_shared<MemoryKeychain>());
    audio = std::make_shared<FakeAudioSystem>();
    // The callback holds its own share of the m_recognition box, so each new recognizer replaces
    // the last one there and recognition gives the latest.
    sessionManager = std::make_unique<SessionManager>(
        standInEnvironment(audio, scope.defaults(), folder,
                           [latest = m_recognition](const std::shared_ptr<ScriptedRecognitionEngine>& made) {
                               *latest = made;
                           }));
    recording = std::make_unique<RecordingActions>(*sessionManager, *settings, notifications);
    windows = std::make_unique<WindowDirectory>();
    // Both makers capture this rig, so the directory must not outlive it. The compact window
    // deletes itself on closing, which the QPointer notices.
    windows->setMaker(AppWindow::compact, [this]() -> QWidget* {
        openedWindows.append(WindowDirectory::identifier(AppWindow::compact));
        auto* window = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
        window->setWindowTitle(QStringLiteral("Compact View"));
        window->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new CompactView(*sessionManager, *settings, *recording, *windows,
                                          [this] { mainWindowRequests.append(sessionManager->phase()); }));
        window->resize(420, 400);
        compactWindow = window;
        return window;
    });
    windows->setMaker(AppWindow::settings, [this]() -> QWidget* {
        openedWindows.append(WindowDirectory::identifier(AppWindow::settings));
        auto* window = new QWidget;
        window->setWindowTitle(QStringLiteral("Settings"));
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->resize(200, 100);
        return window;
    });
}

PanelRig::~PanelRig() {
    windows.reset();
    // A stop started by a button may still be finishing; a recording still running is ended as
    // quitting would, and its loops end on a later turn of the event loop than the stop.
    (void)QTest::qWaitFor([this] { return sessionManager->phase() != SessionManager::Phase::processing; },
                          10000);
    // A recording the rig started may still be opening its parts; a phase a test set has none.
    if (startedRecording && sessionManager->phase() == SessionManager::Phase::recording)
        (void)waitForSetUp(*sessionManager);
    // Taken while the session manager still exists, as they are waited for after it has gone.
    const auto loops = recordingLoops(*sessionManager);
    if (sessionManager->phase() == SessionManager::Phase::recording)
        QCoro::waitFor(sessionManager->stopRecording(*settings));
    // The actions refer to the session manager and so go before it.
    recording.reset();
    sessionManager.reset();
    (void)QTest::qWaitFor([&] { return allEnded(loops); }, 5000);
}

bool PanelRig::startRecording() {
    // Set before the start, so the destructor waits for the set-up even when this call reports
    // false.
    startedRecording = true;
    sessionManager->startRecording(*settings, QString());
    return sessionManager->phase() == SessionManager::Phase::recording && waitForSetUp(*sessionManager);
}

QWidget* PanelRig::openCompactWindow() {
    // The maker fills compactWindow while open runs.
    windows->open(AppWindow::compact);
    return compactWindow;
}

Suggestion suggestionOf(SuggestionCategory category, const QString& text) {
    return Suggestion::create(category, text, 0.8);
}

} // namespace nuvra::test
