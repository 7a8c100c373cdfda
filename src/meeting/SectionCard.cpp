/*
 * Builds a titled card around a content widget, with an optional fold button and an optional copy
 * button in its header. Clicks change a flag, m_isExpanded or m_showCopied, and the refresh
 * methods derive icon, text and colour from that flag, so they can be run at any time, as they are
 * after a palette change. Folding animates the content's maximum height and hides the content at
 * the end. An elevated card also gets a tinted shadow and a thin outline.
 */
#include "meeting/SectionCard.h"

#include "meeting/CardShadowEffect.h"
#include "meeting/MaterialPanel.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace nuvra {

namespace {

// Both opacities replace the accent colour's own alpha: 0.2 gives 51 of 255, 0.08 gives 20.
constexpr qreal strokeOpacity = 0.2;
constexpr qreal shadowOpacity = 0.08;
constexpr int shadowBlur = 8;
constexpr int chevronWidth = 12;

} // namespace

SectionCard::SectionCard(const QString& title, const QString& icon, const QColor& accentColor, bool elevated,
                         const std::optional<QString>& copyText, bool collapsible, QWidget* content,
                         QWidget* parent)
    : CardFrame(accentColor, parent)
    , m_elevated(elevated)
    , m_collapsible(collapsible)
    , m_copyText(copyText) {
    setObjectName(QStringLiteral("SectionCard"));
    // The card's padding as the layout's margins rather than the frame's: a layout asks the height
    // of its contents at its size hint's width plus the frame's margins, which for the tall rows
    // views inside is a width they never have.
    setContentsMargins(0, 0, 0, 0);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    if (m_collapsible) {
        m_chevron = new QToolButton(this);
        m_chevron->setObjectName(QStringLiteral("chevronButton"));
        m_chevron->setAutoRaise(true);
        m_chevron->setFixedWidth(chevronWidth + 6);
        m_chevron->setIconSize(QSize(chevronWidth, chevronWidth));
        connect(m_chevron, &QToolButton::clicked, this, &SectionCard::toggleExpanded);
        header->addWidget(m_chevron);
    }
    auto* symbol = StyleKit::symbolLabel(icon, accentColor, 0, this);
    symbol->setObjectName(QStringLiteral("symbol"));
    SymbolIcon::tag(symbol, icon);
    header->addWidget(symbol);
    m_titleLabel = new QLabel(title, this);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setFont(NuvraTheme::sectionTitleFont());
    header->addWidget(m_titleLabel);
    header->addStretch();
    // A missing text and an empty one are treated alike: no button is made, and refreshCopyButton
    // has to cope with its absence.
    if (m_copyText && !m_copyText->isEmpty()) {
        m_copyButton = new QToolButton(this);
        m_copyButton->setObjectName(QStringLiteral("copyButton"));
        m_copyButton->setAutoRaise(true);
        m_copyButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_copyButton->setFont(StyleKit::subheadline(font()));
        m_copyButton->setIconSize(QSize(12, 12));
        connect(m_copyButton, &QToolButton::clicked, this, &SectionCard::copy);
        header->addWidget(m_copyButton);
    }
    column->addLayout(header);

    m_content = content;
    // The card takes ownership of the content by becoming its parent. Null is allowed and gives a
    // card with a header alone, which toggleExpanded then refuses to fold.
    if (m_content) {
        m_content->setParent(this);
        column->addWidget(m_content);
    }

    if (m_elevated) {
        QColor shadowColor = accentColor;
        shadowColor.setAlphaF(shadowOpacity);
        setGraphicsEffect(new CardShadowEffect(shadowColor, cornerRadius, shadowBlur, QPointF(0, 2), this));
    }
    // The buttons were made without icon or text; these calls give them their first look.
    refreshChevron();
    refreshCopyButton();
}

