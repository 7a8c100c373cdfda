/*
 * Lays out a consent notice in one of two variants, chosen by m_readOnly while the view is built.
 * When consent is still to be given, there is a check box, a cancel button and an enable button
 * that follows the box; a click on the latter stores the acknowledgement and then calls onEnable.
 * When read-only, it shows the time of a stored acknowledgement, if there is one, and a Done
 * button. The view never closes itself: that is left to the owner's actions, which run through
 * call() so that they may delete it.
 */
#include "settings/LiveChatDisclosureView.h"

#include "core/ConsentStore.h"
#include "settings/NoticeParts.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace nuvra {

namespace {

// The platform's standard blue, green and purple, as the bullets' marks use them.
const QColor standardBlue(0, 122, 255);
const QColor standardGreen(52, 199, 89);
const QColor standardPurple(175, 82, 222);

// One point of the disclosure: a small coloured symbol beside the first line of its text.
QWidget* disclosureBullet(const QString& symbol, const QColor& color, const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* label = NoticeParts::bodyLabel(text, row);
    // Scaled from the label's own font, so that the bullets follow its size: 13 points become
    // 12.35. This relies on a font sized in points, since pointSizeF() is -1 for one sized in
    // pixels.
    QFont callout = label->font();
    callout.setPointSizeF(callout.pointSizeF() * 0.95);
    label->setFont(callout);

    // The symbol is drawn 12 pixels large in a column of 16. The fixed column makes the texts of
    // the bullets start at the same place, whatever the shape of their symbols.
    constexpr int iconSize = 12;
    constexpr int frameWidth = 16;
    auto* icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("bulletIcon"));
    SymbolIcon::tag(icon, symbol);
    icon->setPixmap(SymbolIcon::icon(symbol, color).pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Moved down to sit beside the first line of text.
    icon->setContentsMargins(0, 3, 0, 0);
    icon->setFixedWidth(frameWidth);

    return NoticeParts::bulletRow(row, icon, label);
}

} // namespace

