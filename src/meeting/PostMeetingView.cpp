#include "meeting/PostMeetingView.h"

#include "core/AppSettings.h"
#include "core/MeetingMarkdown.h"
#include "core/MeetingPlainText.h"
#include "core/MeetingText.h"
#include "engine/MeetingFileName.h"
#include "engine/SessionManager.h"
#include "meeting/AudioPlayerState.h"
#include "meeting/AudioPlayerView.h"
#include "meeting/CardRowsView.h"
#include "meeting/ExportMenu.h"
#include "meeting/FlowLayout.h"
#include "meeting/MaterialPanel.h"
#include "meeting/MeetingLog.h"
#include "meeting/SaveFileFlow.h"
#include "meeting/SectionCard.h"
#include "panels/SuggestionListing.h"
#include "ui/CelebrationEffect.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace nuvra {

namespace {

const ComponentLog console = meetingLog("PostMeetingView");

enum CardSlot { summarySlot, actionItemsSlot, suggestionsSlot, chatSlot, transcriptSlot, slotCount };

constexpr int tagFieldWidth = 80;
constexpr int timeColumnWidth = 36;
constexpr int timeGap = 10;
constexpr int previewMaximumHeight = 420;
constexpr int previewRowsPerSlice = 50;
const QString timeScheme = QStringLiteral("nuvra-time");

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("QFrame#divider { border: none; background-color: %1; }")
                            .arg(NuvraTheme::separator().name(QColor::HexArgb)));
    return line;
}

// A 6 by 6 dot in the system blue, the summary's bullet.
constexpr int bulletSide = 6;
QPixmap bullet(qreal devicePixelRatio) {
    QPixmap dot(QSize(bulletSide, bulletSide) * devicePixelRatio);
    dot.setDevicePixelRatio(devicePixelRatio);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(NuvraTheme::blue());
    painter.drawEllipse(QRectF(0, 0, bulletSide, bulletSide));
    return dot;
}

} // namespace

PostMeetingView::PostMeetingView(SessionManager& sessionManager, AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager)
    , m_settings(settings)
    , m_shown(sessionManager.session()) {
    setObjectName(QStringLiteral("PostMeetingView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("reviewScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(m_scroll);

    auto* page = new QWidget(m_scroll);
    page->setObjectName(QStringLiteral("reviewPage"));
    page->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(24);
    column->setContentsMargins(24, 24, 24, 24);
    buildHeader(column);
    setExportMenu(new ExportMenu(m_shown, &m_settings));

    m_tagsRow = new QWidget(page);
    m_tagsRow->setObjectName(QStringLiteral("tagsRow"));
    // The chips wrap onto further lines: a row that only grew wider would push the header's buttons
    // out of the window, since the page does not scroll sideways.
    m_tagsLayout = new FlowLayout(m_tagsRow, 6);
    column->addWidget(m_tagsRow);

    m_playerSlot = new QWidget(page);
    m_playerSlot->setObjectName(QStringLiteral("playerSlot"));
    auto* playerLayout = new QVBoxLayout(m_playerSlot);
    playerLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_playerSlot);

    column->addWidget(divider(page));
    for (int slot = 0; slot < slotCount; ++slot) {
        auto* holder = new QWidget(page);
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        column->addWidget(holder);
        m_cardSlots.append(holder);
    }
    column->addStretch();
    m_scroll->setWidget(page);
    // The scroll area fills its page with the palette's window grey; the page shows the window's own
    // background, painted below it.
    page->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);

    refreshTitle();
    refreshFigures();
    rebuildTags();
    rebuildPlayer();
    rebuildSummaryCard();
    rebuildActionItemsCard();
    rebuildSuggestionsCard();
    rebuildChatCard();
    rebuildTranscriptCard();

    connect(&m_sessionManager, &SessionManager::sessionChanged, this, &PostMeetingView::sessionChanged);
    connect(&m_sessionManager, &SessionManager::meetingFileErrorChanged, this,
            &PostMeetingView::refreshMeetingFileError);
    connect(&m_sessionManager, &SessionManager::summaryErrorChanged, this,
            &PostMeetingView::rebuildSummaryCard);
    connect(&m_sessionManager, &SessionManager::tagsSaveFailed, this, [this](const QString& description) {
        showAlert(QStringLiteral("Failed to save tags: ") + description);
    });
}

PostMeetingView::~PostMeetingView() {
    // The playback lives as long as the review: it ends here, not when the screen is hidden.
    if (m_audioState)
        m_audioState->stop();
}