void SectionCard::toggleExpanded() {
    if (!m_collapsible || !m_content)
        return;
    // The flag, the chevron and the signal change at the start of the fold, so a listener hears of
    // the new state while the content is still moving.
    m_isExpanded = !m_isExpanded;
    refreshChevron();
    Q_EMIT isExpandedChanged();

    // Two animations must not drive the same maximum height. Stopping one midway does not emit
    // finished, so an interrupted collapse does not hide content that is opening again.
    if (m_fold)
        m_fold->stop();
    auto* fold = new QPropertyAnimation(m_content, "maximumHeight", this);
    fold->setDuration(foldMs);
    fold->setEasingCurve(QEasingCurve::OutCubic);
    if (m_isExpanded) {
        // Capped at 0 before it is shown, or the content would flash at full height before the
        // first step of the animation.
        m_content->setMaximumHeight(0);
        m_content->show();
        fold->setStartValue(0);
        // The size hint can be zero or, for a widget without one, -1; the end value is kept at 1
        // or more.
        fold->setEndValue(std::max(1, m_content->sizeHint().height()));
        // The cap is lifted once open, because the hint is just an estimate and the content must
        // be free to grow, for example when text wraps in a narrower window.
        connect(fold, &QPropertyAnimation::finished, m_content,
                [content = m_content] { content->setMaximumHeight(QWIDGETSIZE_MAX); });
    } else {
        // Starts from the height on screen, so collapsing a card that is still opening continues
        // from where it is.
        fold->setStartValue(m_content->height());
        fold->setEndValue(0);
        connect(fold, &QPropertyAnimation::finished, m_content, [content = m_content] {
            // Hidden first and uncapped second: the other way round the content could spring back
            // to full height. Lifting the cap leaves no limit behind on the hidden widget.
            content->hide();
            content->setMaximumHeight(QWIDGETSIZE_MAX);
        });
    }
    m_fold = fold;
    fold->start(QAbstractAnimation::DeleteWhenStopped);
}

void SectionCard::copy() {
    if (!m_copyText || m_copyText->isEmpty())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(*m_copyText);
    // A second press while "Copied!" is up does not prolong it: the first press's timer puts the
    // label back, and the second timer then finds nothing to change.
    setShowCopied(true);
    // Each press has its own reset, none cancelled; bound to the card, it dies with it.
    QTimer::singleShot(copiedMs, this, [this] { setShowCopied(false); });
}

void SectionCard::setShowCopied(bool shown) {
    if (m_showCopied == shown)
        return;
    m_showCopied = shown;
    refreshCopyButton();
}

void SectionCard::refreshCopyButton() {
    if (!m_copyButton)
        return;
    const QColor color = m_showCopied ? NuvraTheme::green() : StyleKit::secondaryText(palette());
    const QString symbol = m_showCopied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc");
    m_copyButton->setText(m_showCopied ? QStringLiteral("Copied!") : QStringLiteral("Copy"));
    m_copyButton->setIcon(SymbolIcon::icon(symbol, color));
    SymbolIcon::tag(m_copyButton, symbol);
    // The colour goes into the button's own palette, not the card's, so it does not trigger the
    // card's changeEvent again. Both text roles are set so that the label matches the icon
    // whichever one the style paints with.
    QPalette buttonPalette = m_copyButton->palette();
    buttonPalette.setColor(QPalette::ButtonText, color);
    buttonPalette.setColor(QPalette::WindowText, color);
    m_copyButton->setPalette(buttonPalette);
}

void SectionCard::refreshChevron() {
    if (!m_chevron)
        return;
    const QString symbol = m_isExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
    m_chevron->setIcon(SymbolIcon::icon(symbol, StyleKit::secondaryText(palette())));
    SymbolIcon::tag(m_chevron, symbol);
    m_chevron->setAccessibleName(m_isExpanded ? QStringLiteral("Collapse") : QStringLiteral("Expand"));
}

void SectionCard::changeEvent(QEvent* event) {
    CardFrame::changeEvent(event);
    // Just the chevron and the copy button take colours from the palette; the header symbol and
    // the outline use the accent.
    if (event->type() == QEvent::PaletteChange) {
        refreshChevron();
        refreshCopyButton();
    }
}

void SectionCard::paintEvent(QPaintEvent* event) {
    CardFrame::paintEvent(event);
    if (!m_elevated)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor stroke = accent();
    stroke.setAlphaF(strokeOpacity);
    // Stroked inside the edge: a 1-wide pen centred half a point in.
    painter.setPen(QPen(stroke, 1));
    painter.setBrush(Qt::NoBrush);
    // The corner radius shrinks by the same half point as the rectangle, which keeps the curve
    // parallel to the card's edge. On a 200 by 100 card the line runs from 0.5 to 199.5 across and
    // covers exactly the outermost point.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5,
                            cornerRadius - 0.5);
}

} // namespace nuvra
