/*
 * Takes the application through its start-up steps as a chain of coroutines: run() awaits the
 * speech, notification and calendar steps and calls the others directly between them. Each await
 * may hand control back to the event loop, and the sequence can be destroyed meanwhile, so a
 * guarded pointer is tested before members are used again. Steps pass no results to each other;
 * what they learn goes to the log or stays in the services held in m_parts.
 */
#include "app/LaunchSequence.h"

#include "app/AppLog.h"
#include "app/CrashHandler.h"
#include "core/AppSettings.h"
#include "engine/NotificationService.h"
#include "engine/RecordingPermissions.h"
#include "services/UpcomingMeetings.h"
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
    // The pointer lives in the coroutine's frame, not in the object, so it can still be tested
    // after the object is gone. It reads null then, and the run ends without emitting finished().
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

    console.info() << "Finished";
    Q_EMIT finished();
}

QCoro::Task<> LaunchSequence::requestSpeech() {
    // The answer is only logged: the session manager looks at the permission when a recording starts.
    const std::shared_ptr<RecordingPermissions> permissions = m_parts.permissions;
    if (!permissions)
        co_return;
    // The local shared pointer keeps the permissions alive across this wait even if the sequence
    // goes, and nothing after it touches a member.
    const AuthorizationStatus status = co_await permissions->requestSpeechAuthorization();
    console.info().noquote() << "Speech recognition:" << statusName(status);
}

void LaunchSequence::setUpHotkey() {
    HotkeyManager& hotkeys = m_parts.hotkeys;
    AppSettings& settings = m_parts.settings;
    // Captures the two services and not the sequence, so the observer below can keep its own copy.
    // It reads isRegistered() when called, so it must come after registerHotkey().
    const auto log = [&hotkeys, &settings](const QString& what) {
        if (!hotkeys.isAvailable()) {
            console.info() << "No global hot key on this desktop (it needs an X11 display)";
            return;
        }
        // The two-string arg() fills %1 and %2 in one pass, then each single arg() takes the
        // lowest marker left: key code 49 and modifiers 768 end as "(key code 49, modifiers 768)".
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
    // A second connection would register and log the key twice for each change. The sequence is
    // the context object, so the connection ends with it.
    connect(&m_parts.notifications, &AppNotifications::hotkeyChanged, this, [&hotkeys, &settings, log] {
        // The new key keeps the action the manager already holds; when that is empty there is
        // nothing to bind, and the change is left alone.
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
    // The application owns the meetings and outlives this sequence.
    UpcomingMeetings& meetings = m_parts.upcomingMeetings;
    auto reading = meetings.reload();
    co_await reading;
    if (!self)
        co_return;
    using Outcome = UpcomingMeetings::Outcome;
    // The outcome and its error text are read from the meetings, not from the awaited task. A
    // successful read may still hold no next event.
    switch (meetings.outcome()) {
    case Outcome::none:
        break;
    case Outcome::calendarOff:
        console.info() << "The calendar is switched off in the settings";
        break;
    case Outcome::accessRefused:
        console.info() << "Calendar access not granted: refused";
        break;
    case Outcome::accessFailed:
        console.info().noquote() << "Calendar access not granted:" << meetings.error();
        break;
    case Outcome::readFailed:
        console.info().noquote() << "Upcoming events could not be read:" << meetings.error();
        break;
    case Outcome::read:
        if (const std::optional<CalendarEvent> next = meetings.nextEvent())
            console.info().noquote() << "Calendar access granted; next event:" << next->title;
        else
            console.info() << "Calendar access granted; no event in the coming day";
        break;
    }
}

} // namespace nuvra
