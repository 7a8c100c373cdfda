#include "panels/CopilotPanel.h"

#include "core/AppSettings.h"
#include "engine/LiveChat.h"
#include "engine/SessionEdit.h"
#include "engine/SessionManager.h"
#include "panels/CapsuleLabel.h"
#include "panels/ChatBubbleDelegate.h"
#include "panels/ChatMessageListModel.h"
#include "panels/ChatResizeHandle.h"
#include "panels/PanelDivider.h"
#include "panels/PanelHeaderBar.h"
#include "panels/PanelTicker.h"
#include "panels/PanelWidgets.h"
#include "panels/SectionExpansion.h"
#include "panels/SuggestionCardDelegate.h"
#include "panels/SuggestionListModel.h"
#include "panels/SuggestionListing.h"
#include "panels/WrappingTreeView.h"
#include "ui/BreathingIcon.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace nuvra {

namespace {

// The filter's two segments, 220 wide where the header has the room. In a narrow panel (the smallest
// main window) it gives up width down to what its segments' texts need, rather than being pushed past
// the panel's edge with its second segment cut off.
class CopilotFilterFrame : public QWidget {
public:
    static constexpr int preferredWidth = 220;

    explicit CopilotFilterFrame(QWidget* parent)
        : QWidget(parent) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setMaximumWidth(preferredWidth);
    }

    QSize sizeHint() const override {
        const QSize laidOut = QWidget::sizeHint();
        return {std::max(preferredWidth, laidOut.width()), laidOut.height()};
    }
};

QProgressBar* smallSpinner(const QString& name, QWidget* parent) {
    auto* spinner = new QProgressBar(parent);
    spinner->setObjectName(name);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(28, 6);
    return spinner;
}

QTreeView* plainTreeView(const QString& name, QWidget* parent) {
    auto* list = new WrappingTreeView(parent);
    list->setObjectName(name);
    // Only the panel opens the read-only editors, on the row under the pointer.
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setMouseTracking(true);
    list->viewport()->setMouseTracking(true);
    return list;
}

} // namespace

