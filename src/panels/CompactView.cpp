/*
 * Builds the small recording window's content and keeps it in step with the session. Two pages
 * share a stack: a plain notice, and a live column with header, suggestions and transcript. Clicks
 * change the session manager, the suggestion model or the shared recording actions; their signals
 * then lead to the show methods, which set the widgets from the current state. A ticker, held only
 * while the view is visible and recording, renews the clock and the suggestion ages. An event
 * filter on the enclosing window brings the main window forward when it closes.
 */
#include "panels/CompactView.h"

#include "core/AppSettings.h"
#include "engine/SessionManager.h"
#include "panels/CapsuleLabel.h"
#include "panels/CompactSuggestionDelegate.h"
#include "panels/CompactTranscriptDelegate.h"
#include "panels/LevelPill.h"
#include "panels/MeasuredTreeView.h"
#include "panels/PanelDivider.h"
#include "panels/PanelTicker.h"
#include "panels/PanelWidgets.h"
#include "panels/RecordingClock.h"
#include "panels/SectionExpansion.h"
#include "panels/SuggestionListModel.h"
#include "panels/UtteranceListModel.h"
#include "panels/WrappingTreeView.h"
#include "ui/NuvraTheme.h"
#include "ui/RecordingActions.h"
#include "ui/RecordingPulse.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"
#include "ui/WindowDirectory.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace nuvra {

namespace {

// The buttons passed here show an icon without words, so the tooltip's text also serves as their
// name for screen readers.
void setHelp(QWidget* widget, const QString& help) {
    widget->setToolTip(help);
    widget->setAccessibleName(help);
}

} // namespace

// Keeps references to the four services, which must outlive the view. The widgets are built first,
// then the signals connected, and the show methods run last, since these use the labels, buttons
// and lists without checking that they exist.
CompactView::CompactView(SessionManager& sessionManager, AppSettings& settings, RecordingActions& recording,
                         WindowDirectory& windows, std::function<void()> showMainWindow, QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager)
    , m_settings(settings)
    , m_recording(recording)
    , m_windows(windows)
    , m_showMainWindow(std::move(showMainWindow)) {
    setObjectName(QStringLiteral("CompactView"));
    setMinimumSize(280, 250);
    setMaximumSize(700, 700);
    // The models come before makeLiveColumn, which hands them to the lists and to
    // SectionExpansion.
    m_suggestions = new SuggestionListModel(m_sessionManager, this);
    m_utterances = new UtteranceListModel(m_sessionManager, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);

    m_notRecordingPage = new QWidget(m_pages);
    m_notRecordingPage->setObjectName(QStringLiteral("notRecordingPage"));
    auto* idleColumn = new QVBoxLayout(m_notRecordingPage);
    idleColumn->setContentsMargins(12, 8, 12, 8);
    auto* idleTop = new QHBoxLayout;
    idleTop->addStretch();
    idleTop->addWidget(makeCloseButton(m_notRecordingPage));
    idleColumn->addLayout(idleTop);
    m_notRecording = new QLabel(QStringLiteral("Not Recording"), m_notRecordingPage);
    m_notRecording->setObjectName(QStringLiteral("notRecordingLabel"));
    m_notRecording->setAlignment(Qt::AlignCenter);
    idleColumn->addStretch();
    idleColumn->addWidget(m_notRecording);
    idleColumn->addStretch();
    // The close button's row weighs on top only; the text stays in the middle.
    idleColumn->addSpacing(idleTop->sizeHint().height());
    m_pages->addWidget(m_notRecordingPage);
    m_live = makeLiveColumn();
    m_pages->addWidget(m_live);

    connect(&m_sessionManager, &SessionManager::phaseChanged, this, &CompactView::showPhase);
    // The pause button follows the shared action and not isPausedChanged, so its symbol and
    // tooltip are those the action holds.
    connect(m_recording.pauseResumeRecording(), &QAction::changed, this, &CompactView::showPause);
    connect(&m_sessionManager, &SessionManager::isPausedChanged, this, &CompactView::showClock);
    connect(&m_sessionManager, &SessionManager::sessionChanged, this, &CompactView::showClock);
    connect(&m_sessionManager, &SessionManager::isCopilotPausedChanged, this,
            &CompactView::showCopilotHeader);
    connect(&m_sessionManager, &SessionManager::isCopilotPausedChanged, this,
            &CompactView::showSuggestionBody);
    // The count decides between the list and the placeholder text, and the archive switch changes
    // both the title and that text. This is why some of these signals lead to two show methods.
    connect(m_suggestions, &SuggestionListModel::suggestionCountChanged, this,
            &CompactView::showSuggestionBody);
    connect(m_suggestions, &SuggestionListModel::showArchivedChanged, this, &CompactView::showCopilotHeader);
    connect(m_suggestions, &SuggestionListModel::showArchivedChanged, this, &CompactView::showSuggestionBody);
    connect(m_suggestions, &SuggestionListModel::newestFirstChanged, this, &CompactView::showCopilotHeader);
    connect(&m_settings, &AppSettings::textSizeMultiplierChanged, this, &CompactView::applyFonts);
    connect(&PanelTicker::of(m_sessionManager), &PanelTicker::tick, this, &CompactView::tick);
    // The window has no title bar; these keys close it, as they close a window that has one.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, this);
        // With window context the keys work wherever the focus is in the window, be it a list, a
        // button or the view itself.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &CompactView::closeOwnWindow);
    }
    // Quitting closes or deletes the windows, which must not bring the main window back on the way.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_quitting = true; });

    // Nothing has been signalled yet, so each part is filled in once by hand. showPhase comes last
    // and picks the page when both are complete.
    applyFonts();
    showPause();
    showPin();
    showCloseButtons();
    showCopilotHeader();
    showSuggestionBody();
    showPhase();
}

