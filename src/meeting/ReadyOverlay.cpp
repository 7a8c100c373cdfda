/*
 * Builds a floating bar from the session manager's calendar context and turns its two buttons into
 * calls on that manager. The constructor creates the widgets once. After that refresh() alone
 * rewrites the title, first at the end of construction and then on calendarContextChanged. The bar
 * keeps no copy of the context: refresh() and start() each read it from the manager, so both work
 * from its current value. It never shows or hides itself as a whole; only the symbol and the title
 * come and go.
 */
#include "meeting/ReadyOverlay.h"

#include "engine/SessionManager.h"
#include "meeting/MaterialPanel.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace nuvra {

namespace {

// Matched with its case and its trailing space, so a first line of "meeting: Budget" or
// "Meeting:Budget" keeps its lead.
const QString meetingLead = QStringLiteral("Meeting: ");
// A long event title is cut short rather than widening the bar past the window.
constexpr int longestTitleWidth = 360;

// A context without a line break comes back whole. An empty context, or one that begins with a
// line break, gives an empty string.
QString firstLine(const QString& context) {
    return context.section(QLatin1Char('\n'), 0, 0);
}

} // namespace

QString ReadyOverlay::readyOverlayTitle(const QString& calendarContext) {
    const QString line = firstLine(calendarContext);
    // "Meeting: Budget\nRoom 2" gives "Budget", and "Budget\nRoom 2" gives "Budget" as well.
    if (line.startsWith(meetingLead))
        return line.mid(meetingLead.size());
    if (line.isEmpty())
        return QStringLiteral("Meeting");
    return line;
}

QString ReadyOverlay::readyOverlayStartTitle(const QString& calendarContext) {
    const QString line = firstLine(calendarContext);
    if (line.startsWith(meetingLead))
        return line.mid(meetingLead.size());
    return line;
}

ReadyOverlay::ReadyOverlay(SessionManager& sessionManager, AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager)
    , m_settings(settings) {
    setObjectName(QStringLiteral("ReadyOverlay"));
    setAttribute(Qt::WA_TranslucentBackground);

    auto* place = new QVBoxLayout(this);
    place->setContentsMargins(0, 0, 0, 40);

    m_panel = new MaterialPanel(12, MaterialPanel::Shadow{0.10, 10, 4}, this);
    m_panel->setObjectName(QStringLiteral("panel"));
    auto* row = new QHBoxLayout(m_panel);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(12);

    m_calendarSymbol = StyleKit::symbolLabel(QStringLiteral("calendar"), NuvraTheme::accent(), 0, m_panel);
    m_calendarSymbol->setObjectName(QStringLiteral("calendarSymbol"));
    row->addWidget(m_calendarSymbol, 0, Qt::AlignVCenter);
    m_titleLabel = new QLabel(m_panel);
    m_titleLabel->setObjectName(QStringLiteral("readyTitle"));
    m_titleLabel->setFont(StyleKit::callout(m_titleLabel->font()));
    m_titleLabel->setTextFormat(Qt::PlainText);
    applyTitleColour();
    row->addWidget(m_titleLabel, 0, Qt::AlignVCenter);

    m_startButton = new QPushButton(QStringLiteral("Start Recording"), m_panel);
    m_startButton->setObjectName(QStringLiteral("startButton"));
    m_startButton->setIcon(SymbolIcon::icon(QStringLiteral("record.circle"), Qt::white));
    SymbolIcon::tag(m_startButton, QStringLiteral("record.circle"));
    StyleKit::setControlSize(m_startButton, StyleKit::ControlSize::large);
    m_startButton->setFont(StyleKit::headline(m_startButton->font()));
    m_startButton->setProperty("controlPaddingV", 10);
    m_startButton->setProperty("controlPaddingH", 24);
    StyleKit::makeProminent(m_startButton, NuvraTheme::accent(), StyleKit::ControlSize::large);
    row->addWidget(m_startButton, 0, Qt::AlignVCenter);

    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), m_panel);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    StyleKit::setControlSize(m_cancelButton, StyleKit::ControlSize::large);
    row->addWidget(m_cancelButton, 0, Qt::AlignVCenter);

    place->addWidget(m_panel);

    connect(m_startButton, &QPushButton::clicked, this, &ReadyOverlay::start);
    connect(m_cancelButton, &QPushButton::clicked, this, &ReadyOverlay::cancel);
    connect(&m_sessionManager, &SessionManager::calendarContextChanged, this, &ReadyOverlay::refresh);
    // The signal reports only later changes, so the context already set is read here. The label
    // has its font by now, which refresh() needs for measuring the title.
    refresh();
}

// With an empty context the symbol and the title are hidden and only the two buttons remain.
void ReadyOverlay::refresh() {
    const QString context = m_sessionManager.calendarContext();
    const bool named = !context.isEmpty();
    m_calendarSymbol->setVisible(named);
    m_titleLabel->setVisible(named);
    // Only the label's text is shortened. start() takes the title from the context again, so the
    // recording gets it in full.
    m_titleLabel->setText(named ? m_titleLabel->fontMetrics().elidedText(readyOverlayTitle(context),
                                                                         Qt::ElideRight, longestTitleWidth)
                                : QString());
}

void ReadyOverlay::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The quieter title follows the light or dark appearance.
    if (event->type() == QEvent::PaletteChange)
        applyTitleColour();
}

void ReadyOverlay::applyTitleColour() {
    QPalette titlePalette = m_titleLabel->palette();
    // The colour is derived from the bar's palette, not the label's, which already holds the
    // quieter colour of the last call. Setting the label's palette sends the change event to the
    // label, so changeEvent() here isn't entered again.
    titlePalette.setColor(QPalette::WindowText, StyleKit::secondaryText(palette()));
    m_titleLabel->setPalette(titlePalette);
}

void ReadyOverlay::start() {
    // The manager checks consent and permissions; if it refuses, the phase stays ready and so does
    // this bar.
    const QString title = readyOverlayStartTitle(m_sessionManager.calendarContext());
    m_sessionManager.startRecording(m_settings, title);
}

void ReadyOverlay::cancel() {
    m_sessionManager.cancelPreparedMeeting();
}

} // namespace nuvra