CopilotPanel::CopilotPanel(SessionManager& sessionManager, LiveChat& chat, AppSettings& settings,
                           QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager)
    , m_chat(chat)
    , m_settings(settings) {
    setObjectName(QStringLiteral("CopilotPanel"));
    m_suggestions = new SuggestionListModel(m_sessionManager, this);
    m_chatMessages = new ChatMessageListModel(m_sessionManager, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = makeHeader();
    layout->addWidget(m_header);
    layout->addWidget(new PanelDivider(this));
    m_failureLine = new QLabel(this);
    m_failureLine->setObjectName(QStringLiteral("suggestionFailureLine"));
    m_failureLine->setTextFormat(Qt::PlainText);
    m_failureLine->setContentsMargins(12, 4, 12, 4);
    // Elided to the panel's width rather than widening the panel to a long reason.
    m_failureLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_failureLine->installEventFilter(this);
    layout->addWidget(m_failureLine);

    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("copilotBody"));
    m_noArchived = makeEmptyState(
        QStringLiteral("archivebox"), NuvraTheme::accent(), QStringLiteral("No archived suggestions"),
        QStringLiteral("Swipe or click the archive button to move suggestions here"), false);
    m_noArchived->setObjectName(QStringLiteral("noArchivedState"));
    m_noSuggestions =
        makeEmptyState(QStringLiteral("brain.head.profile"), NuvraTheme::purple(),
                       QStringLiteral("Suggestions will appear here"),
                       QStringLiteral("Start a meeting and the AI will surface relevant context"), false);
    m_noSuggestions->setObjectName(QStringLiteral("noSuggestionsState"));
    m_allArchived = makeEmptyState(QStringLiteral("checkmark.circle"), NuvraTheme::green(),
                                   QStringLiteral("All suggestions archived"), {}, true);
    m_allArchived->setObjectName(QStringLiteral("allArchivedState"));
    m_body->addWidget(makeList());
    m_body->addWidget(m_noArchived);
    m_body->addWidget(m_noSuggestions);
    m_body->addWidget(m_allArchived);
    layout->addWidget(m_body, 1);

    m_resizeHandle = new ChatResizeHandle(this);
    connect(m_resizeHandle, &ChatResizeHandle::dragStarted, this,
            [this] { m_dragStartHeight = m_chatHeight; });
    // The translation counts from the press, so it is taken from the height the drag began with:
    // the chat's edge then stays under the pointer.
    connect(m_resizeHandle, &ChatResizeHandle::dragged, this,
            [this](int translation) { setChatHeight(m_dragStartHeight - translation); });
    layout->addWidget(m_resizeHandle);
    m_chatSection = makeChatSection();
    m_chatSection->setFixedHeight(m_chatHeight);
    layout->addWidget(m_chatSection);

    connect(&m_sessionManager, &SessionManager::isGeneratingSuggestionsChanged, this,
            &CopilotPanel::showHeader);
    connect(&m_sessionManager, &SessionManager::isCopilotPausedChanged, this, &CopilotPanel::showHeader);
    connect(&m_sessionManager, &SessionManager::suggestionErrorChanged, this,
            &CopilotPanel::showSuggestionFailure);
    connect(&m_sessionManager, &SessionManager::suggestionsAppended, this, &CopilotPanel::showFilter);
    connect(&m_sessionManager, &SessionManager::suggestionArchiveChanged, this, &CopilotPanel::showFilter);
    connect(&m_sessionManager, &SessionManager::sessionReplaced, this, &CopilotPanel::showFilter);
    connect(&m_sessionManager, &SessionManager::suggestionsAppended, this, &CopilotPanel::showBody);
    connect(&m_sessionManager, &SessionManager::sessionReplaced, this, &CopilotPanel::showBody);
    connect(&m_sessionManager, &SessionManager::phaseChanged, this, &CopilotPanel::showChatArea);
    connect(&m_sessionManager, &SessionManager::phaseChanged, this, &CopilotPanel::updateTicker);
    connect(&m_settings, &AppSettings::liveChatEnabledChanged, this, &CopilotPanel::showChatArea);
    connect(&m_chat, &LiveChat::isAnsweringChanged, this, &CopilotPanel::showChatAnswering);
    connect(&m_settings, &AppSettings::aiProviderChanged, this, &CopilotPanel::showChatHeader);
    connect(&m_settings, &AppSettings::textSizeMultiplierChanged, this, &CopilotPanel::applyFonts);
    connect(m_suggestions, &SuggestionListModel::suggestionCountChanged, this, [this] {
        // A new, archived or restored suggestion moves the indices: the selection would point elsewhere.
        setSelectedIndex(std::nullopt);
        showBody();
    });
    connect(m_suggestions, &SuggestionListModel::showArchivedChanged, this, [this] {
        setSelectedIndex(std::nullopt);
        showFilter();
        showBody();
    });
    connect(m_suggestions, &SuggestionListModel::newestFirstChanged, this, &CopilotPanel::showHeader);
    connect(&PanelTicker::of(m_sessionManager), &PanelTicker::tick, this, &CopilotPanel::tick);

    applyFonts();
    showHeader();
    showSuggestionFailure();
    showFilter();
    showBody();
    showChatHeader();
    showChatInput();
    showChatArea();
}

CopilotPanel::~CopilotPanel() {
    PanelTicker::of(m_sessionManager).release(this);
}

