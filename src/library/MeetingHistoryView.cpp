/*
 * Shows the meeting history as a widget with a header over three pages: loading, empty and the
 * grouped list. loadMeetings() rescans the notes folder when needed, asks the search service for
 * the meetings and hands them to setMeetings(), which fills the model and picks the page. Because
 * these steps are coroutines, a generation number decides which load may still write its results.
 * Archiving does its file work in a background job and then tells the library, whose removal
 * signal takes the row away here. The row delegate holds the hovered meeting, which the event
 * filter on the list's viewport keeps up to date.
 */
#include "library/MeetingHistoryView.h"

#include "core/AppSettings.h"
#include "core/BackgroundJob.h"
#include "engine/SessionManager.h"
#include "library/LibraryLog.h"
#include "library/MeetingList.h"
#include "library/MeetingRow.h"
#include "library/MeetingSearchService.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvra {

namespace {

const ComponentLog console = libraryLog("MeetingHistory");

// The limit is inclusive: a scan exactly 60 seconds old still counts as fresh.
constexpr qint64 freshScanMilliseconds = 60'000;

// These values are used as indexes into m_content, so they must follow the order in which the
// constructor adds the pages.
enum ContentPage { loadingPage, emptyPage, listPage };

// What became of an archive or delete: whether the file has left its place, and if not, why, as a
// sentence for the user.
struct FileOutcome {
    bool done = false;
    QString error;
};

// The system's words for an error, safely from any thread (strerror is not).
QString systemError(int error) {
    return QString::fromStdString(std::generic_category().message(error));
}

// On the file's own name as bytes: a name that is not valid UTF-8 would not survive a trip through
// QString, and the operation would then miss the file.
FileOutcome archiveFile(const QByteArray& path) {
    // For "/notes/Meetings/a.md" the slash is at 15, the folder becomes "/notes/Meetings/Archive"
    // and the target "/notes/Meetings/Archive/a.md", since mid() keeps the slash. The path must
    // contain a slash.
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray folder = path.left(slash) + "/Archive";
    // An existing folder is fine; a failure shows in the move below.
    ::mkdir(folder.constData(), 0777);
    const QByteArray target = folder + path.mid(slash);
    FileOutcome outcome;
    // Never over a file that "Archive" already holds.
    int result = ::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
    // A file system that does not know RENAME_NOREPLACE answers EINVAL, so the target is then
    // looked up by hand before a plain rename. lstat() does not follow links, so even a dangling
    // link counts as a taken name. Setting errno to EEXIST leads to the same message as the first
    // attempt would.
    if (result != 0 && errno == EINVAL) {
        struct stat status {};
        if (::lstat(target.constData(), &status) == 0)
            errno = EEXIST;
        else
            result = ::rename(path.constData(), target.constData());
    }
    if (result == 0) {
        outcome.done = true;
    } else if (errno == EEXIST) {
        outcome.error = QStringLiteral("The Archive folder already holds a meeting of this name.");
    } else {
        outcome.error =
            QStringLiteral("The file could not be moved to the Archive folder (%1).").arg(systemError(errno));
    }
    return outcome;
}

// Unlinks the file directly, with no trash folder between, so asking the user first is left to the
// caller. The path stays in bytes for the same reason as in archiveFile().
FileOutcome deleteFile(const QByteArray& path) {
    FileOutcome outcome;
    if (::unlink(path.constData()) == 0)
        outcome.done = true;
    else
        outcome.error = QStringLiteral("The file could not be deleted (%1).").arg(systemError(errno));
    return outcome;
}

QLabel* captionLabel(const QString& text, QFont font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Keeps Qt from reading a text that looks like markup as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The meeting as the list shows it, and its file when that is not what the list shows.
QString meetingName(const MeetingResult& meeting) {
    const QString headline = meeting.headline();
    if (headline == meeting.filename)
        return QStringLiteral("\u201C%1\u201D").arg(headline);
    // Passing both strings to one arg() call fills the places together, so a "%2" inside a
    // headline stays as written. A headline "Budget" of the file "budget.md" reads “Budget”
    // (budget.md).
    return QStringLiteral("\u201C%1\u201D (%2)").arg(headline, meeting.filename);
}

int emptySymbolSide(const QFont& font) {
    // Ties the symbol's size to the height of a large title line, so it grows with the font.
    return QFontMetrics(StyleKit::largeTitle(font)).height();
}

} // namespace

// Builds the header and the three pages first, then connects the signals that reload or relist. No
// meetings are loaded here: that waits for the first showEvent() or for one of the connected
// signals.
MeetingHistoryView::MeetingHistoryView(SessionManager& sessionManager, AppSettings& settings,
                                       MeetingSearchService& library, QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager)
    , m_settings(settings)
    , m_library(library)
    , m_clock([] { return QDateTime::currentDateTime(); })
    , m_model(new MeetingHistoryModel(this)) {
    setObjectName(QStringLiteral("MeetingHistoryView"));

    auto* heading = new QLabel(QStringLiteral("History"), this);
    heading->setObjectName(QStringLiteral("headingLabel"));
    heading->setFont(StyleKit::headline(font()));
    auto* refresh = new QToolButton(this);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setAutoRaise(true);
    refresh->setIconSize(QSize(14, 14));
    refresh->setToolTip(QStringLiteral("Refresh"));
    SymbolIcon::tag(refresh, QStringLiteral("arrow.clockwise"));
    connect(refresh, &QToolButton::clicked, this, [this] { loadMeetings(true); });
    m_refreshButton = refresh;

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 8);
    header->addWidget(heading);
    header->addStretch();
    header->addWidget(refresh);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(StyleKit::rgba(StyleKit::separator())));

    m_content = new QStackedWidget(this);

    auto* loading = new QWidget(m_content);
    loading->setObjectName(QStringLiteral("loadingState"));
    auto* spinner = new QProgressBar(loading);
    // A range of 0 to 0 makes Qt show a busy indicator instead of a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(60, 6);
    auto* scanning = captionLabel(QStringLiteral("Scanning..."), StyleKit::caption(font()), loading);
    scanning->setObjectName(QStringLiteral("scanningLabel"));
    m_scanningLabel = scanning;
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addStretch();
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingLayout->addWidget(scanning);
    loadingLayout->addStretch();
    m_content->addWidget(loading);

    auto* empty = new QWidget(m_content);
    empty->setObjectName(QStringLiteral("emptyState"));
    auto* emptySymbol = StyleKit::symbolLabel(QStringLiteral("doc.text.magnifyingglass"),
                                              NuvraTheme::withOpacity(NuvraTheme::accent(), 0.2),
                                              emptySymbolSide(font()), empty);
    auto* noMeetings = captionLabel(QStringLiteral("No meetings yet"), StyleKit::subheadline(font()), empty);
    noMeetings->setObjectName(QStringLiteral("emptyLabel"));
    m_emptyLabel = noMeetings;
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setSpacing(8);
    emptyLayout->addStretch();
    emptyLayout->addWidget(emptySymbol);
    emptyLayout->addWidget(noMeetings);
    emptyLayout->addStretch();
    m_content->addWidget(empty);

    // The view owns the model and the list only displays it, so later changes go through m_model.
    m_list = new MeetingList(m_model, m_content);
    m_list->setObjectName(QStringLiteral("meetingList"));
    m_row = new MeetingRow(m_list);
    m_list->setItemDelegate(m_row);
    // Nothing in the list is ever selected; the pointer's row is marked through the delegate's
    // hovered meeting instead.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lets Qt ask for each row's height instead of taking the first row's for all of them.
    m_list->setUniformItemSizes(false);
    // Without tracking, moves arrive only while a button is held, and eventFilter() could not
    // follow the hover.
    m_list->viewport()->setMouseTracking(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The viewport, not the list itself, receives the mouse events of the rows.
    m_list->viewport()->installEventFilter(this);
    connect(m_list, &QWidget::customContextMenuRequested, this, &MeetingHistoryView::showContextMenu);
    // The delegate is no widget and cannot repaint itself, so each step of a fade repaints the
    // viewport. qOverload picks the update() without arguments.
    connect(m_row, &MeetingRow::fadeStepped, m_list->viewport(), qOverload<>(&QWidget::update));
    // The same three requests can come from the delegate or from the list, and both end in the
    // same slots.
    connect(m_row, &MeetingRow::revealRequested, this, &MeetingHistoryView::showInFileManager);
    connect(m_row, &MeetingRow::archiveRequested, this, &MeetingHistoryView::archiveMeeting);
    connect(m_row, &MeetingRow::deleteRequested, this, &MeetingHistoryView::requestDelete);
    connect(m_list, &MeetingList::revealRequested, this, &MeetingHistoryView::showInFileManager);
    connect(m_list, &MeetingList::archiveRequested, this, &MeetingHistoryView::archiveMeeting);
    connect(m_list, &MeetingList::deleteRequested, this, &MeetingHistoryView::requestDelete);
    m_content->addWidget(m_list);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(divider);
    layout->addWidget(m_content, 1);
    // Needs the labels, the list and the refresh button, so it must come after all of them are
    // made.
    applyColors();
    updateContent();

    // The scan is forced, because one made less than a minute ago would otherwise count as fresh
    // and hide what has changed since.
    connect(&m_sessionManager, &SessionManager::phaseChanged, this, [this] {
        if (m_sessionManager.phase() == SessionManager::Phase::idle)
            loadMeetings(true);
    });
    // A newly chosen notes folder is another vault: the last scan says nothing about it.
    connect(&m_settings, &AppSettings::vaultPathChanged, this, [this] { loadMeetings(true); });
    // The subfolder is part of the folder that gets scanned, so a change of it calls for a new
    // scan as well.
    connect(&m_settings, &AppSettings::meetingsSubfolderChanged, this, [this] { loadMeetings(true); });
    // A scan another view asked for; one of this view's own is listed when it ends.
    connect(&m_library, &MeetingSearchService::indexChanged, this, [this] {
        // Before the first listing there is nothing to bring up to date, and a running load
        // fetches the list itself at its end.
        if (m_listed && !m_isLoading)
            relist();
    });
    connect(&m_library, &MeetingSearchService::meetingRemoved, this, &MeetingHistoryView::removeMeeting);
}

