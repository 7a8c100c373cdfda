#include "settings/IntegrationsSettingsTab.h"

#include "core/AppSettings.h"
#include "services/CalendarService.h"
#include "services/OAuthService.h"
#include "ui/AppNotifications.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace nuvra {

namespace {

const QString notionIntegrationsPage = QStringLiteral("https://www.notion.so/my-integrations");
const QString linearAPIKeyPage = QStringLiteral("https://linear.app/settings/api");

// A field with its title in front, as the form's rows are.
QHBoxLayout* fieldRow(const QString& title, QLineEdit* field) {
    auto* row = new QHBoxLayout;
    auto* label = SettingsTabPage::plainLabel(title);
    label->setMinimumWidth(110);
    row->addWidget(label);
    row->addWidget(field, 1);
    return row;
}

} // namespace

IntegrationsSettingsTab::IntegrationsSettingsTab(const SettingsDependencies& dependencies, QWidget* parent)
    : SettingsTabPage(parent)
    , m_dependencies(dependencies)
    , m_settings(dependencies.settings) {
    setObjectName(QStringLiteral("IntegrationsSettingsTab"));
    buildCalendarSection();
    buildExportSections();
    buildFeedbackSection();
    showCalendarEnabled();
    showGoogleState();
    connectStore();
}

IntegrationsSettingsTab::~IntegrationsSettingsTab() = default;

QColor IntegrationsSettingsTab::calendarColor(const CalendarInfo& calendar) {
    const QColor color(calendar.color);
    return color.isValid() ? color : QColor::fromRgbF(0.5, 0.5, 0.5, 1.0);
}