QWidget* CompactView::makeLiveColumn() {
    auto* column = new QWidget(m_pages);
    column->setObjectName(QStringLiteral("liveColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader(column));
    layout->addWidget(new PanelDivider(column));
    m_copilotSection = makeCopilotSection(column);
    // Equal stretch shares the height between suggestions and transcript. showSuggestionBody sets
    // this one to 0 while there is nothing to list, which is why the section is kept in a member.
    layout->addWidget(m_copilotSection, 1);
    layout->addWidget(new PanelDivider(column));
    layout->addWidget(makeTranscriptList(column), 1);
    return column;
}

QWidget* CompactView::makeHeader(QWidget* parent) {
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("compactHeader"));
    // Three layers over one another: the controls centred, the status at the leading edge and the
    // pin at the trailing one. Layouts, so that no layer covers another's buttons.
    auto* grid = new QGridLayout(header);
    grid->setContentsMargins(12, 8, 12, 8);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    m_levelPill = new LevelPill(m_sessionManager, QSize(40, 20), QSize(6, 2), header);
    m_pauseButton = new QPushButton(header);
    m_pauseButton->setObjectName(QStringLiteral("pauseButton"));
    // Triggers the shared action instead of pausing directly, so the button does what every other
    // control on that action does.
    connect(m_pauseButton, &QPushButton::clicked, m_recording.pauseResumeRecording(), &QAction::trigger);
    m_stopButton = new QPushButton(QStringLiteral("Stop"), header);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_stopButton->setAccessibleName(QStringLiteral("Stop recording"));
    StyleKit::setSymbol(m_stopButton, QStringLiteral("stop.fill"), NuvraTheme::recordingRed());
    StyleKit::setTextColor(m_stopButton, NuvraTheme::recordingRed());
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. The QPointer lets it notice that the view has gone in the meantime.
    connect(m_stopButton, &QPushButton::clicked, this,
            [this] { stopThenReturn(QPointer<CompactView>(this), m_recording); });
    controls->addStretch();
    controls->addWidget(m_levelPill);
    controls->addWidget(m_pauseButton);
    controls->addWidget(m_stopButton);
    controls->addStretch();

    auto* status = new QHBoxLayout;
    status->setSpacing(6);
    auto* pulse = new RecordingPulse(header);
    pulse->setAccessibleName(QStringLiteral("Recording"));
    m_clock = new QLabel(header);
    m_clock->setObjectName(QStringLiteral("elapsedClock"));
    m_clock->setTextFormat(Qt::PlainText);
    status->addWidget(pulse);
    status->addWidget(m_clock);
    status->addStretch();

    auto* pin = new QHBoxLayout;
    pin->setSpacing(6);
    pin->addStretch();
    m_pinButton = borderlessButton(QStringLiteral("pinButton"), header);
    connect(m_pinButton, &QToolButton::clicked, this, &CompactView::togglePin);
    pin->addWidget(m_pinButton);
    pin->addWidget(makeCloseButton(header));

    // Sharing cell 0, 0 centres the controls on the whole header, not on the space the other two
    // leave over. The stretches inside each layout push its widgets to the middle, the left or the
    // right.
    grid->addLayout(status, 0, 0);
    grid->addLayout(controls, 0, 0);
    grid->addLayout(pin, 0, 0);
    return header;
}

QToolButton* CompactView::makeCloseButton(QWidget* parent) {
    // Closing takes no stop: a running recording goes on, and the main window comes forward.
    auto* button = borderlessButton(QStringLiteral("closeButton"), parent);
    button->setToolTip(QStringLiteral("Close window (Esc)"));
    button->setAccessibleName(QStringLiteral("Close window"));
    connect(button, &QToolButton::clicked, this, &CompactView::closeOwnWindow);
    // Each page has its own close button. The list lets showCloseButtons and applyFonts treat them
    // alike, so a button made elsewhere would miss colour and size changes.
    m_closeButtons.append(button);
    return button;
}

QWidget* CompactView::makeCopilotSection(QWidget* parent) {
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("copilotSection"));
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(12, 6, 12, 6);
    headerRow->setSpacing(6);
    m_copilotTitle = new QLabel(section);
    m_copilotTitle->setObjectName(QStringLiteral("copilotTitle"));
    m_pausedBadge = new CapsuleLabel(QStringLiteral("Paused"), section);
    m_pausedBadge->setObjectName(QStringLiteral("copilotPausedBadge"));
    m_pausedBadge->setContentsMargins(4, 1, 4, 1);
    m_orderButton = borderlessButton(QStringLiteral("orderButton"), section);
    // Only the model is changed here. Its newestFirstChanged signal leads to showCopilotHeader,
    // which renews the arrow, so the button cannot show an order the model does not have.
    connect(m_orderButton, &QToolButton::clicked, this,
            [this] { m_suggestions->setNewestFirst(!m_suggestions->newestFirst()); });
    m_copilotPauseButton = borderlessButton(QStringLiteral("copilotPauseButton"), section);
    // The state is read at the moment of the click, so the choice is right even if something else
    // paused or resumed in between.
    connect(m_copilotPauseButton, &QToolButton::clicked, this, [this] {
        if (m_sessionManager.isCopilotPaused())
            m_sessionManager.resumeCopilot();
        else
            m_sessionManager.pauseCopilot();
    });
    m_archiveButton = borderlessButton(QStringLiteral("archiveToggle"), section);
    connect(m_archiveButton, &QToolButton::clicked, this,
            [this] { m_suggestions->setShowArchived(!m_suggestions->showArchived()); });
    headerRow->addWidget(m_copilotTitle);
    headerRow->addWidget(m_pausedBadge);
    headerRow->addStretch();
    headerRow->addWidget(m_orderButton);
    headerRow->addWidget(m_copilotPauseButton);
    headerRow->addWidget(m_archiveButton);
    layout->addLayout(headerRow);

    // Shares its place with the list below; showSuggestionBody shows exactly one of the two.
    m_emptySuggestions = new QLabel(section);
    m_emptySuggestions->setObjectName(QStringLiteral("emptySuggestionsLabel"));
    m_emptySuggestions->setAlignment(Qt::AlignCenter);
    m_emptySuggestions->setContentsMargins(0, 10, 0, 10);
    layout->addWidget(m_emptySuggestions);

    auto* list = new WrappingTreeView(section);
    m_suggestionList = list;
    list->setObjectName(QStringLiteral("suggestionList"));
    list->setContentsMargins(0, 4, 0, 4);
    list->setModel(m_suggestions);
    list->setItemDelegate(new CompactSuggestionDelegate(m_settings, list));
    // Only a click on a section header acts; a suggestion is for reading. m_sections is set
    // further down, which works because the lambda reads the member when a click arrives, not when
    // it is connected.
    connect(list, &QTreeView::clicked, this, [this](const QModelIndex& index) {
        if (SuggestionListModel::isSection(index))
            m_sections->toggle(SuggestionCategory(index.data(SuggestionListModel::CategoryRole).toInt()));
    });
    // Made after setModel, so the list already shows the model whose sections are to be opened and
    // closed.
    m_sections = new SectionExpansion(m_suggestions, list);
    layout->addWidget(list, 1);
    return section;
}