MeetingHistoryView::~MeetingHistoryView() = default;

// Replaces the source of the current time, which decides both whether a scan is fresh and which
// day group a meeting falls in.
void MeetingHistoryView::setClock(std::function<QDateTime()> clock) {
    m_clock = std::move(clock);
}

// Scans the folder unless the last scan is fresh enough, then lists what the library holds. With
// `force` the age of the scan does not matter. The callers here drop the returned task, so the
// function has to end its own loading state.
QCoro::Task<> MeetingHistoryView::loadMeetings(bool force) {
    const std::optional<QUrl> folder = m_settings.meetingsFolderURL();
    // Without a folder the current list and page stay as they are, and only the log tells why.
    if (!folder) {
        const std::optional<QUrl> vault = m_settings.resolvedVaultURL();
        console.info().noquote() << QStringLiteral("meetingsURL is nil — vaultURL=") +
                                        (vault ? QDir::cleanPath(vault->toLocalFile())
                                               : QStringLiteral("nil")) +
                                        QStringLiteral(", subfolder=") + m_settings.meetingsSubfolder();
        co_return;
    }
    console.info().noquote() << QStringLiteral("Loading meetings from: ") +
                                    QDir::cleanPath(folder->toLocalFile()) + QStringLiteral(", force=") +
                                    (force ? QStringLiteral("true") : QStringLiteral("false"));
    const std::optional<QDateTime> lastScan = m_library.lastScanDate();
    // A scan 45 seconds old is reused and one 90 seconds old is not; without any earlier scan the
    // folder is read.
    const bool fresh = !force && lastScan && lastScan->msecsTo(m_clock()) <= freshScanMilliseconds;
    if (fresh) {
        console.info().noquote() << "Skipped scan (cache fresh)";
        // A view new since that scan, which another view asked for, still lists what it read.
        if (m_listed)
            co_return;
    }

    // Each load takes the next number. If load 1 still waits when load 2 starts, the counter
    // stands at 2, so load 1 finds its own number outdated and drops its results.
    const quint64 generation = ++m_loadGeneration;
    setLoading(true);
    // The view may be destroyed while a step is awaited. The pointer is then null, so it must be
    // tested after each co_await before any member is touched.
    const QPointer<MeetingHistoryView> self(this);
    if (!fresh) {
        QCoro::Task<> scanning = m_library.buildIndex(*folder);
        co_await scanning;
        if (!self)
            co_return;
    }
    // The empty query together with m_lane is the same request that relist() makes.
    QCoro::Task<std::optional<QList<MeetingResult>>> listing = m_library.search(QString(), m_lane);
    std::optional<QList<MeetingResult>> results = co_await listing;
    // An overtaken load leaves the list and the loading state to the newest one.
    if (!self || generation != m_loadGeneration)
        co_return;
    // Without results the previous list stays, but loading still has to end below, or the refresh
    // button would remain disabled.
    if (results) {
        setMeetings(std::move(*results));
        console.info().noquote() << QStringLiteral("Loaded %1 meetings").arg(m_meetings.size());
    }
    setLoading(false);
}

