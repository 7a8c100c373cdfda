/*
 * Shows a meeting's utterances as a live list with search, editing of the words in place and
 * renaming of speakers. Rows run from m_utterances through m_filtered to m_list, and rows added,
 * removed or reset in either model end in showResults, which sets the counts and has showContent
 * pick the page. Changes go the other way: the callbacks given to m_row open an editor or a sheet,
 * and the outcome goes to the session manager rather than into the models. One utterance at most
 * is edited at a time, and closeEditor ends each edit, kept or dropped.
 */
#include "panels/TranscriptPanel.h"

#include "core/AppSettings.h"
#include "core/MeetingText.h"
#include "engine/SessionManager.h"
#include "panels/PanelDivider.h"
#include "panels/PanelHeaderBar.h"
#include "panels/PanelWidgets.h"
#include "panels/PlainText.h"
#include "panels/SpeakerRenameSheet.h"
#include "panels/TranscriptFilterModel.h"
#include "panels/TranscriptListView.h"
#include "panels/UtteranceListModel.h"
#include "panels/UtteranceRow.h"
#include "ui/BreathingIcon.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace nuvra {

namespace {

const QString bannerMessage =
    QStringLiteral("Speech recognition failed — recording audio only, no transcript");

// A strip on a colour of its own: the failure banner on the accent at 0.08, the search bar on the
// window's background.
class FilledStrip : public QWidget {
public:
    FilledStrip(std::function<QColor(const QPalette&)> fill, QWidget* parent)
        : QWidget(parent)
        , m_fill(std::move(fill)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), m_fill(palette()));
    }

private:
    // Asked at each paint instead of keeping a colour, so the strip follows a changed palette
    // without being told.
    std::function<QColor(const QPalette&)> m_fill;
};

// A symbol that only decorates: without a name or description, screen readers pass over it.
void hideFromAccessibility(QWidget* widget) {
    widget->setAccessibleName(QString());
    widget->setAccessibleDescription(QString());
}

} // namespace