LiveChatDisclosureView::LiveChatDisclosureView(const QString& providerName, bool readOnly, Actions actions,
                                               UserDefaults defaults, QWidget* parent)
    : QWidget(parent)
    , m_readOnly(readOnly)
    , m_actions(std::move(actions))
    , m_defaults(std::move(defaults)) {
    setObjectName(QStringLiteral("LiveChatDisclosureView"));
    setMinimumSize(500, 420);

    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);

    // The disclosure scrolls; the divider and the button bar below it stay in view.
    auto* scrollArea = NoticeParts::scrollArea(this);
    scrollArea->setObjectName(QStringLiteral("disclosureScrollArea"));
    // Only the scroll area has a stretch, so it takes all the height that the divider and the
    // button bar leave.
    pageLayout->addWidget(scrollArea, 1);

    // Made without a parent; the scroll area becomes its owner in setWidget() below.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("disclosureContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(20);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 8, 0, 0);
    header->setSpacing(10);
    // A 28-point light glyph stands about 34 pixels tall.
    auto* icon =
        NoticeParts::headerIcon(QStringLiteral("bubble.left.and.text.bubble.right.fill"), 34, content);
    icon->setObjectName(QStringLiteral("headerIcon"));
    header->addWidget(icon, 0, Qt::AlignVCenter);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Live Chat sends transcript data to your AI provider"), content);
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setWordWrap(true);
    QFont headline = title->font();
    headline.setPointSizeF(headline.pointSizeF() * 1.1);
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    titles->addWidget(title);
    if (m_readOnly) {
        // Without a stored time the header shows the title alone, even in the read-only variant.
        if (const auto timestamp = liveChatAcknowledgedTimestamp(m_defaults)) {
            m_acknowledged = NoticeParts::acknowledgedLabel(*timestamp, content);
            titles->addWidget(m_acknowledged);
        }
    }
    header->addLayout(titles, 1);
    column->addLayout(header);

    auto* explanation = new QVBoxLayout;
    explanation->setSpacing(14);
    // The provider's name is the owner's text, shown as it stands (plain text).
    m_explanation = NoticeParts::bodyLabel(
        QStringLiteral(
            "When Live Chat is enabled, your questions and the current meeting transcript are sent to "
            "your configured AI provider (%1) for processing. This happens each time you send a "
            "message.")
            .arg(providerName),
        content);
    m_explanation->setObjectName(QStringLiteral("explanationLabel"));
    explanation->addWidget(m_explanation);

    auto* bullets = new QVBoxLayout;
    bullets->setSpacing(10);
    // The three kinds of provider are listed whichever one is configured; providerName goes only
    // into the text above.
    bullets->addWidget(disclosureBullet(
        QStringLiteral("cloud.fill"), standardBlue,
        QStringLiteral("Cloud providers (Anthropic, OpenAI, Google, xAI, OpenRouter): your transcript and "
                       "questions are transmitted to third-party servers governed by that provider's privacy "
                       "policy."),
        content));
    bullets->addWidget(disclosureBullet(
        QStringLiteral("desktopcomputer"), standardGreen,
        QStringLiteral("Local provider (Ollama): all processing stays on your device."), content));
    bullets->addWidget(disclosureBullet(QStringLiteral("terminal"), standardPurple,
                                        QStringLiteral("Claude CLI: processing uses your Anthropic Max "
                                                       "subscription and is subject to Anthropic's privacy "
                                                       "policy."),
                                        content));
    explanation->addLayout(bullets);
    explanation->addWidget(NoticeParts::bodyLabel(
        QStringLiteral("Nuvra does not store or process your chat messages. They are sent directly from your "
                       "device to your AI provider using your API key."),
        content));
    column->addLayout(explanation);

    column->addWidget(NoticeParts::divider(content));

    // A read-only view asks for nothing, so it gets no check box, and m_checkBox must not be used
    // there.
    if (!m_readOnly) {
        const auto toggleRow = NoticeParts::acknowledgementRow(
            QStringLiteral("I understand that Live Chat sends my transcript data to my AI provider."),
            content);
        // The box is kept apart from its row, because the enable button's state and its click
        // handler both depend on it.
        m_checkBox = toggleRow.box;
        column->addLayout(toggleRow.layout);
    }
    // Takes the spare height, so that a notice shorter than the view stays at the top.
    column->addStretch();
    // Comes after the content has its layout: QScrollArea sizes the widget when it is set, and one
    // that gets its layout later may not show.
    scrollArea->setWidget(content);

    pageLayout->addWidget(NoticeParts::divider(this));

    auto* buttonBar = new QHBoxLayout;
    buttonBar->setContentsMargins(28, 14, 28, 14);
    // Has to test the same condition as the check box above, because the other branch connects to
    // m_checkBox.
    if (m_readOnly) {
        buttonBar->addStretch();
        m_doneButton = new QPushButton(QStringLiteral("Done"), this);
        m_doneButton->setObjectName(QStringLiteral("doneButton"));
        // In a dialog, the Return key then presses Done. The consent variant marks neither of its
        // buttons as the default.
        m_doneButton->setDefault(true);
        StyleKit::makeProminent(m_doneButton, NuvraTheme::accent(), StyleKit::ControlSize::large);
        buttonBar->addWidget(m_doneButton);
        connect(m_doneButton, &QPushButton::clicked, this, [this] { call(m_actions.onDone); });
    } else {
        m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
        m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
        StyleKit::makeBordered(m_cancelButton);
        buttonBar->addWidget(m_cancelButton);
        buttonBar->addStretch();
        m_enableButton = new QPushButton(QStringLiteral("Enable Live Chat"), this);
        m_enableButton->setObjectName(QStringLiteral("enableButton"));
        StyleKit::makeProminent(m_enableButton, NuvraTheme::accent(), StyleKit::ControlSize::large);
        // toggled reports changes only, so the state that goes with an unchecked box is set here.
        m_enableButton->setEnabled(false);
        buttonBar->addWidget(m_enableButton);

        // Works in both directions: clearing the box disables the button again.
        connect(m_checkBox, &QCheckBox::toggled, m_enableButton, &QPushButton::setEnabled);
        connect(m_cancelButton, &QPushButton::clicked, this, [this] { call(m_actions.onCancel); });
        connect(m_enableButton, &QPushButton::clicked, this, [this] {
            // The box is read once more at the click, so that nothing is stored without the mark,
            // whatever state the button is in.
            if (!m_checkBox->isChecked())
                return;
            // Written first, so the owner already finds the acknowledgement inside onEnable.
            acknowledgeLiveChat(m_defaults);
            // Has to stay the last statement, since the view and its members may be gone when it
            // returns.
            call(m_actions.onEnable);
        });
    }
    pageLayout->addLayout(buttonBar);
}

// An action left empty is skipped, and its button then does nothing more. No member may be used
// after the callback, for the same reason that the copy is made.
void LiveChatDisclosureView::call(const std::function<void()>& action) {
    // Called through a copy: the owner may delete this view, and with it the member, inside it.
    if (const auto callback = action)
        callback();
}

} // namespace nuvra