// Lists the library's meetings again without a scan and without the loading page, so the current
// list stays visible until the new one is there.
QCoro::Task<> MeetingHistoryView::relist() {
    const QPointer<MeetingHistoryView> self(this);
    // Reads the number without raising it: a relist must not make a running load look overtaken.
    const quint64 generation = m_loadGeneration;
    QCoro::Task<std::optional<QList<MeetingResult>>> listing = m_library.search(QString(), m_lane);
    std::optional<QList<MeetingResult>> results = co_await listing;
    // A load begun meanwhile lists for itself.
    if (!self || !results || generation != m_loadGeneration)
        co_return;
    setMeetings(std::move(*results));
}

// Sorts the meetings into day groups as seen in `zone`, keeping their given order within each
// group. If now is Wednesday 14:00, Tuesday 00:05 is "Yesterday", last Wednesday 15:00 is "This
// Week" and last Wednesday 13:00 is "Earlier".
QList<MeetingHistoryView::MeetingGroup>
MeetingHistoryView::groupedMeetings(const QList<MeetingResult>& meetings, const QDateTime& now,
                                    const QTimeZone& zone) {
    // The zone decides the day: 23:30 UTC is already 01:30 of the next day two hours further east.
    const QDateTime localNow = now.toTimeZone(zone);
    const QDate today = localNow.date();
    // Exactly seven days back, with the time of day, rather than the start of a calendar week.
    const QDateTime weekAgo = localNow.addDays(-7);
    QList<MeetingGroup> groups{{QStringLiteral("Today"), {}},
                               {QStringLiteral("Yesterday"), {}},
                               {QStringLiteral("This Week"), {}},
                               {QStringLiteral("Earlier"), {}}};
    for (const MeetingResult& meeting : meetings) {
        // A meeting without a date keeps this value and lands in "Earlier". One dated tomorrow or
        // later passes the last test and lands in "This Week".
        int group = 3;
        if (meeting.date) {
            const QDate day = meeting.date->toTimeZone(zone).date();
            if (day == today)
                group = 0;
            else if (day == today.addDays(-1))
                group = 1;
            else if (*meeting.date >= weekAgo)
                group = 2;
        }
        groups[group].meetings.append(meeting);
    }
    // Empty groups go only now, because the loop relies on the fixed places 0 to 3.
    groups.removeIf([](const MeetingGroup& group) { return group.meetings.isEmpty(); });
    return groups;
}

