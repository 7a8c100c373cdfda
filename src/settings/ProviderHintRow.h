#pragma once

#include "core/AIProviderType.h"

#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace nuvra {

// The line under an AI provider picker: the provider's setup hint in caption size and the tertiary
// colour, then a link to the page where its key is made, labelled with the page's host ("Get key"
// for an address without one) and opening it in the browser; no link for a provider without a page.
class ProviderHintRow : public QWidget {
    Q_OBJECT

public:
    explicit ProviderHintRow(QWidget* parent = nullptr);

    void showProvider(AIProviderType provider);

    // The link text of a key page: its host, or "Get key" for an address without one.
    static QString keyPageLinkText(const QUrl& page);

private:
    QLabel* m_hint;
    QPushButton* m_link;
    std::optional<QUrl> m_page;
};

} // namespace nuvra
