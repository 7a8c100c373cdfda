/*
 * Shows the global recording hot key in a recorder, and the application's own shortcuts as fixed
 * rows of key caps. A new combination runs from the recorder through recorded() into the settings
 * store, then out as a notification. Changes in the store come back through fillRecorder(),
 * whoever made them. The caption under the recorder follows HotkeyStatus, which is read once at
 * construction and again after each recording.
 */
#include "settings/ShortcutsSettingsTab.h"

#include "core/AppSettings.h"
#include "settings/SettingsLog.h"
#include "ui/AppNotifications.h"
#include "ui/HotkeyStatus.h"
#include "ui/KeyCapGroup.h"
#include "ui/KeyNames.h"
#include "ui/ShortcutRecorderButton.h"
#include "ui/StyleKit.h"

#include <QLabel>
#include <QVBoxLayout>

namespace nuvra {

namespace {

const ComponentLog console = settingsLog("ShortcutsSettings");

} // namespace

// Display data only: the constructor turns these strings into key caps and binds no key to them,
// so changing a row here changes what is shown, not what the keys do. The list is built on the
// first call and the same one is returned afterwards.
const QList<ShortcutsSettingsTab::InAppShortcut>& ShortcutsSettingsTab::inAppShortcuts() {
    static const QList<InAppShortcut> rows{
        {QStringLiteral("Search Meetings"), QStringLiteral("Ctrl+F")},
        {QStringLiteral("Open Settings"), QStringLiteral("Ctrl+,")},
        {QStringLiteral("Compact View"), QStringLiteral("Ctrl+Shift+M")},
    };
    return rows;
}

ShortcutsSettingsTab::ShortcutsSettingsTab(const SettingsDependencies& dependencies, QWidget* parent)
    : SettingsTabPage(parent)
    , m_dependencies(dependencies) {
    setObjectName(QStringLiteral("ShortcutsSettingsTab"));
    AppSettings& settings = m_dependencies.settings;

    QVBoxLayout* global =
        addSection(QStringLiteral("Global Keyboard Shortcuts"), QStringLiteral("globalSection"));
    m_recorder = new ShortcutRecorderButton(int(settings.hotkeyKeyCode()), int(settings.hotkeyModifiers()),
                                            [this] { recorded(); });
    m_recorder->setObjectName(QStringLiteral("hotkeyRecorder"));
    auto* recorderTitle = new QLabel(QStringLiteral("Toggle Recording"));
    recorderTitle->setBuddy(m_recorder);
    global->addLayout(spacedRow(recorderTitle, m_recorder));
    m_notRegistered = captionLabel(QString());
    m_notRegistered->setObjectName(QStringLiteral("notRegisteredCaption"));
    // Orange, as a warning line is.
    StyleKit::setTextColor(m_notRegistered, StyleKit::legible(StyleKit::orange()));
    m_notRegistered->hide();
    global->addWidget(m_notRegistered);
    global->addWidget(
        captionLabel(QStringLiteral("Click the shortcut to record a new one. This works globally, "
                                    "even when Nuvra is in the background or in compact mode.")));

    QVBoxLayout* inApp = addSection(QStringLiteral("In-App Shortcuts"), QStringLiteral("inAppSection"));
    for (const InAppShortcut& row : inAppShortcuts()) {
        auto* label = new QLabel(row.label);
        label->setObjectName(QStringLiteral("shortcutLabel"));
        auto* caps = new KeyCapGroup(shortcutDisplayParts(row.shortcut));
        caps->setObjectName(QStringLiteral("shortcutKeys"));
        inApp->addLayout(spacedRow(label, caps));
    }

    connect(&settings, &AppSettings::hotkeyKeyCodeChanged, this, &ShortcutsSettingsTab::fillRecorder);
    connect(&settings, &AppSettings::hotkeyModifiersChanged, this, &ShortcutsSettingsTab::fillRecorder);
    // Needs the caption made above; a hot key that is already unregistered is thus reported as
    // soon as the tab exists.
    showRegistration();
}

void ShortcutsSettingsTab::recorded() {
    // The recorder holds what the user pressed; the store takes it from there, and only here.
    // Both read first: storing the key code fills the recorder from the store, mask and all.
    const int keyCode = m_recorder->keyCode();
    const int modifiers = m_recorder->modifiers();
    AppSettings& settings = m_dependencies.settings;
    // With Ctrl+A stored and Shift+B recorded, this call can bring fillRecorder() in with B and
    // the old Ctrl; the local copy still holds Shift for the next line.
    settings.setHotkeyKeyCode(keyCode);
    settings.setHotkeyModifiers(modifiers);
    // Posted only after both halves are stored, so a listener that reads the store finds the whole
    // combination, and before the status is read, which would otherwise describe the previous
    // grab.
    m_dependencies.notifications.post(AppNotifications::hotkeyChangedName);
    showRegistration();
    // Asks for the caption's own hidden flag; isVisible() would also be false whenever the window
    // or this tab is not showing.
    if (!m_notRegistered->isHidden())
        console.warning() << "The new hot key is not registered" << m_recorder->keyCode()
                          << m_recorder->modifiers();
}

// Reads both halves whichever signal came, so after two separate changes the second call leaves
// the recorder matching the store.
void ShortcutsSettingsTab::fillRecorder() {
    // Filled while the user is not recording; the recorder's own change signals write nothing.
    if (m_recorder->isRecording())
        return;
    m_recorder->setKeyCode(int(m_dependencies.settings.hotkeyKeyCode()));
    m_recorder->setModifiers(int(m_dependencies.settings.hotkeyModifiers()));
}

// Availability is tested first because a desktop without global keys needs a different explanation
// from a refused combination. When the key is registered the old text stays in place, hidden.
void ShortcutsSettingsTab::showRegistration() {
    const HotkeyStatus& hotkeys = m_dependencies.hotkeys;
    if (!hotkeys.isAvailable()) {
        m_notRegistered->setText(
            QStringLiteral("This desktop offers no global shortcuts: the combination is kept, "
                           "but it cannot start or stop a recording from here."));
    } else if (!hotkeys.isRegistered()) {
        m_notRegistered->setText(
            QStringLiteral("This shortcut could not be registered. Another application may "
                           "be using it: record a different one."));
    }
    m_notRegistered->setVisible(!hotkeys.isAvailable() || !hotkeys.isRegistered());
}

} // namespace nuvra
