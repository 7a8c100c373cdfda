/*
 * Turns a posted name into the signal of that name by comparing it with the header's constants in
 * turn. Directly connected slots have run by the time post returns. A new notification needs a
 * constant, a signal and a branch here.
 */
#include "ui/AppNotifications.h"

#include "ui/UiLog.h"

namespace nuvra {

namespace {

const ComponentLog console = uiLog("AppNotifications");

} // namespace

void AppNotifications::post(const QString& name) {
    if (name == openMeetingSearchName) {
        Q_EMIT openMeetingSearch();
    } else if (name == openCompactViewName) {
        Q_EMIT openCompactView();
    } else if (name == openMeetingHistoryName) {
        Q_EMIT openMeetingHistory();
    } else if (name == hotkeyChangedName) {
        Q_EMIT hotkeyChanged();
    } else if (name == sendFeedbackMailName) {
        Q_EMIT sendFeedbackMail();
    } else if (name == sendBugReportMailName) {
        Q_EMIT sendBugReportMail();
    } else {
        console.warning().noquote() << "Unknown notification:" << name;
    }
}

} // namespace nuvra
