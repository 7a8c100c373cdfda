#include "settings/SettingsView.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace nuvra {

SettingsView::SettingsView(AppSettings& settings, AppNotifications& notifications, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_notifications(notifications) {
    setObjectName(QStringLiteral("SettingsView"));
    setMinimumSize(500, 400);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("settingsTabs"));
    tabs->setDocumentMode(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs);
}

} // namespace nuvra
