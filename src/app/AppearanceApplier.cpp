/*
 * Two stored inputs, the mode from apply() and the desktop scheme last received over D-Bus, meet
 * in show(), which picks the palette from both. The scheme arrives by two routes, the reply to
 * askDesktop() and the SettingChanged signal; both go through schemeFromValue() into
 * setDesktopScheme(). It is stored in every mode but shown only in system mode, so a desktop
 * change cannot override a fixed light or dark choice.
 */
#include "app/AppearanceApplier.h"

#include "app/AppLog.h"
#include "ui/NuvraTheme.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace nuvra {

namespace {

const ComponentLog console = appLog("Appearance");

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

} // namespace

AppearanceApplier::AppearanceApplier(QString portalService, QObject* parent)
    : QObject(parent)
    , m_portalService(std::move(portalService)) {
    // Starts from the palette already in use, so the first show() emits darkChanged only if its
    // result differs.
    m_dark = NuvraTheme::isDark(QApplication::palette());
    // Without a session bus (or a portal) the palette simply stays as chosen.
    const bool following = QDBusConnection::sessionBus().connect(
        m_portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
        SLOT(onSettingChanged(QDBusMessage)));
    if (!following)
        console.debug() << "Not following the desktop's colour scheme: no session bus.";
}

void AppearanceApplier::apply(AppearanceMode mode) {
    m_mode = mode;
    // Shown at once with the last known scheme; in system mode the reply to askDesktop() arrives
    // later and may change the palette again.
    show();
    // The desktop may have changed its mind while we were not following it.
    if (mode == AppearanceMode::system)
        askDesktop();
}

void AppearanceApplier::askDesktop() {
    auto message = QDBusMessage::createMethodCall(m_portalService, portalPath, settingsInterface,
                                                  QStringLiteral("Read"));
    message << appearanceNamespace << colorSchemeKey;
    // The call is asynchronous, so a slow portal does not block the main thread. The watcher is a
    // child of this object and goes with it if no reply has come by then.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        // Deferred because the watcher is still emitting the signal that runs this lambda.
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError()) {
            // Most desktops without a portal: Nuvra's light palette stays.
            console.debug().noquote()
                << "No colour-scheme preference from the desktop:" << reply.error().message();
            // m_desktopScheme keeps its last value, which is noPreference if the desktop has never
            // answered.
            return;
        }
        setDesktopScheme(schemeFromValue(reply.value().variant()));
    });
}

void AppearanceApplier::onSettingChanged(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    // The count is tested first because the indexing below relies on it.
    if (arguments.size() == 3 && arguments[0].toString() == appearanceNamespace &&
        arguments[1].toString() == colorSchemeKey)
        setDesktopScheme(schemeFromValue(arguments[2]));
}

AppearanceApplier::DesktopScheme AppearanceApplier::schemeFromValue(const QVariant& value) {
    // Older portals wrap the value in one more variant.
    QVariant inner = value;
    // Unwraps to any depth: for a 1 inside two variants, askDesktop() removes the outer one, this
    // loop the inner, and the 1 gives dark.
    while (inner.canConvert<QDBusVariant>() && inner.userType() == qMetaTypeId<QDBusVariant>())
        inner = inner.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = inner.toUInt(&ok);
    if (!ok)
        return DesktopScheme::noPreference;
    if (scheme == 1)
        return DesktopScheme::dark;
    if (scheme == 2)
        return DesktopScheme::light;
    return DesktopScheme::noPreference;
}

void AppearanceApplier::setDesktopScheme(DesktopScheme scheme) {
    m_desktopScheme = scheme;
    if (m_mode == AppearanceMode::system)
        show();
}

void AppearanceApplier::show() {
    bool dark = false;
    switch (m_mode) {
    case AppearanceMode::light:
        QApplication::setPalette(NuvraTheme::lightPalette());
        break;
    case AppearanceMode::dark:
        QApplication::setPalette(NuvraTheme::darkPalette());
        dark = true;
        break;
    case AppearanceMode::system:
        switch (m_desktopScheme) {
        case DesktopScheme::dark:
            QApplication::setPalette(NuvraTheme::darkPalette());
            dark = true;
            break;
        case DesktopScheme::light:
        case DesktopScheme::noPreference:
            // Nuvra's own light palette rather than the toolkit's stock grey, which would make
            // "System" look unlike "Light" and the sheets grey over the warm window.
            QApplication::setPalette(NuvraTheme::lightPalette());
            break;
        }
        break;
    }
    // m_dark is updated before the signal, so a slot that calls isDark() reads the new value.
    // Going from dark to system on a dark desktop emits nothing.
    if (dark != m_dark) {
        m_dark = dark;
        Q_EMIT darkChanged();
    }
}

} // namespace nuvra