void IntegrationsSettingsTab::buildCalendarSection() {
    QVBoxLayout* section = addSection(QStringLiteral("Calendar"), QStringLiteral("calendarSection"));
    m_calendarSwitch = new QCheckBox(QStringLiteral("Enable Calendar Integration"));
    m_calendarSwitch->setObjectName(QStringLiteral("calendarSwitch"));
    // clicked comes from the user alone.
    connect(m_calendarSwitch, &QCheckBox::clicked, this,
            [this](bool on) { m_settings.setCalendarEnabled(on); });
    section->addWidget(m_calendarSwitch);
    m_calendarOffCaption = captionLabel(
        QStringLiteral("Calendar integration is off because no calendar is chosen. Turn it on again to use "
                       "every calendar."));
    m_calendarOffCaption->setObjectName(QStringLiteral("calendarOffCaption"));
    m_calendarOffCaption->hide();
    section->addWidget(m_calendarOffCaption);

    m_calendarDetails = new QWidget;
    m_calendarDetails->setObjectName(QStringLiteral("calendarDetails"));
    auto* details = new QVBoxLayout(m_calendarDetails);
    details->setContentsMargins(0, 4, 0, 0);
    details->setSpacing(8);

    auto* connectTitle = plainLabel(QStringLiteral("Connect Accounts"));
    QFont titleFont = connectTitle->font();
    titleFont.setWeight(QFont::Medium);
    connectTitle->setFont(titleFont);
    details->addWidget(connectTitle);
    m_googleButton = new QPushButton;
    m_googleButton->setObjectName(QStringLiteral("googleButton"));
    m_googleButton->setIcon(SymbolIcon::icon(QStringLiteral("globe")));
    SymbolIcon::tag(m_googleButton, QStringLiteral("globe"));
    m_googleButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_googleButton, &QPushButton::clicked, this, &IntegrationsSettingsTab::connectGoogle);
    connect(m_googleButton, &QWidget::customContextMenuRequested, this, [this](const QPoint& where) {
        QMenu* menu = makeGoogleMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        if (menu->isEmpty()) {
            delete menu;
            return;
        }
        menu->popup(m_googleButton->mapToGlobal(where));
    });
    m_cancelSignInButton = new QPushButton(QStringLiteral("Cancel"));
    m_cancelSignInButton->setObjectName(QStringLiteral("cancelGoogleSignInButton"));
    m_cancelSignInButton->setFlat(true);
    m_cancelSignInButton->hide();
    // The sign-in ends through its own task, which shows the state it leaves.
    connect(m_cancelSignInButton, &QPushButton::clicked, &m_dependencies.oauth, &OAuthService::cancelSignIn);
    auto* googleRow = new QHBoxLayout;
    googleRow->setContentsMargins(0, 0, 0, 0);
    googleRow->addWidget(m_googleButton, 1);
    googleRow->addWidget(m_cancelSignInButton);
    details->addLayout(googleRow);
    m_googleError = errorCaption(QStringLiteral("googleError"));
    details->addWidget(m_googleError);
    m_googleAddress = addressField(QStringLiteral("googleSignInAddress"));
    details->addWidget(m_googleAddress);
    QLabel* accounts = captionLabel(
        QStringLiteral("Or add accounts in the desktop's Settings > Online Accounts to use them here."));
    accounts->setObjectName(QStringLiteral("onlineAccountsCaption"));
    details->addWidget(accounts);

    m_calendarList = new QWidget;
    m_calendarList->setObjectName(QStringLiteral("calendarList"));
    auto* list = new QVBoxLayout(m_calendarList);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(4);
    auto* header = new QHBoxLayout;
    auto* listTitle = plainLabel(QStringLiteral("Calendars"));
    listTitle->setFont(titleFont);
    header->addWidget(listTitle);
    header->addStretch(1);
    const auto linkButton = [](const QString& text, const QString& name) {
        auto* button = new QPushButton(text);
        button->setObjectName(name);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        // Flat, without a style sheet, so its text follows the appearance.
        scaleFont(button, captionScale);
        return button;
    };
    m_selectAllButton = linkButton(QStringLiteral("Select All"), QStringLiteral("selectAllButton"));
    connect(m_selectAllButton, &QPushButton::clicked, this, [this] { setAllCalendars(true); });
    header->addWidget(m_selectAllButton);
    QLabel* slash = captionLabel(QStringLiteral("/"));
    slash->setWordWrap(false);
    slash->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    header->addWidget(slash);
    m_noneButton = linkButton(QStringLiteral("None"), QStringLiteral("noneButton"));
    connect(m_noneButton, &QPushButton::clicked, this, [this] { setAllCalendars(false); });
    header->addWidget(m_noneButton);
    list->addLayout(header);
    m_calendarRows = new QWidget;
    auto* rows = new QVBoxLayout(m_calendarRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    list->addWidget(m_calendarRows);
    m_calendarList->hide();
    details->addWidget(m_calendarList);

    m_refreshCalendarsButton = new QPushButton(QStringLiteral("Refresh Calendars"));
    m_refreshCalendarsButton->setObjectName(QStringLiteral("refreshCalendarsButton"));
    scaleFont(m_refreshCalendarsButton, calloutScale);
    connect(m_refreshCalendarsButton, &QPushButton::clicked, this, &IntegrationsSettingsTab::loadCalendars);
    details->addWidget(m_refreshCalendarsButton, 0, Qt::AlignLeft);
    section->addWidget(m_calendarDetails);
}

