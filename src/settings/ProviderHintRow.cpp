/*
 * Shows a short hint with an optional link beside it. The constructor makes both without content,
 * and showProvider fills them and can be called again whenever the choice changes.
 */
#include "settings/ProviderHintRow.h"

#include "settings/SettingsTabPage.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace nuvra {

ProviderHintRow::ProviderHintRow(QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_hint = SettingsTabPage::captionLabel(QString());
    m_hint->setObjectName(QStringLiteral("providerHelp"));
    row->addWidget(m_hint, 1);
    m_link = new QPushButton;
    m_link->setObjectName(QStringLiteral("keyPageLink"));
    m_link->setFlat(true);
    m_link->setCursor(Qt::PointingHandCursor);
    StyleKit::makeLink(m_link, NuvraTheme::accent());
    SettingsTabPage::scaleFont(m_link, SettingsTabPage::captionScale);
    row->addWidget(m_link, 0, Qt::AlignTop);
    // Connected once: the handler reads m_page at the click, so it opens the page of the provider
    // shown last.
    connect(m_link, &QPushButton::clicked, this, [this] {
        if (m_page)
            QDesktopServices::openUrl(*m_page);
    });
}

// A relative address such as "keys/new" has an empty host and gives "Get key".
QString ProviderHintRow::keyPageLinkText(const QUrl& page) {
    const QString host = page.host();
    return host.isEmpty() ? QStringLiteral("Get key") : host;
}

void ProviderHintRow::showProvider(AIProviderType provider) {
    m_hint->setText(setupHint(provider));
    m_page = apiKeyURL(provider);
    // Without a page the link is only hidden; its old text and tooltip stay until a provider with
    // a page replaces them.
    m_link->setVisible(m_page.has_value());
    if (m_page) {
        m_link->setText(keyPageLinkText(*m_page));
        m_link->setToolTip(m_page->toString());
    }
}

} // namespace nuvra