void PostMeetingView::buildHeader(QVBoxLayout* column) {
    QWidget* page = column->parentWidget();
    auto* header = new QVBoxLayout;
    header->setSpacing(12);

    // The row itself takes no alignment, only its buttons do: a layout aligned within its parent is
    // given no more height than its size hint, which cuts a title that wraps onto more lines than
    // the hint allowed for once the window narrows.
    auto* titleRow = new QHBoxLayout;
    m_titleStack = new QWidget(page);
    m_titleStack->setObjectName(QStringLiteral("titleStack"));
    auto* stackLayout = new QVBoxLayout(m_titleStack);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    m_titleLabel = new QLabel(m_titleStack);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setWordWrap(true);
    QFont titleFont = NuvraTheme::titleFont();
    titleFont.setWeight(QFont::Light);
    m_titleLabel->setFont(titleFont);
    stackLayout->addWidget(m_titleLabel);
    titleRow->addWidget(m_titleStack, 1);

    auto* exportHolder = new QWidget(page);
    exportHolder->setObjectName(QStringLiteral("exportMenuSlot"));
    m_exportMenuSlot = new QHBoxLayout(exportHolder);
    m_exportMenuSlot->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(exportHolder, 0, Qt::AlignTop);

    m_newMeetingButton = new QPushButton(QStringLiteral("New Meeting"), page);
    m_newMeetingButton->setObjectName(QStringLiteral("newMeetingButton"));
    m_newMeetingButton->setProperty("controlPaddingV", 6);
    m_newMeetingButton->setProperty("controlPaddingH", 14);
    StyleKit::makeProminent(m_newMeetingButton, NuvraTheme::accent());
    connect(m_newMeetingButton, &QPushButton::clicked, this, &PostMeetingView::newMeeting);
    titleRow->addWidget(m_newMeetingButton, 0, Qt::AlignTop);
    header->addLayout(titleRow);

    auto* figures = new QHBoxLayout;
    figures->setSpacing(16);
    const QFont caption = StyleKit::caption(font());
    auto figure = [&](const QString& symbol, const char* name) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        auto* icon = StyleKit::symbolLabel(symbol, TextRole::secondary, 0, page);
        icon->setObjectName(QString::fromLatin1(name) + QStringLiteral("Symbol"));
        auto* label = new QLabel(page);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        label->setFont(caption);
        StyleKit::setTextColor(label, StyleKit::secondaryText(palette()));
        row->addWidget(icon);
        row->addWidget(label);
        figures->addLayout(row);
        return label;
    };
    m_durationFigure = figure(QStringLiteral("clock"), "durationFigure");
    m_segmentsFigure = figure(QStringLiteral("text.quote"), "segmentsFigure");
    m_suggestionsFigure = figure(QStringLiteral("brain.head.profile"), "suggestionsFigure");
    figures->addStretch();
    header->addLayout(figures);

    m_fileErrorRow = new QWidget(page);
    m_fileErrorRow->setObjectName(QStringLiteral("meetingFileErrorRow"));
    auto* errorLayout = new QHBoxLayout(m_fileErrorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(8);
    errorLayout->addWidget(StyleKit::symbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                                 NuvraTheme::accent(), 0, m_fileErrorRow),
                           0, Qt::AlignTop);
    m_fileErrorLabel = new QLabel(m_fileErrorRow);
    m_fileErrorLabel->setObjectName(QStringLiteral("meetingFileErrorLabel"));
    m_fileErrorLabel->setTextFormat(Qt::PlainText);
    m_fileErrorLabel->setWordWrap(true);
    errorLayout->addWidget(m_fileErrorLabel, 1);
    m_tryAgainButton = new QPushButton(QStringLiteral("Try Again"), m_fileErrorRow);
    m_tryAgainButton->setObjectName(QStringLiteral("tryAgainButton"));
    connect(m_tryAgainButton, &QPushButton::clicked, this,
            [this] { m_sessionManager.retryMeetingFile(m_settings); });
    errorLayout->addWidget(m_tryAgainButton, 0, Qt::AlignTop);
    m_saveAsButton = new QPushButton(QStringLiteral("Save As…"), m_fileErrorRow);
    m_saveAsButton->setObjectName(QStringLiteral("saveAsButton"));
    connect(m_saveAsButton, &QPushButton::clicked, this, &PostMeetingView::saveMeetingFileAs);
    errorLayout->addWidget(m_saveAsButton, 0, Qt::AlignTop);
    header->addWidget(m_fileErrorRow);
    refreshMeetingFileError();
    header->addWidget(divider(page));
    column->addLayout(header);
}

void PostMeetingView::setExportMenu(QWidget* menu) {
    if (m_exportMenu)
        m_exportMenu->deleteLater();
    m_exportMenu = menu;
    if (menu)
        m_exportMenuSlot->addWidget(menu);
}