PanelHeaderBar* CopilotPanel::makeHeader() {
    auto* header = new PanelHeaderBar(this);
    header->setObjectName(QStringLiteral("copilotHeader"));
    QHBoxLayout* row = header->row();

    auto* title = new QWidget(header);
    title->setObjectName(QStringLiteral("copilotTitle"));
    title->setAccessibleName(QStringLiteral("AI Copilot suggestions panel"));
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    m_titleIcon = new QLabel(title);
    m_title = new QLabel(QStringLiteral("AI Copilot"), title);
    m_title->setObjectName(QStringLiteral("copilotTitleText"));
    titleRow->addWidget(m_titleIcon);
    titleRow->addWidget(m_title);
    row->addWidget(title);

    m_spinner = smallSpinner(QStringLiteral("generatingSpinner"), header);
    m_spinner->setAccessibleName(QStringLiteral("Generating suggestions"));
    row->addWidget(m_spinner);
    m_pausedBadge = new CapsuleLabel(QStringLiteral("Paused"), header);
    m_pausedBadge->setObjectName(QStringLiteral("copilotPausedBadge"));
    m_pausedBadge->setContentsMargins(5, 2, 5, 2);
    row->addWidget(m_pausedBadge);
    row->addStretch();

    m_orderButton = borderlessButton(QStringLiteral("orderButton"), header);
    connect(m_orderButton, &QToolButton::clicked, this,
            [this] { m_suggestions->setNewestFirst(!m_suggestions->newestFirst()); });
    row->addWidget(m_orderButton);
    m_pauseButton = borderlessButton(QStringLiteral("copilotPauseButton"), header);
    connect(m_pauseButton, &QToolButton::clicked, this, [this] {
        if (m_sessionManager.isCopilotPaused())
            m_sessionManager.resumeCopilot();
        else
            m_sessionManager.pauseCopilot();
    });
    row->addWidget(m_pauseButton);

    // A segmented control of two exclusive segments.
    m_filter = new CopilotFilterFrame(header);
    m_filter->setObjectName(QStringLiteral("suggestionFilter"));
    m_filter->setAccessibleName(QStringLiteral("Filter suggestions"));
    auto* segments = new QHBoxLayout(m_filter);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    auto* group = new QButtonGroup(m_filter);
    group->setExclusive(true);
    m_activeSegment = new QToolButton(m_filter);
    m_activeSegment->setObjectName(QStringLiteral("activeSegment"));
    m_archivedSegment = new QToolButton(m_filter);
    m_archivedSegment->setObjectName(QStringLiteral("archivedSegment"));
    for (QToolButton* segment : {m_activeSegment, m_archivedSegment}) {
        segment->setCheckable(true);
        segment->setFocusPolicy(Qt::NoFocus);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(segment);
        segments->addWidget(segment);
    }
    m_activeSegment->setChecked(true);
    connect(m_activeSegment, &QToolButton::clicked, this, [this] { setShowArchived(false); });
    connect(m_archivedSegment, &QToolButton::clicked, this, [this] { setShowArchived(true); });
    row->addWidget(m_filter);
    return header;
}

QWidget* CopilotPanel::makeEmptyState(const QString& symbol, const QColor& colour, const QString& title,
                                      const QString& detail, bool viewArchivedButton) {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(12);
    column->addStretch();
    auto* icon = new BreathingIcon(symbol, colour, 36, page);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* first = new QLabel(title, page);
    first->setObjectName(QStringLiteral("emptyTitle"));
    first->setAlignment(Qt::AlignCenter);
    first->setWordWrap(true);
    texts->addWidget(first);
    if (viewArchivedButton) {
        auto* button = new QToolButton(page);
        button->setObjectName(QStringLiteral("viewArchivedButton"));
        button->setText(QStringLiteral("View Archived"));
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QToolButton::clicked, this, [this] { setShowArchived(true); });
        texts->addWidget(button, 0, Qt::AlignHCenter);
    } else {
        auto* second = new QLabel(detail, page);
        second->setObjectName(QStringLiteral("emptyDetail"));
        second->setAlignment(Qt::AlignCenter);
        second->setWordWrap(true);
        texts->addWidget(second);
    }
    column->addLayout(texts);
    column->addStretch();
    return page;
}

QWidget* CopilotPanel::makeList() {
    m_list = plainTreeView(QStringLiteral("suggestionList"), this);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setContentsMargins(0, 8, 0, 8);
    m_list->setModel(m_suggestions);
    m_cardDelegate = new SuggestionCardDelegate(m_settings, m_list);
    m_list->setItemDelegate(m_cardDelegate);
    m_list->installEventFilter(this);
    connect(m_cardDelegate, &SuggestionCardDelegate::copyClicked, this, [this](const QModelIndex& index) {
        const QUuid id = index.data(SuggestionListModel::SuggestionIdRole).toUuid();
        copySuggestion(id);
        m_cardDelegate->markCopied(id);
    });
    connect(m_cardDelegate, &SuggestionCardDelegate::archiveClicked, this, [this](const QModelIndex& index) {
        setSuggestionArchived(index.data(SuggestionListModel::SuggestionIdRole).toUuid(),
                              !index.data(SuggestionListModel::IsArchivedRole).toBool());
    });
    connect(m_cardDelegate, &SuggestionCardDelegate::sectionToggled, this, [this](const QModelIndex& index) {
        toggleSection(SuggestionCategory(index.data(SuggestionListModel::CategoryRole).toInt()));
    });
    connect(m_cardDelegate, &SuggestionCardDelegate::sectionButtonClicked, this,
            [this](const QModelIndex& index) {
                setArchived(SuggestionCategory(index.data(SuggestionListModel::CategoryRole).toInt()));
            });
    connect(m_list, &QTreeView::entered, this, &CopilotPanel::openTextSelector);
    m_sections = new SectionExpansion(m_suggestions, m_list);
    return m_list;
}

