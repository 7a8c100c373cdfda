/*
 * Shows one search sheet over the shared meeting library: a text field on top and, below it, a
 * stack that swaps between a scan indicator, a search indicator, a "nothing found" message and the
 * result list. The first show starts a scan of the configured folder, and its end starts a search;
 * typing, Return, the clear button and changes reported by the library search again. Scan and
 * search are coroutines that come back to the main thread later, so each checks that the view
 * still exists before touching it. The visible page is derived in one place from the loading flag,
 * the field's text, the model's rows and the last answered query, so whatever changes one of these
 * has to refresh the page afterwards.
 */
#include "library/MeetingSearchView.h"

#include "core/AppSettings.h"
#include "library/MeetingResultModel.h"
#include "library/MeetingResultRow.h"
#include "library/MeetingSearchService.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace nuvra {

namespace {

// Indexes into m_body, so they must follow the order of its addWidget() calls: loading is 0, no
// results 1, the list 2 and searching 3. The searching page is built before the list but added
// after it; a new page needs its enumerator at the matching place.
enum BodyPage { loadingPage, noResultsPage, listPage, searchingPage };

} // namespace

// Builds the widgets but reads no meetings: the scan waits for the first show. The library is used
// by reference and through its signals, so it must outlive the view. The signal handlers are
// connected once the widgets they use exist.
MeetingSearchView::MeetingSearchView(AppSettings& settings, MeetingSearchService& library,
                                     std::function<void()> onDismiss, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_onDismiss(std::move(onDismiss))
    , m_library(library)
    , m_model(new MeetingResultModel(this)) {
    setObjectName(QStringLiteral("MeetingSearchView"));
    setMinimumSize(500, 400);
    const QColor secondary = StyleKit::secondaryText(palette());

    auto* magnifier = StyleKit::symbolLabel(QStringLiteral("magnifyingglass"), secondary,
                                            QFontMetrics(StyleKit::title3(font())).height(), this);
    m_magnifier = magnifier;
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setPlaceholderText(QStringLiteral("Search meetings..."));
    m_field->setFrame(false);
    m_field->setFont(StyleKit::title3(font()));
    // No field of its own: the text sits on the sheet. Only this one role is set, so the others
    // follow the palette between light and dark.
    QPalette fieldPalette;
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(fieldPalette);

    auto* clear = new QToolButton(this);
    clear->setObjectName(QStringLiteral("clearButton"));
    clear->setAutoRaise(true);
    clear->setToolTip(QStringLiteral("Clear"));
    SymbolIcon::tag(clear, QStringLiteral("xmark.circle.fill"));
    clear->setVisible(false);
    m_clearButton = clear;

    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setFlat(true);
    // Inside a dialog, an auto-default button would be pressed by Return, which here has to repeat
    // the search rather than dismiss the sheet.
    done->setAutoDefault(false);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 16, 16, 16);
    bar->setSpacing(12);
    bar->addWidget(magnifier);
    bar->addWidget(m_field, 1);
    bar->addWidget(clear);
    bar->addWidget(done);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(StyleKit::rgba(StyleKit::separator())));

    m_body = new QStackedWidget(this);

    auto* loading = new QWidget(m_body);
    loading->setObjectName(QStringLiteral("loadingState"));
    auto* progress = new QProgressBar(loading);
    // An empty range, minimum equal to maximum, makes the bar a busy indicator, as no progress
    // figure is available.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(120, 6);
    auto* indexing = new QLabel(QStringLiteral("Indexing meetings..."), loading);
    indexing->setObjectName(QStringLiteral("indexingLabel"));
    indexing->setAlignment(Qt::AlignCenter);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addStretch();
    loadingLayout->addWidget(progress, 0, Qt::AlignHCenter);
    loadingLayout->addWidget(indexing);
    loadingLayout->addStretch();
    m_body->addWidget(loading);

    auto* noResults = new QWidget(m_body);
    noResults->setObjectName(QStringLiteral("noResultsState"));
    auto* noResultsSymbol =
        StyleKit::symbolLabel(QStringLiteral("doc.text.magnifyingglass"),
                              NuvraTheme::withOpacity(NuvraTheme::accent(), 0.3), 36, noResults);
    m_noResultsLabel = new QLabel(noResults);
    m_noResultsLabel->setObjectName(QStringLiteral("noResultsLabel"));
    // The query is the user's text, never markup.
    m_noResultsLabel->setTextFormat(Qt::PlainText);
    m_noResultsLabel->setAlignment(Qt::AlignCenter);
    m_noResultsLabel->setWordWrap(true);
    auto* noResultsLayout = new QVBoxLayout(noResults);
    noResultsLayout->setSpacing(12);
    noResultsLayout->addStretch();
    noResultsLayout->addWidget(noResultsSymbol);
    noResultsLayout->addWidget(m_noResultsLabel);
    noResultsLayout->addStretch();
    m_body->addWidget(noResults);

    auto* searching = new QWidget(m_body);
    searching->setObjectName(QStringLiteral("searchingState"));
    auto* searchingProgress = new QProgressBar(searching);
    searchingProgress->setRange(0, 0);
    searchingProgress->setTextVisible(false);
    searchingProgress->setFixedSize(120, 6);
    auto* searchingLabel = new QLabel(QStringLiteral("Searching\u2026"), searching);
    searchingLabel->setObjectName(QStringLiteral("searchingLabel"));
    searchingLabel->setAlignment(Qt::AlignCenter);
    auto* searchingLayout = new QVBoxLayout(searching);
    searchingLayout->addStretch();
    searchingLayout->addWidget(searchingProgress, 0, Qt::AlignHCenter);
    searchingLayout->addWidget(searchingLabel);
    searchingLayout->addStretch();

    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("resultList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new MeetingResultRow(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lays the rows out again when the sheet is resized; by default a list view keeps the layout
    // it had.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setSpacing(2);
    m_body->addWidget(m_list);
    m_body->addWidget(searching);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(divider);
    layout->addWidget(m_body, 1);

    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_clearButton->setVisible(!text.isEmpty());
        // Runs before the search is answered, so the page fits the new text at once. Rows of the
        // previous query stay visible until the new answer replaces them.
        updateBody();
        search();
    });
    // Return searches again for unchanged text, for which textChanged is not emitted.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { search(); });
    connect(clear, &QToolButton::clicked, this, [this] {
        m_field->clear();
        search();
    });
    connect(done, &QPushButton::clicked, this, [this] {
        // Called through a copy: the owner may delete this view, and with it the member, inside it.
        if (const auto callback = m_onDismiss)
            callback();
    });
    // What another view changed; the sheet's own scan searches when it ends.
    const auto searchAgain = [this] {
        // Before the first show there is nothing to refresh, since openIndex() will search once
        // its scan ends.
        if (m_opened && !m_isLoading)
            search();
    };
    connect(&m_library, &MeetingSearchService::indexChanged, this, searchAgain);
    connect(&m_library, &MeetingSearchService::meetingRemoved, this, searchAgain);
    // Both calls use widgets made above, so they come last. With the field empty and no rows yet,
    // the starting page is the empty list.
    applyColors();
    updateBody();
}