QList<MeetingHistoryView::MeetingGroup> MeetingHistoryView::groupedMeetings() const {
    return groupedMeetings(m_meetings, m_clock(), QTimeZone::systemTimeZone());
}

// Moves the meeting's file into the Archive folder beside it. The row is not touched here: it
// leaves when the library reports the removal, and after a failure it stays and an alert gives the
// reason.
void MeetingHistoryView::archiveMeeting(const MeetingResult& meeting) {
    // The job captures only this path, so its file work needs nothing from the view or its
    // widgets.
    const QByteArray path = MeetingSearchService::filePath(meeting.url);
    BackgroundJob::run(
        [path] { return archiveFile(path); }, this,
        [this, meeting](const FileOutcome& outcome) {
            if (outcome.done) {
                m_library.removeMeeting(meeting.id);
                return;
            }
            console.warning().noquote()
                << QStringLiteral("Could not archive %1: %2").arg(meeting.filename, outcome.error);
            showFileError(QStringLiteral("Could Not Archive Meeting"), meeting, outcome.error);
        });
}

void MeetingHistoryView::deleteMeeting(const MeetingResult& meeting) {
    const QByteArray path = MeetingSearchService::filePath(meeting.url);
    m_meetingToDelete.reset();
    BackgroundJob::run(
        [path] { return deleteFile(path); }, this,
        [this, meeting](const FileOutcome& outcome) {
            if (outcome.done) {
                m_library.removeMeeting(meeting.id);
                return;
            }
            console.warning().noquote()
                << QStringLiteral("Could not delete %1: %2").arg(meeting.filename, outcome.error);
            showFileError(QStringLiteral("Could Not Delete Meeting"), meeting, outcome.error);
        });
}

