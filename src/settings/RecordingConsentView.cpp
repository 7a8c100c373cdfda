/*
 * Builds a scrolling notice above a fixed button bar, in one of two forms chosen at construction.
 * In the accepting form a checkbox unlocks the main button, and a click stores the consent and
 * then calls the owner. In the read-only form there is no checkbox, the stored date is shown if
 * there is one, and the button just calls the owner. The view never closes itself; that is left to
 * the callback.
 */
#include "settings/RecordingConsentView.h"

#include "core/ConsentStore.h"
#include "settings/NoticeParts.h"
#include "settings/SettingsLog.h"
#include "ui/AtmosphericBackground.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace nuvra {

namespace {

const ComponentLog console = settingsLog("RecordingConsent");

// One point of the notice: an accent dot beside the first line of its text.
QWidget* bulletPoint(const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* label = NoticeParts::bodyLabel(text, row);

    constexpr int dotSize = 6;
    // The image has 12 by 12 real pixels at a ratio of 2, so it covers 6 by 6 layout units and
    // stays sharp on dense screens. The ratio is set before the painter starts, which lets the
    // circle be drawn in layout units.
    QPixmap dotImage(dotSize * 2, dotSize * 2);
    dotImage.setDevicePixelRatio(2);
    dotImage.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is handed to the label; a pixmap
        // should not be copied while it is still being painted on.
        QPainter painter(&dotImage);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(NuvraTheme::accent());
        painter.drawEllipse(QRectF(0, 0, dotSize, dotSize));
    }
    // Moved down to sit beside the middle of the first line of text whatever the font.
    const int drop = std::max(0, (label->fontMetrics().height() - dotSize) / 2);
    auto* dot = new QLabel(row);
    dot->setPixmap(dotImage);
    dot->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // The dot sits at the bottom of a label made taller by the drop. With a font height of 18 the
    // drop is (18 - 6) / 2 = 6, so the label is 12 tall and the dot fills 6 to 12, its centre at
    // 9, half the line. A font lower than the dot gives a drop of 0.
    dot->setFixedSize(dotSize, dotSize + drop);

    return NoticeParts::bulletRow(row, dot, label);
}

} // namespace

