#pragma once

#include "FakeAudioSystem.h"
#include "SettingsScope.h"

#include "core/AppSettings.h"
#include "core/Suggestion.h"
#include "engine/SessionManager.h"
#include "ui/AppNotifications.h"
#include "ui/RecordingActions.h"
#include "ui/WindowDirectory.h"

#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>

// The live panels' surroundings in their tests: preferences in a temporary folder with the
// recording consent given, a real settings store (keys in memory), and a real session manager over
// the engine's stand-ins (a scripted audio device and recognizer, both permissions granted, no
// sounds), so the panels' buttons start, pause and stop real recordings. It also plays the
// application's part around the panels: the shared recording actions, and a window directory that
// makes the compact window as the scene windows do (a frameless top-level window, deleted when
// closed) and a bare settings window; it counts the requests to bring the main window forward.
namespace nuvra::test {

class ScriptedRecognitionEngine;

class PanelRig {
public:
    PanelRig();
    ~PanelRig();
    PanelRig(const PanelRig&) = delete;
    PanelRig& operator=(const PanelRig&) = delete;

    // Starts a recording and waits until its capture and loops run; false when it did not.
    bool startRecording();
    // The compact window, open and shown, as the application opens it.
    QWidget* openCompactWindow();
    // The scripted recognizer under the latest recording, which the test makes speak; null before
    // the first start.
    std::shared_ptr<ScriptedRecognitionEngine> recognition() const { return *m_recognition; }

    QTemporaryDir folder;
    SettingsScope scope;
    std::unique_ptr<AppSettings> settings;
    std::shared_ptr<FakeAudioSystem> audio;
    std::unique_ptr<SessionManager> sessionManager;
    AppNotifications notifications;
    std::unique_ptr<RecordingActions> recording;
    std::unique_ptr<WindowDirectory> windows;
    // The identifier of every window the directory made.
    QStringList openedWindows;
    QPointer<QWidget> compactWindow;
    bool startedRecording = false;
    // Each request to bring the main window forward, with the phase it came in.
    QList<SessionManager::Phase> mainWindowRequests;

private:
    std::shared_ptr<std::shared_ptr<ScriptedRecognitionEngine>> m_recognition =
        std::make_shared<std::shared_ptr<ScriptedRecognitionEngine>>();
};

Suggestion suggestionOf(SuggestionCategory category, const QString& text);

} // namespace nuvra::test
