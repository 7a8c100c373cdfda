/*
 * Puts the page together from a calendar section, two export sections and two mail buttons. The
 * constructor adds them from top to bottom, so the order of its calls is the order on the page.
 * Both export sections are the same class, told apart only by the names and texts handed to it.
 * The mail buttons post a notification each, and every non-spontaneous show event has the calendar
 * section load its calendars.
 */
#include "settings/IntegrationsSettingsTab.h"

#include "core/AppSettings.h"
#include "core/KeychainHelper.h"
#include "settings/CalendarSection.h"
#include "settings/ExportSection.h"
#include "ui/AppNotifications.h"
#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace nuvra {

namespace {

const QString notionIntegrationsPage = QStringLiteral("https://www.notion.so/my-integrations");
const QString linearAPIKeyPage = QStringLiteral("https://linear.app/settings/api");

} // namespace

IntegrationsSettingsTab::IntegrationsSettingsTab(const SettingsDependencies& dependencies, QWidget* parent)
    : SettingsTabPage(parent)
    , m_dependencies(dependencies) {
    setObjectName(QStringLiteral("IntegrationsSettingsTab"));
    m_calendarSection = new CalendarSection(m_dependencies);
    m_calendarSection->setObjectName(QStringLiteral("calendarSectionContent"));
    addSection(QStringLiteral("Calendar"), QStringLiteral("calendarSection"))->addWidget(m_calendarSection);
    buildExportSections();
    buildFeedbackSection();
}

IntegrationsSettingsTab::~IntegrationsSettingsTab() = default;

void IntegrationsSettingsTab::buildExportSections() {
    AppSettings& settings = m_dependencies.settings;
    // The values follow the order of the members in ExportSection::Export. Neighbours often share
    // a type, so two swapped entries would still compile. The property names are looked up as
    // strings at run time and have to match the store's properties exactly. ExportSection keeps
    // the character pointers without copying the text, so they must outlive it, as string literals
    // do.
    addSection(QStringLiteral("Notion Export"), QStringLiteral("notionSection"))
        ->addWidget(new ExportSection(
            settings,
            {KeychainAccounts::notionAPIToken, "notionAPIToken", QStringLiteral("notionToken"),
             QStringLiteral("Parent Page ID"), "notionParentPageID", QStringLiteral("notionPageField"),
             QStringLiteral("Create an integration at ") + notionIntegrationsPage}));
    // The token name is a stem: "linearToken" makes the field "linearTokenField" and the error
    // line "linearTokenError".
    addSection(QStringLiteral("Linear Export"), QStringLiteral("linearSection"))
        ->addWidget(new ExportSection(settings, {KeychainAccounts::linearAPIToken, "linearAPIToken",
                                                 QStringLiteral("linearToken"), QStringLiteral("Team ID"),
                                                 "linearTeamID", QStringLiteral("linearTeamField"),
                                                 QStringLiteral("Generate a key at ") + linearAPIKeyPage}));
}

void IntegrationsSettingsTab::buildFeedbackSection() {
    QVBoxLayout* section = addSection(QStringLiteral("Feedback"), QStringLiteral("feedbackSection"));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* feedback =
        new QPushButton(SymbolIcon::icon(QStringLiteral("envelope")), QStringLiteral("Send Feedback"));
    feedback->setObjectName(QStringLiteral("feedbackButton"));
    SymbolIcon::tag(feedback, QStringLiteral("envelope"));
    // The tab itself composes no mail; the click only posts the notification's name.
    connect(feedback, &QPushButton::clicked, this,
            [this] { m_dependencies.notifications.post(AppNotifications::sendFeedbackMailName); });
    auto* bugReport =
        new QPushButton(SymbolIcon::icon(QStringLiteral("ladybug")), QStringLiteral("Report Bug"));
    bugReport->setObjectName(QStringLiteral("bugReportButton"));
    SymbolIcon::tag(bugReport, QStringLiteral("ladybug"));
    connect(bugReport, &QPushButton::clicked, this,
            [this] { m_dependencies.notifications.post(AppNotifications::sendBugReportMailName); });
    row->addWidget(feedback);
    row->addWidget(bugReport);
    // Takes the spare width, so that the two buttons keep their own size at the start of the row.
    row->addStretch(1);
    section->addLayout(row);
}

// A spontaneous event comes from the window system, for instance when a minimised window is
// restored, and does not load the calendars again.
void IntegrationsSettingsTab::showEvent(QShowEvent* event) {
    SettingsTabPage::showEvent(event);
    // Loaded on every showing, whether the integration is on or not.
    if (!event->spontaneous())
        m_calendarSection->loadCalendars();
}

} // namespace nuvra