void PostMeetingView::sessionChanged() {
    const MeetingSession& now = m_sessionManager.session();
    const MeetingSession before = std::exchange(m_shown, now);
    const bool replaced = before.id != now.id;
    if (replaced)
        m_previewExpanded = false;
    if (replaced || before.title != now.title)
        refreshTitle();
    if (replaced || before.startTime != now.startTime || before.endTime != now.endTime ||
        before.pausedDuration != now.pausedDuration || before.utterances.size() != now.utterances.size() ||
        before.suggestions.size() != now.suggestions.size())
        refreshFigures();
    // The menu works on its own copy, so an export that is running keeps the meeting of its click.
    if (auto* menu = qobject_cast<ExportMenu*>(m_exportMenu.data()))
        menu->setSession(now);
    if (replaced || before.tags != now.tags)
        rebuildTags();
    const bool audioChanged = replaced || before.audioFileURL != now.audioFileURL;
    if (audioChanged)
        rebuildPlayer();
    if (replaced || before.summary != now.summary)
        rebuildSummaryCard();
    if (replaced || before.actionItems != now.actionItems)
        rebuildActionItemsCard();
    if (replaced || before.suggestions != now.suggestions)
        rebuildSuggestionsCard();
    if (replaced || before.chatMessages != now.chatMessages)
        rebuildChatCard();
    if (audioChanged || before.utterances != now.utterances || before.speakerNames != now.speakerNames ||
        before.startTime != now.startTime || before.endTime != now.endTime ||
        before.pausedDuration != now.pausedDuration)
        rebuildTranscriptCard();
}

void PostMeetingView::refreshTitle() {
    m_titleLabel->setText(MeetingText::reviewTitle(m_shown));
}

void PostMeetingView::refreshFigures() {
    m_durationFigure->setText(m_shown.formattedDuration());
    m_segmentsFigure->setText(QString::number(m_shown.utterances.size()) + QStringLiteral(" segments"));
    m_suggestionsFigure->setText(QString::number(m_shown.suggestions.size()) +
                                 QStringLiteral(" suggestions"));
}

void PostMeetingView::rebuildTags() {
    // The symbol and the field stay and only the chips are made again, so the row keeps its height
    // throughout an edit and the long page below it is not laid out anew.
    const QColor secondary = StyleKit::secondaryText(palette());
    if (!m_tagField) {
        m_tagSymbol = StyleKit::symbolLabel(QStringLiteral("tag"), TextRole::secondary, 0, m_tagsRow);
        m_tagSymbol->setObjectName(QStringLiteral("tagSymbol"));
        m_tagsLayout->addWidget(m_tagSymbol);
        m_tagField = new QLineEdit(m_tagsRow);
        m_tagField->setObjectName(QStringLiteral("tagField"));
        m_tagField->setPlaceholderText(QStringLiteral("Add tag..."));
        m_tagField->setFrame(false);
        m_tagField->setFixedWidth(tagFieldWidth);
        connect(m_tagField, &QLineEdit::returnPressed, this, [this] {
            const QString tag = m_tagField->text();
            // Cleared whether or not the tag is taken.
            m_tagField->clear();
            m_sessionManager.editSession(m_shown.id, SessionEdits::AddTag{tag});
        });
        m_tagsLayout->addWidget(m_tagField);
    } else {
        const int side = m_tagSymbol->fontMetrics().height();
        m_tagSymbol->setPixmap(SymbolIcon::icon(QStringLiteral("tag"), secondary)
                                   .pixmap(QSize(side, side), m_tagSymbol->devicePixelRatioF()));
    }
    const QFont caption = StyleKit::caption(font());
    m_tagField->setFont(caption);
    for (const QPointer<QWidget>& chip : std::as_const(m_tagChips)) {
        if (!chip)
            continue;
        m_tagsLayout->removeWidget(chip);
        // Later: the chip whose button asked for this edit is still in its click.
        chip->hide();
        chip->deleteLater();
    }
    m_tagChips.clear();

    const QUuid sessionId = m_shown.id;
    for (const QString& tag : m_shown.tags) {
        auto* chip = new QFrame(m_tagsRow);
        chip->setObjectName(QStringLiteral("tagChip"));
        chip->setProperty("tag", tag);
        chip->setStyleSheet(QStringLiteral("QFrame#tagChip { background-color: %1; border-radius: 9px; }")
                                .arg(StyleKit::rgba(NuvraTheme::accent(), 0.1)));
        auto* chipLayout = new QHBoxLayout(chip);
        chipLayout->setContentsMargins(8, 3, 8, 3);
        chipLayout->setSpacing(4);
        auto* text = new QLabel(tag, chip);
        text->setObjectName(QStringLiteral("tagText"));
        text->setTextFormat(Qt::PlainText);
        text->setFont(caption);
        chipLayout->addWidget(text);
        auto* remove = new QToolButton(chip);
        remove->setObjectName(QStringLiteral("removeTagButton"));
        remove->setAutoRaise(true);
        remove->setIconSize(QSize(8, 8));
        remove->setIcon(SymbolIcon::icon(QStringLiteral("xmark"), palette().color(QPalette::WindowText)));
        SymbolIcon::tag(remove, QStringLiteral("xmark"));
        remove->setAccessibleName(QStringLiteral("Remove tag ") + tag);
        remove->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; }"));
        connect(remove, &QToolButton::clicked, this, [this, sessionId, tag] {
            m_sessionManager.editSession(sessionId, SessionEdits::RemoveTag{tag});
        });
        chipLayout->addWidget(remove);
        m_tagsLayout->insertWidget(1 + int(m_tagChips.size()), chip);
        m_tagChips.append(chip);
    }
}

