/*
 * Shows one of two rows, the capture mode picker while idle or the compact, level, pause, stop and
 * clock controls under an accent strip while recording, with a settings link in both. Presses go
 * out to the settings, the shared recording actions or the window directory. The bar's look comes
 * back through their change signals, which run small methods that read the current state afresh. A
 * shared ticker moves the clock, and the bar holds it only while recording and visible. The rows
 * have to be built before any of the refreshing methods run, since those use the widgets without
 * null checks.
 */
#include "panels/ControlBar.h"

#include "core/AppSettings.h"
#include "engine/SessionManager.h"
#include "panels/LevelPill.h"
#include "panels/PanelTicker.h"
#include "panels/PanelWidgets.h"
#include "panels/RecordingClock.h"
#include "ui/NuvraTheme.h"
#include "ui/RecordingActions.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"
#include "ui/WindowDirectory.h"

#include <QAction>
#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace nuvra {

namespace {

// The accent strip over the controls while recording.
class AccentStrip : public QWidget {
public:
    // The height is fixed and the width free, so the strip spans whatever bar it sits in.
    explicit AccentStrip(QWidget* parent)
        : QWidget(parent) {
        setFixedHeight(ControlBar::stripHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The gradient is made for the current width at each paint, so it still spans the strip
        // after a resize.
        painter.fillRect(rect(), NuvraTheme::accentGradient(width()));
    }
};

} // namespace

// The four services are kept as references and must outlive the bar. Both rows are built first,
// then the signals are connected, and last the refreshing methods run once to fill in the starting
// state, because the signals report only later changes.
ControlBar::ControlBar(SessionManager& sessionManager, AppSettings& settings, RecordingActions& recording,
                       WindowDirectory& windows, QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager)
    , m_settings(settings)
    , m_recording(recording)
    , m_windows(windows) {
    setObjectName(QStringLiteral("ControlBar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_strip = new QWidget(this);
    m_strip->setObjectName(QStringLiteral("recordingStrip"));
    m_strip->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* stripLayout = new QVBoxLayout(m_strip);
    // The gap of 8 below the strip belongs to the strip's own container, so it disappears together
    // with it when the bar is idle.
    stripLayout->setContentsMargins(0, 0, 0, 8);
    stripLayout->addWidget(new AccentStrip(m_strip));
    layout->addWidget(m_strip);

    m_idleRow = makeIdleRow();
    m_recordingRow = makeRecordingRow();
    layout->addWidget(m_idleRow);
    layout->addWidget(m_recordingRow);

    connect(&m_sessionManager, &SessionManager::phaseChanged, this, &ControlBar::showPhase);
    connect(m_recording.pauseResumeRecording(), &QAction::changed, this, &ControlBar::showPause);
    connect(&m_sessionManager, &SessionManager::isPausedChanged, this, &ControlBar::showClock);
    connect(&m_sessionManager, &SessionManager::sessionChanged, this, &ControlBar::showClock);
    connect(&m_settings, &AppSettings::captureModeChanged, this, &ControlBar::showCaptureMode);
    connect(&m_settings, &AppSettings::textSizeMultiplierChanged, this, &ControlBar::applyFonts);
    connect(&PanelTicker::of(m_sessionManager), &PanelTicker::tick, this, &ControlBar::showClock);
    // The compact window opens and closes by other roads too (the tray, the menu, its own stop,
    // its close button); the toggle follows the directory.
    connect(&m_windows, &WindowDirectory::openChanged, this, [this](AppWindow window) {
        if (window == AppWindow::compact)
            showCompactToggle();
    });

    applyFonts();
    showCaptureMode();
    showPause();
    showCompactToggle();
    // This picks the visible row. The bar is not on screen yet at this point, so the ticker is
    // taken up later, in the show event.
    showPhase();
}

// Builds the row seen outside a recording. The buttons get no checked state here; that comes from
// the settings when the constructor calls showCaptureMode.
QWidget* ControlBar::makeIdleRow() {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("idleRow"));
    row->setFixedHeight(rowHeight);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    // The segmented "Mode" picker: two exclusive buttons bound both ways to the capture mode.
    auto* picker = new QWidget(row);
    picker->setObjectName(QStringLiteral("captureModePicker"));
    picker->setAccessibleName(QStringLiteral("Mode"));
    picker->setToolTip(QStringLiteral("Capture mode"));
    picker->setFixedWidth(pickerWidth);
    auto* pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    auto* group = new QButtonGroup(picker);
    group->setExclusive(true);
    // The helper captures by reference because it runs only inside this method, while the click
    // handler outlives it and so copies the mode.
    const auto makeChoice = [&](const QString& text, const QString& symbol, CaptureMode mode) {
        auto* button = new QPushButton(text, picker);
        button->setObjectName(QStringLiteral("captureMode_%1").arg(rawValue(mode)));
        button->setCheckable(true);
        button->setToolTip(QStringLiteral("Capture mode"));
        StyleKit::setSymbol(button, symbol);
        group->addButton(button);
        pickerLayout->addWidget(button);
        // Bound to clicked rather than toggled: clicked comes from a press, not from setChecked,
        // so showCaptureMode can set the buttons without writing the mode back to the settings.
        connect(button, &QPushButton::clicked, this, [this, mode] { m_settings.setCaptureMode(mode); });
        return button;
    };
    m_callButton = makeChoice(QStringLiteral("Call"), QStringLiteral("phone.fill"), CaptureMode::call);
    m_memoButton = makeChoice(QStringLiteral("Memo"), QStringLiteral("mic.fill"), CaptureMode::memo);

    layout->addWidget(picker);
    layout->addStretch();
    layout->addWidget(makeSettingsLink(row));
    return row;
}

// Builds the row seen during a recording. The pause button gets no text here, and the compact
// toggle no symbol; showPause and showCompactToggle supply them.
QWidget* ControlBar::makeRecordingRow() {
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("recordingRow"));
    row->setFixedHeight(rowHeight);
    // Two layers in one cell: the controls centred in the whole bar, and the clock and settings at
    // its trailing edge. Layouts, not widgets, so neither layer covers the other's buttons.
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(10);
    m_compactToggle = new QPushButton(row);
    m_compactToggle->setObjectName(QStringLiteral("compactToggle"));
    connect(m_compactToggle, &QPushButton::clicked, this, &ControlBar::toggleCompactWindow);

    m_levelPill = new LevelPill(m_sessionManager, QSize(40, 24), QSize(8, 3), row);

    m_pauseButton = new QPushButton(row);
    m_pauseButton->setObjectName(QStringLiteral("pauseButton"));
    // The press only triggers the shared action; the button's own text, symbol and tint change
    // when that action reports a change.
    connect(m_pauseButton, &QPushButton::clicked, m_recording.pauseResumeRecording(), &QAction::trigger);

    m_stopButton = new QPushButton(QStringLiteral("Stop"), row);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    StyleKit::setSymbol(m_stopButton, QStringLiteral("stop.fill"), NuvraTheme::recordingRed());
    // A tinted button's text takes the tint, as its symbol does.
    StyleKit::setTextColor(m_stopButton, NuvraTheme::recordingRed());
    connect(m_stopButton, &QPushButton::clicked, this, [this] { m_recording.stopRecording(); });

    // Equal stretches on both sides keep the controls in the middle of the bar, whatever the width
    // of the clock.
    controls->addStretch();
    controls->addWidget(m_compactToggle);
    controls->addWidget(m_levelPill);
    controls->addWidget(m_pauseButton);
    controls->addWidget(m_stopButton);
    controls->addStretch();

    auto* trailing = new QHBoxLayout;
    trailing->setSpacing(6);
    trailing->addStretch();
    m_clockIcon = new QLabel(row);
    m_clockIcon->setObjectName(QStringLiteral("clockIcon"));
    SymbolIcon::tag(m_clockIcon, QStringLiteral("clock"));
    m_clock = new QLabel(row);
    m_clock->setObjectName(QStringLiteral("elapsedClock"));
    m_clock->setTextFormat(Qt::PlainText);
    trailing->addWidget(m_clockIcon);
    trailing->addWidget(m_clock);
    trailing->addSpacing(10);
    trailing->addWidget(makeSettingsLink(row));

    // Both layouts go into cell 0, 0 on purpose. In separate columns the clock would take its
    // width from the controls and push them off centre.
    grid->addLayout(controls, 0, 0);
    grid->addLayout(trailing, 0, 0);
    return row;
}

// Called once for each row, as a widget can sit in only one of them. Each link is added to the
// list that applyFonts walks, so both follow the text size.
QToolButton* ControlBar::makeSettingsLink(QWidget* parent) {
    auto* link = new QToolButton(parent);
    link->setObjectName(QStringLiteral("settingsLink"));
    link->setAutoRaise(true);
    link->setToolTip(QStringLiteral("Settings"));
    link->setAccessibleName(QStringLiteral("Settings"));
    StyleKit::setSymbol(link, QStringLiteral("gearshape"));
    connect(link, &QToolButton::clicked, this, [this] { m_windows.open(AppWindow::settings); });
    m_settingsLinks.append(link);
    return link;
}

// Asks the directory for the present state instead of keeping a flag, so a window closed elsewhere
// is not closed twice. The button's look is left to openChanged.
void ControlBar::toggleCompactWindow() {
    if (m_windows.isOpen(AppWindow::compact))
        m_windows.close(AppWindow::compact);
    else
        m_windows.open(AppWindow::compact);
}

void ControlBar::showPhase() {
    const bool recording = m_sessionManager.phase() == SessionManager::Phase::recording;
    m_strip->setVisible(recording);
    m_idleRow->setVisible(!recording);
    m_recordingRow->setVisible(recording);
    // Refreshed at once, so a new recording does not show the previous one's last time until the
    // next tick.
    showClock();
    updateTicker();
}

void ControlBar::showPause() {
    // The shared action says what a press does; the tint says that the recording stands paused.
    const QAction* pause = m_recording.pauseResumeRecording();
    // The tint is made anew on each call because the secondary colour depends on the palette;
    // changeEvent therefore calls this method too.
    const QColor tint =
        m_sessionManager.isPaused() ? NuvraTheme::green() : StyleKit::secondaryText(palette());
    m_pauseButton->setText(pause->text());
    StyleKit::setSymbol(m_pauseButton, pause->property("symbolName").toString(), tint);
    StyleKit::setTextColor(m_pauseButton, tint);
}

void ControlBar::showCaptureMode() {
    const bool call = m_settings.captureMode() == CaptureMode::call;
    // Qt does not let the checked button of an exclusive group be unchecked directly. Going from
    // call to memo, the first line has no effect, and checking the memo button in the second is
    // what releases the call button. The tints must therefore be set after both lines.
    m_callButton->setChecked(call);
    m_memoButton->setChecked(!call);
    // The chosen segment in the accent, so the choice reads at a glance in either appearance.
    const auto mark = [this](QPushButton* button, const QString& symbol) {
        const QColor tint = button->isChecked() ? NuvraTheme::accent() : StyleKit::secondaryText(palette());
        StyleKit::setSymbol(button, symbol, tint);
        StyleKit::setTextColor(button,
                               button->isChecked() ? NuvraTheme::accent() : StyleKit::primaryText(palette()));
    };
    mark(m_callButton, QStringLiteral("phone.fill"));
    mark(m_memoButton, QStringLiteral("mic.fill"));
}

void ControlBar::showCompactToggle() {
    const bool visible = m_windows.isOpen(AppWindow::compact);
    StyleKit::setSymbol(m_compactToggle, visible ? QStringLiteral("pip.fill") : QStringLiteral("pip"));
    const QString help = visible ? QStringLiteral("Close Compact View") : QStringLiteral("Compact View");
    m_compactToggle->setToolTip(help);
    m_compactToggle->setAccessibleName(help);
}

void ControlBar::showClock() {
    // Outside a recording the label keeps its old text, which stays out of sight with its row.
    if (m_sessionManager.phase() != SessionManager::Phase::recording)
        return;
    m_clock->setText(recordingClockText(m_sessionManager));
}

// Run when the phase changes and when the bar is shown or hidden, the events that alter the two
// conditions tested here. A new condition would need its own call to this method. The bar itself
// serves as the key for both hold and release.
void ControlBar::updateTicker() {
    PanelTicker& ticker = PanelTicker::of(m_sessionManager);
    // The clock moves only where it can be seen.
    if (m_sessionManager.phase() == SessionManager::Phase::recording && isVisible())
        ticker.hold(this);
    else
        ticker.release(this);
}

// Sets fonts and the icon sizes that go with them. It needs both rows in place, and it runs again
// on a palette change because the clock symbol is coloured here.
void ControlBar::applyFonts() {
    const DynamicTypeSize size = m_settings.dynamicTypeSize();
    const QFont callout = StyleKit::font(TextStyle::callout, size);
    const QFont body = StyleKit::font(TextStyle::body, size);
    for (QWidget* widget : {static_cast<QWidget*>(m_compactToggle), static_cast<QWidget*>(m_pauseButton),
                            static_cast<QWidget*>(m_stopButton), static_cast<QWidget*>(m_callButton),
                            static_cast<QWidget*>(m_memoButton)})
        widget->setFont(callout);
    m_clock->setFont(body);
    // Icons are squares as tall as a line of the text beside them, so they grow with the text
    // size.
    const int iconSide = QFontMetrics(callout).height();
    for (QPushButton* button : {m_compactToggle, m_pauseButton, m_stopButton, m_callButton, m_memoButton})
        button->setIconSize(QSize(iconSide, iconSide));
    const int bodySide = QFontMetrics(body).height();
    for (QToolButton* link : m_settingsLinks) {
        link->setFont(body);
        link->setIconSize(QSize(bodySide, bodySide));
    }
    // A label holds a finished pixmap, which follows neither font nor palette, so it is drawn
    // again here; the device pixel ratio keeps it sharp on scaled screens.
    m_clockIcon->setPixmap(SymbolIcon::icon(QStringLiteral("clock"), StyleKit::secondaryText(palette()))
                               .pixmap(QSize(bodySide, bodySide), devicePixelRatioF()));
    updateGeometry();
}

void ControlBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The faded colours are made from the palette; a new appearance makes them anew.
    if (event->type() == QEvent::PaletteChange) {
        // The stop button is not refreshed, as its red does not come from the palette.
        showPause();
        showCaptureMode();
        applyFonts();
    }
}

void ControlBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    showCompactToggle();
    showClock();
    // Qt already counts the widget as visible when this event arrives, so a recording in progress
    // takes hold of the ticker here.
    updateTicker();
}

void ControlBar::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // By now isVisible is false, so this call releases the ticker even if the recording goes on.
    updateTicker();
}

} // namespace nuvra