QWidget* CopilotPanel::makeChatSection() {
    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("chatSection"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 6, 12, 0);
    header->setSpacing(4);
    m_chatHeaderIcon = new QLabel(section);
    m_chatHeaderIcon->setObjectName(QStringLiteral("chatHeaderIcon"));
    m_chatHeaderText = new QLabel(section);
    m_chatHeaderText->setObjectName(QStringLiteral("chatHeaderText"));
    header->addWidget(m_chatHeaderIcon);
    header->addWidget(m_chatHeaderText);
    header->addStretch();
    column->addLayout(header);

    m_chatList = plainTreeView(QStringLiteral("chatMessageList"), section);
    m_chatList->setModel(m_chatMessages);
    m_chatDelegate = new ChatBubbleDelegate(m_settings, m_chatList);
    m_chatList->setItemDelegate(m_chatDelegate);
    m_chatList->setContentsMargins(0, 2, 0, 2);
    connect(m_chatList, &QTreeView::entered, this, &CopilotPanel::openAnswerSelector);
    // Each new exchange brings its bubble to the bottom of the list.
    connect(m_chatMessages, &QAbstractItemModel::rowsInserted, this, [this] {
        QMetaObject::invokeMethod(m_chatList, &QTreeView::scrollToBottom, Qt::QueuedConnection);
    });
    column->addWidget(m_chatList, 1);

    auto* input = new QHBoxLayout;
    input->setContentsMargins(12, 8, 12, 8);
    input->setSpacing(8);
    m_chatField = new QLineEdit(section);
    m_chatField->setObjectName(QStringLiteral("chatField"));
    m_chatField->setPlaceholderText(QStringLiteral("Ask about this meeting..."));
    m_chatField->setFrame(false);
    m_chatField->setTextMargins(10, 6, 10, 6);
    connect(m_chatField, &QLineEdit::returnPressed, this, &CopilotPanel::sendChat);
    connect(m_chatField, &QLineEdit::textChanged, this, &CopilotPanel::showChatInput);
    input->addWidget(m_chatField, 1);
    m_chatSpinner = smallSpinner(QStringLiteral("chatSpinner"), section);
    input->addWidget(m_chatSpinner);
    m_sendButton = borderlessButton(QStringLiteral("sendButton"), section);
    m_sendButton->setToolTip(QStringLiteral("Send"));
    m_sendButton->setAccessibleName(QStringLiteral("Send"));
    connect(m_sendButton, &QToolButton::clicked, this, &CopilotPanel::sendChat);
    input->addWidget(m_sendButton);
    column->addLayout(input);
    return section;
}

QList<Suggestion> CopilotPanel::visibleSuggestions() const {
    return nuvra::visibleSuggestions(m_sessionManager.session(), m_suggestions->showArchived(),
                                     m_suggestions->newestFirst());
}

void CopilotPanel::setShowArchived(bool showArchived) {
    m_suggestions->setShowArchived(showArchived);
}

void CopilotPanel::toggleSection(SuggestionCategory category) {
    m_sections->toggle(category);
}

bool CopilotPanel::isChatAreaShown() const {
    return m_settings.liveChatEnabled() && m_sessionManager.phase() == SessionManager::Phase::recording;
}

void CopilotPanel::setArchived(SuggestionCategory ofAllIn) {
    const bool archive = !m_suggestions->showArchived();
    QList<QUuid> ids;
    for (const Suggestion& suggestion : visibleSuggestions()) {
        if (suggestion.category == ofAllIn)
            ids.append(suggestion.id);
    }
    if (ids.isEmpty())
        return;
    m_sessionManager.editSession(m_sessionManager.session().id,
                                 SessionEdits::ArchiveSuggestions{ids, archive});
}

void CopilotPanel::setSuggestionArchived(const QUuid& id, bool archived) {
    m_sessionManager.editSession(m_sessionManager.session().id,
                                 SessionEdits::ArchiveSuggestion{id, archived});
}

