#pragma once

#include "app/HotkeyManager.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>

namespace nuvra {

class AppNotifications;
class AppSettings;
class NotificationService;
class RecordingPermissions;
class UpcomingMeetings;

// The start-up work of the application, run each time the main window appears: (1) the speech
// permission, (2) the global hot key, (3) crash reporting when it is enabled, (4) the appearance,
// (5) the notification permission and (6) a read of the upcoming meetings, which asks for calendar
// access and gives the tray its next event. The steps run one after the other, each permission awaited before
// the next step; no step stops the sequence, a refusal or an error only leaves that step's result out. Every
// outcome is logged as
// "[Launch] ...". Main thread.
class LaunchSequence : public QObject {
    Q_OBJECT

public:
    // What the sequence works on; the application owns all of it and outlives the sequence.
    struct Parts {
        AppSettings& settings;
        HotkeyManager& hotkeys;
        AppNotifications& notifications;
        NotificationService& notificationService;
        UpcomingMeetings& upcomingMeetings;
        std::shared_ptr<RecordingPermissions> permissions;
        // What the hot key runs.
        HotkeyManager::Callback toggle;
    };

    explicit LaunchSequence(Parts parts, QObject* parent = nullptr);

    // One run of the six steps; the task ends when the last step has.
    QCoro::Task<> run();

Q_SIGNALS:
    void finished();

private:
    QCoro::Task<> requestSpeech();
    void setUpHotkey();
    void setUpCrashReporting();
    QCoro::Task<> lookUpCalendar();

    Parts m_parts;
    bool m_observesHotkeyChanges = false;
};

} // namespace nuvra