// The form is fixed here for the life of the view. The defaults are taken by value and kept as a
// member, because the accepting form writes through them later, at the click.
RecordingConsentView::RecordingConsentView(bool readOnly, std::function<void()> onAccept,
                                           UserDefaults defaults, QWidget* parent)
    : QWidget(parent)
    , m_readOnly(readOnly)
    , m_onAccept(std::move(onAccept))
    , m_defaults(std::move(defaults)) {
    setObjectName(QStringLiteral("RecordingConsentView"));
    setMinimumSize(540, 480);

    // The notice scrolls; the divider and the button bar below it stay in view.
    auto* page = new QWidget(this);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);

    auto* scrollArea = NoticeParts::scrollArea(page);
    scrollArea->setObjectName(QStringLiteral("noticeScrollArea"));
    // The viewport has a fill of its own besides that of the content widget, so both have to be
    // switched off for the background to show through.
    scrollArea->viewport()->setAutoFillBackground(false);
    pageLayout->addWidget(scrollArea, 1);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("noticeContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(24);

    // Header: the shield and the title, with the date of the acknowledgement in the read-only form.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 8, 0, 0);
    header->setSpacing(12);
    // A 32-point light glyph stands about 40 pixels tall.
    auto* icon = NoticeParts::headerIcon(QStringLiteral("exclamationmark.shield.fill"), 40, content);
    icon->setObjectName(QStringLiteral("shieldIcon"));
    header->addWidget(icon, 0, Qt::AlignVCenter);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Before You Record"), content);
    title->setObjectName(QStringLiteral("titleLabel"));
    title->setFont(NuvraTheme::displayFont());
    titles->addWidget(title);
    // The date is looked up only in the read-only form, and the title stands alone when no consent
    // has been stored.
    if (m_readOnly) {
        if (const auto timestamp = recordingConsentTimestamp(m_defaults)) {
            titles->addWidget(NoticeParts::acknowledgedLabel(*timestamp, content));
        }
    }
    header->addLayout(titles, 1);
    column->addLayout(header);

    auto* notice = new QVBoxLayout;
    notice->setSpacing(16);
    notice->addWidget(NoticeParts::bodyLabel(
        QStringLiteral("Nuvra records and transcribes meetings and conversations on this computer."),
        content));
    notice->addWidget(NoticeParts::bodyLabel(
        QStringLiteral(
            "Recording laws vary by location. Many U.S. states \u2014 including but not limited to "
            "California, Illinois, Washington, Florida, Pennsylvania, Maryland, Connecticut, "
            "Michigan, Montana, Nevada, New Hampshire, and Oregon \u2014 and countries worldwide "
            "require the consent of all parties before a conversation may be recorded."),
        content));
    auto* agree = NoticeParts::bodyLabel(QStringLiteral("By using Nuvra, you agree that:"), content);
    QFont agreeFont = agree->font();
    agreeFont.setWeight(QFont::Medium);
    agree->setFont(agreeFont);
    notice->addWidget(agree);

    auto* bullets = new QVBoxLayout;
    bullets->setContentsMargins(4, 0, 0, 0);
    bullets->setSpacing(12);
    bullets->addWidget(
        bulletPoint(QStringLiteral("You are solely responsible for understanding the recording "
                                   "laws that apply to you and your meeting participants."),
                    content));
    bullets->addWidget(bulletPoint(QStringLiteral("You will notify all participants and obtain any legally "
                                                  "required consent before starting a recording."),
                                   content));
    bullets->addWidget(bulletPoint(QStringLiteral("Nuvra does not obtain consent on your behalf and is not "
                                                  "responsible for your compliance with recording laws."),
                                   content));
    notice->addLayout(bullets);
    column->addLayout(notice);

    column->addWidget(NoticeParts::divider(content));

    // Only this form assigns m_checkBox, so code that uses it must stay on the accepting side of
    // the m_readOnly test.
    if (!m_readOnly) {
        const auto toggleRow = NoticeParts::acknowledgementRow(
            QStringLiteral("I understand I am responsible for complying with all applicable recording laws "
                           "and obtaining consent from meeting participants."),
            content);
        m_checkBox = toggleRow.box;
        column->addLayout(toggleRow.layout);
    }
    // Takes up spare height, so in a tall window the notice stays together at the top and its
    // paragraphs are not spread apart.
    column->addStretch();
    // Done once the layout is in place, as QScrollArea expects. The content was made without a
    // parent, and this call hands it to the scroll area.
    scrollArea->setWidget(content);
    // A scroll area paints its content opaque; the notice lets the page's tint show through.
    content->setAutoFillBackground(false);

    pageLayout->addWidget(NoticeParts::divider(page));

    auto* buttonBar = new QHBoxLayout;
    buttonBar->setContentsMargins(32, 16, 32, 16);

    m_learnMoreButton = new QPushButton(QStringLiteral("Learn more about recording consent laws"), page);
    m_learnMoreButton->setObjectName(QStringLiteral("learnMoreButton"));
    const QString arrow = QStringLiteral("arrow.up.right");
    SymbolIcon::tag(m_learnMoreButton, arrow);
    m_learnMoreButton->setIcon(SymbolIcon::icon(arrow, NuvraTheme::accent()));
    m_learnMoreButton->setIconSize(QSize(10, 10));
    m_learnMoreButton->setFlat(true);
    m_learnMoreButton->setCursor(Qt::PointingHandCursor);
    // The arrow follows the words, as a link's mark does.
    m_learnMoreButton->setLayoutDirection(Qt::RightToLeft);
    QFont captionFont = m_learnMoreButton->font();
    // Scales from the button's own size, so the link follows the platform font: 10 points become
    // 8.5.
    captionFont.setPointSizeF(captionFont.pointSizeF() * 0.85);
    m_learnMoreButton->setFont(captionFont);
    StyleKit::makeLink(m_learnMoreButton, NuvraTheme::accent());
    connect(m_learnMoreButton, &QPushButton::clicked, this, [] {
        // A page that cannot be opened leaves only a log line, and the notice stays as it was.
        if (!QDesktopServices::openUrl(consentURL::recordingLaws()))
            console.warning().noquote() << "No browser opened" << consentURL::recordingLaws().toString();
    });
    buttonBar->addWidget(m_learnMoreButton);
    buttonBar->addStretch();

    m_mainButton = new QPushButton(
        m_readOnly ? QStringLiteral("Done") : QStringLiteral("I Understand \u2014 Let\u2019s Go"), page);
    m_mainButton->setObjectName(QStringLiteral("mainButton"));
    // In a dialog, Enter presses the default button. While the button is disabled in the accepting
    // form, Enter does not get past the checkbox.
    m_mainButton->setDefault(true);
    StyleKit::makeProminent(m_mainButton, NuvraTheme::accent(), StyleKit::ControlSize::large);
    buttonBar->addWidget(m_mainButton);
    pageLayout->addLayout(buttonBar);

    // This branch stores nothing, so reading the notice again leaves the date of the first
    // acknowledgement unchanged.
    if (m_readOnly) {
        connect(m_mainButton, &QPushButton::clicked, this, [this] {
            // Called through a copy: the owner may delete this view, and with it the member, inside it.
            if (const auto callback = m_onAccept)
                callback();
        });
    } else {
        // toggled reports changes only, so the locked starting state has to be set by hand. From
        // then on the button follows the box both ways: clearing the tick locks it again.
        m_mainButton->setEnabled(false);
        connect(m_checkBox, &QCheckBox::toggled, m_mainButton, &QPushButton::setEnabled);
        connect(m_mainButton, &QPushButton::clicked, this, [this] {
            // The box is asked again at the point of writing, so storing the consent depends on
            // the tick itself and not just on the button's enabled state.
            if (!m_checkBox->isChecked())
                return;
            // Written first, so the owner already finds the consent inside onAccept.
            recordRecordingConsent(m_defaults);
            // Called through a copy: the owner may delete this view, and with it the member, inside it.
            if (const auto callback = m_onAccept)
                callback();
        });
    }

    // StackAll keeps both layers visible, with the current one on top. The first widget added
    // becomes current by default, which would be the background, so the page is made current
    // explicitly; otherwise the background would lie over the notice and its buttons.
    auto* stack = new QStackedLayout(this);
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(new AtmosphericBackground(this));
    stack->addWidget(page);
    stack->setCurrentWidget(page);
}

} // namespace nuvra