void PostMeetingView::rebuildPlayer() {
    // Another meeting or another file: the previous playback stops and goes with its bar.
    if (m_playerView)
        delete m_playerView;
    if (m_audioState) {
        m_audioState->stop();
        delete m_audioState;
    }
    if (!m_shown.audioFileURL) {
        m_playerSlot->hide();
        return;
    }
    m_audioState = new AudioPlayerState(*m_shown.audioFileURL, this);
    connect(m_audioState, &AudioPlayerState::loadStateChanged, this, [this] {
        if (m_audioState && m_audioState->loadFailed())
            rebuildTranscriptCard();
    });
    m_playerView = new AudioPlayerView(m_audioState, {}, m_playerSlot);
    m_playerSlot->layout()->addWidget(m_playerView);
    m_playerSlot->show();
}

bool PostMeetingView::timesEnabled() const {
    return m_shown.audioFileURL && m_audioState && !m_audioState->loadFailed();
}

void PostMeetingView::playFromUtterance(int index) {
    if (!timesEnabled() || index < 0 || index >= m_shown.utterances.size())
        return;
    m_audioState->seek(m_shown.utterances.at(index).timestamp);
    if (!m_audioState->isPlaying())
        m_audioState->play();
}

void PostMeetingView::pausePlayback() {
    if (m_audioState)
        m_audioState->pause();
}

void PostMeetingView::placeCard(int slot, QPointer<SectionCard>& card, SectionCard* replacement) {
    delete card;
    card = replacement;
    QWidget* holder = m_cardSlots.at(slot);
    if (replacement)
        holder->layout()->addWidget(replacement);
    // Showing a slot lays it out at once. Before the review is first on screen that would lay the
    // card out at a width it never has, which for a long meeting costs as much as the real layout; a
    // slot never hidden shows with the page.
    if (!replacement)
        holder->hide();
    else if (holder->testAttribute(Qt::WA_WState_ExplicitShowHide) && holder->isHidden())
        holder->show();
}

void PostMeetingView::rebuildSummaryCard() {
    if (!m_shown.summary || m_shown.summary->isEmpty()) {
        placeCard(summarySlot, m_summaryCard, summaryFailureCard());
        return;
    }
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* rows = new CardRowsView(content);
    rows->setObjectName(QStringLiteral("summaryRows"));
    const QPixmap dot = bullet(devicePixelRatioF());
    rows->beginRows();
    for (const QString& line : MeetingText::summaryPoints(*m_shown.summary)) {
        CardRowsView::Row row;
        row.role = QStringLiteral("summaryLine");
        row.text = line;
        row.font = font();
        row.symbol = QStringLiteral("bullet");
        row.picture = dot;
        row.symbolColumn = bulletSide;
        row.symbolDown = 6;
        row.spaceAfter = 10;
        rows->addRow(row);
    }
    rows->endRows();
    column->addWidget(rows);
    auto* card = new SectionCard(QStringLiteral("Summary"), QStringLiteral("doc.text"), NuvraTheme::blue(),
                                 true, *m_shown.summary, false, content);
    card->setObjectName(QStringLiteral("summaryCard"));
    placeCard(summarySlot, m_summaryCard, card);
}