// The models come first, then the widgets from top to bottom, then the connections. applyStyle and
// showResults run last because they write to widgets from all the make methods and to m_row and
// m_list, which must exist by then.
TranscriptPanel::TranscriptPanel(SessionManager& sessionManager, AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager)
    , m_settings(settings) {
    setObjectName(QStringLiteral("TranscriptPanel"));
    m_utterances = new UtteranceListModel(m_sessionManager, this);
    m_filtered = new TranscriptFilterModel(this);
    m_filtered->setSourceModel(m_utterances);
    // Utterances already there are not news: followNewest scrolls only when the count rises above
    // the one noted here.
    m_utteranceCount = m_utterances->rowCount();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    // The search bar comes with a divider of its own below it; the panel's divider is always there.
    m_searchBar = new QWidget(this);
    m_searchBar->setObjectName(QStringLiteral("searchBar"));
    auto* searchColumn = new QVBoxLayout(m_searchBar);
    searchColumn->setContentsMargins(0, 0, 0, 0);
    searchColumn->setSpacing(0);
    searchColumn->addWidget(makeSearchBar());
    auto* searchDivider = new PanelDivider(m_searchBar);
    searchDivider->setObjectName(QStringLiteral("divider"));
    searchColumn->addWidget(searchDivider);
    m_searchBar->setVisible(false);
    layout->addWidget(m_searchBar);
    auto* divider = new PanelDivider(this);
    divider->setObjectName(QStringLiteral("divider"));
    layout->addWidget(divider);
    m_banner = makeBanner();
    layout->addWidget(m_banner);

    m_content = new QStackedWidget(this);
    m_content->setObjectName(QStringLiteral("transcriptContent"));
    m_emptyState = makeEmptyState();
    m_noResults = makeNoResults();
    m_list = new TranscriptListView(m_content);
    // The callbacks are, in order: rename, edit, commit, cancel and changed text. Rename passes
    // the label from SpeakerRole, not the shown name, because the new name is stored under the
    // label. Edit passes the id, since a row's number moves when the filter changes.
    m_row = new UtteranceRow(m_settings, m_list,
                             {[this](const QModelIndex& index) {
                                  beginRename(index.data(UtteranceListModel::SpeakerRole).toString());
                              },
                              [this](const QModelIndex& index) {
                                  beginEdit(index.data(UtteranceListModel::UtteranceIdRole).toUuid());
                              },
                              [this] { commitEdit(); }, [this] { cancelEdit(); },
                              [this](const QString& text) { setEditText(text); }});
    m_list->setRowDelegate(m_row);
    m_list->setModel(m_filtered);
    connect(m_list, &TranscriptListView::speakerClicked, m_row, &UtteranceRow::tapSpeaker);
    connect(m_list, &TranscriptListView::textDoubleClicked, m_row, &UtteranceRow::startEdit);
    m_content->addWidget(m_emptyState);
    m_content->addWidget(m_noResults);
    m_content->addWidget(m_list);
    layout->addWidget(m_content, 1);

    // The source's signals first reach the filter (connected when it took the source), so by the
    // time these run the list knows the new rows.
    connect(m_utterances, &QAbstractItemModel::rowsInserted, this, &TranscriptPanel::followNewest);
    // Done before the reset, not after: a reset invalidates persistent indexes, and closeEditor
    // needs m_editingRow to find the editor it has to close.
    connect(m_utterances, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Another meeting: nothing of the old one stays open.
        closeEditor();
        m_list->setSelectableRow(QModelIndex());
    });
    // A reset can raise the count too: when a meeting of 5 utterances gives way to one of 20, the
    // list goes to its end.
    connect(m_utterances, &QAbstractItemModel::modelReset, this, &TranscriptPanel::followNewest);
    // Both models are watched because either can change alone. With a query that matches 3 of 40
    // utterances, a new one that does not match makes the segment count 41 while the filter's rows
    // stay as they are; a new query changes the filter's rows and leaves the source still.
    for (QAbstractItemModel* model :
         {static_cast<QAbstractItemModel*>(m_utterances), static_cast<QAbstractItemModel*>(m_filtered)}) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &TranscriptPanel::showResults);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &TranscriptPanel::showResults);
        connect(model, &QAbstractItemModel::modelReset, this, &TranscriptPanel::showResults);
        connect(model, &QAbstractItemModel::layoutChanged, this, &TranscriptPanel::showResults);
    }
    connect(&m_sessionManager, &SessionManager::speechRecognitionFailedChanged, this,
            [this] { m_banner->setVisible(m_sessionManager.speechRecognitionFailed()); });
    connect(&m_settings, &AppSettings::textSizeMultiplierChanged, this, &TranscriptPanel::applyStyle);

    // The signal tells only of changes, so the state the panel opens in is read here once.
    m_banner->setVisible(m_sessionManager.speechRecognitionFailed());
    applyStyle();
    showResults();
}

TranscriptPanel::~TranscriptPanel() {
    // The sheet belongs to the window, which outlives the panel; its answers would reach a panel
    // that is gone.
    if (m_renameSheet) {
        disconnect(m_renameSheet, nullptr, this, nullptr);
        delete m_renameSheet.data();
    }
}