QWidget* CompactView::makeTranscriptList(QWidget* parent) {
    // A tree view without branches, not a list view: a list view lays out every row again for any
    // changed row, and a growing utterance changes one several times a second in a transcript of
    // thousands; the tree measures only the row that changed. The window opened late in a long
    // meeting measures the rows out of sight in steps. The list opens at its end, and while it shows
    // its end it keeps it in view: the newest utterance grows by lines as it is said. Scrolled up to
    // read, the list stays where the user has it.
    m_transcriptList = new MeasuredTreeView(parent);
    m_transcriptList->setObjectName(QStringLiteral("transcriptList"));
    m_transcriptList->setModel(m_utterances);
    // The typed pointer is kept because applyFonts needs forgetHeights, which belongs to this
    // delegate and not to the view.
    m_transcriptRows = new CompactTranscriptDelegate(m_settings, m_transcriptList);
    m_transcriptList->setRowDelegate(m_transcriptRows);
    // A new utterance brings the end of the transcript into view.
    connect(m_utterances, &QAbstractItemModel::rowsInserted, this, [this] {
        // Queued, so that the tree has handled the inserted rows before it scrolls; run directly,
        // the order of the receivers could make it stop at the old end.
        QMetaObject::invokeMethod(m_transcriptList, &QTreeView::scrollToBottom, Qt::QueuedConnection);
    });
    return m_transcriptList;
}

