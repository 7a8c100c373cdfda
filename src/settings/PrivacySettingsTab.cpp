/*
 * Builds a page of stacked sections once and then, on every showing, renews only the two parts
 * that depend on the consent store. Links go to the browser through one helper, which logs a
 * failure. The two notices open as sheets through present, which allows one at a time. The
 * notice's closing callback accepts the sheet, and the sheet's finished signal then schedules its
 * deletion, which clears m_sheet and lets the next notice open.
 */
#include "settings/PrivacySettingsTab.h"

#include "core/AppSettings.h"
#include "core/ConsentStore.h"
#include "settings/LiveChatDisclosureView.h"
#include "settings/RecordingConsentView.h"
#include "settings/SettingsLog.h"
#include "ui/LongDate.h"
#include "ui/NuvraTheme.h"
#include "ui/Sheet.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace nuvra {

namespace {

const ComponentLog console = settingsLog("PrivacySettings");

// linkButton leaves the address on the button under this key. The click handler opens its own
// captured copy, so changing the property later does not change which page opens.
const char urlProperty[] = "url";

// The moment is turned into local time before its date is taken, so the day matches the user's
// calendar: 23:30 UTC on the 4th reads as the 5th at UTC+2.
QString dayOf(const QDateTime& moment) {
    return longDateWithoutWeekday(moment.toLocalTime().date());
}

// openUrl returns false when no browser could be started. That is only logged; the user sees no
// message.
void openLink(const QUrl& url) {
    if (!QDesktopServices::openUrl(url))
        console.warning().noquote() << "No browser opened" << url.toString();
}

// A button that opens a page in the browser: its words, and the outward arrow after them.
QPushButton* linkButton(const QString& text, const QUrl& url, bool withArrow, qreal fontScale) {
    // Made without a parent: the layout the caller adds it to gives it one. The object name below
    // is shared by all buttons from this function, so a caller that needs to find one by name has
    // to rename it.
    auto* button = new QPushButton(text);
    button->setObjectName(QStringLiteral("linkButton"));
    button->setProperty(urlProperty, url);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    StyleKit::makeLink(button, NuvraTheme::accent());
    SettingsTabPage::scaleFont(button, fontScale);
    if (withArrow) {
        const QString arrow = QStringLiteral("arrow.up.right");
        SymbolIcon::tag(button, arrow);
        button->setIcon(SymbolIcon::icon(arrow, NuvraTheme::accent()));
        button->setIconSize(QSize(9, 9));
        // The arrow follows the words, as a link's mark does.
        button->setLayoutDirection(Qt::RightToLeft);
    }
    // The address is captured by value because callers pass temporaries, which are gone long
    // before the first click. The button is its own context object, so the connection ends with
    // it.
    QObject::connect(button, &QPushButton::clicked, button, [url] { openLink(url); });
    return button;
}

// Returns a new label on each call, since a widget can stand in only one place and the About row
// needs two dots.
QLabel* middleDot() {
    auto* dot = new QLabel(QStringLiteral("\u00B7"));
    // Tertiary: fainter than the secondary text.
    StyleKit::setTextColor(dot, TextRole::tertiary);
    return dot;
}

} // namespace