void CopilotPanel::copySuggestion(const QUuid& id) {
    const auto& suggestions = m_sessionManager.session().suggestions;
    const auto found = std::find_if(suggestions.cbegin(), suggestions.cend(),
                                    [&](const Suggestion& suggestion) { return suggestion.id == id; });
    if (found == suggestions.cend())
        return;
    QGuiApplication::clipboard()->setText(found->text, QClipboard::Clipboard);
}

void CopilotPanel::setSelectedIndex(std::optional<int> index) {
    if (m_selectedIndex == index)
        return;
    m_selectedIndex = index;
    const QList<Suggestion> visible = visibleSuggestions();
    const bool inRange = index && *index >= 0 && *index < visible.size();
    const QUuid id = inRange ? visible[*index].id : QUuid();
    m_cardDelegate->setSelectedId(id);
    if (inRange) {
        const QModelIndex section = m_suggestions->sectionIndex(visible[*index].category);
        for (int row = 0; row < m_suggestions->rowCount(section); ++row) {
            const QModelIndex card = m_suggestions->index(row, 0, section);
            if (card.data(SuggestionListModel::SuggestionIdRole).toUuid() == id) {
                m_list->scrollTo(card, QAbstractItemView::PositionAtCenter);
                break;
            }
        }
    }
}

bool CopilotPanel::handleKey(int key) {
    const QList<Suggestion> visible = visibleSuggestions();
    const int count = int(visible.size());
    switch (key) {
    case Qt::Key_Up:
        if (count == 0)
            return false;
        setSelectedIndex(m_selectedIndex ? qMax(0, *m_selectedIndex - 1) : count - 1);
        return true;
    case Qt::Key_Down:
        if (count == 0)
            return false;
        setSelectedIndex(m_selectedIndex ? qMin(count - 1, *m_selectedIndex + 1) : 0);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!m_selectedIndex || *m_selectedIndex < 0 || *m_selectedIndex >= count)
            return false;
        QGuiApplication::clipboard()->setText(visible[*m_selectedIndex].text, QClipboard::Clipboard);
        return true;
    default:
        return false;
    }
}

bool CopilotPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_failureLine && event->type() == QEvent::Resize)
        showSuggestionFailure();
    if (watched == m_list && event->type() == QEvent::KeyPress && m_isFocusable) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (handleKey(key->key()))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CopilotPanel::openTextSelector(const QModelIndex& index) {
    if (m_textSelectorRow == index)
        return;
    if (m_textSelectorRow.isValid())
        m_list->closePersistentEditor(m_textSelectorRow);
    m_textSelectorRow = QPersistentModelIndex();
    m_cardDelegate->setEditorRow(QPersistentModelIndex());
    if (!index.isValid() || SuggestionListModel::isSection(index))
        return;
    m_textSelectorRow = index;
    m_cardDelegate->setEditorRow(m_textSelectorRow);
    m_list->openPersistentEditor(index);
    m_list->viewport()->update(m_list->visualRect(index));
}

void CopilotPanel::openAnswerSelector(const QModelIndex& index) {
    if (m_answerSelectorRow == index)
        return;
    if (m_answerSelectorRow.isValid())
        m_chatList->closePersistentEditor(m_answerSelectorRow);
    m_answerSelectorRow = index;
    m_chatDelegate->setEditorRow(m_answerSelectorRow);
    if (index.isValid())
        m_chatList->openPersistentEditor(index);
    m_chatList->viewport()->update();
}

void CopilotPanel::showHeader() {
    const bool generating = m_sessionManager.isGeneratingSuggestions();
    const bool paused = m_sessionManager.isCopilotPaused();
    m_spinner->setVisible(generating);
    m_pausedBadge->setVisible(!generating && paused);
    const bool newest = m_suggestions->newestFirst();
    const QColor secondary = StyleKit::secondaryText(palette());
    StyleKit::setSymbol(m_orderButton, newest ? QStringLiteral("arrow.down") : QStringLiteral("arrow.up"),
                        secondary);
    m_orderButton->setToolTip(newest ? QStringLiteral("Newest first") : QStringLiteral("Oldest first"));
    m_orderButton->setAccessibleName(m_orderButton->toolTip());
    StyleKit::setSymbol(m_pauseButton,
                        paused ? QStringLiteral("play.circle.fill") : QStringLiteral("pause.circle"),
                        paused ? NuvraTheme::green() : secondary);
    m_pauseButton->setToolTip(paused ? QStringLiteral("Resume AI Copilot")
                                     : QStringLiteral("Pause AI Copilot"));
    m_pauseButton->setAccessibleName(m_pauseButton->toolTip());
}