void IntegrationsSettingsTab::buildExportSections() {
    // Tokens are masked and stored on each edit; an emptied field removes the keychain item.
    const auto tokenField = [](const QString& name) {
        auto* field = new QLineEdit;
        field->setObjectName(name);
        field->setEchoMode(QLineEdit::Password);
        return field;
    };

    QVBoxLayout* notion = addSection(QStringLiteral("Notion Export"), QStringLiteral("notionSection"));
    m_notionToken = tokenField(QStringLiteral("notionTokenField"));
    m_notionToken->setText(m_settings.notionAPIToken());
    connect(m_notionToken, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_notionTokenEdited = true;
        m_notionTokenError->hide();
        m_settings.setNotionAPIToken(text);
    });
    notion->addLayout(fieldRow(QStringLiteral("API Token"), m_notionToken));
    m_notionTokenError = errorCaption(QStringLiteral("notionTokenError"));
    notion->addWidget(m_notionTokenError);
    m_notionPage = new QLineEdit(m_settings.notionParentPageID());
    m_notionPage->setObjectName(QStringLiteral("notionPageField"));
    connect(m_notionPage, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_notionPageEdited = true;
        m_settings.setNotionParentPageID(text);
    });
    notion->addLayout(fieldRow(QStringLiteral("Parent Page ID"), m_notionPage));
    notion->addWidget(captionLabel(QStringLiteral("Create an integration at ") + notionIntegrationsPage));

    QVBoxLayout* linear = addSection(QStringLiteral("Linear Export"), QStringLiteral("linearSection"));
    m_linearToken = tokenField(QStringLiteral("linearTokenField"));
    m_linearToken->setText(m_settings.linearAPIToken());
    connect(m_linearToken, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_linearTokenEdited = true;
        m_linearTokenError->hide();
        m_settings.setLinearAPIToken(text);
    });
    linear->addLayout(fieldRow(QStringLiteral("API Token"), m_linearToken));
    m_linearTokenError = errorCaption(QStringLiteral("linearTokenError"));
    linear->addWidget(m_linearTokenError);
    m_linearTeam = new QLineEdit(m_settings.linearTeamID());
    m_linearTeam->setObjectName(QStringLiteral("linearTeamField"));
    connect(m_linearTeam, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_linearTeamEdited = true;
        m_settings.setLinearTeamID(text);
    });
    linear->addLayout(fieldRow(QStringLiteral("Team ID"), m_linearTeam));
    linear->addWidget(captionLabel(QStringLiteral("Generate a key at ") + linearAPIKeyPage));
}

void IntegrationsSettingsTab::buildFeedbackSection() {
    QVBoxLayout* section = addSection(QStringLiteral("Feedback"), QStringLiteral("feedbackSection"));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_feedbackButton =
        new QPushButton(SymbolIcon::icon(QStringLiteral("envelope")), QStringLiteral("Send Feedback"));
    m_feedbackButton->setObjectName(QStringLiteral("feedbackButton"));
    SymbolIcon::tag(m_feedbackButton, QStringLiteral("envelope"));
    connect(m_feedbackButton, &QPushButton::clicked, this,
            [this] { m_dependencies.notifications.post(AppNotifications::sendFeedbackMailName); });
    m_bugReportButton =
        new QPushButton(SymbolIcon::icon(QStringLiteral("ladybug")), QStringLiteral("Report Bug"));
    m_bugReportButton->setObjectName(QStringLiteral("bugReportButton"));
    SymbolIcon::tag(m_bugReportButton, QStringLiteral("ladybug"));
    connect(m_bugReportButton, &QPushButton::clicked, this,
            [this] { m_dependencies.notifications.post(AppNotifications::sendBugReportMailName); });
    row->addWidget(m_feedbackButton);
    row->addWidget(m_bugReportButton);
    row->addStretch(1);
    section->addLayout(row);
}

