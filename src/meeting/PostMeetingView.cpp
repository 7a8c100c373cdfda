#include "meeting/PostMeetingView.h"

#include "core/AppSettings.h"
#include "core/MeetingMarkdown.h"
#include "core/MeetingPlainText.h"
#include "engine/MeetingFileName.h"
#include "engine/SessionManager.h"
#include "meeting/AudioPlayerState.h"
#include "meeting/AudioPlayerView.h"
#include "meeting/ExportMenu.h"
#include "meeting/ReviewCards.h"
#include "meeting/ReviewHeader.h"
#include "meeting/ReviewTagsRow.h"
#include "meeting/SaveFileFlow.h"
#include "meeting/SectionCard.h"
#include "meeting/TranscriptPreview.h"
#include "ui/NuvraTheme.h"
#include "ui/StyleKit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace nuvra {

namespace {

enum CardSlot { summarySlot, actionItemsSlot, suggestionsSlot, chatSlot, transcriptSlot, slotCount };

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
    m_header = new ReviewHeader(page);
    connect(m_header, &ReviewHeader::newMeetingClicked, this, &PostMeetingView::newMeeting);
    connect(m_header, &ReviewHeader::tryAgainClicked, this,
            [this] { m_sessionManager.retryMeetingFile(m_settings); });
    connect(m_header, &ReviewHeader::saveAsClicked, this, &PostMeetingView::saveMeetingFileAs);
    column->addWidget(m_header);
    refreshMeetingFileError();
    setExportMenu(new ExportMenu(m_shown, &m_settings));

    m_tagsRow = new ReviewTagsRow(m_sessionManager, page);
    column->addWidget(m_tagsRow);

    m_playerSlot = new QWidget(page);
    m_playerSlot->setObjectName(QStringLiteral("playerSlot"));
    auto* playerLayout = new QVBoxLayout(m_playerSlot);
    playerLayout->setContentsMargins(0, 0, 0, 0);
    m_incompleteNote = new QLabel(m_playerSlot);
    m_incompleteNote->setObjectName(QStringLiteral("incompleteRecordingNote"));
    m_incompleteNote->setTextFormat(Qt::PlainText);
    m_incompleteNote->setWordWrap(true);
    m_incompleteNote->setFont(StyleKit::caption(m_incompleteNote->font()));
    StyleKit::setTextColor(m_incompleteNote, TextRole::secondary);
    playerLayout->addWidget(m_incompleteNote);
    column->addWidget(m_playerSlot);

    column->addWidget(ReviewHeader::divider(page));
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

    m_header->showTitle(m_shown);
    m_header->showFigures(m_shown);
    m_tagsRow->showTags(m_shown.id, m_shown.tags);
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
    connect(&m_sessionManager, &SessionManager::audioFileErrorChanged, this,
            &PostMeetingView::showIncompleteNote);
    connect(&m_sessionManager, &SessionManager::tagsSaveFailed, this, [this](const QString& description) {
        showAlert(QStringLiteral("Failed to save tags: ") + description);
    });
}

PostMeetingView::~PostMeetingView() {
    // The playback lives as long as the review: it ends here, not when the screen is hidden.
    if (m_audioState)
        m_audioState->stop();
}

void PostMeetingView::setExportMenu(QWidget* menu) {
    m_header->setExportMenu(menu);
}