void CopilotPanel::showSuggestionFailure() {
    const QString error = m_sessionManager.suggestionError();
    // A provider's reason may run to several lines (an error page's body); the line shows its start.
    const QString text =
        error.isEmpty() ? QString() : QStringLiteral("Suggestions are failing: ") + error.simplified();
    const int width = m_failureLine->contentsRect().width();
    m_failureLine->setText(width > 0 ? m_failureLine->fontMetrics().elidedText(text, Qt::ElideRight, width)
                                     : text);
    m_failureLine->setToolTip(text);
    m_failureLine->setAccessibleName(text);
    m_failureLine->setVisible(!error.isEmpty());
}

void CopilotPanel::showFilter() {
    const MeetingSession& session = m_sessionManager.session();
    int archived = 0;
    for (const Suggestion& suggestion : session.suggestions)
        archived += suggestion.isArchived ? 1 : 0;
    const int active = int(session.suggestions.size()) - archived;
    m_activeSegment->setText(QStringLiteral("Active (%1)").arg(active));
    m_archivedSegment->setText(QStringLiteral("Archived (%1)").arg(archived));
    const bool showArchived = m_suggestions->showArchived();
    m_activeSegment->setChecked(!showArchived);
    m_archivedSegment->setChecked(showArchived);
    m_filter->setVisible(!session.suggestions.isEmpty());
}

void CopilotPanel::showBody() {
    QWidget* page = m_list;
    if (m_suggestions->suggestionCount() == 0) {
        if (m_suggestions->showArchived())
            page = m_noArchived;
        else if (m_sessionManager.session().suggestions.isEmpty())
            page = m_noSuggestions;
        else
            page = m_allArchived;
    }
    m_body->setCurrentWidget(page);
    updateTicker();
}

void CopilotPanel::showChatArea() {
    const bool shown = isChatAreaShown();
    m_resizeHandle->setVisible(shown);
    m_chatSection->setVisible(shown);
}

void CopilotPanel::showChatHeader() {
    const AIProviderType provider = m_settings.aiProvider();
    const int side = QFontMetrics(StyleKit::font(TextStyle::caption2, m_settings.dynamicTypeSize())).height();
    if (provider == AIProviderType::ollama) {
        StyleKit::setSymbol(m_chatHeaderIcon, QStringLiteral("lock.shield"), NuvraTheme::green(), side);
        m_chatHeaderText->setText(QStringLiteral("Chat (local)"));
    } else {
        StyleKit::setSymbol(m_chatHeaderIcon, QStringLiteral("icloud"), NuvraTheme::blue(), side);
        m_chatHeaderText->setText(QStringLiteral("Chat via ") + displayName(provider));
    }
}

void CopilotPanel::showChatInput() {
    const bool empty = LiveChat::trimmedQuestion(m_chatField->text()).isEmpty();
    const bool answering = m_chat.isAnswering();
    m_chatSpinner->setVisible(answering);
    m_sendButton->setVisible(!answering);
    m_sendButton->setEnabled(!empty);
    StyleKit::setSymbol(m_sendButton, QStringLiteral("arrow.up.circle.fill"),
                        empty ? StyleKit::secondaryText(palette()) : NuvraTheme::accent());
}

void CopilotPanel::showChatAnswering() {
    // The field stays open while the answer is awaited: the user types the next question meanwhile
    // and sends it once the answer is in (sendChat refuses a second question until then).
    showChatInput();
}

void CopilotPanel::setChatHeight(int height) {
    const int bounded = qBound(minimumChatHeight, height, maximumChatHeight);
    if (bounded == m_chatHeight)
        return;
    m_chatHeight = bounded;
    m_chatSection->setFixedHeight(m_chatHeight);
}

void CopilotPanel::sendChat() {
    const QString question = m_chatField->text();
    if (LiveChat::trimmedQuestion(question).isEmpty() || m_chat.isAnswering())
        return;
    m_chatField->clear();
    m_chat.ask(m_settings, question);
}