// Tells the user that the file operation failed. The alert frees itself when closed, and open()
// returns at once, so no caller waits for the answer.
void MeetingHistoryView::showFileError(const QString& title, const MeetingResult& meeting,
                                       const QString& error) {
    auto* alert = new QMessageBox(this);
    alert->setObjectName(QStringLiteral("fileErrorAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(title);
    // The headline and the file name come from the user's files, so they must not be read as
    // markup.
    alert->setTextFormat(Qt::PlainText);
    alert->setText(title);
    alert->setInformativeText(
        QStringLiteral("\u201C%1\u201D stays where it is. %2").arg(meeting.headline(), error));
    alert->addButton(QMessageBox::Ok);
    StyleKit::makeRoomForTitle(alert);
    alert->open();
}

// Asks before a meeting is deleted. Since open() does not wait, the meeting is kept in
// m_meetingToDelete until a button is clicked.
void MeetingHistoryView::requestDelete(const MeetingResult& meeting) {
    m_meetingToDelete = meeting;
    auto* alert = new QMessageBox(this);
    alert->setObjectName(QStringLiteral("deleteAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QStringLiteral("Delete Meeting?"));
    alert->setTextFormat(Qt::PlainText);
    alert->setText(QStringLiteral("Delete Meeting?"));
    alert->setInformativeText(
        meetingName(meeting) +
        QStringLiteral("\n\nThis will permanently delete the transcript file. This cannot be undone."));
    QPushButton* deleteButton = alert->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    deleteButton->setObjectName(QStringLiteral("deleteButton"));
    QPushButton* cancelButton = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Cancel answers both Enter and Escape, so a stray key press does not delete the file.
    alert->setDefaultButton(cancelButton);
    alert->setEscapeButton(cancelButton);
    StyleKit::makeRoomForTitle(alert);
    // Clicking Cancel also ends here and clears the stored meeting without deleting anything.
    connect(alert, &QMessageBox::buttonClicked, this, [this, deleteButton](QAbstractButton* button) {
        if (button == deleteButton && m_meetingToDelete)
            deleteMeeting(*m_meetingToDelete);
        m_meetingToDelete.reset();
    });
    alert->open();
}

void MeetingHistoryView::showInFileManager(const MeetingResult& meeting) {
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(meeting.url.toLocalFile()).path());
    // A file manager that offers it selects the file in its folder; any other answer, an absent one
    // included, opens the folder the plain way.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and then a startup ID. The fully encoded form turns a space
    // in a file name into %20, as a URI requires.
    call << QStringList{meeting.url.toString(QUrl::FullyEncoded)} << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus there is nobody to ask, so the folder is opened directly.
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    // The call is asynchronous, so a slow file manager does not freeze the window. The watcher is
    // a child of the view and goes away with it if no answer has come by then.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [folder](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        if (finished->isError())
            QDesktopServices::openUrl(folder);
    });
}

// Coming back to the history within a minute of the last scan keeps the list, while a later return
// scans again.
void MeetingHistoryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    loadMeetings(false);
}

// The labels and the refresh icon hold colours computed from the palette, which would stay at
// their old values after a switch between light and dark.
void MeetingHistoryView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void MeetingHistoryView::applyColors() {
    const QColor secondary = StyleKit::secondaryText(palette());
    StyleKit::setTextColor(m_scanningLabel, secondary);
    StyleKit::setTextColor(m_emptyLabel, secondary);
    // The list sits on the theme's background rather than the platform's field colour.
    QPalette listPalette;
    // Only Base is set, so the list goes on inheriting the other colours.
    listPalette.setColor(QPalette::Base, NuvraTheme::background(palette()));
    m_list->setPalette(listPalette);
    m_refreshButton->setIcon(
        SymbolIcon::icon(QStringLiteral("arrow.clockwise"), palette().color(QPalette::WindowText)));
}

