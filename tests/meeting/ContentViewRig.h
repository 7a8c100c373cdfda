#pragma once

#include "FakeAudioSystem.h"
#include "MemoryKeychain.h"
#include "ScriptedRecognitionEngine.h"
#include "SettingsScope.h"

#include "core/AppSettings.h"
#include "core/MeetingSession.h"
#include "engine/CrashRecovery.h"
#include "engine/SessionManager.h"
#include "library/MeetingSearchService.h"
#include "meeting/ContentView.h"
#include "services/CalendarService.h"
#include "services/OAuthService.h"
#include "services/UpcomingMeetings.h"
#include "ui/AppNotifications.h"
#include "ui/RecordingActions.h"
#include "ui/WindowDirectory.h"

#include <QMainWindow>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

// The main window's surroundings for its tests: preferences in a temporary folder, a real settings
// store (keys in memory), a real session manager that never records (its debug log and temporary
// files in the test's folder), the application's notification centre and recording actions, and a
// window directory whose windows are bare, with a record of every window the content opened.
namespace nuvra::test {

class ContentViewRig {
public:
    ContentViewRig();
    ~ContentViewRig();
    ContentViewRig(const ContentViewRig&) = delete;
    ContentViewRig& operator=(const ContentViewRig&) = delete;

    // The first-run acknowledgements as a returning user has them.
    void giveConsent();
    void completeOnboarding();
    // A crash copy as a recording killed mid-way leaves it.
    void storeCrashCopy(const QByteArray& copy);
    void storeCrashCopy(const MeetingSession& session) { storeCrashCopy(session.encode()); }
    bool hasCrashCopy() const;

    // Makes the session manager anew over the engine's stand-ins (a scripted audio device and
    // recognizer, both permissions granted, no sounds, notices kept in memory), so the window's
    // buttons can start, reconnect and stop real recordings. Call before makeView(). A recording
    // still running when the rig goes is stopped first. A recording saves its crash copy every
    // crashCopyInterval.
    void recordOnStandIns(std::chrono::milliseconds crashCopyInterval = CrashRecovery::defaultInterval);
    // Waits until a started recording has its capture and loops running; false when it did not.
    bool waitForRecordingSetUp() const;

    // A new main-window content, top-level, not shown.
    std::unique_ptr<ContentView> makeView();
    // A new content as the main window holds it, for its geometry: under a menu bar, in a window of
    // `size` that allows no less than 700 × 500; not shown. The window owns the content.
    std::unique_ptr<QMainWindow> makeMainWindow(QSize size);

    QTemporaryDir folder;
    SettingsScope scope;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<SessionManager> sessionManager;
    MeetingSearchService library;
    // The desktop's calendar (the test session's Evolution Data Server), read as the application reads
    // it for the idle screen.
    CalendarService calendar;
    std::unique_ptr<UpcomingMeetings> upcomingMeetings;
    AppNotifications notifications;
    // The actions over the latest session manager.
    std::unique_ptr<RecordingActions> recording;
    // The onboarding's sign-in, over keys in memory.
    OAuthService oauth{std::make_shared<MemoryKeychain>()};
    WindowDirectory windows;
    // The identifier of every window the directory made.
    QStringList openedWindows;
    // The stand-in audio device after recordOnStandIns(): every capture it opened.
    std::shared_ptr<test::FakeAudioSystem> audio;
    // The recognizer of the latest recording after recordOnStandIns(), which says what a test tells it.
    std::shared_ptr<test::ScriptedRecognitionEngine> recognizer;
};

// A meeting cut off while recording: started, two utterances, no end.
MeetingSession interruptedMeeting();

// Where `widget` lies in `ancestor`.
QRect rectIn(const QWidget* widget, const QWidget* ancestor);

// The radius of the corners that a rounded panel paints, read from its pixels: a corner of radius r
// leaves r²(1 − π/4) of its square uncovered. The panel alone, without its shadow or controls.
double paintedCornerRadius(QWidget& panel);

// Saves what `window` shows as <name>-light.png and <name>-dark.png among the tests' screenshots.
bool saveScreens(QWidget& window, const QString& name);

// A data column "phase" with a row for each of the session manager's phases, in their order, for a
// test of what holds in every one.
void addRowForEveryPhase();

} // namespace nuvra::test
