#pragma once

#include "core/AppearanceMode.h"

#include <QDBusMessage>
#include <QObject>
#include <QString>

namespace nuvra {

// Puts the appearance setting into effect for the whole application: NuvraTheme's light or dark
// palette, or for "system" whatever the desktop prefers. The settings store holds the setting but
// knows no widgets, so the application hands it this class's apply() at start-up:
//
//     settings.setAppearanceApplier([&applier](AppearanceMode mode) { applier.apply(mode); });
//
// The desktop's preference comes from the freedesktop settings portal
// ("org.freedesktop.appearance" "color-scheme": 1 dark, 2 light, 0 none) and is followed while it
// changes. A desktop that publishes none, or no portal at all, gets the light palette. Main thread
// only; needs a QApplication.
class AppearanceApplier : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ isDark NOTIFY darkChanged)

public:
    static inline const QString defaultPortalService = QStringLiteral("org.freedesktop.portal.Desktop");

    // portalService names the bus service to ask; tests stand up their own under another name.
    explicit AppearanceApplier(QString portalService = defaultPortalService, QObject* parent = nullptr);

    void apply(AppearanceMode mode);

    // Whether what is shown now is dark, for views that paint colours of their own.
    bool isDark() const { return m_dark; }

Q_SIGNALS:
    void darkChanged();

private Q_SLOTS:
    // Any signal of the portal's settings interface; only the colour scheme is of interest.
    void onSettingChanged(const QDBusMessage& message);

private:
    enum class DesktopScheme { noPreference, dark, light };

    void askDesktop();
    void setDesktopScheme(DesktopScheme scheme);
    void show();
    static DesktopScheme schemeFromValue(const QVariant& value);

    QString m_portalService;
    AppearanceMode m_mode = AppearanceMode::system;
    DesktopScheme m_desktopScheme = DesktopScheme::noPreference;
    bool m_dark = false;
};

} // namespace nuvra