void IntegrationsSettingsTab::connectStore() {
    connect(&m_settings, &AppSettings::calendarEnabledChanged, this,
            &IntegrationsSettingsTab::showCalendarEnabled);
    connect(&m_settings, &AppSettings::enabledCalendarIDsChanged, this, &IntegrationsSettingsTab::showChoice);
    connect(&m_dependencies.oauth, &OAuthService::signedInChanged, this,
            &IntegrationsSettingsTab::showGoogleState);
    const auto follow = [this](void (AppSettings::*changed)(), QLineEdit* field, const bool& edited,
                               QString (AppSettings::*value)() const) {
        connect(&m_settings, changed, this, [this, field, &edited, value] {
            const QString stored = (m_settings.*value)();
            if (!edited && field->text() != stored)
                field->setText(stored);
        });
    };
    follow(&AppSettings::notionAPITokenChanged, m_notionToken, m_notionTokenEdited,
           &AppSettings::notionAPIToken);
    follow(&AppSettings::notionParentPageIDChanged, m_notionPage, m_notionPageEdited,
           &AppSettings::notionParentPageID);
    follow(&AppSettings::linearAPITokenChanged, m_linearToken, m_linearTokenEdited,
           &AppSettings::linearAPIToken);
    follow(&AppSettings::linearTeamIDChanged, m_linearTeam, m_linearTeamEdited, &AppSettings::linearTeamID);
    connect(&m_settings, &AppSettings::keychainFailed, this,
            [this](const QString& description, const QString& account) {
                QLabel* caption =
                    account == QLatin1String(KeychainAccounts::notionAPIToken)   ? m_notionTokenError
                    : account == QLatin1String(KeychainAccounts::linearAPIToken) ? m_linearTokenError
                                                                                 : nullptr;
                if (!caption)
                    return;
                caption->setText(description);
                caption->show();
            });
}

void IntegrationsSettingsTab::showEvent(QShowEvent* event) {
    SettingsTabPage::showEvent(event);
    // Loaded on every showing, whether the integration is on or not.
    if (!event->spontaneous())
        loadCalendars();
}

void IntegrationsSettingsTab::showCalendarEnabled() {
    const bool enabled = m_settings.calendarEnabled();
    m_calendarSwitch->setChecked(enabled);
    m_calendarDetails->setVisible(enabled);
    // The reason for being off no longer holds once the integration is on, whoever turned it on.
    if (enabled)
        m_calendarOffCaption->hide();
}

void IntegrationsSettingsTab::showGoogleState() {
    const bool connected = m_dependencies.oauth.isSignedIn();
    m_googleButton->setText(connected ? QStringLiteral("Google Connected")
                                      : QStringLiteral("Connect Google"));
    const QColor tint = connected ? NuvraTheme::green() : NuvraTheme::blue();
    m_googleButton->setProperty("tint", tint);
    StyleKit::setStyleSheet(m_googleButton, [tint](const QPalette& palette) {
        return QStringLiteral(
                   "QPushButton#googleButton { color: %1; border: 1px solid %2; background-color: %3; "
                   "border-radius: 6px; padding: 5px; }"
                   "QPushButton#googleButton:disabled { color: %4; }")
            .arg(StyleKit::rgba(StyleKit::legible(tint).on(palette)), StyleKit::rgba(tint, 0.5),
                 StyleKit::rgba(tint, 0.12), StyleKit::rgba(StyleKit::secondaryText(palette)));
    });
    m_googleButton->setEnabled(!m_isConnectingGoogle);
    m_cancelSignInButton->setVisible(m_isConnectingGoogle);
}

void IntegrationsSettingsTab::loadCalendars() {
    const quint64 load = ++*m_latestLoad;
    readCalendars(this, &m_dependencies.calendar, m_latestLoad, load);
}

QCoro::Task<> IntegrationsSettingsTab::readCalendars(QPointer<IntegrationsSettingsTab> tab,
                                                     QPointer<CalendarService> calendar,
                                                     std::shared_ptr<quint64> latest, quint64 load) {
    if (!calendar)
        co_return;
    QCoro::Task<QList<CalendarInfo>> reading = calendar->calendars();
    const QList<CalendarInfo> calendars = co_await reading;
    // An earlier load that answers late must not bring back an older list.
    if (!tab || *latest != load)
        co_return;
    tab->showCalendars(calendars);
}