void CopilotPanel::updateTicker() {
    PanelTicker& ticker = PanelTicker::of(m_sessionManager);
    if (isVisible() && m_sessionManager.phase() == SessionManager::Phase::recording &&
        m_body->currentWidget() == m_list)
        ticker.hold(this);
    else
        ticker.release(this);
}

void CopilotPanel::tick() {
    // The ages on the cards move on; the view paints only the rows in sight.
    if (m_list->isVisible())
        m_list->viewport()->update();
}

void CopilotPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateTicker();
    if (!m_focusDelayStarted) {
        m_focusDelayStarted = true;
        // The list takes the keyboard only after it has settled on screen.
        QTimer::singleShot(focusDelayMs, this, [this] {
            m_isFocusable = true;
            m_list->setFocusPolicy(Qt::StrongFocus);
        });
    }
}

void CopilotPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateTicker();
}

void CopilotPanel::applyFonts() {
    const DynamicTypeSize size = m_settings.dynamicTypeSize();
    const QFont caption = StyleKit::font(TextStyle::caption, size);
    const QFont caption2 = StyleKit::font(TextStyle::caption2, size);
    const QFont headline = StyleKit::font(TextStyle::headline, size);
    m_title->setFont(headline);
    const int headlineSide = QFontMetrics(headline).height();
    StyleKit::setSymbol(m_titleIcon, QStringLiteral("brain.head.profile"), StyleKit::primaryText(palette()),
                        headlineSide);
    m_pausedBadge->setFont(caption2);
    m_failureLine->setFont(caption);
    showSuggestionFailure();
    m_orderButton->setFont(caption);
    const int captionSide = QFontMetrics(caption).height();
    m_orderButton->setIconSize(QSize(captionSide, captionSide));
    const int bodySide = QFontMetrics(StyleKit::font(TextStyle::body, size)).height();
    m_pauseButton->setIconSize(QSize(bodySide, bodySide));
    m_activeSegment->setFont(caption);
    m_archivedSegment->setFont(caption);

    const QColor secondary = StyleKit::secondaryText(palette());
    StyleKit::setTextColor(m_pausedBadge, secondary);
    StyleKit::setTextColor(m_failureLine, secondary);
    for (QWidget* page : {m_noArchived, m_noSuggestions, m_allArchived}) {
        if (auto* title = page->findChild<QLabel*>(QStringLiteral("emptyTitle"))) {
            title->setFont(StyleKit::font(TextStyle::body, size));
            StyleKit::setTextColor(title, secondary);
        }
        if (auto* detail = page->findChild<QLabel*>(QStringLiteral("emptyDetail"))) {
            detail->setFont(caption);
            // The caption's smaller face sets it below the title; a fainter colour would leave it
            // too pale to read on the panel, in either appearance.
            StyleKit::setTextColor(detail, secondary);
        }
        if (auto* link = page->findChild<QToolButton*>(QStringLiteral("viewArchivedButton"))) {
            link->setFont(StyleKit::font(TextStyle::body, size));
            StyleKit::setTextColor(link, NuvraTheme::accent());
        }
    }

    m_chatHeaderText->setFont(caption2);
    StyleKit::setTextColor(m_chatHeaderText, secondary);
    showChatHeader();
    m_chatField->setFont(caption);
    StyleKit::setStyleSheet(m_chatField, [](const QPalette& palette) {
        return QStringLiteral(
                   "QLineEdit#chatField { background: %1; border: 0.5px solid %2; border-radius: 8px; }")
            .arg(StyleKit::rgba(StyleKit::onPrimary(palette, 0.04)),
                 StyleKit::rgba(StyleKit::onPrimary(palette, 0.1)));
    });
    const int title3Side = QFontMetrics(StyleKit::font(TextStyle::title3, size)).height();
    m_sendButton->setIconSize(QSize(title3Side, title3Side));
    showHeader();
    showChatInput();
    m_list->doItemsLayout();
    m_chatList->doItemsLayout();
    updateGeometry();
}

void CopilotPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The faded text colours are made from the palette; a new appearance makes them anew.
    if (event->type() == QEvent::PaletteChange)
        applyFonts();
}

void CopilotPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), NuvraTheme::background(palette()));
}

} // namespace nuvra
