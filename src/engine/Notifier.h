#pragma once

#include "core/Result.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace nuvra {

// One notification as the user sees it. It always plays the desktop's default sound.
struct NotificationContent {
    // Stable for a reminder ("meeting-…"), fresh for a one-off notice ("summary-…").
    QString identifier;
    QString title;
    QString body;
    // "MEETING_REMINDER" or "SUMMARY_READY": lets the desktop group or style them.
    QString categoryIdentifier;

    friend bool operator==(const NotificationContent&, const NotificationContent&) = default;
};

// Where notifications go: the desktop's notification service by default (DBusNotifier); tests and
// other desktops may hand the notification service their own.
class Notifier {
public:
    virtual ~Notifier() = default;

    // Whether notifications may be shown; an error when the desktop could not be asked.
    virtual QCoro::Task<Result<bool>> requestAuthorization() = 0;
    // Shows the notification now and does not wait for the desktop's answer; failures are only logged.
    virtual void post(const NotificationContent& content) = 0;
};

} // namespace nuvra
