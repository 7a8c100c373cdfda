#include "settings/SettingsView.h"

#include "settings/AISettingsTab.h"
#include "settings/AudioSettingsTab.h"
#include "settings/GeneralSettingsTab.h"
#include "settings/IntegrationsSettingsTab.h"
#include "settings/PrivacySettingsTab.h"
#include "settings/ShortcutsSettingsTab.h"
#include "ui/SymbolIcon.h"

#include <QFontInfo>
#include <QKeyEvent>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace nuvra {

SettingsView::SettingsView(const SettingsDependencies& dependencies, QWidget* parent)
    : QWidget(parent)
    , m_dependencies(dependencies)
    , m_tabs(new QTabWidget(this)) {
    setObjectName(QStringLiteral("SettingsView"));
    m_tabs->setObjectName(QStringLiteral("settingsTabs"));
    m_tabs->setDocumentMode(true);
    m_tabs->setFixedSize(tabAreaSize(font()));

    const auto add = [this](QWidget* tab, const QString& title, const QString& symbol) {
        SymbolIcon::tag(tab, symbol);
        m_tabs->addTab(tab, SymbolIcon::icon(symbol), title);
    };
    add(new GeneralSettingsTab(m_dependencies), QStringLiteral("General"), QStringLiteral("gearshape"));
    add(new AudioSettingsTab(m_dependencies), QStringLiteral("Audio"), QStringLiteral("waveform"));
    add(new AISettingsTab(m_dependencies), QStringLiteral("AI"), QStringLiteral("brain.head.profile"));
    add(new ShortcutsSettingsTab(m_dependencies), QStringLiteral("Shortcuts"), QStringLiteral("keyboard"));
    add(new IntegrationsSettingsTab(m_dependencies), QStringLiteral("Integrations"), QStringLiteral("link"));
    add(new PrivacySettingsTab(m_dependencies), QStringLiteral("Privacy"), QStringLiteral("hand.raised"));
    m_tabs->setCurrentIndex(0);

    // The tab area is centred, with 8 of padding above it only.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabs, 0, Qt::AlignHCenter | Qt::AlignTop);

    // Closed with the keys desktop dialogs close with: Ctrl+W here, Escape in keyPressEvent.
    auto* closeShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    closeShortcut->setContext(Qt::WindowShortcut);
    connect(closeShortcut, &QShortcut::activated, this, [this] { window()->close(); });
}

QSize SettingsView::tabAreaSize(const QFont& font) {
    constexpr QSize designed(640, 520);
    // The forms were laid out against a 13-pixel body; the font's real size on screen counts, so a
    // larger point size and a higher resolution of the desktop's text both widen the area.
    constexpr qreal designedBodyPixels = 13;
    const qreal scale = std::max(1.0, QFontInfo(font).pixelSize() / designedBodyPixels);
    return QSize(qRound(designed.width() * scale), qRound(designed.height() * scale));
}

void SettingsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        m_tabs->setFixedSize(tabAreaSize(font()));
}

void SettingsView::keyPressEvent(QKeyEvent* event) {
    // Escape closes the window only when nothing inside took it: an open list of a combo box closes
    // first, and the shortcut recorder, while it listens, takes it to end the listening. A shortcut
    // would fire before either of them.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        window()->close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace nuvra