MeetingSearchView::~MeetingSearchView() = default;

void MeetingSearchView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

// The colours are worked out from the palette and then fixed in the label and the icons, so they
// have to be set again whenever the palette changes.
void MeetingSearchView::applyColors() {
    const QColor secondary = StyleKit::secondaryText(palette());
    StyleKit::setTextColor(m_noResultsLabel, secondary);
    StyleKit::setSymbol(m_magnifier, SymbolIcon::symbolOf(m_magnifier), secondary,
                        QFontMetrics(StyleKit::title3(font())).height());
    m_clearButton->setIcon(SymbolIcon::icon(QStringLiteral("xmark.circle.fill"), secondary));
}

void MeetingSearchView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_field->setFocus();
    // std::exchange returns the old value while setting the new one: the first show gets false and
    // opens the index, later shows get true and only focus the field. The flag is already set when
    // openIndex() runs.
    if (!std::exchange(m_opened, true))
        openIndex();
}

// Runs up to its first wait inside showEvent() and finishes later from the event loop. Without a
// configured folder it ends before the loading page is shown, and neither scans nor searches.
QCoro::Task<> MeetingSearchView::openIndex() {
    const std::optional<QUrl> folder = m_settings.meetingsFolderURL();
    if (!folder)
        co_return;
    // Set before the scan is asked for, so that searchAgain ignores the signal of this very scan.
    setLoading(true);
    const QPointer<MeetingSearchView> self(this);
    QCoro::Task<> scanning = m_library.buildIndex(*folder);
    co_await scanning;
    if (!self)
        co_return;
    // Leaves the loading page first, then searches for whatever the field holds by now. Text typed
    // during the scan was searched too, but perhaps against the cache from before it.
    setLoading(false);
    search();
}

// Each call searches in this view's own lane, so of several calls in quick succession, as in fast
// typing, only the newest brings rows back.
QCoro::Task<> MeetingSearchView::search() {
    const QPointer<MeetingSearchView> self(this);
    // Kept as a copy, because the field may hold other text by the time the answer arrives.
    const QString query = m_field->text();
    QCoro::Task<std::optional<QList<MeetingResult>>> searching = m_library.search(query, m_lane);
    std::optional<QList<MeetingResult>> results = co_await searching;
    // Overtaken by a newer search, or the sheet has gone: the newer one's answer is the one to show.
    if (!self || !results)
        co_return;
    // Query and rows are stored before updateBody(), which reads both. The signal goes last, so
    // listeners find the model and the page already in step, and no member is touched after it.
    m_answeredQuery = query;
    m_model->setResults(std::move(*results));
    updateBody();
    Q_EMIT resultsChanged();
}

void MeetingSearchView::setLoading(bool loading) {
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    updateBody();
}

void MeetingSearchView::updateBody() {
    const QString text = m_field->text();
    m_noResultsLabel->setText(QStringLiteral("No meetings found for \"%1\"").arg(text));
    // The order of the cases matters: loading hides everything else, and existing rows or an empty
    // field give the list, even an empty one. For example, "abc" answered with no rows shows the
    // no-results page; typing "abcd" then shows the searching page, as the answered query is still
    // "abc", until its own answer comes.
    if (m_isLoading)
        m_body->setCurrentIndex(loadingPage);
    else if (!m_model->results().isEmpty() || text.isEmpty())
        m_body->setCurrentIndex(listPage);
    // Only an answer to this very text may say that nothing matches it; until then, with nothing
    // else to show, the search is under way (a large vault takes a while).
    else if (m_answeredQuery == text)
        m_body->setCurrentIndex(noResultsPage);
    else
        m_body->setCurrentIndex(searchingPage);
}

} // namespace nuvra