SectionCard* PostMeetingView::summaryFailureCard() const {
    const QString error = m_sessionManager.summaryError();
    if (error.isEmpty())
        return nullptr;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("No summary could be made for this meeting: ") + error, content);
    label->setObjectName(QStringLiteral("summaryErrorLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    StyleKit::setTextColor(label, StyleKit::secondaryText(palette()));
    column->addWidget(label);
    auto* card = new SectionCard(QStringLiteral("Summary"), QStringLiteral("doc.text"), NuvraTheme::blue(),
                                 false, std::nullopt, false, content);
    card->setObjectName(QStringLiteral("summaryFailureCard"));
    return card;
}

void PostMeetingView::rebuildActionItemsCard() {
    if (m_shown.actionItems.isEmpty()) {
        placeCard(actionItemsSlot, m_actionItemsCard, nullptr);
        return;
    }
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* rows = new CardRowsView(content);
    rows->setObjectName(QStringLiteral("actionItemRows"));
    rows->beginRows();
    for (const QString& item : m_shown.actionItems) {
        CardRowsView::Row row;
        row.role = QStringLiteral("actionItem");
        row.text = MeetingText::actionItemDisplay(item);
        row.font = font();
        row.symbol = QStringLiteral("square");
        row.symbolTint = StyleKit::orange();
        row.symbolColumn = rows->fontMetrics().height();
        row.symbolDown = 2;
        rows->addRow(row);
    }
    rows->endRows();
    column->addWidget(rows);
    auto* card = new SectionCard(QStringLiteral("Action Items"), QStringLiteral("checklist"),
                                 NuvraTheme::accent(), true, m_shown.actionItems.join(u'\n'), false, content);
    card->setObjectName(QStringLiteral("actionItemsCard"));
    placeCard(actionItemsSlot, m_actionItemsCard, card);
}

void PostMeetingView::rebuildSuggestionsCard() {
    const QList<Suggestion> active = m_shown.activeSuggestions();
    if (active.isEmpty()) {
        placeCard(suggestionsSlot, m_suggestionsCard, nullptr);
        return;
    }
    // One document for all the rows: a widget per row made a long meeting's review slow to show and
    // every change on the page slow to lay out.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* rows = new CardRowsView(content);
    rows->setObjectName(QStringLiteral("suggestionRows"));
    const QFont callout = StyleKit::callout(font());
    const QFont headingFont = StyleKit::font(TextStyle::callout, font(), QFont::DemiBold);
    const int headingSymbolSide = rows->fontMetrics().height();
    rows->beginRows();
    for (SuggestionCategory category : allSuggestionCategories()) {
        QList<Suggestion> ofCategory;
        std::copy_if(active.cbegin(), active.cend(), std::back_inserter(ofCategory),
                     [&](const Suggestion& s) { return s.category == category; });
        if (ofCategory.isEmpty())
            continue;
        const QString symbol = symbolName(category);
        const QColor color = tint(category);
        CardRowsView::Row heading;
        heading.role = QStringLiteral("categoryHeading");
        heading.text = displayName(category);
        heading.font = headingFont;
        heading.textColor = color;
        heading.symbol = symbol;
        heading.symbolTint = color;
        heading.symbolColumn = headingSymbolSide;
        heading.symbolOnFirstLine = true;
        heading.gap = 4;
        rows->addRow(heading);
        for (const Suggestion& suggestion : ofCategory) {
            CardRowsView::Row row;
            row.role = QStringLiteral("suggestionText");
            row.text = suggestion.text;
            row.font = callout;
            row.symbol = symbol;
            row.symbolTint = color;
            row.symbolDown = 3;
            rows->addRow(row);
        }
    }
    rows->endRows();
    column->addWidget(rows);
    auto* card = new SectionCard(QStringLiteral("AI Suggestions"), QStringLiteral("sparkles"),
                                 NuvraTheme::purple(), false, std::nullopt, false, content);
    card->setObjectName(QStringLiteral("suggestionsCard"));
    placeCard(suggestionsSlot, m_suggestionsCard, card);
}

void PostMeetingView::rebuildChatCard() {
    if (m_shown.chatMessages.isEmpty()) {
        placeCard(chatSlot, m_chatCard, nullptr);
        return;
    }
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* rows = new CardRowsView(content);
    rows->setObjectName(QStringLiteral("chatRows"));
    const QFont callout = StyleKit::callout(font());
    QFont questionFont = callout;
    questionFont.setWeight(QFont::Medium);
    const QUuid lastId = m_shown.chatMessages.last().id;
    rows->beginRows();
    for (const MeetingSession::ChatMessage& message : m_shown.chatMessages) {
        const bool last = message.id == lastId;
        CardRowsView::Row question;
        question.role = QStringLiteral("chatQuestion");
        question.text = message.question;
        question.font = questionFont;
        question.symbol = QStringLiteral("person.fill");
        question.symbolTint = NuvraTheme::accent();
        question.spaceAfter = 6;
        rows->addRow(question);
        CardRowsView::Row answer;
        answer.role = QStringLiteral("chatAnswer");
        answer.text = message.answer;
        answer.font = callout;
        answer.symbol = QStringLiteral("brain.head.profile");
        answer.symbolTint = NuvraTheme::purple();
        answer.spaceAfter = last ? 0 : 12;
        rows->addRow(answer);
        if (!last)
            rows->addDivider(12);
    }
    rows->endRows();
    column->addWidget(rows);
    auto* card =
        new SectionCard(QStringLiteral("Live Chat"), QStringLiteral("bubble.left.and.text.bubble.right"),
                        NuvraTheme::accent(), false, std::nullopt, true, content);
    card->setObjectName(QStringLiteral("chatCard"));
    placeCard(chatSlot, m_chatCard, card);
}

void PostMeetingView::rebuildTranscriptCard() {
    if (m_shown.utterances.isEmpty()) {
        placeCard(transcriptSlot, m_transcriptCard, nullptr);
        return;
    }
    const QColor secondary = StyleKit::secondaryText(palette());
    const QFont callout = StyleKit::callout(font());
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* counts = new QHBoxLayout;
    counts->setSpacing(6);
    auto addCount = [&](const QString& text, const char* name, const QColor& color) {
        auto* label = new QLabel(text, content);
        label->setObjectName(QString::fromLatin1(name));
        label->setTextFormat(Qt::PlainText);
        label->setFont(callout);
        StyleKit::setTextColor(label, color);
        counts->addWidget(label);
    };
    QColor tertiary = palette().color(QPalette::WindowText);
    tertiary.setAlphaF(0.35f);
    counts->addStretch();
    addCount(QString::number(m_shown.utterances.size()) + QStringLiteral(" segments"), "transcriptCount",
             secondary);
    addCount(QStringLiteral("\u00B7"), "transcriptDot", tertiary);
    addCount(m_shown.formattedDuration(), "transcriptDuration", secondary);
    counts->addStretch();
    column->addLayout(counts);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    auto addSave = [&](const QString& text, const QString& symbol, const char* name,
                       const QString& extension) {
        auto* button = new QPushButton(text, content);
        button->setObjectName(QString::fromLatin1(name));
        button->setFont(callout);
        button->setIcon(SymbolIcon::icon(symbol, palette().color(QPalette::ButtonText)));
        SymbolIcon::tag(button, symbol);
        connect(button, &QPushButton::clicked, this, [this, extension] { saveTranscript(extension); });
        buttons->addWidget(button);
    };
    addSave(QStringLiteral("Save as Markdown"), QStringLiteral("doc.richtext"), "saveMarkdownButton",
            QStringLiteral("md"));
    addSave(QStringLiteral("Save as Text"), QStringLiteral("doc.plaintext"), "saveTextButton",
            QStringLiteral("txt"));
    buttons->addStretch();
    column->addLayout(buttons);

    auto* toggle = new QToolButton(content);
    toggle->setObjectName(QStringLiteral("previewToggle"));
    toggle->setText(QStringLiteral("Preview Transcript"));
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setFont(callout);
    StyleKit::setTextColor(toggle, secondary);
    column->addWidget(toggle, 0, Qt::AlignLeft);
    auto* holder = new QWidget(content);
    holder->setObjectName(QStringLiteral("previewHolder"));
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 8, 0, 0);
    holder->hide();
    column->addWidget(holder);

    auto* card = new SectionCard(QStringLiteral("Transcript"), QStringLiteral("text.alignleft"), secondary,
                                 false, std::nullopt, false, content);
    card->setObjectName(QStringLiteral("transcriptCard"));
    m_preview = nullptr;
    m_previewToggle = toggle;
    m_previewHolder = holder;
    placeCard(transcriptSlot, m_transcriptCard, card);
    connect(toggle, &QToolButton::toggled, this, &PostMeetingView::setPreviewExpanded);
    const bool expanded = std::exchange(m_previewExpanded, false);
    toggle->setArrowType(Qt::RightArrow);
    if (expanded)
        toggle->setChecked(true);
}