QWidget* TranscriptPanel::makeHeader() {
    auto* bar = new PanelHeaderBar(this);
    QHBoxLayout* row = bar->row();
    auto* title = new QWidget(bar);
    title->setObjectName(QStringLiteral("transcriptTitle"));
    title->setAccessibleName(QStringLiteral("Live transcript"));
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    m_titleIcon = new QLabel(title);
    m_titleIcon->setObjectName(QStringLiteral("transcriptTitleIcon"));
    m_title = plainLabel(QStringLiteral("Transcript"), title);
    m_title->setObjectName(QStringLiteral("transcriptTitleLabel"));
    m_title->setAccessibleName(QStringLiteral("Live transcript"));
    titleRow->addWidget(m_titleIcon);
    titleRow->addWidget(m_title);
    row->addWidget(title);
    row->addStretch();
    m_count = plainLabel(QString(), bar);
    m_count->setObjectName(QStringLiteral("segmentCount"));
    row->addWidget(m_count);

    // Ctrl+F shows the search bar while the panel is on screen; the main window's own Ctrl+F (the
    // meeting search) is off then, so the key is never claimed twice.
    m_searchShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    m_searchShortcut->setObjectName(QStringLiteral("showSearchShortcut"));
    m_searchShortcut->setContext(Qt::WindowShortcut);
    // The search field is made later, by makeSearchBar. The lambda reads the member when the key
    // is pressed, and by then the constructor has set it.
    connect(m_searchShortcut, &QShortcut::activated, this, [this] {
        showSearch();
        // The words typed next are the search.
        m_searchField->setFocus(Qt::ShortcutFocusReason);
    });
    return bar;
}

QWidget* TranscriptPanel::makeSearchBar() {
    auto* bar =
        new FilledStrip([](const QPalette& palette) { return NuvraTheme::background(palette); }, this);
    bar->setObjectName(QStringLiteral("searchRow"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    m_searchIcon = new QLabel(bar);
    m_searchIcon->setObjectName(QStringLiteral("searchIcon"));
    hideFromAccessibility(m_searchIcon);
    m_searchField = new QLineEdit(bar);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(QStringLiteral("Search transcript…"));
    m_searchField->setFrame(false);
    // Sends the field's keys through eventFilter first, where Escape closes the search.
    m_searchField->installEventFilter(this);
    QPalette fieldPalette = m_searchField->palette();
    // The field draws no base of its own, so the strip's colour shows through it.
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    m_searchField->setPalette(fieldPalette);
    // Typing and closeSearch's clear both arrive here, so the query, the filter and the counts
    // change together. m_searchQuery is set before the filter because setQuery can add or remove
    // rows at once, and showResults, which runs on those signals, reads it. The direct call to
    // showResults is still needed: going from "xy" to "xyz" with no match for either moves no row,
    // yet the message must name the new query.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text == m_searchQuery)
            return;
        m_searchQuery = text;
        m_filtered->setQuery(text);
        showResults();
        Q_EMIT searchChanged();
    });
    m_results = plainLabel(QString(), bar);
    m_results->setObjectName(QStringLiteral("resultCount"));
    m_clearButton = new QToolButton(bar);
    m_clearButton->setObjectName(QStringLiteral("clearSearchButton"));
    m_clearButton->setAutoRaise(true);
    // A click on the button does not take the keyboard focus to it.
    m_clearButton->setFocusPolicy(Qt::NoFocus);
    m_clearButton->setToolTip(QStringLiteral("Clear search (Escape)"));
    m_clearButton->setAccessibleName(QStringLiteral("Clear search (Escape)"));
    SymbolIcon::tag(m_clearButton, QStringLiteral("xmark.circle.fill"));
    connect(m_clearButton, &QToolButton::clicked, this, &TranscriptPanel::closeSearch);
    row->addWidget(m_searchIcon);
    row->addWidget(m_searchField, 1);
    row->addWidget(m_results);
    row->addWidget(m_clearButton);
    return bar;
}

QWidget* TranscriptPanel::makeBanner() {
    auto* banner = new FilledStrip(
        [](const QPalette&) { return NuvraTheme::withOpacity(NuvraTheme::accent(), 0.08); }, this);
    banner->setObjectName(QStringLiteral("recognitionFailedBanner"));
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    m_bannerIcon = new QLabel(banner);
    m_bannerIcon->setObjectName(QStringLiteral("bannerIcon"));
    m_bannerText = plainLabel(bannerMessage, banner);
    m_bannerText->setObjectName(QStringLiteral("failureBannerText"));
    m_bannerText->setWordWrap(true);
    row->addWidget(m_bannerIcon, 0, Qt::AlignVCenter);
    row->addWidget(m_bannerText, 1);
    return banner;
}

