#pragma once

#include <QObject>
#include <QString>

namespace nuvra {

// The application's own notification centre: the few names that one part of the application posts
// and another answers, so that a menu command need not know which window opens what. The
// application makes one and hands it to every window and controller by constructor. Main thread.
class AppNotifications : public QObject {
    Q_OBJECT

public:
    static inline const QString openMeetingSearchName = QStringLiteral("openMeetingSearch");
    static inline const QString openCompactViewName = QStringLiteral("openCompactView");
    static inline const QString openMeetingHistoryName = QStringLiteral("openMeetingHistory");
    static inline const QString hotkeyChangedName = QStringLiteral("hotkeyChanged");
    // The feedback and bug-report mail drafts, which the application composes.
    static inline const QString sendFeedbackMailName = QStringLiteral("sendFeedbackMail");
    static inline const QString sendBugReportMailName = QStringLiteral("sendBugReportMail");

    using QObject::QObject;

    // Emits the signal of that name; an unknown name is ignored (and logged).
    void post(const QString& name);

Q_SIGNALS:
    void openMeetingSearch();
    void openCompactView();
    void openMeetingHistory();
    void hotkeyChanged();
    void sendFeedbackMail();
    void sendBugReportMail();
};

} // namespace nuvra
