#pragma once

#include "ui/CardFrame.h"

#include <QPointer>
#include <QString>

#include <optional>

class QLabel;
class QPropertyAnimation;
class QToolButton;

namespace nuvra {

// The titled card of each block of the review: a header with an optional chevron that folds the
// content, the symbol and the title, and a "Copy" button that puts the card's text on the clipboard
// with a short "Copied!"; below it the content the caller hands in. An elevated card adds a stroke
// and a soft shadow in its accent colour around the card look.
class SectionCard : public CardFrame {
    Q_OBJECT
    Q_PROPERTY(bool isExpanded READ isExpanded NOTIFY isExpandedChanged)

public:
    static constexpr int copiedMs = 1500;
    static constexpr int foldMs = 200;

    // Takes `content` into the card. The copy button exists only for a copy text that is not empty.
    SectionCard(const QString& title, const QString& icon, const QColor& accentColor, bool elevated,
                const std::optional<QString>& copyText, bool collapsible, QWidget* content,
                QWidget* parent = nullptr);

    bool isExpanded() const { return m_isExpanded; }

    QToolButton* copyButton() const { return m_copyButton; }
    QWidget* content() const { return m_content; }

    // The chevron's action and the copy button's.
    void toggleExpanded();
    void copy();

Q_SIGNALS:
    void isExpandedChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setShowCopied(bool shown);
    void refreshCopyButton();
    void refreshChevron();

    bool m_elevated;
    bool m_collapsible;
    std::optional<QString> m_copyText;
    bool m_isExpanded = true;
    bool m_showCopied = false;
    QLabel* m_titleLabel = nullptr;
    QToolButton* m_chevron = nullptr;
    QToolButton* m_copyButton = nullptr;
    QWidget* m_content = nullptr;
    QPointer<QPropertyAnimation> m_fold;
};

} // namespace nuvra