QWidget* TranscriptPanel::makeEmptyState() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    // applyStyle restyles the two labels below but leaves this icon as it is made here.
    m_emptyIcon = new BreathingIcon(QStringLiteral("text.bubble"), NuvraTheme::accent(), 36, page);
    m_emptyIcon->setObjectName(QStringLiteral("emptyStateIcon"));
    hideFromAccessibility(m_emptyIcon);
    m_emptyTitle = plainLabel(QStringLiteral("Transcript will appear here as you speak..."), page);
    m_emptyTitle->setObjectName(QStringLiteral("emptyStateTitle"));
    m_emptyTitle->setAlignment(Qt::AlignHCenter);
    m_emptyTitle->setWordWrap(true);
    m_emptyHint =
        plainLabel(QStringLiteral("Speaker changes are detected automatically based on pauses"), page);
    m_emptyHint->setObjectName(QStringLiteral("emptyStateHint"));
    m_emptyHint->setAlignment(Qt::AlignHCenter);
    m_emptyHint->setWordWrap(true);
    column->addStretch();
    column->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
    column->addWidget(m_emptyTitle);
    column->addWidget(m_emptyHint);
    column->addStretch();
    return page;
}

QWidget* TranscriptPanel::makeNoResults() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("noResults"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    m_noResultsIcon = new QLabel(page);
    m_noResultsIcon->setObjectName(QStringLiteral("noResultsIcon"));
    hideFromAccessibility(m_noResultsIcon);
    // Stays empty until showContent writes the query into it.
    m_noResultsText = plainLabel(QString(), page);
    m_noResultsText->setObjectName(QStringLiteral("noResultsText"));
    m_noResultsText->setAlignment(Qt::AlignHCenter);
    m_noResultsText->setWordWrap(true);
    column->addStretch();
    column->addWidget(m_noResultsIcon, 0, Qt::AlignHCenter);
    column->addWidget(m_noResultsText);
    column->addStretch();
    return page;
}

// Runs at construction, on a new text size and on a new palette. Fonts, symbols and colours are
// worked out afresh on each run from the settings and the palette, so it can be repeated at will;
// a widget with a font or colour of its own has to be added here to follow either change.
void TranscriptPanel::applyStyle() {
    const DynamicTypeSize size = m_settings.dynamicTypeSize();
    const QFont headline = StyleKit::font(TextStyle::headline, size);
    const QFont caption = StyleKit::font(TextStyle::caption, size);
    const QFont body = StyleKit::font(TextStyle::body, size);
    const QFont largeTitle = StyleKit::font(TextStyle::largeTitle, size);
    const QPalette& palette = this->palette();
    const QColor secondary = StyleKit::secondaryText(palette);
    const QColor tertiary = StyleKit::tertiaryText(palette);

    m_title->setFont(headline);
    // Symbols take the height of the text they stand beside, so they grow with the text size.
    StyleKit::setSymbol(m_titleIcon, QStringLiteral("text.quote"), StyleKit::primaryText(palette),
                        QFontMetrics(headline).height());
    m_count->setFont(caption);
    StyleKit::setTextColor(m_count, secondary);

    StyleKit::setSymbol(m_searchIcon, QStringLiteral("magnifyingglass"), secondary,
                        QFontMetrics(caption).height());
    m_searchField->setFont(body);
    m_results->setFont(caption);
    StyleKit::setTextColor(m_results, secondary);
    const int clearSize = QFontMetrics(body).height();
    m_clearButton->setIcon(SymbolIcon::icon(QStringLiteral("xmark.circle.fill"), secondary));
    m_clearButton->setIconSize(QSize(clearSize, clearSize));

    StyleKit::setSymbol(m_bannerIcon, QStringLiteral("exclamationmark.triangle.fill"), NuvraTheme::accent(),
                        QFontMetrics(caption).height());
    m_bannerText->setFont(caption);
    StyleKit::setTextColor(m_bannerText, NuvraTheme::accent());

    m_emptyTitle->setFont(body);
    StyleKit::setTextColor(m_emptyTitle, secondary);
    m_emptyHint->setFont(caption);
    // Set apart from the title by its smaller face; a fainter colour would leave it too pale to read.
    StyleKit::setTextColor(m_emptyHint, secondary);
    StyleKit::setSymbol(m_noResultsIcon, QStringLiteral("magnifyingglass"), tertiary,
                        QFontMetrics(largeTitle).height());
    m_noResultsText->setFont(body);
    StyleKit::setTextColor(m_noResultsText, secondary);

    // The rows measure and draw themselves in the new size; open editors take it on reopening.
    m_row->forgetHeights();
    m_list->setSelectableRow(QModelIndex());
    // The open editor is replaced by one made in the new style. The edit itself goes on:
    // m_editingUtteranceID and m_editText are not touched.
    if (m_editingRow.isValid()) {
        m_list->closePersistentEditor(m_editingRow);
        m_list->openPersistentEditor(m_editingRow);
    }
    // Comes after forgetHeights and after the editors are replaced, so that no row is measured by
    // its old height or with its old editor.
    m_list->remeasureAll();
}

void TranscriptPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The light or dark appearance: the faded text colours are made from the palette's.
    if (event->type() == QEvent::PaletteChange && m_list && !m_applyingStyle) {
        m_applyingStyle = true;
        applyStyle();
        m_applyingStyle = false;
    }
}

QString TranscriptPanel::displayName(const QString& speaker) const {
    return MeetingText::speakerDisplayName(m_sessionManager.session(), speaker);
}

void TranscriptPanel::showCount() {
    // Counts the source, not the filter, so a search does not change the number of segments.
    const int count = m_utterances->rowCount();
    m_count->setVisible(count > 0);
    // The word stays plural for one, as the design has it.
    m_count->setText(QStringLiteral("%1 segments").arg(count));
}

// Brings both counts and the page in line with the models. It works from their present state
// alone, so a second call for the same change, as when source and filter both report a new row,
// does no harm. The result count reads "0 results", "1 result" or "3 results" and shows only with
// a query.
void TranscriptPanel::showResults() {
    showCount();
    const int found = m_filtered->rowCount();
    m_results->setVisible(!m_searchQuery.isEmpty());
    m_results->setText(
        QStringLiteral("%1 result%2").arg(found).arg(found == 1 ? QString() : QStringLiteral("s")));
    showContent();
}

void TranscriptPanel::showContent() {
    QWidget* page = m_list;
    // The empty state wins over the search: with no utterances at all, a query does not bring up
    // "No results". With 12 utterances and a query none of them contains, the no-results page
    // shows, provided the search bar is open.
    if (m_utterances->rowCount() == 0) {
        page = m_emptyState;
    } else if (m_isSearchVisible && !m_searchQuery.isEmpty() && m_filtered->rowCount() == 0) {
        m_noResultsText->setText(QStringLiteral("No results for \"%1\"").arg(m_searchQuery));
        page = m_noResults;
    }
    m_content->setCurrentWidget(page);
}

void TranscriptPanel::followNewest() {
    const int count = m_utterances->rowCount();
    // The new count is stored even when nothing scrolls. After a reset takes it from 10 to 3, the
    // next utterance makes 4 against 3 and scrolls; measured against 10 it would not.
    const int before = std::exchange(m_utteranceCount, count);
    // Only a meeting that gained utterances scrolls: a partial result keeps the count, and a new,
    // shorter session lowers it.
    if (count <= before)
        return;
    // Hidden by the search: there is no row to show, and the list stays where the user has it.
    const QModelIndex last = m_filtered->mapFromSource(m_utterances->index(count - 1));
    // mapFromSource gives an invalid index for a row the filter leaves out.
    if (!last.isValid())
        return;
    m_list->scrollToLastRow();
}

