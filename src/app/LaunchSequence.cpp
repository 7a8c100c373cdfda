#include "app/LaunchSequence.h"

#include "app/AppLog.h"
#include "app/CrashHandler.h"
#include "core/AppSettings.h"
#include "engine/NotificationService.h"
#include "engine/RecordingPermissions.h"
#include "services/CalendarService.h"
#include "ui/AppNotifications.h"

#include <QPointer>

namespace nuvra {

namespace {

const ComponentLog console = appLog("Launch");

QString statusName(AuthorizationStatus status) {
    switch (status) {
    case AuthorizationStatus::notDetermined:
        return QStringLiteral("not determined");
    case AuthorizationStatus::denied:
        return QStringLiteral("denied");
    case AuthorizationStatus::restricted:
        return QStringLiteral("restricted");
    case AuthorizationStatus::authorized:
        return QStringLiteral("authorized");
    }
    return QStringLiteral("unknown");
}

} // namespace

LaunchSequence::LaunchSequence(Parts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts)) {}

QCoro::Task<> LaunchSequence::run() {
    QPointer self(this);
    console.info() << "Starting";

    co_await requestSpeech();
    if (!self)
        co_return;

    setUpHotkey();
    setUpCrashReporting();

    m_parts.settings.applyAppearance();
    console.info().noquote() << "Appearance applied:" << rawValue(m_parts.settings.appearanceMode());

    co_await m_parts.notificationService.requestAuthorization();
    if (!self)
        co_return;
    console.info().noquote() << "Notifications"
                             << (m_parts.notificationService.authorized() ? "authorized" : "not authorized");

    co_await lookUpCalendar();
    if (!self)
        co_return;

    ++m_finishedRuns;
    console.info() << "Finished";
    Q_EMIT finished();
}

QCoro::Task<> LaunchSequence::requestSpeech() {
    // The answer is only logged: the session manager looks at the permission when a recording starts.
    const std::shared_ptr<RecordingPermissions> permissions = m_parts.permissions;
    if (!permissions)
        co_return;
    const AuthorizationStatus status = co_await permissions->requestSpeechAuthorization();
    console.info().noquote() << "Speech recognition:" << statusName(status);
}

void LaunchSequence::setUpHotkey() {
    HotkeyManager& hotkeys = m_parts.hotkeys;
    AppSettings& settings = m_parts.settings;
    const auto log = [&hotkeys, &settings](const QString& what) {
        if (!hotkeys.isAvailable()) {
            console.info() << "No global hot key on this desktop (it needs an X11 display)";
            return;
        }
        console.info().noquote() << QStringLiteral("%1 %2 (key code %3, modifiers %4)")
                                        .arg(what, hotkeys.isRegistered()
                                                       ? QStringLiteral("registered")
                                                       : QStringLiteral("could not be registered"))
                                        .arg(settings.hotkeyKeyCode())
                                        .arg(settings.hotkeyModifiers());
    };

    hotkeys.registerHotkey(settings.hotkeyKeyCode(), settings.hotkeyModifiers(), m_parts.toggle);
    log(QStringLiteral("Hot key"));

    // One observer for the whole run: every later run registers the key again itself.
    if (m_observesHotkeyChanges)
        return;
    m_observesHotkeyChanges = true;
    connect(&m_parts.notifications, &AppNotifications::hotkeyChanged, this, [&hotkeys, &settings, log] {
        const HotkeyManager::Callback toggle = hotkeys.onToggle();
        if (!toggle)
            return;
        hotkeys.registerHotkey(settings.hotkeyKeyCode(), settings.hotkeyModifiers(), toggle);
        log(QStringLiteral("Changed hot key"));
    });
}

void LaunchSequence::setUpCrashReporting() {
    if (!m_parts.settings.crashReportingEnabled()) {
        console.info() << "Crash reporting is off";
        return;
    }
    CrashHandler::install();
    console.info().noquote() << "Crash reporting on, logs in" << CrashHandler::crashLogFolder();
}

QCoro::Task<> LaunchSequence::lookUpCalendar() {
    QPointer self(this);
    CalendarService& calendar = m_parts.calendar;
    const Result<bool> access = co_await calendar.requestAccess();
    if (!self)
        co_return;
    if (!access || !*access) {
        console.info().noquote() << "Calendar access not granted:"
                                 << (access ? QStringLiteral("refused") : access.error().description());
        co_return;
    }

    const Result<QList<CalendarEvent>> events =
        co_await calendar.upcomingEvents(upcomingEventMinutes, m_parts.settings.enabledCalendarIDs());
    if (!self)
        co_return;
    if (!events) {
        // The tray keeps what it showed: a failed read says nothing about the calendar.
        console.info().noquote() << "Upcoming events could not be read:" << events.error().description();
        co_return;
    }
    std::optional<CalendarEvent> next;
    if (!events->isEmpty())
        next = events->first();
    if (next)
        console.info().noquote() << "Calendar access granted; next event:" << next->title;
    else
        console.info() << "Calendar access granted; no event in the next hour";
    if (m_parts.setUpcomingEvent)
        m_parts.setUpcomingEvent(std::move(next));
}

} // namespace nuvra