void PostMeetingView::setPreviewExpanded(bool expanded) {
    if (!m_previewToggle || !m_previewHolder)
        return;
    m_previewExpanded = expanded;
    m_previewToggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    // The rows cost nothing until the preview is first opened.
    if (expanded && !m_preview)
        buildTranscriptPreview();
    m_previewHolder->setVisible(expanded);
}

void PostMeetingView::buildTranscriptPreview() {
    auto* browser = new QTextBrowser(m_previewHolder);
    browser->setObjectName(QStringLiteral("transcriptPreview"));
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    browser->setFrameShape(QFrame::NoFrame);
    browser->viewport()->setAutoFillBackground(false);
    browser->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                                     Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);

    auto* document = new QTextDocument(browser);
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(StyleKit::callout(font()));
    browser->setDocument(document);
    browser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Its height follows its rows as they arrive and as the width wraps them anew.
    browser->setFixedHeight(0);
    connect(document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, browser,
            [this] { fitPreviewHeight(); });
    connect(browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
        if (link.scheme() == timeScheme)
            playFromUtterance(link.path().toInt());
    });
    m_previewHolder->layout()->addWidget(browser);
    m_preview = browser;

    // The first rows at once, the rest a slice at a time from the event loop: a long meeting's
    // transcript laid out in one go, or in the document's own growing steps, would hold up the
    // window for a noticeable moment.
    appendPreviewRows(0);
}

void PostMeetingView::fitPreviewHeight() {
    if (!m_preview)
        return;
    // As tall as its rows, up to the cap; beyond it the preview ends where a row ends and scrolls the
    // rest, so no row stands cut at its edge. A first row taller than the cap is shown whole.
    QTextDocument* document = m_preview->document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const int frame = 2 * m_preview->frameWidth();
    const qreal cap = previewMaximumHeight - frame;
    qreal end = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextBlock next = block.next();
        // A row ends where the next begins, the space between them its own.
        const qreal rowEnd =
            next.isValid() ? layout->blockBoundingRect(next).top() : layout->documentSize().height();
        if (rowEnd > cap && end > 0)
            break;
        end = rowEnd;
    }
    m_preview->setFixedHeight(int(std::ceil(end)) + frame);
}