PrivacySettingsTab::PrivacySettingsTab(const SettingsDependencies& dependencies, QWidget* parent)
    : SettingsTabPage(parent)
    , m_dependencies(dependencies) {
    setObjectName(QStringLiteral("PrivacySettingsTab"));
    AppSettings& settings = m_dependencies.settings;

    // Recording Consent
    QVBoxLayout* consent = addSection(QStringLiteral("Recording Consent"), QStringLiteral("consentSection"));
    // Empty for now; refresh supplies the wording and colour. This label and m_liveChat must both
    // exist before refresh runs at the end of the constructor.
    m_consentStatus = calloutLabel(QString());
    m_consentStatus->setObjectName(QStringLiteral("consentStatusLabel"));
    m_consentStatus->setWordWrap(true);
    consent->addWidget(m_consentStatus);
    auto* consentRow = new QHBoxLayout;
    consentRow->setSpacing(12);
    m_viewConsent = new QPushButton(QStringLiteral("View Consent Notice"));
    m_viewConsent->setObjectName(QStringLiteral("viewConsentButton"));
    consentRow->addWidget(m_viewConsent);
    consentRow->addWidget(
        linkButton(QStringLiteral("Recording Laws Guide"), consentURL::recordingLaws(), true, 1.0));
    consentRow->addStretch(1);
    consent->addLayout(consentRow);
    connect(m_viewConsent, &QPushButton::clicked, this, &PrivacySettingsTab::showConsentNotice);

    // Live Chat Data: rebuilt from the consent store on each showing.
    m_liveChat = addSection(QStringLiteral("Live Chat Data"), QStringLiteral("liveChatSection"));

    // Privacy Policy
    QVBoxLayout* privacy = addSection(QStringLiteral("Privacy Policy"), QStringLiteral("privacySection"));
    privacy->addWidget(captionLabel(
        QStringLiteral("Read how Nuvra handles your data \u2014 and what stays on your device.")));
    // Without an alignment the button would stretch across the column and its whole width would
    // take clicks. AlignAbsolute keeps it at the left even in a right-to-left layout, where plain
    // AlignLeft is mirrored.
    privacy->addWidget(linkButton(QStringLiteral("View Privacy Policy"), consentURL::privacy(), true, 1.0), 0,
                       Qt::AlignLeft | Qt::AlignAbsolute);

    // Terms of Service
    QVBoxLayout* terms = addSection(QStringLiteral("Terms of Service"), QStringLiteral("termsSection"));
    terms->addWidget(linkButton(QStringLiteral("View Terms of Service"), consentURL::terms(), true, 1.0), 0,
                     Qt::AlignLeft | Qt::AlignAbsolute);

    // Crash Reports
    QVBoxLayout* crashes = addSection(QStringLiteral("Crash Reports"), QStringLiteral("crashSection"));
    m_crashReporting = new QCheckBox(QStringLiteral("Enable Crash Reporting"));
    m_crashReporting->setObjectName(QStringLiteral("crashReportingBox"));
    m_crashReporting->setChecked(settings.crashReportingEnabled());
    crashes->addWidget(m_crashReporting);
    crashes->addWidget(captionLabel(QStringLiteral(
        "Help improve Nuvra by sharing anonymized crash data. No meeting content or transcripts are ever "
        "included.")));
    // clicked comes from the user only; following the store sets the state without it.
    connect(m_crashReporting, &QCheckBox::clicked, this,
            [this](bool on) { m_dependencies.settings.setCrashReportingEnabled(on); });
    // When the user's own click comes back through this signal, the box already has the stored
    // state and setChecked changes nothing, so the two connections cannot chase each other.
    connect(&settings, &AppSettings::crashReportingEnabledChanged, this,
            [this] { m_crashReporting->setChecked(m_dependencies.settings.crashReportingEnabled()); });

    // About
    QVBoxLayout* about = addSection(QStringLiteral("About"), QStringLiteral("aboutSection"));
    auto* aboutRow = new QHBoxLayout;
    aboutRow->setSpacing(16);
    aboutRow->addWidget(
        linkButton(QStringLiteral("Terms of Service"), consentURL::terms(), false, captionScale));
    aboutRow->addWidget(middleDot());
    aboutRow->addWidget(
        linkButton(QStringLiteral("Privacy Policy"), consentURL::privacy(), false, captionScale));
    aboutRow->addWidget(middleDot());
    aboutRow->addWidget(
        linkButton(QStringLiteral("Recording Laws Guide"), consentURL::recordingLaws(), false, captionScale));
    aboutRow->addStretch(1);
    about->addLayout(aboutRow);

    // Acknowledgments: the toolkit Nuvra is built on and its licence.
    QVBoxLayout* thanks =
        addSection(QStringLiteral("Acknowledgments"), QStringLiteral("acknowledgmentsSection"));
    thanks->setSpacing(4);
    QLabel* name = calloutLabel(QStringLiteral("Qt"));
    QFont medium = name->font();
    medium.setWeight(QFont::Medium);
    name->setFont(medium);
    thanks->addWidget(name);
    thanks->addWidget(captionLabel(QStringLiteral(
        "The cross-platform application toolkit by The Qt Company Ltd and its contributors.")));
    thanks->addWidget(captionLabel(QStringLiteral("GNU Lesser General Public License, version 3")));
    QPushButton* licence =
        linkButton(QStringLiteral("https://www.qt.io/licensing/open-source-lgpl-obligations"),
                   QUrl(QStringLiteral("https://www.qt.io/licensing/open-source-lgpl-obligations")), false,
                   captionScale);
    // Replaces the name shared by the other link buttons, so this one can be found by itself.
    licence->setObjectName(QStringLiteral("acknowledgmentLink"));
    thanks->addWidget(licence, 0, Qt::AlignLeft | Qt::AlignAbsolute);

    // The disclaimer, in a section without header.
    QVBoxLayout* disclaimer = addSection(QString(), QStringLiteral("disclaimerSection"));
    QLabel* words = captionLabel(
        QStringLiteral("Nuvra is not affiliated with Apple Inc., Anthropic, OpenAI, Google, or xAI. "
                       "AI-generated suggestions "
                       "are for informational purposes only and do not constitute professional advice."));
    words->setObjectName(QStringLiteral("disclaimerLabel"));
    // captionLabel has already scaled the font to caption size, so the factor is the ratio of the
    // two scales; caption2Scale alone would shrink it twice.
    scaleFont(words, caption2Scale / captionScale);
    StyleKit::setTextColor(words, TextRole::tertiary);
    disclaimer->addWidget(words);

    // Fills the consent lines now, so the page is complete even before its first show event.
    refresh();
}

