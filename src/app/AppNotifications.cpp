/*
 * Turns a notification's name into the matching Qt signal, at most one per call.
 */
#include "app/AppNotifications.h"

#include <QDebug>

namespace nuvra {

void AppNotifications::post(const QString& name) {
    if (name == openMeetingSearchName) {
        Q_EMIT openMeetingSearch();
    } else if (name == openCompactViewName) {
        Q_EMIT openCompactView();
    } else if (name == openMeetingHistoryName) {
        Q_EMIT openMeetingHistory();
    } else if (name == hotkeyChangedName) {
        Q_EMIT hotkeyChanged();
    } else {
        // Names match exactly, case included, so a misspelt one emits no signal and leaves only
        // this warning.
        qWarning().noquote() << "[AppNotifications] Unknown notification:" << name;
    }
}

} // namespace nuvra