void PostMeetingView::appendPreviewRows(int from) {
    if (!m_preview)
        return;
    const bool enabled = timesEnabled();
    const QFont body = font();
    const QColor secondary = StyleKit::secondaryText(palette());
    QTextCharFormat plain;
    QTextCharFormat timeFormat;
    QFont timeFont = NuvraTheme::timestampFont();
    timeFont.setPointSizeF(StyleKit::caption(body).pointSizeF());
    timeFormat.setFont(timeFont);
    timeFormat.setForeground(enabled ? NuvraTheme::accent() : secondary);
    QTextCharFormat speakerFormat;
    speakerFormat.setFont(StyleKit::font(TextStyle::caption, body, QFont::DemiBold));
    speakerFormat.setForeground(secondary);
    QTextCharFormat textFormat;
    textFormat.setFont(body);
    textFormat.setForeground(palette().color(QPalette::WindowText));

    // The time sits right-aligned in a column of its own; the name and the text hang beside it.
    QTextBlockFormat rowFormat;
    const int hang = timeColumnWidth + timeGap;
    rowFormat.setLeftMargin(hang);
    rowFormat.setTextIndent(-hang);
    rowFormat.setBottomMargin(10);
    rowFormat.setTabPositions({QTextOption::Tab(timeColumnWidth, QTextOption::RightTab),
                               QTextOption::Tab(hang, QTextOption::LeftTab)});

    QTextCursor cursor(m_preview->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    if (from == 0)
        cursor.setBlockFormat(rowFormat);
    const QString lineBreak(QChar::LineSeparator);
    const int end = std::min(int(m_shown.utterances.size()), from + previewRowsPerSlice);
    for (int index = from; index < end; ++index) {
        const Utterance& utterance = m_shown.utterances.at(index);
        if (index > 0)
            cursor.insertBlock(rowFormat);
        cursor.insertText(QStringLiteral("\t"), plain);
        QTextCharFormat time = timeFormat;
        if (enabled) {
            time.setAnchor(true);
            time.setAnchorHref(timeScheme + u':' + QString::number(index));
        }
        cursor.insertText(MeetingText::timeLabel(utterance.timestamp), time);
        cursor.insertText(QStringLiteral("\t"), plain);
        QString name = MeetingText::speakerDisplayName(m_shown, utterance.speaker);
        name.replace(u'\n', QChar::LineSeparator);
        cursor.insertText(name, speakerFormat);
        cursor.insertText(lineBreak, plain);
        QString text = utterance.text;
        text.replace(u'\n', QChar::LineSeparator);
        cursor.insertText(text, textFormat);
    }
    cursor.endEditBlock();
    // The first row took the preview's own cursor along to its end, and the preview shows where its
    // cursor is when it first appears: it opens on the first rows.
    if (from == 0)
        m_preview->moveCursor(QTextCursor::Start);
    fitPreviewHeight();
    if (end < m_shown.utterances.size()) {
        // Bound to the preview: a rebuilt transcript card takes the rest of this fill with it.
        QTimer::singleShot(0, m_preview.data(), [this, end] { appendPreviewRows(end); });
        return;
    }
    Q_EMIT transcriptPreviewBuilt();
}

void PostMeetingView::newMeeting() {
    if (m_discardQuestion)
        return;
    if (!isUnsaved()) {
        m_sessionManager.reset();
        return;
    }
    askToDiscard(QStringLiteral("Discard"), [manager = &m_sessionManager] { manager->reset(); });
}

bool PostMeetingView::isUnsaved() const {
    // Recovered, transcribed from a file, without a vault, or its write failed.
    return !m_sessionManager.meetingFileURL();
}

void PostMeetingView::askToDiscard(const QString& proceedText, std::function<void()> proceed) {
    // The latest road asked on is the one the answer goes to.
    if (m_discardQuestion) {
        m_discardQuestion->disconnect(this);
        m_discardQuestion->close();
    }
    auto* question = new QMessageBox(this);
    question->setObjectName(QStringLiteral("discardQuestion"));
    question->setIcon(QMessageBox::Warning);
    question->setWindowTitle(QStringLiteral("Discard this meeting?"));
    question->setText(QStringLiteral("Discard this meeting?"));
    question->setInformativeText(
        QStringLiteral("It has not been saved to your vault. Export it first to keep it."));
    QPushButton* discard = question->addButton(proceedText, QMessageBox::DestructiveRole);
    QPushButton* cancel = question->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    question->setDefaultButton(cancel);
    question->setWindowModality(Qt::WindowModal);
    question->setAttribute(Qt::WA_DeleteOnClose);
    const QUuid sessionId = m_shown.id;
    connect(question, &QMessageBox::buttonClicked, this,
            [this, discard, sessionId, proceed = std::move(proceed)](QAbstractButton* button) {
                // Only the meeting the question was about. On a turn of its own: what goes on may
                // replace this screen, the question with it. The meeting's crash copy goes first.
                if (button == discard && m_sessionManager.session().id == sessionId)
                    QTimer::singleShot(0, &m_sessionManager,
                                       [manager = &m_sessionManager, sessionId, proceed] {
                                           manager->discardMeeting(sessionId);
                                           proceed();
                                       });
            });
    m_discardQuestion = question;
    question->open();
}

void PostMeetingView::showAlert(const QString& text) {
    if (m_alert)
        m_alert->close();
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Nuvra"), text, QMessageBox::Ok, this);
    alert->setObjectName(QStringLiteral("reviewAlert"));
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    m_alert = alert;
    alert->open();
}

void PostMeetingView::refreshMeetingFileError() {
    const QString error = m_sessionManager.meetingFileError();
    m_fileErrorLabel->setText(
        error.isEmpty() ? QString()
                        : QStringLiteral("This meeting could not be saved to your notes folder: ") + error);
    m_fileErrorRow->setVisible(!error.isEmpty());
}

void PostMeetingView::saveMeetingFileAs() {
    const MeetingSession session = m_sessionManager.session();
    MeetingFileName name;
    name.start =
        session.startTime ? session.startTime->toDateTime().toLocalTime() : QDateTime::currentDateTime();
    name.captureMode = session.captureMode;
    SaveFileFlow::Request request;
    request.title = QStringLiteral("Save Meeting");
    request.proposedName = name.toString();
    request.extension = QStringLiteral("md");
    request.formatName = QStringLiteral("Markdown");
    // The manager writes the meeting of the click, and only while it is still the one reviewed.
    request.write = [manager = QPointer(&m_sessionManager),
                     id = session.id](const QString& path) -> Result<void> {
        if (!manager)
            return Error::message(QStringLiteral("The meeting is no longer open, so it was not saved."));
        return manager->saveMeetingFileAs(id, path);
    };
    request.reportFailure = [self = QPointer(this)](const QString& message) {
        if (self)
            self->showAlert(message);
    };
    m_saveDialog = SaveFileFlow::open(this, std::move(request));
}

void PostMeetingView::saveTranscript(const QString& fileExtension) {
    // The meeting of the click: a recording started while the dialog is open replaces the session,
    // and the file must not take that one.
    const MeetingSession session = m_sessionManager.session();
    const QString base = session.title.isEmpty() ? QStringLiteral("Nuvra_Transcript")
                                                 : session.title + QStringLiteral("_Transcript");
    const QString stamp =
        SaveFileFlow::fileStamp(session.startTime ? session.startTime->toDateTime() : QDateTime());
    const QString text = fileExtension == QLatin1String("md") ? MeetingMarkdown::transcript(session)
                                                              : MeetingPlainText::transcript(session);
    SaveFileFlow::Request request;
    request.title = QStringLiteral("Save Transcript");
    request.proposedName = SaveFileFlow::proposedFileName(base, stamp, fileExtension);
    request.extension = fileExtension;
    request.formatName =
        fileExtension == QLatin1String("md") ? QStringLiteral("Markdown") : QStringLiteral("Plain Text");
    request.write = [text](const QString& path) { return SaveFileFlow::writeText(path, text); };
    request.reportFailure = [self = QPointer(this)](const QString& message) {
        if (self)
            self->showAlert(message);
    };
    // Owned by the review: if the review goes, the dialog goes with it and nothing is written.
    m_saveDialog = SaveFileFlow::open(this, std::move(request));
}

void PostMeetingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The cards' rows guessed their heights until they were on screen and have asked for a layout
    // with the real ones: done now rather than in a moment, so nothing shows (or takes a click) at a
    // guessed place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // A spontaneous show is a minimised window coming back, not the screen appearing.
    if (!event->spontaneous())
        celebrate();
}