void IntegrationsSettingsTab::showCalendars(const QList<CalendarInfo>& calendars) {
    m_calendars = calendars;
    for (const Row& row : std::as_const(m_rows))
        delete row.frame;
    m_rows.clear();
    auto* layout = static_cast<QVBoxLayout*>(m_calendarRows->layout());
    for (const CalendarInfo& calendar : calendars) {
        Row row;
        row.calendar = calendar;
        row.frame = new QFrame(m_calendarRows);
        row.frame->setObjectName(QStringLiteral("calendarRow"));
        row.frame->setProperty("calendarID", calendar.id);
        auto* line = new QHBoxLayout(row.frame);
        line->setContentsMargins(10, 6, 10, 6);
        line->setSpacing(10);
        row.bar = new QFrame;
        row.bar->setObjectName(QStringLiteral("colorBar"));
        row.bar->setFixedSize(4, 36);
        line->addWidget(row.bar);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        row.title = plainLabel(calendar.title);
        scaleFont(row.title, calloutScale);
        texts->addWidget(row.title);
        QLabel* source = plainLabel(calendar.sourceName.isEmpty() ? onThisComputer : calendar.sourceName);
        source->setObjectName(QStringLiteral("sourceName"));
        scaleFont(source, caption2Scale);
        StyleKit::setTextColor(source, TextRole::secondary);
        texts->addWidget(source);
        line->addLayout(texts, 1);
        row.toggle = new QCheckBox;
        row.toggle->setObjectName(QStringLiteral("calendarToggle"));
        row.toggle->setAccessibleName(calendar.title);
        // clicked comes from the user alone.
        connect(row.toggle, &QCheckBox::clicked, this, &IntegrationsSettingsTab::userToggledCalendar);
        line->addWidget(row.toggle);
        layout->addWidget(row.frame);
        m_rows.append(row);
    }
    m_calendarList->setVisible(!m_rows.isEmpty());
    showChoice();
    Q_EMIT calendarsLoaded();
}

void IntegrationsSettingsTab::showChoice() {
    const QSet<QString> chosen = m_settings.enabledCalendarIDs();
    for (const Row& row : std::as_const(m_rows)) {
        const bool enabled = chosen.isEmpty() || chosen.contains(row.calendar.id);
        row.toggle->setChecked(enabled);
        paintRow(row, enabled);
    }
}

void IntegrationsSettingsTab::paintRow(const Row& row, bool enabled) {
    const QColor color = calendarColor(row.calendar);
    StyleKit::setStyleSheet(row.bar, [color, enabled](const QPalette&) {
        return QStringLiteral("QFrame#colorBar { background-color: %1; border-radius: 2px; }")
            .arg(StyleKit::rgba(color, enabled ? 1.0 : 0.3));
    });
    StyleKit::setStyleSheet(row.frame, [color, enabled](const QPalette&) {
        return QStringLiteral("QFrame#calendarRow { background-color: %1; border-radius: 6px; }")
            .arg(StyleKit::rgba(color, enabled ? 0.06 : 0.0));
    });
    QFont font = row.title->font();
    font.setWeight(enabled ? QFont::Medium : QFont::Normal);
    row.title->setFont(font);
    StyleKit::setTextColor(row.title, enabled ? TextRole::primary : TextRole::secondary);
}

QCheckBox* IntegrationsSettingsTab::calendarRowSwitch(const QString& id) const {
    for (const Row& row : m_rows) {
        if (row.calendar.id == id)
            return row.toggle;
    }
    return nullptr;
}

QFrame* IntegrationsSettingsTab::calendarRow(const QString& id) const {
    for (const Row& row : m_rows) {
        if (row.calendar.id == id)
            return row.frame;
    }
    return nullptr;
}

void IntegrationsSettingsTab::userToggledCalendar() {
    for (const Row& row : std::as_const(m_rows))
        paintRow(row, row.toggle->isChecked());
    saveEnabledCalendars();
}

void IntegrationsSettingsTab::setAllCalendars(bool enabled) {
    for (const Row& row : std::as_const(m_rows)) {
        row.toggle->setChecked(enabled);
        paintRow(row, enabled);
    }
    saveEnabledCalendars();
}

