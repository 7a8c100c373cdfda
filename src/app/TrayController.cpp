#include "app/TrayController.h"

#include "app/AppLog.h"
#include "app/FeedbackMail.h"
#include "engine/SessionManager.h"
#include "services/UpcomingMeetings.h"
#include "ui/NuvraTheme.h"
#include "ui/RecordingActions.h"
#include "ui/SymbolIcon.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QSystemTrayIcon>

#include <algorithm>
#include <cmath>
#include <optional>

namespace nuvra {

namespace {

const ComponentLog console = appLog("TrayController");

constexpr auto waveformSymbol = "waveform";
constexpr auto recordingSymbol = "record.circle.fill";

// A row with a symbol keeps the symbol's name, as the widgets do, so tests can tell which it shows.
QAction* addSymbolAction(QMenu* menu, const QString& text, const QString& symbol, const QColor& tint = {}) {
    QAction* action = menu->addAction(SymbolIcon::icon(symbol, tint), text);
    action->setProperty("symbolName", symbol);
    return action;
}

// A line of text: shown, never chosen.
QAction* addRow(QMenu* menu, const QString& text, const QString& symbol = {}, const QColor& tint = {}) {
    QAction* row = symbol.isEmpty() ? menu->addAction(text) : addSymbolAction(menu, text, symbol, tint);
    row->setEnabled(false);
    return row;
}

// The drawn picture knows nothing of the panel's colour: a light mark on a dark disc shows on light
// and dark panels alike, where the application's text colour would vanish on one of them.
QIcon drawnTrayPicture(bool recording) {
    const QColor disc(0x1c, 0x1c, 0x21, 235);
    const QColor mark = recording ? NuvraTheme::recordingRed().lighter(115) : QColor(0xf2, 0xf2, 0xf4);
    const QIcon symbol =
        SymbolIcon::icon(QString::fromLatin1(recording ? recordingSymbol : waveformSymbol), mark);
    QIcon picture;
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(QRectF(0, 0, side, side));
        const int inset = qMax(2, side / 5);
        symbol.paint(&painter, QRect(inset, inset, side - 2 * inset, side - 2 * inset));
        painter.end();
        picture.addPixmap(pixmap);
    }
    return picture;
}

} // namespace

QIcon TrayController::trayPicture(bool recording) {
    const QString name = QString::fromLatin1(recording ? recordingIconName : idleIconName);
    // By name, so the tray host loads the symbolic icon itself and recolours it for its panel.
    if (QIcon::hasThemeIcon(name))
        return QIcon::fromTheme(name);
    return drawnTrayPicture(recording);
}

TrayController::TrayController(SessionManager& sessionManager, RecordingActions& recording,
                               UpcomingMeetings& upcomingMeetings, Actions actions, QObject* parent)
    : QObject(parent)
    , m_sessionManager(sessionManager)
    , m_recording(recording)
    , m_upcomingMeetings(upcomingMeetings)
    , m_actions(std::move(actions))
    , m_menu(std::make_unique<QMenu>()) {
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    m_trayIcon = new QSystemTrayIcon(this);
    m_trayIcon->setContextMenu(m_menu.get());
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A click on the icon brings the window back, as on most Linux desktops; the menu has its
        // own button.
        if ((reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) &&
            m_actions.showMainWindow)
            m_actions.showMainWindow();
    });

    m_elapsedTimer.setInterval(1000);
    connect(&m_elapsedTimer, &QTimer::timeout, this, &TrayController::refresh);
    connect(&m_sessionManager, &SessionManager::phaseChanged, this, [this] {
        updateMenu();
        refresh();
    });
    connect(&m_sessionManager, &SessionManager::sessionChanged, this, &TrayController::refresh);
    m_upNextTimer.setSingleShot(true);
    connect(&m_upNextTimer, &QTimer::timeout, this, &TrayController::updateMenu);
    connect(&m_upcomingMeetings, &UpcomingMeetings::eventsApplied, this, &TrayController::updateMenu);
    connect(&m_upcomingMeetings, &UpcomingMeetings::nextEventChanged, this, &TrayController::updateMenu);

    buildMenu();
    updateMenu();
    refresh();
}

TrayController::~TrayController() {
    // The menu is not a child (a context menu must be a top-level); let the icon drop it first.
    m_trayIcon->setContextMenu(nullptr);
}

bool TrayController::isAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayController::show() {
    if (!isAvailable()) {
        console.info().noquote() << "The desktop has no tray; Nuvra shows no tray item.";
        return false;
    }
    m_trayIcon->show();
    return true;
}

QString TrayController::toolTip() const {
    if (m_sessionManager.phase() != SessionManager::Phase::recording)
        return QStringLiteral("Nuvra");
    return QStringLiteral("Nuvra — Recording ") + m_sessionManager.session().formattedDuration();
}

QString TrayController::iconSymbol() const {
    return QString::fromLatin1(m_sessionManager.phase() == SessionManager::Phase::recording ? recordingSymbol
                                                                                            : waveformSymbol);
}

QString TrayController::menuTitle(const QString& title, int width) {
    // One line: line breaks and tabs (a tab would split the row into columns) become spaces.
    QString line = title;
    line.replace(QRegularExpression(QStringLiteral("[\\r\\n\\t\\x{2028}\\x{2029}]+")), QStringLiteral(" "));
    const QFontMetrics metrics(QApplication::font("QMenu"));
    line = metrics.elidedText(line, Qt::ElideRight, width);
    // A menu reads "&" as the mark of a mnemonic.
    line.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return line;
}