// Opens the bar without moving the focus; the shortcut does that itself, even when the bar is open
// already.
void TranscriptPanel::showSearch() {
    if (m_isSearchVisible)
        return;
    m_isSearchVisible = true;
    m_searchBar->setVisible(true);
    // The field takes its width now, not on the next turn, so that keys typed at once do not
    // scroll its text within a field still too narrow.
    layout()->activate();
    // Whether the search is visible is part of what showContent decides on.
    showContent();
    Q_EMIT searchChanged();
}

// Ends the search for the Escape key and the clear button alike: the text goes, then the bar.
void TranscriptPanel::closeSearch() {
    // clear runs the textChanged handler before it returns, so the filter lists every utterance
    // again before the bar hides. With text in an open bar, searchChanged therefore goes out
    // twice: first with the query gone and the bar still visible, then with the bar hidden.
    m_searchField->clear();
    if (!m_isSearchVisible)
        return;
    m_isSearchVisible = false;
    m_searchBar->setVisible(false);
    showContent();
    Q_EMIT searchChanged();
}

// Looks the id up among the filtered rows, so an utterance the search hides gives an invalid
// index, just as an unknown id does.
QModelIndex TranscriptPanel::rowOf(const QUuid& utteranceId) const {
    // Edits are most often of the newest words.
    for (int row = m_filtered->rowCount() - 1; row >= 0; --row) {
        const QModelIndex index = m_filtered->index(row, 0);
        if (index.data(UtteranceListModel::UtteranceIdRole).toUuid() == utteranceId)
            return index;
    }
    return {};
}

// Starts an edit of this utterance, ending another one first without saving it. Asking again for
// the one being edited changes nothing, so the words typed so far are kept.
void TranscriptPanel::beginEdit(const QUuid& utteranceId) {
    if (m_editingUtteranceID == utteranceId)
        return;
    // Has to come before rowOf: unpinning the old utterance can drop its row from the search,
    // which would shift the rows below and leave an index taken earlier pointing at the wrong one.
    closeEditor();
    const QModelIndex index = rowOf(utteranceId);
    if (!index.isValid())
        return;
    m_editingUtteranceID = utteranceId;
    m_editText = index.data(Qt::DisplayRole).toString();
    // Kept as a persistent index, which follows the row when others come or go above it.
    m_editingRow = index;
    // With an empty query this only notes the id; a search begun during the edit then still lists
    // the row.
    m_filtered->setPinnedUtterance(utteranceId);
    // The read-only editor must go before setEditing below. Once m_row counts the row as being
    // edited, setSelectableRow leaves its editor open, and openPersistentEditor would find that
    // one in place instead of making a new one.
    if (m_list->selectableRow() == index)
        m_list->setSelectableRow(QModelIndex());
    m_row->setEditing(utteranceId, m_editText);
    m_list->openPersistentEditor(index);
    m_list->remeasure(index);
    if (QWidget* editor = m_list->indexWidget(index))
        editor->setFocus(Qt::OtherFocusReason);
    Q_EMIT editingChanged();
}

// Takes each change of the editor's text into the panel. Text that comes when no edit is open is
// dropped, and unchanged text is not measured again.
void TranscriptPanel::setEditText(const QString& text) {
    if (!m_editingUtteranceID || text == m_editText)
        return;
    m_editText = text;
    m_row->setEditing(*m_editingUtteranceID, text);
    // The editor grows downward with its lines.
    m_list->remeasure(m_editingRow);
}

void TranscriptPanel::commitEdit() {
    if (!m_editingUtteranceID)
        return;
    // Through the session manager, which also takes the utterance from the recognizer when it is
    // still extending it, so the stored words stay the user's. An utterance that is gone is left
    // alone there; the editor closes either way.
    m_sessionManager.editSession(m_sessionManager.session().id,
                                 SessionEdits::SetUtteranceText{*m_editingUtteranceID, m_editText});
    // Only now, since closeEditor clears the id and the text that the call above hands over.
    closeEditor();
}

// The typed words live only in m_editText until a commit, so closing the editor is enough to drop
// them.
void TranscriptPanel::cancelEdit() {
    closeEditor();
}