// Flips the wish first, then brings the window in line if the directory knows one. Without a
// window the wish is still kept, shown on the button and signalled.
void CompactView::togglePin() {
    m_alwaysOnTop = !m_alwaysOnTop;
    QWidget* window = m_windows.window(AppWindow::compact);
    if (window && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != m_alwaysOnTop) {
        // A new flag hides the window; it comes back where it stood.
        const bool wasVisible = window->isVisible();
        // Read before the flag changes, since the window is to return to this place. Hiding it
        // this way sends no close event, so the main window stays where it is; a window that was
        // hidden before stays hidden.
        const QPoint position = window->pos();
        window->setWindowFlag(Qt::WindowStaysOnTopHint, m_alwaysOnTop);
        if (wasVisible) {
            window->move(position);
            window->show();
        }
    }
    showPin();
    Q_EMIT alwaysOnTopChanged();
}

// Waits for the stop to finish, then closes the window. After the co_await only the QPointer is
// used, as the view may have been deleted while the stop was running; the recording reference is
// needed just for the call before it.
QCoro::Task<> CompactView::stopThenReturn(QPointer<CompactView> view, RecordingActions& recording) {
    // Held in a local variable, so the task lives in the coroutine's frame for as long as it is
    // awaited.
    auto stopping = recording.stopRecording();
    co_await stopping;
    // A window closed during the stop brought the main window forward as it closed.
    if (view)
        view->closeWindowAndReturn();
}

void CompactView::closeOwnWindow() {
    // The window's close brings the main window forward on the way (eventFilter).
    if (QWidget* own = window(); own != this)
        own->close();
}

void CompactView::closeWindowAndReturn() {
    // Closing this view's own window brings the main window forward on the way (eventFilter).
    const QWidget* compact = m_windows.window(AppWindow::compact);
    // Decided before the close, because the directory may answer differently afterwards. If the
    // closing window is the watched one, eventFilter calls returnToMainWindow; if there is none or
    // it is another, the call is made here. The main window is thus asked for once, not twice.
    const bool closesOwnWindow = compact && compact == m_watchedWindow;
    m_windows.close(AppWindow::compact);
    if (!closesOwnWindow)
        returnToMainWindow();
}

void CompactView::returnToMainWindow() {
    // Does nothing while the application quits, and also when no callback was given, since calling
    // an empty std::function throws.
    if (m_quitting || QCoreApplication::closingDown() || !m_showMainWindow)
        return;
    m_showMainWindow();
}

bool CompactView::eventFilter(QObject* watched, QEvent* event) {
    // Only looks on: the event goes to the base class and on to the window, so the close is
    // neither stopped nor delayed by a question.
    if (watched == m_watchedWindow && event->type() == QEvent::Close)
        returnToMainWindow();
    return QWidget::eventFilter(watched, event);
}

