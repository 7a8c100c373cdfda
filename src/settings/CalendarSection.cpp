/*
 * Builds the calendar settings in the constructor and afterwards keeps them in step with two
 * sources, the stored settings and the sign-in service, whose change signals lead to the show
 * functions. A user's click goes the other way: it writes to the settings from the check boxes as
 * they stand. The constructor leaves the list of calendars empty and hidden, so rows exist only
 * once a load has finished. Loading, signing in and signing out are static coroutines that hold
 * the section weakly, because it can be destroyed while they wait; each tests its pointer after
 * the wait before using a member.
 */
#include "settings/CalendarSection.h"

#include "core/AppSettings.h"
#include "services/CalendarService.h"
#include "services/OAuthService.h"
#include "settings/SettingsTabPage.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace nuvra {

// The settings and services are held by reference, so they must outlive the section. Widgets are
// made without a parent and get one when their layout takes them in.
CalendarSection::CalendarSection(const SettingsDependencies& dependencies, QWidget* parent)
    : QWidget(parent)
    , m_dependencies(dependencies)
    , m_settings(dependencies.settings) {
    auto* section = new QVBoxLayout(this);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(StyleKit::spacingRegular);
    m_calendarSwitch = new QCheckBox(QStringLiteral("Enable Calendar Integration"));
    m_calendarSwitch->setObjectName(QStringLiteral("calendarSwitch"));
    // clicked comes from the user alone.
    connect(m_calendarSwitch, &QCheckBox::clicked, this,
            [this](bool on) { m_settings.setCalendarEnabled(on); });
    section->addWidget(m_calendarSwitch);
    // Placed beside the details rather than inside them, because it has to be readable just when
    // the details are hidden. Only saveEnabledCalendars shows it; switching the integration off by
    // hand gives no caption.
    m_calendarOffCaption = SettingsTabPage::captionLabel(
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

    auto* connectTitle = SettingsTabPage::plainLabel(QStringLiteral("Connect Accounts"));
    QFont titleFont = connectTitle->font();
    titleFont.setWeight(QFont::Medium);
    connectTitle->setFont(titleFont);
    details->addWidget(connectTitle);
    m_googleButton = new QPushButton;
    m_googleButton->setObjectName(QStringLiteral("googleButton"));
    m_googleButton->setIcon(SymbolIcon::icon(QStringLiteral("globe")));
    SymbolIcon::tag(m_googleButton, QStringLiteral("globe"));
    // Without this policy Qt would not emit customContextMenuRequested, and the menu below would
    // never open.
    m_googleButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_googleButton, &QPushButton::clicked, this, &CalendarSection::connectGoogle);
    connect(m_googleButton, &QWidget::customContextMenuRequested, this, [this](const QPoint& where) {
        QMenu* menu = makeGoogleMenu();
        // This handler owns the menu. A menu that was shown deletes itself on closing, but an
        // empty one is never shown and so never closes, which is why it is deleted by hand.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        if (menu->isEmpty()) {
            delete menu;
            return;
        }
        // The position arrives in the button's own coordinates, while popup expects screen
        // coordinates. It returns at once, so the menu has to live on the heap.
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
    m_googleError = SettingsTabPage::errorCaption(QStringLiteral("googleError"));
    details->addWidget(m_googleError);
    m_googleAddress = SettingsTabPage::addressField(QStringLiteral("googleSignInAddress"));
    details->addWidget(m_googleAddress);
    QLabel* accounts = SettingsTabPage::captionLabel(
        QStringLiteral("Or add accounts in the desktop's Settings > Online Accounts to use them here."));
    accounts->setObjectName(QStringLiteral("onlineAccountsCaption"));
    details->addWidget(accounts);

    m_calendarList = new QWidget;
    m_calendarList->setObjectName(QStringLiteral("calendarList"));
    auto* list = new QVBoxLayout(m_calendarList);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(4);
    auto* header = new QHBoxLayout;
    auto* listTitle = SettingsTabPage::plainLabel(QStringLiteral("Calendars"));
    listTitle->setFont(titleFont);
    header->addWidget(listTitle);
    header->addStretch(1);
    // Captures nothing and leaves the click to the caller, as the two buttons differ in what they
    // pass to setAllCalendars.
    const auto linkButton = [](const QString& text, const QString& name) {
        auto* button = new QPushButton(text);
        button->setObjectName(name);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        // Flat, without a style sheet, so its text follows the appearance.
        SettingsTabPage::scaleFont(button, SettingsTabPage::captionScale);
        return button;
    };
    QPushButton* selectAll = linkButton(QStringLiteral("Select All"), QStringLiteral("selectAllButton"));
    connect(selectAll, &QPushButton::clicked, this, [this] { setAllCalendars(true); });
    header->addWidget(selectAll);
    QLabel* slash = SettingsTabPage::captionLabel(QStringLiteral("/"));
    slash->setWordWrap(false);
    slash->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    header->addWidget(slash);
    QPushButton* none = linkButton(QStringLiteral("None"), QStringLiteral("noneButton"));
    connect(none, &QPushButton::clicked, this, [this] { setAllCalendars(false); });
    header->addWidget(none);
    list->addLayout(header);
    // The rows get a container of their own, so that showCalendars can replace them without
    // touching the header with its two buttons.
    m_calendarRows = new QWidget;
    auto* rows = new QVBoxLayout(m_calendarRows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    list->addWidget(m_calendarRows);
    m_calendarList->hide();
    details->addWidget(m_calendarList);

    auto* refresh = new QPushButton(QStringLiteral("Refresh Calendars"));
    refresh->setObjectName(QStringLiteral("refreshCalendarsButton"));
    SettingsTabPage::scaleFont(refresh, SettingsTabPage::calloutScale);
    connect(refresh, &QPushButton::clicked, this, &CalendarSection::loadCalendars);
    details->addWidget(refresh, 0, Qt::AlignLeft);
    section->addWidget(m_calendarDetails);

    // The widgets are filled once by hand, since the signals connected below report later changes
    // only. The rows need no such call: showCalendars sets them when it has made them.
    showCalendarEnabled();
    showGoogleState();
    connect(&m_settings, &AppSettings::calendarEnabledChanged, this, &CalendarSection::showCalendarEnabled);
    connect(&m_settings, &AppSettings::enabledCalendarIDsChanged, this, &CalendarSection::showChoice);
    connect(&m_dependencies.oauth, &OAuthService::signedInChanged, this, &CalendarSection::showGoogleState);
}

// QColor is invalid for a colour it cannot read, so a malformed value gets the same grey as a
// missing one.
QColor CalendarSection::calendarColor(const CalendarInfo& calendar) {
    const QColor color(calendar.color);
    return color.isValid() ? color : QColor::fromRgbF(0.5, 0.5, 0.5, 1.0);
}

// Runs for changes from the user and from elsewhere alike. Setting the check box here emits no
// clicked signal, so nothing is written back to the store.
void CalendarSection::showCalendarEnabled() {
    const bool enabled = m_settings.calendarEnabled();
    m_calendarSwitch->setChecked(enabled);
    m_calendarDetails->setVisible(enabled);
    // The reason for being off no longer holds once the integration is on, whoever turned it on.
    if (enabled)
        m_calendarOffCaption->hide();
}

// Draws the button from two independent states: the service's connection decides text and tint,
// and m_isConnectingGoogle decides whether it can be pressed and whether Cancel is shown. The
// service's signal covers only the first, so code that changes the flag must call this itself.
void CalendarSection::showGoogleState() {
    const bool connected = m_dependencies.oauth.isSignedIn();
    m_googleButton->setText(connected ? QStringLiteral("Google Connected")
                                      : QStringLiteral("Connect Google"));
    const QColor tint = connected ? NuvraTheme::green() : NuvraTheme::blue();
    m_googleButton->setProperty("tint", tint);
    // The tint is captured by value, so the function stays valid after this method returns. Text
    // colours are worked out from the palette passed in, which keeps them readable on light and
    // dark backgrounds.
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

// Each load takes the next number. If loads 1 and 2 are both running, the counter stands at 2, so
// load 1 finds 2 != 1 when it ends and drops its list, whichever of them answers first.
void CalendarSection::loadCalendars() {
    const quint64 load = ++*m_latestLoad;
    readCalendars(this, &m_dependencies.calendar, m_latestLoad, load);
}

// Takes what it needs as parameters instead of using members, because the section may be gone when
// it resumes. The shared counter stays valid in that case too.
QCoro::Task<> CalendarSection::readCalendars(QPointer<CalendarSection> section,
                                             QPointer<CalendarService> calendar,
                                             std::shared_ptr<quint64> latest, quint64 load) {
    if (!calendar)
        co_return;
    QCoro::Task<QList<CalendarInfo>> reading = calendar->calendars();
    const QList<CalendarInfo> calendars = co_await reading;
    // An earlier load that answers late must not bring back an older list.
    if (!section || *latest != load)
        co_return;
    section->showCalendars(calendars);
}

// Rebuilds the rows from scratch. Deleting a frame also deletes the bar, title and check box
// inside it and takes it out of the layout, so the pointers kept in m_rows are dead from then on
// and must be cleared before anything walks the rows.
void CalendarSection::showCalendars(const QList<CalendarInfo>& calendars) {
    for (const Row& row : std::as_const(m_rows))
        delete row.frame;
    m_rows.clear();
    // The cast holds because the constructor gave this widget a QVBoxLayout.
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
        row.title = SettingsTabPage::plainLabel(calendar.title);
        SettingsTabPage::scaleFont(row.title, SettingsTabPage::calloutScale);
        texts->addWidget(row.title);
        QLabel* source =
            SettingsTabPage::plainLabel(calendar.sourceName.isEmpty() ? onThisComputer : calendar.sourceName);
        source->setObjectName(QStringLiteral("sourceName"));
        SettingsTabPage::scaleFont(source, SettingsTabPage::caption2Scale);
        StyleKit::setTextColor(source, TextRole::secondary);
        texts->addWidget(source);
        line->addLayout(texts, 1);
        row.toggle = new QCheckBox;
        row.toggle->setObjectName(QStringLiteral("calendarToggle"));
        // The check box has no text of its own, so a screen reader would otherwise have nothing to
        // tell one row from another.
        row.toggle->setAccessibleName(calendar.title);
        // clicked comes from the user alone.
        connect(row.toggle, &QCheckBox::clicked, this, &CalendarSection::userToggledCalendar);
        line->addWidget(row.toggle);
        layout->addWidget(row.frame);
        m_rows.append(row);
    }
    // With no rows the header goes as well, so Select All and None cannot be clicked on an empty
    // list.
    m_calendarList->setVisible(!m_rows.isEmpty());
    // New check boxes start unchecked and unpainted, so the stored choice is applied before the
    // signal tells listeners that the list is ready.
    showChoice();
    Q_EMIT calendarsLoaded();
}

// With rows a and b, an empty set turns both on, {a} turns on a alone, and {c} turns both off,
// since a set that names only calendars not shown is still a choice. setChecked emits no clicked
// signal, so this cannot start another save.
void CalendarSection::showChoice() {
    const QSet<QString> chosen = m_settings.enabledCalendarIDs();
    for (const Row& row : std::as_const(m_rows)) {
        const bool enabled = chosen.isEmpty() || chosen.contains(row.calendar.id);
        row.toggle->setChecked(enabled);
        paintRow(row, enabled);
    }
}

// Shows one row as on or off without reading or changing its check box, so callers must pass the
// state they want to see. A row that is off keeps its colour bar at 0.3 opacity, which leaves the
// calendar recognisable, and loses its background tint.
void CalendarSection::paintRow(const Row& row, bool enabled) {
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

// The clicked box has already changed when this runs. The slot is not told which row it was, so it
// repaints them all from their boxes.
void CalendarSection::userToggledCalendar() {
    for (const Row& row : std::as_const(m_rows))
        paintRow(row, row.toggle->isChecked());
    saveEnabledCalendars();
}

// setChecked does not reach userToggledCalendar, which listens to clicked, so the choice is stored
// once at the end and not once for each row.
void CalendarSection::setAllCalendars(bool enabled) {
    for (const Row& row : std::as_const(m_rows)) {
        row.toggle->setChecked(enabled);
        paintRow(row, enabled);
    }
    saveEnabledCalendars();
}

// The check boxes are the source here, so they must show the wanted state before the call. They
// are read in full before anything is stored, because the store's change signal leads to
// showChoice, which sets them again.
void CalendarSection::saveEnabledCalendars() {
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
    // With {a, x} stored and rows a and b shown, {x} is kept. If only b is now checked, {b, x} is
    // stored.
    kept.subtract(shown);
    // The second condition matters before a list has arrived: no rows means nothing was turned
    // off, and the stored set is then written back unchanged.
    if (chosen.isEmpty() && !m_rows.isEmpty()) {
        // No shown calendar chosen: stored as such, that would read back as every calendar. The
        // integration goes off instead, and the stored meaning of the choice is left as it was.
        m_settings.setEnabledCalendarIDs(kept);
        m_settings.setCalendarEnabled(false);
        // Shown after the switch goes off, whose handler hides the details but leaves this caption
        // alone.
        m_calendarOffCaption->show();
        return;
    }
    m_settings.setEnabledCalendarIDs(kept.unite(chosen));
}

// The disabled button stops clicks but not direct calls to this public method, hence the test. The
// flag is set before signIn is called, since the coroutine runs at once up to its first wait and
// clears the flag when it ends.
void CalendarSection::connectGoogle() {
    if (m_isConnectingGoogle)
        return;
    m_isConnectingGoogle = true;
    m_googleError->hide();
    m_googleAddress->hide();
    showGoogleState();
    signIn(this, &m_dependencies.oauth);
}

QCoro::Task<> CalendarSection::signIn(QPointer<CalendarSection> section, QPointer<OAuthService> oauth) {
    if (!oauth)
        co_return;
    // The service stores the tokens itself, so they land even when the tab has gone meanwhile.
    QCoro::Task<Result<void>> signingIn = oauth->signInWithGoogle();
    const Result<void> signedIn = co_await signingIn;
    if (!section)
        co_return;
    // Null on success and also for an error of another type, which then falls through to the alert
    // like any failure that is not a cancellation.
    const auto* oauthError = signedIn ? nullptr : signedIn.error().as<OAuthError>();
    if (signedIn) {
        section->loadCalendars();
    } else if (oauthError && oauthError->kind() == OAuthError::Kind::cancelled) {
        // The user stopped it; the button coming back says enough.
    } else {
        // The alert tells what went wrong; the page's address that no browser opened stays in the tab,
        // where it can still be copied once the alert is gone.
        const QString address = SettingsTabPage::unopenedAddress(signedIn.error());
        section->m_googleAddress->setText(address);
        // A long address would otherwise be scrolled to its end; this brings its start into view.
        section->m_googleAddress->setCursorPosition(0);
        section->m_googleAddress->setVisible(!address.isEmpty());
        auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Connection Error"),
                                      signedIn.error().description(), QMessageBox::Ok, section);
        alert->setObjectName(QStringLiteral("oauthErrorAlert"));
        // The description is shown literally, so markup characters in an error text are not
        // interpreted.
        alert->setTextFormat(Qt::PlainText);
        alert->setWindowModality(Qt::WindowModal);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        // open returns without waiting for an answer, so the steps below run while the alert is
        // still up.
        alert->open();
    }
    // Reached after success, cancellation and failure alike, and cleared before the signal, so
    // that a listener could start another sign-in straight away. A cancelled sign-in reports
    // false.
    section->m_isConnectingGoogle = false;
    section->showGoogleState();
    Q_EMIT section->googleSignInFinished(signedIn.hasValue());
}

// The section is the menu's parent only as a backstop, for a menu still around when the section is
// destroyed.
QMenu* CalendarSection::makeGoogleMenu() {
    auto* menu = new QMenu(this);
    if (m_dependencies.oauth.isSignedIn()) {
        QAction* disconnect = menu->addAction(QStringLiteral("Disconnect Google"));
        disconnect->setObjectName(QStringLiteral("disconnectGoogle"));
        connect(disconnect, &QAction::triggered, this, &CalendarSection::signOutOfGoogle);
    }
    return menu;
}

void CalendarSection::signOutOfGoogle() {
    m_googleError->hide();
    signOut(this, &m_dependencies.oauth);
}

// Success needs no message, as the button follows the service's signedInChanged; only a failure is
// written under it.
QCoro::Task<> CalendarSection::signOut(QPointer<CalendarSection> section, QPointer<OAuthService> oauth) {
    if (!oauth)
        co_return;
    QCoro::Task<Result<void>> signingOut = oauth->signOut();
    const Result<void> signedOut = co_await signingOut;
    if (!section || signedOut)
        co_return;
    section->m_googleError->setText(signedOut.error().description());
    section->m_googleError->show();
}

} // namespace nuvra