void PostMeetingView::celebrate() {
    // The landed effect plays once; each appearance has a fresh one.
    if (m_celebration)
        m_celebration->deleteLater();
    auto* effect = new CelebrationEffect(m_titleStack);
    effect->setObjectName(QStringLiteral("celebration"));
    effect->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QSize size = effect->sizeHint().expandedTo(QSize(200, 160));
    const QRect title = m_titleLabel->geometry();
    effect->setGeometry(
        QRect(QPoint(title.center().x() - size.width() / 2, title.center().y() - size.height() / 2), size));
    effect->show();
    effect->raise();
    m_celebration = effect;
    QPointer<CelebrationEffect> guard(effect);
    QTimer::singleShot(celebrationMs, effect, [effect] {
        auto* opacity = new QGraphicsOpacityEffect(effect);
        effect->setGraphicsEffect(opacity);
        auto* fade = new QPropertyAnimation(opacity, "opacity", effect);
        fade->setDuration(celebrationFadeMs);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        fade->setEasingCurve(QEasingCurve::OutCubic);
        QObject::connect(fade, &QPropertyAnimation::finished, effect, &QObject::deleteLater);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void PostMeetingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), NuvraTheme::background(palette()));
}

void PostMeetingView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_tagsRow) {
        // The colours taken from the palette follow a change of appearance.
        const QColor secondary = StyleKit::secondaryText(palette());
        for (QLabel* figure : {m_durationFigure, m_segmentsFigure, m_suggestionsFigure}) {
            StyleKit::setTextColor(figure, secondary);
            if (auto* icon = findChild<QLabel*>(figure->objectName() + QStringLiteral("Symbol"))) {
                const int side = icon->fontMetrics().height();
                icon->setPixmap(SymbolIcon::icon(SymbolIcon::symbolOf(icon), secondary)
                                    .pixmap(QSize(side, side), icon->devicePixelRatioF()));
            }
        }
        rebuildTags();
        rebuildTranscriptCard();
    }
}

} // namespace nuvra