void CompactView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window is known once the view sits in it.
    if (m_watchedWindow != window()) {
        // If the view has moved to another window, the former one is let go first; otherwise its
        // close would still bring the main window forward.
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    // No ticks arrive while the view is hidden, so the clock may be out of date and is set at once
    // instead of at the next tick.
    showClock();
    updateTicker();
}

void CompactView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateTicker();
}

// Every phase other than recording shows the notice page. The clock is set in the same step, so
// the live page does not appear with the time of an earlier recording.
void CompactView::showPhase() {
    const bool recording = m_sessionManager.phase() == SessionManager::Phase::recording;
    m_pages->setCurrentWidget(recording ? m_live : m_notRecordingPage);
    showClock();
    updateTicker();
}

void CompactView::showPause() {
    // The shared action says what a press does; the tint says that the recording stands paused.
    const QAction* pause = m_recording.pauseResumeRecording();
    // The symbol's name travels as a dynamic property of the action, so whoever sets up the action
    // must supply symbolName. Green marks a paused recording, the secondary colour a running one.
    StyleKit::setSymbol(m_pauseButton, pause->property("symbolName").toString(),
                        m_sessionManager.isPaused() ? NuvraTheme::green()
                                                    : StyleKit::secondaryText(palette()));
    setHelp(m_pauseButton, pause->toolTip());
}

void CompactView::showCloseButtons() {
    for (QToolButton* close : std::as_const(m_closeButtons))
        StyleKit::setSymbol(close, QStringLiteral("xmark"), StyleKit::secondaryText(palette()));
}

void CompactView::showPin() {
    StyleKit::setSymbol(m_pinButton, m_alwaysOnTop ? QStringLiteral("pin.fill") : QStringLiteral("pin"),
                        m_alwaysOnTop ? NuvraTheme::accent() : StyleKit::secondaryText(palette()));
    setHelp(m_pinButton,
            m_alwaysOnTop ? QStringLiteral("Unpin window") : QStringLiteral("Pin window on top"));
}

// Sets title, badge and three buttons entirely from the model and the session manager, without
// remembering earlier values, so it can be called after any change once the widgets exist.
void CompactView::showCopilotHeader() {
    const bool archived = m_suggestions->showArchived();
    const bool newestFirst = m_suggestions->newestFirst();
    const bool copilotPaused = m_sessionManager.isCopilotPaused();
    m_copilotTitle->setText(archived ? QStringLiteral("Archived") : QStringLiteral("Copilot"));
    m_pausedBadge->setVisible(copilotPaused);
    StyleKit::setSymbol(m_orderButton,
                        newestFirst ? QStringLiteral("arrow.down") : QStringLiteral("arrow.up"),
                        StyleKit::secondaryText(palette()));
    // This tooltip names the order in force, while those of the other two buttons name what a
    // click will do: with newest on top it reads "Newest first", but a paused Copilot reads
    // "Resume Copilot".
    m_orderButton->setToolTip(newestFirst ? QStringLiteral("Newest first") : QStringLiteral("Oldest first"));
    StyleKit::setSymbol(m_copilotPauseButton,
                        copilotPaused ? QStringLiteral("play.circle.fill") : QStringLiteral("pause.circle"),
                        copilotPaused ? NuvraTheme::green() : StyleKit::secondaryText(palette()));
    m_copilotPauseButton->setToolTip(copilotPaused ? QStringLiteral("Resume Copilot")
                                                   : QStringLiteral("Pause Copilot"));
    StyleKit::setSymbol(m_archiveButton,
                        archived ? QStringLiteral("tray.full.fill") : QStringLiteral("archivebox"),
                        archived ? NuvraTheme::accent() : StyleKit::secondaryText(palette()));
    m_archiveButton->setToolTip(archived ? QStringLiteral("Show active") : QStringLiteral("View archived"));
}