// Qt also sends a show event when a minimized window is restored, so the refresh can run many
// times in the life of one tab.
void PrivacySettingsTab::showEvent(QShowEvent* event) {
    refresh();
    SettingsTabPage::showEvent(event);
}

// May be called any number of times. The status label is kept and given new text, while the Live
// Chat lines are thrown away and built again, because their number and kind depend on what is
// stored.
void PrivacySettingsTab::refresh() {
    const UserDefaults& defaults = m_dependencies.settings.defaults();
    if (const auto timestamp = recordingConsentTimestamp(defaults)) {
        m_consentStatus->setText(QStringLiteral("You acknowledged Nuvra's recording consent notice on %1.")
                                     .arg(dayOf(*timestamp)));
        StyleKit::setTextColor(m_consentStatus, TextRole::primary);
        // Both branches set the property along with the colour; otherwise a tab that once showed
        // the warning would keep the old mark after the consent is given.
        m_consentStatus->setProperty("isWarning", false);
    } else {
        m_consentStatus->setText(QStringLiteral("Recording consent has not been acknowledged."));
        StyleKit::setTextColor(m_consentStatus, StyleKit::legible(StyleKit::orange()));
        m_consentStatus->setProperty("isWarning", true);
    }

    // On the first call the pointer is null and delete does nothing. Later, deleting the widget
    // also takes it out of the section's layout, so the addWidget at the end leaves exactly one
    // content widget there.
    delete m_liveChatContent;
    m_liveChatContent = new QWidget;
    m_liveChatContent->setObjectName(QStringLiteral("liveChatContent"));
    auto* lines = new QVBoxLayout(m_liveChatContent);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    // The flag alone decides which text appears. The date is read separately, and its line is left
    // out when no timestamp is stored.
    if (defaults.boolean(ConsentKeys::liveChatAcknowledged)) {
        lines->addWidget(captionLabel(QStringLiteral(
            "When enabled, Live Chat sends your questions and meeting transcript to your AI provider.")));
        if (const auto timestamp = liveChatAcknowledgedTimestamp(defaults))
            lines->addWidget(
                captionLabel(QStringLiteral("You acknowledged this on %1.").arg(dayOf(*timestamp))));
        // The button belongs to the content widget and goes with it at the next refresh,
        // connection included, so repeated refreshes do not pile up handlers.
        auto* again = new QPushButton(QStringLiteral("View Disclosure Again"));
        again->setObjectName(QStringLiteral("viewDisclosureButton"));
        connect(again, &QPushButton::clicked, this, &PrivacySettingsTab::showLiveChatDisclosure);
        lines->addWidget(again, 0, Qt::AlignLeft | Qt::AlignAbsolute);
    } else {
        lines->addWidget(captionLabel(
            QStringLiteral("Live Chat has not been enabled. You can enable it in Settings > AI.")));
    }
    m_liveChat->addWidget(m_liveChatContent);
}

void PrivacySettingsTab::showConsentNotice() {
    // The callback is kept by the notice, so it holds a guarded pointer to the tab and checks both
    // the tab and the sheet, either of which may be gone by the time it runs.
    const QPointer<PrivacySettingsTab> tab(this);
    present(new RecordingConsentView(
        true,
        [tab] {
            if (tab && tab->m_sheet)
                tab->m_sheet->accept();
        },
        m_dependencies.settings.defaults()));
}

void PrivacySettingsTab::showLiveChatDisclosure() {
    const QPointer<PrivacySettingsTab> tab(this);
    LiveChatDisclosureView::Actions actions;
    // The read-only form only closes; nothing here writes the acknowledgement or the switch.
    actions.onDone = [tab] {
        if (tab && tab->m_sheet)
            tab->m_sheet->accept();
    };
    // The provider's name is read at the moment of opening, so the notice names the provider
    // chosen now, which may differ from the one in use when the user acknowledged it.
    present(new LiveChatDisclosureView(displayName(m_dependencies.settings.aiProvider()), true, actions,
                                       m_dependencies.settings.defaults()));
}

// Takes ownership of the notice: it either goes into a new sheet or, when a sheet still exists, is
// deleted unshown. Callers must not use the pointer afterwards.
void PrivacySettingsTab::present(QWidget* notice) {
    if (m_sheet) {
        delete notice;
        return;
    }
    // These two may be dismissed as any sheet: Escape or the title bar's close button.
    Sheet* sheet = Sheet::around(notice, window(), true);
    // Remembered before the sheet opens, because the notice's callback reaches the sheet only
    // through this member. Being a QPointer, it turns null by itself once the sheet is destroyed.
    m_sheet = sheet;
    // The finish can start from a button inside the sheet, so the deletion waits for the event
    // loop; deleting at once would destroy that button during its own click.
    connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    // open returns immediately, unlike exec, so nothing after this call may assume that the notice
    // has been read.
    sheet->open();
}

} // namespace nuvra