void PostMeetingView::sessionChanged() {
    const MeetingSession& now = m_sessionManager.session();
    const MeetingSession before = std::exchange(m_shown, now);
    const bool replaced = before.id != now.id;
    if (replaced)
        m_previewExpanded = false;
    if (replaced || before.title != now.title)
        m_header->showTitle(now);
    if (replaced || before.startTime != now.startTime || before.endTime != now.endTime ||
        before.pausedDuration != now.pausedDuration || before.utterances.size() != now.utterances.size() ||
        before.suggestions.size() != now.suggestions.size())
        m_header->showFigures(now);
    // The menu works on its own copy, so an export that is running keeps the meeting of its click.
    if (auto* menu = qobject_cast<ExportMenu*>(m_header->exportMenu()))
        menu->setSession(now);
    if (replaced || before.tags != now.tags)
        m_tagsRow->showTags(now.id, now.tags);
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

void PostMeetingView::rebuildPlayer() {
    // Another meeting or another file: the previous playback stops and goes with its bar.
    if (m_playerView)
        delete m_playerView;
    if (m_audioState) {
        m_audioState->stop();
        delete m_audioState;
    }
    if (!m_shown.audioFileURL) {
        showIncompleteNote();
        return;
    }
    m_audioState = new AudioPlayerState(*m_shown.audioFileURL, this);
    connect(m_audioState, &AudioPlayerState::loadStateChanged, this, [this] {
        if (m_audioState && m_audioState->loadFailed())
            rebuildTranscriptCard();
    });
    m_playerView = new AudioPlayerView(m_audioState, {}, m_playerSlot);
    static_cast<QVBoxLayout*>(m_playerSlot->layout())->insertWidget(0, m_playerView);
    showIncompleteNote();
}

void PostMeetingView::showIncompleteNote() {
    // A recording whose file refused part of the meeting plays shorter than the meeting ran; the
    // note says why rather than leave the user to find it out.
    const QString incomplete = m_sessionManager.audioFileError();
    m_incompleteNote->setText(
        incomplete.isEmpty() ? QString() : QStringLiteral("The recording is incomplete. ") + incomplete);
    m_incompleteNote->setVisible(!incomplete.isEmpty());
    m_playerSlot->setVisible(m_playerView || !incomplete.isEmpty());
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
    SectionCard* card = ReviewCards::summary(m_shown, *this);
    if (!card) {
        const QString error = m_sessionManager.summaryError();
        if (!error.isEmpty())
            card = ReviewCards::summaryFailure(error, *this);
    }
    placeCard(summarySlot, m_summaryCard, card);
}

void PostMeetingView::rebuildActionItemsCard() {
    placeCard(actionItemsSlot, m_actionItemsCard, ReviewCards::actionItems(m_shown, *this));
}

void PostMeetingView::rebuildSuggestionsCard() {
    placeCard(suggestionsSlot, m_suggestionsCard, ReviewCards::suggestions(m_shown, *this));
}

void PostMeetingView::rebuildChatCard() {
    placeCard(chatSlot, m_chatCard, ReviewCards::chat(m_shown, *this));
}

void PostMeetingView::rebuildTranscriptCard() {
    const ReviewCards::Transcript built = ReviewCards::transcript(
        m_shown, *this, [this](const QString& fileExtension) { saveTranscript(fileExtension); });
    m_preview = nullptr;
    m_previewToggle = built.previewToggle;
    m_previewHolder = built.previewHolder;
    placeCard(transcriptSlot, m_transcriptCard, built.card);
    if (!built.card)
        return;
    connect(built.previewToggle, &QToolButton::toggled, this, &PostMeetingView::setPreviewExpanded);
    const bool expanded = std::exchange(m_previewExpanded, false);
    built.previewToggle->setArrowType(Qt::RightArrow);
    if (expanded)
        built.previewToggle->setChecked(true);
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
    auto* preview = new TranscriptPreview(m_shown, timesEnabled(), *this, m_previewHolder);
    connect(preview, &TranscriptPreview::timeClicked, this, &PostMeetingView::playFromUtterance);
    connect(preview, &TranscriptPreview::built, this, &PostMeetingView::transcriptPreviewBuilt);
    m_previewHolder->layout()->addWidget(preview);
    m_preview = preview;
    preview->start();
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
        // Found by its name while open: the one closing is no longer the question.
        m_discardQuestion->setObjectName(QString());
        m_discardQuestion->close();
    }
    auto* question = new QMessageBox(this);
    question->setObjectName(QStringLiteral("discardQuestion"));
    question->setIcon(QMessageBox::Warning);
    question->setWindowTitle(QStringLiteral("Discard this meeting?"));
    question->setText(QStringLiteral("Discard this meeting?"));
    question->setInformativeText(
        QStringLiteral("It has not been saved to your vault. Export it first to keep it."));
    StyleKit::makeRoomForTitle(question);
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
    if (m_alert) {
        m_alert->setObjectName(QString());
        m_alert->close();
    }
    auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Nuvra"), text, QMessageBox::Ok, this);
    alert->setObjectName(QStringLiteral("reviewAlert"));
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    m_alert = alert;
    alert->open();
}

void PostMeetingView::refreshMeetingFileError() {
    m_header->showMeetingFileError(m_sessionManager.meetingFileError());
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
    SaveFileFlow::open(this, std::move(request));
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
    SaveFileFlow::open(this, std::move(request));
}

void PostMeetingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The cards' rows guessed their heights until they were on screen and have asked for a layout
    // with the real ones: done now rather than in a moment, so nothing shows (or takes a click) at a
    // guessed place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // A spontaneous show is a minimised window coming back, not the screen appearing.
    if (!event->spontaneous())
        m_header->celebrate();
}

void PostMeetingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), NuvraTheme::background(palette()));
}

void PostMeetingView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The colours taken from the palette follow a change of appearance; the header and the tags
    // follow on their own.
    if (event->type() == QEvent::PaletteChange && m_tagsRow)
        rebuildTranscriptCard();
}

} // namespace nuvra