void CompactView::showSuggestionBody() {
    const bool empty = m_suggestions->suggestionCount() == 0;
    // The archive comes before the pause: an empty archive reads "No archived suggestions" even
    // while the Copilot is paused. The text is set in any case and seen only when the list is
    // empty.
    m_emptySuggestions->setText(m_suggestions->showArchived() ? QStringLiteral("No archived suggestions")
                                : m_sessionManager.isCopilotPaused() ? QStringLiteral("Copilot paused")
                                                                     : QStringLiteral("Listening..."));
    m_emptySuggestions->setVisible(empty);
    m_suggestionList->setVisible(!empty);
    // An empty section takes only its text's height; the transcript has the rest.
    if (auto* column = qobject_cast<QVBoxLayout*>(m_live->layout()))
        column->setStretchFactor(m_copilotSection, empty ? 0 : 1);
}

// Outside a recording the label keeps its last text, which is on the page then hidden.
void CompactView::showClock() {
    if (m_sessionManager.phase() == SessionManager::Phase::recording)
        m_clock->setText(recordingClockText(m_sessionManager));
}

// Has to run whenever the phase or the visibility changes, hence the calls from showPhase,
// showEvent and hideEvent. Qt updates isVisible before it sends the show and hide events, so both
// handlers see the new state.
void CompactView::updateTicker() {
    PanelTicker& ticker = PanelTicker::of(m_sessionManager);
    if (m_sessionManager.phase() == SessionManager::Phase::recording && isVisible())
        ticker.hold(this);
    else
        ticker.release(this);
}

void CompactView::tick() {
    showClock();
    // The ages of the suggestions move on; only the rows in sight are painted again.
    if (m_suggestionList->isVisible())
        m_suggestionList->viewport()->update();
}

// Applies the text size to fonts and icons, renews the faded text colours and has both lists laid
// out again. Runs at construction, after a change of text size and after a change of palette.
void CompactView::applyFonts() {
    const DynamicTypeSize size = m_settings.dynamicTypeSize();
    const QFont caption = StyleKit::font(TextStyle::caption, size);
    const QFont caption2 = StyleKit::font(TextStyle::caption2, size);
    m_notRecording->setFont(StyleKit::font(TextStyle::callout, size));
    m_clock->setFont(StyleKit::font(TextStyle::monoCaption, size));
    m_copilotTitle->setFont(StyleKit::font(TextStyle::caption, size, QFont::Medium));
    m_pausedBadge->setFont(caption2);
    m_emptySuggestions->setFont(caption);
    // Icons are squares as high as the font's line, so they grow along with the text.
    const int captionSide = QFontMetrics(caption).height();
    const int caption2Side = QFontMetrics(caption2).height();
    QList<QAbstractButton*> captionButtons{m_pauseButton, m_stopButton, m_pinButton, m_copilotPauseButton,
                                           m_archiveButton};
    for (QToolButton* close : std::as_const(m_closeButtons))
        captionButtons.append(close);
    for (QAbstractButton* button : std::as_const(captionButtons)) {
        button->setFont(caption);
        button->setIconSize(QSize(captionSide, captionSide));
    }
    m_orderButton->setFont(caption2);
    m_orderButton->setIconSize(QSize(caption2Side, caption2Side));

    const QColor secondary = StyleKit::secondaryText(palette());
    StyleKit::setTextColor(m_notRecording, secondary);
    StyleKit::setTextColor(m_pausedBadge, secondary);
    StyleKit::setTextColor(m_emptySuggestions, secondary);
    // The rows' heights depend on the fonts, so the tree has to ask the delegate for its size
    // hints again.
    m_suggestionList->doItemsLayout();
    // Must come before remeasureAll: the stored heights do not record their text size, so entries
    // of the old size would still match and be taken as measured.
    m_transcriptRows->forgetHeights();
    m_transcriptList->remeasureAll();
    updateGeometry();
}

void CompactView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The faded text colours are made from the palette; a new appearance makes them anew.
    if (event->type() == QEvent::PaletteChange) {
        // Symbols and text colours were set with fixed colours and do not follow the palette by
        // themselves. showSuggestionBody is not needed, as it sets no colour; its label gets one
        // in applyFonts.
        showPause();
        showPin();
        showCloseButtons();
        showCopilotHeader();
        applyFonts();
    }
}

void CompactView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), NuvraTheme::background(palette()));
    QPen edge(StyleKit::onPrimary(palette(), 0.08), 0.5);
    painter.setPen(edge);
    // Inset by half of the 0.5 wide pen, so the whole stroke lies inside the widget and is not cut
    // at the border: a width of 300 is outlined from 0.25 to 299.75.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 12, 12);
}

} // namespace nuvra