// Follows the pointer over the rows and tells the delegate about left presses. It only observes:
// the events still reach the list, which handles them as usual.
bool MeetingHistoryView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint position = mouse->position().toPoint();
            const QModelIndex index = m_list->indexAt(position);
            // Judged on the row as drawn until now, before the hover moves to what lies under the
            // pointer: a row that slid there since the last move has not shown its buttons yet.
            if (event->type() != QEvent::MouseMove && mouse->button() == Qt::LeftButton)
                m_row->notePress(index, m_list->visualRect(index), m_list->font(), position);
            // Over empty space the index is invalid and its row is -1, and a section row has no
            // meeting. Both give null and clear the hover.
            const MeetingResult* meeting = m_model->meetingAt(index.row());
            setHovered(meeting ? std::optional<QUrl>(meeting->id) : std::nullopt);
            break;
        }
        // No move event follows once the pointer is outside, so the last row would otherwise stay
        // highlighted.
        case QEvent::Leave:
            setHovered(std::nullopt);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Switches between the loading page and the content. A load that starts while another runs finds
// the state already set, so neither the page changes nor the signal is sent a second time.
void MeetingHistoryView::setLoading(bool loading) {
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    m_refreshButton->setEnabled(!loading);
    updateContent();
    Q_EMIT isLoadingChanged();
}

// Takes over a new list: the hover is checked first, then the model is filled, the page chosen and
// the change announced, so listeners find everything in its new state.
void MeetingHistoryView::setMeetings(QList<MeetingResult> meetings) {
    m_meetings = std::move(meetings);
    // From now on a fresh scan lets loadMeetings() return early, and indexChanged leads to a
    // relist.
    m_listed = true;
    // A hovered meeting that is missing from the new list has no row left to show it.
    if (m_row->hoveredID() &&
        !std::any_of(m_meetings.cbegin(), m_meetings.cend(),
                     [&](const MeetingResult& meeting) { return meeting.id == *m_row->hoveredID(); }))
        setHovered(std::nullopt);
    m_model->setGroups(groupedMeetings());
    updateContent();
    Q_EMIT meetingsChanged();
}

// Takes one meeting out of the list in answer to the library's signal, without reading the folder
// again.
void MeetingHistoryView::removeMeeting(const QUrl& id) {
    // Every view hears of every removal, also of meetings it does not list.
    if (std::none_of(m_meetings.cbegin(), m_meetings.cend(),
                     [&](const MeetingResult& meeting) { return meeting.id == id; }))
        return;
    // The list and the model must lose the meeting together: updateContent() judges by m_meetings,
    // while the rows come from m_model.
    m_meetings.removeIf([&](const MeetingResult& meeting) { return meeting.id == id; });
    m_model->removeMeeting(id);
    if (m_row->hoveredID() == id)
        setHovered(std::nullopt);
    // Removing the last meeting brings up the empty page.
    updateContent();
    Q_EMIT meetingsChanged();
}

void MeetingHistoryView::updateContent() {
    // Loading comes first, so a refresh covers even a filled list until it ends.
    m_content->setCurrentIndex(m_isLoading ? loadingPage : m_meetings.isEmpty() ? emptyPage : listPage);
}

// Hands the hovered meeting to the delegate. Moves within one row stop at the comparison and cause
// no repaint.
void MeetingHistoryView::setHovered(const std::optional<QUrl>& id) {
    if (m_row->hoveredID() == id)
        return;
    m_row->setHoveredID(id);
    // Two rows may change their look, the one left and the one entered, so the whole viewport is
    // repainted.
    m_list->viewport()->update();
}

// Opens the menu for the meeting under the pointer. The position is in the viewport's coordinates,
// as Qt sends it for scroll areas; section rows and empty space get no menu.
void MeetingHistoryView::showContextMenu(const QPoint& position) {
    const MeetingResult* found = m_model->meetingAt(m_list->indexAt(position).row());
    if (!found)
        return;
    // A copy, because `found` points into the model's rows, and a reload or removal may replace
    // them while the menu is open.
    const MeetingResult meeting = *found;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("meetingMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Show in File Manager"), this,
                    [this, meeting] { showInFileManager(meeting); });
    menu->addAction(QStringLiteral("Archive"), this, [this, meeting] { archiveMeeting(meeting); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete"), this, [this, meeting] { requestDelete(meeting); });
    // popup() returns at once, so the actions run later with their own copies of the meeting.
    menu->popup(m_list->viewport()->mapToGlobal(position));
}

} // namespace nuvra