// Ends the edit and saves nothing; commitEdit stores the words before it calls this. Without an
// open edit it returns at once and emits nothing, so callers need not check first.
void TranscriptPanel::closeEditor() {
    if (!m_editingUtteranceID)
        return;
    // A copy, because the member is cleared before the editor is closed.
    const QPersistentModelIndex row = m_editingRow;
    // The edit is over before any widget is touched: should losing the focus or closing the editor
    // call back into commitEdit, cancelEdit or setEditText, each finds no edit and returns.
    m_editingUtteranceID.reset();
    m_editText.clear();
    m_editingRow = QPersistentModelIndex();
    if (row.isValid()) {
        // The focus is dropped instead of passing to the next widget, which could be the search
        // field.
        if (QWidget* editor = m_list->indexWidget(row); editor && editor->hasFocus())
            editor->clearFocus();
        m_list->closePersistentEditor(row);
    }
    // Before the row is measured again, so that it gets the height of its plain text and not that
    // of the editor.
    m_row->setEditing({}, {});
    // Asked again, because the index turns invalid if its row has left the model in the meantime.
    if (row.isValid())
        m_list->remeasure(row);
    // Unpinned last: the row may leave the search's results now.
    m_filtered->setPinnedUtterance({});
    Q_EMIT editingChanged();
}

// Opens the sheet for one speaker label, replacing a sheet still open for another. The answer
// comes later through one of the two callbacks.
void TranscriptPanel::beginRename(const QString& speaker) {
    closeRenameSheet();
    m_renamingSpeaker = speaker;
    // The commit callback holds its own copy of the label, so the name goes to the speaker this
    // sheet was opened for, whatever m_renamingSpeaker says by then.
    auto* sheet = new SpeakerRenameSheet(
        window(), speaker, displayName(speaker),
        [this, speaker](const QString& name) { commitRename(name, speaker); }, [this] { cancelRename(); },
        m_settings.dynamicTypeSize());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_renameSheet = sheet;
    sheet->open();
    Q_EMIT renamingChanged();
}

void TranscriptPanel::commitRename(const QString& name, const QString& speaker) {
    // One change of the meeting: the label's entry set, or removed for an empty name.
    m_sessionManager.editSession(m_sessionManager.session().id, SessionEdits::RenameSpeaker{speaker, name});
    // Cleared before the sheet closes: a cancel raised by the closing then returns at its first
    // check, and renamingChanged is emitted once.
    m_renamingSpeaker.reset();
    closeRenameSheet();
    Q_EMIT renamingChanged();
}

void TranscriptPanel::cancelRename() {
    // Without a rename under way there is nothing to cancel and no change to report.
    if (!m_renamingSpeaker)
        return;
    m_renamingSpeaker.reset();
    closeRenameSheet();
    Q_EMIT renamingChanged();
}

void TranscriptPanel::closeRenameSheet() {
    SpeakerRenameSheet* sheet = m_renameSheet;
    // Let go before the close, which also deletes the sheet (WA_DeleteOnClose), so the member
    // never leads to a sheet on its way out.
    m_renameSheet = nullptr;
    if (!sheet)
        return;
    // Closed from here, its own cancel must not answer a second time.
    disconnect(sheet, nullptr, this, nullptr);
    // The line above cuts only the connections to the panel; this silences the sheet's signals for
    // other receivers too.
    sheet->blockSignals(true);
    sheet->close();
}

// Painted before the child widgets, so the banner's see-through tint lies on this colour.
void TranscriptPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), NuvraTheme::background(palette()));
}

bool TranscriptPanel::eventFilter(QObject* watched, QEvent* event) {
    // Escape in the search field comes in two steps. Qt first sends ShortcutOverride, and
    // accepting it keeps a shortcut on Escape elsewhere in the window from taking the key; the
    // KeyPress that follows closes the search. Closing on both would do the work twice.
    if (watched == m_searchField &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (event->type() == QEvent::KeyPress)
            closeSearch();
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace nuvra