void TrayController::buildMenu() {
    QMenu* menu = m_menu.get();
    QAction* showWindow = menu->addAction(QStringLiteral("Show Nuvra"));
    connect(showWindow, &QAction::triggered, this, [this] {
        if (m_actions.showMainWindow)
            m_actions.showMainWindow();
    });
    menu->addSeparator();

    // While recording. The time and the suggestion count follow a tab, which a menu sets at the
    // right edge of the row.
    m_rows.statusRow = addRow(menu, QStringLiteral("Recording"), QString::fromLatin1(recordingSymbol),
                              NuvraTheme::recordingRed());
    m_rows.statisticsRow = addRow(menu, QString());
    m_rows.recordingDivider = menu->addSeparator();

    // In every other phase.
    m_rows.title = addRow(menu, QStringLiteral("Nuvra"));
    m_rows.phaseText = addRow(menu, QString());
    m_rows.phaseDivider = menu->addSeparator();

    // One row for start and stop: "Start Recording" on the idle screen, "Stop Recording" under the
    // recording's rows, none while a meeting is being prepared, processed or reviewed.
    m_rows.startStop = addMirrorRow(m_recording.startStopRecording(), {}, true);
    m_rows.openCompact = addMirrorRow(m_recording.showCompactView(), QStringLiteral("Open Compact View"));

    m_rows.upNextDivider = menu->addSeparator();
    m_rows.upNext = addRow(menu, QStringLiteral("Up Next"), QStringLiteral("calendar"));
    m_rows.eventTitle = addRow(menu, QString());
    m_rows.eventTime = addRow(menu, QString());

    menu->addSeparator();
    QAction* feedback = addSymbolAction(menu, QStringLiteral("Send Feedback"), QStringLiteral("envelope"));
    connect(feedback, &QAction::triggered, this, [] { sendFeedbackMail(); });
    QAction* bug = addSymbolAction(menu, QStringLiteral("Report Bug"), QStringLiteral("ladybug"));
    connect(bug, &QAction::triggered, this, [] { sendBugReportMail(); });
    menu->addSeparator();
    QAction* quit = menu->addAction(QStringLiteral("Quit Nuvra"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, [this] {
        // Nothing is stopped or saved first: a recording still running is left to crash recovery.
        if (m_actions.quit)
            m_actions.quit();
        else
            QCoreApplication::quit();
    });
}

QAction* TrayController::addMirrorRow(QAction* action, const QString& ownText, bool withShortcut) {
    QAction* row = m_menu->addAction(ownText.isEmpty() ? action->text() : ownText);
    connect(row, &QAction::triggered, action, &QAction::trigger);
    const auto follow = [row, action, ownText, withShortcut] {
        if (ownText.isEmpty())
            row->setText(action->text());
        row->setVisible(action->isEnabled());
        // The shortcut belongs only to a row that shows, so it never reaches a hidden one.
        row->setShortcut(withShortcut && action->isEnabled() ? action->shortcut() : QKeySequence());
    };
    connect(action, &QAction::changed, row, follow);
    follow();
    return row;
}

void TrayController::updateMenu() {
    using Phase = SessionManager::Phase;
    const Phase phase = m_sessionManager.phase();
    const bool recording = phase == Phase::recording;

    for (QAction* row : {m_rows.statusRow, m_rows.statisticsRow, m_rows.recordingDivider})
        row->setVisible(recording);
    for (QAction* row : {m_rows.title, m_rows.phaseText, m_rows.phaseDivider})
        row->setVisible(!recording);
    m_rows.phaseText->setText(phase == Phase::processing ? QStringLiteral("Processing...")
                                                         : QStringLiteral("Ready"));

    // The idle screen's next meeting, once it is near enough to be up next; until then the menu
    // looks again when it comes within the hour.
    m_upNextTimer.stop();
    std::optional<CalendarEvent> event = m_upcomingMeetings.nextEvent();
    if (event) {
        const double untilShown = event->startDate.secondsSince(Date::now()) - upNextMinutes * 60.0;
        if (untilShown > 0) {
            // Never further than a read away: the next read of the calendar looks again anyway.
            m_upNextTimer.start(
                int(std::min<double>(std::ceil(untilShown * 1000), UpcomingMeetings::reloadIntervalMs)));
            event.reset();
        }
    }
    const bool hasEvent = event.has_value();
    for (QAction* row : {m_rows.upNextDivider, m_rows.upNext, m_rows.eventTitle, m_rows.eventTime})
        row->setVisible(hasEvent);
    if (hasEvent) {
        m_rows.eventTitle->setText(menuTitle(event->title));
        m_rows.eventTime->setText(
            QLocale().toString(event->startDate.toDateTime().toLocalTime().time(), QLocale::ShortFormat));
    }
}

void TrayController::refresh() {
    const bool recording = m_sessionManager.phase() == SessionManager::Phase::recording;
    if (recording && !m_elapsedTimer.isActive())
        m_elapsedTimer.start();
    else if (!recording && m_elapsedTimer.isActive())
        m_elapsedTimer.stop();

    const MeetingSession& session = m_sessionManager.session();
    if (recording) {
        m_rows.statusRow->setText(QStringLiteral("Recording\t") + session.formattedDuration());
        m_rows.statisticsRow->setText(QStringLiteral("%1 segments\t%2 suggestions")
                                          .arg(session.utterances.size())
                                          .arg(session.suggestions.size()));
    }

    // The icon changes with the phase only; redrawing it every second would make it flicker.
    const QString symbol = iconSymbol();
    if (symbol != m_shownSymbol) {
        m_shownSymbol = symbol;
        m_trayIcon->setIcon(trayPicture(recording));
    }
    m_trayIcon->setToolTip(toolTip());
    Q_EMIT refreshed();
}

} // namespace nuvra