void IntegrationsSettingsTab::saveEnabledCalendars() {
    const QSet<QString> stored = m_settings.enabledCalendarIDs();
    QSet<QString> shown;
    QSet<QString> chosen;
    for (const Row& row : std::as_const(m_rows)) {
        shown.insert(row.calendar.id);
        if (row.toggle->isChecked())
            chosen.insert(row.calendar.id);
    }
    // Calendars missing from this list (an account offline for now) keep their stored choice.
    QSet<QString> kept = stored;
    kept.subtract(shown);
    if (chosen.isEmpty() && !m_rows.isEmpty()) {
        // No shown calendar chosen: stored as such, that would read back as every calendar. The
        // integration goes off instead, and the stored meaning of the choice is left as it was.
        m_settings.setEnabledCalendarIDs(kept);
        m_settings.setCalendarEnabled(false);
        m_calendarOffCaption->show();
        return;
    }
    m_settings.setEnabledCalendarIDs(kept.unite(chosen));
}

void IntegrationsSettingsTab::connectGoogle() {
    if (m_isConnectingGoogle)
        return;
    m_isConnectingGoogle = true;
    m_googleError->hide();
    m_googleAddress->hide();
    showGoogleState();
    signIn(this, &m_dependencies.oauth);
}

QCoro::Task<> IntegrationsSettingsTab::signIn(QPointer<IntegrationsSettingsTab> tab,
                                              QPointer<OAuthService> oauth) {
    if (!oauth)
        co_return;
    // The service stores the tokens itself, so they land even when the tab has gone meanwhile.
    QCoro::Task<Result<void>> signingIn = oauth->signInWithGoogle();
    const Result<void> signedIn = co_await signingIn;
    if (!tab)
        co_return;
    const auto* oauthError = signedIn ? nullptr : signedIn.error().as<OAuthError>();
    if (signedIn) {
        tab->loadCalendars();
    } else if (oauthError && oauthError->kind() == OAuthError::Kind::cancelled) {
        // The user stopped it; the button coming back says enough.
    } else {
        // Kept in the tab with its sentence, where it can still be copied once the alert is gone.
        const QString address = unopenedAddress(signedIn.error());
        if (!address.isEmpty()) {
            tab->m_googleError->setText(signedIn.error().description());
            tab->m_googleError->show();
        }
        tab->m_googleAddress->setText(address);
        tab->m_googleAddress->setCursorPosition(0);
        tab->m_googleAddress->setVisible(!address.isEmpty());
        auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Connection Error"),
                                      signedIn.error().description(), QMessageBox::Ok, tab);
        alert->setObjectName(QStringLiteral("oauthErrorAlert"));
        alert->setTextFormat(Qt::PlainText);
        alert->setWindowModality(Qt::WindowModal);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        tab->m_oauthAlert = alert;
        alert->open();
    }
    tab->m_isConnectingGoogle = false;
    tab->showGoogleState();
    Q_EMIT tab->googleSignInFinished(signedIn.hasValue());
}

QMenu* IntegrationsSettingsTab::makeGoogleMenu() {
    auto* menu = new QMenu(this);
    if (m_dependencies.oauth.isSignedIn()) {
        QAction* disconnect = menu->addAction(QStringLiteral("Disconnect Google"));
        disconnect->setObjectName(QStringLiteral("disconnectGoogle"));
        connect(disconnect, &QAction::triggered, this, &IntegrationsSettingsTab::signOutOfGoogle);
    }
    return menu;
}

void IntegrationsSettingsTab::signOutOfGoogle() {
    m_googleError->hide();
    signOut(this, &m_dependencies.oauth);
}

QCoro::Task<> IntegrationsSettingsTab::signOut(QPointer<IntegrationsSettingsTab> tab,
                                               QPointer<OAuthService> oauth) {
    if (!oauth)
        co_return;
    QCoro::Task<Result<void>> signingOut = oauth->signOut();
    const Result<void> signedOut = co_await signingOut;
    if (!tab || signedOut)
        co_return;
    tab->m_googleError->setText(signedOut.error().description());
    tab->m_googleError->show();
}

} // namespace nuvra
