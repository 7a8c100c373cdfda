#include "meeting/ContentView.h"

#include "core/AppSettings.h"
#include "core/ConsentStore.h"
#include "library/MeetingHistoryView.h"
#include "library/MeetingSearchView.h"
#include "meeting/AutoStopPrompt.h"
#include "meeting/LegalReminderRow.h"
#include "meeting/MeetingLog.h"
#include "meeting/NoAudioBanner.h"
#include "meeting/PostMeetingView.h"
#include "meeting/PreMeetingView.h"
#include "meeting/ReadyOverlay.h"
#include "meeting/SavingProblemBanner.h"
#include "panels/ControlBar.h"
#include "panels/CopilotPanel.h"
#include "panels/TranscriptPanel.h"
#include "settings/OnboardingView.h"
#include "settings/RecordingConsentView.h"
#include "ui/AppNotifications.h"
#include "ui/NuvraTheme.h"
#include "ui/ProcessingStepsView.h"
#include "ui/RecordingActions.h"
#include "ui/Sheet.h"
#include "ui/StyleKit.h"
#include "ui/WindowDirectory.h"

#include <QDialog>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace nuvra {

namespace {

const ComponentLog console = meetingLog("ContentView");

constexpr int historyMinimumWidth = 200;
constexpr int historyStartWidth = 250;
constexpr int historyMaximumWidth = 300;
constexpr int transcriptMinimumWidth = 200;
constexpr int transcriptMaximumWidth = 400;
constexpr int copilotMinimumWidth = 300;
constexpr int copilotStartWidth = 550;
constexpr int fileProgressWidth = 240;

// A timer's interval is an int of milliseconds; an event that ends further ahead than a day is
// waited for in day-long steps.
constexpr qint64 longestAutoStopStep = 24LL * 60 * 60 * 1000;
const QString autoStopTimerName = QStringLiteral("autoStopTimer");

// A screen that lays its overlays over the live split, each in its own corner of the same cell.
QWidget* overlaid(QWidget* liveSplit, const QList<QPair<QWidget*, Qt::Alignment>>& overlays,
                  QWidget* screen) {
    auto* grid = new QGridLayout(screen);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(liveSplit, 0, 0);
    for (const auto& [overlay, alignment] : overlays) {
        grid->addWidget(overlay, 0, 0, alignment);
        overlay->raise();
    }
    return screen;
}

} // namespace

ContentView::ContentView(SessionManager& sessionManager, AppSettings& settings, MeetingSearchService& library,
                         UpcomingMeetings& upcomingMeetings, AppNotifications& notifications,
                         OAuthService& oauth, std::shared_ptr<AudioSystem> audioSystem,
                         RecordingActions& recording, WindowDirectory& windows, UserDefaults defaults,
                         QWidget* parent)
    : QWidget(parent)
    , m_sessionManager(sessionManager)
    , m_settings(settings)
    , m_library(library)
    , m_upcomingMeetings(upcomingMeetings)
    , m_notifications(notifications)
    , m_oauth(oauth)
    , m_audioSystem(std::move(audioSystem))
    , m_windows(windows)
    , m_recording(recording)
    , m_defaults(std::move(defaults)) {
    setObjectName(QStringLiteral("ContentView"));

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("divider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    // A plain frame line takes the text colour, far too strong for a rule.
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("QFrame#divider { border: none; background-color: %1; }")
                               .arg(NuvraTheme::separator().name(QColor::HexArgb)));
    m_divider = divider;
    m_layout->addWidget(divider);

    auto* controlBar = new ControlBar(m_sessionManager, m_settings, recording, m_windows, this);
    auto* controlBarFrame = new QWidget(this);
    controlBarFrame->setObjectName(QStringLiteral("controlBarFrame"));
    auto* controlBarLayout = new QVBoxLayout(controlBarFrame);
    controlBarLayout->setContentsMargins(16, 10, 16, 10);
    controlBarLayout->addWidget(controlBar);
    m_layout->addWidget(controlBarFrame);

    // Besides the menu's Ctrl+Shift+F, plain Ctrl+F opens the search while this window has the focus.
    // Only while idle, where the search acts: in the live split the transcript panel has Ctrl+F for
    // its own search, and a key that two shortcuts of one window claim fires neither.
    auto* searchShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    searchShortcut->setObjectName(QStringLiteral("searchShortcut"));
    connect(searchShortcut, &QShortcut::activated, this, &ContentView::requestSearch);
    const auto enableSearchShortcut = [this, searchShortcut] {
        searchShortcut->setEnabled(m_sessionManager.phase() == SessionManager::Phase::idle);
    };
    connect(&m_sessionManager, &SessionManager::phaseChanged, searchShortcut, enableSearchShortcut);
    enableSearchShortcut();

    connect(&m_notifications, &AppNotifications::openMeetingSearch, this, &ContentView::requestSearch);
    connect(&m_notifications, &AppNotifications::openCompactView, this,
            [this] { m_windows.open(AppWindow::compact); });
    connect(&m_notifications, &AppNotifications::openMeetingHistory, this,
            [this] { m_windows.open(AppWindow::meetingHistory); });
    connect(&m_sessionManager, &SessionManager::phaseChanged, this, &ContentView::rebuildPhaseScreen);
    connect(&m_sessionManager, &SessionManager::phaseChanged, this, &ContentView::holdOrReofferRecovery);

    rebuildPhaseScreen();
}

ContentView::~ContentView() {
    // The sheets and the alert belong to the top-level window, which can outlive this content, and
    // their buttons call back into it: they go with it, without offering what waits behind them.
    for (QDialog* dialog :
         {static_cast<QDialog*>(m_sheet.data()), static_cast<QDialog*>(m_recoveryAlert.data())}) {
        if (dialog) {
            disconnect(dialog, nullptr, this, nullptr);
            delete dialog;
        }
    }
}

void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show is the desktop giving back a minimised window: the window did not appear
    // anew, so nothing is offered again.
    // The offers wait until the window is on screen, where the window manager has put it, and a turn
    // of the event loop more: a sheet belongs on top of the window, centred over it.
    if (!event->spontaneous())
        Sheet::whenOnScreen(this, this, [this] { QTimer::singleShot(0, this, &ContentView::appear); });
}

void ContentView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), NuvraTheme::windowBackground(palette()));
}

void ContentView::appear() {
    if (hasRecordingConsent(m_defaults)) {
        // The window also comes up for a question during a meeting (Quit from the tray, a stop that
        // needs an answer): the setup waits for a calm moment, the next appearance in idle.
        if (!m_settings.hasCompletedOnboarding() && m_sessionManager.phase() == SessionManager::Phase::idle)
            m_showOnboarding = true;
    } else {
        m_showConsentScreen = true;
    }

    // While a recording runs or is being finished, the stored copy is that recording's own: it is
    // no interrupted session, and answering an offer of it would end the live one.
    if (m_sessionManager.phase() == SessionManager::Phase::idle && !m_showRecoveryAlert && !m_recoveryHeld &&
        m_sessionManager.hasRecoverableMeeting()) {
        if (std::optional<MeetingSession> stored = m_sessionManager.recoverableMeeting()) {
            m_recoveredSession = std::move(stored);
            m_showRecoveryAlert = true;
            console.info().noquote() << "Offering to recover an interrupted session";
        } else {
            // Nothing to offer back, but the bytes are the meeting's: they are kept as a file, and
            // the user hears where, so that they are not lost without a word.
            tellOfUndecodableCopy(m_sessionManager.keepUnreadableMeeting());
        }
    }

    Q_EMIT sheetsChanged();
    presentSheets();
}

void ContentView::tellOfUndecodableCopy(const Result<QString>& kept) {
    auto* notice = new QMessageBox(this);
    notice->setObjectName(QStringLiteral("undecodableCopyNotice"));
    notice->setIcon(QMessageBox::Warning);
    notice->setWindowTitle(QStringLiteral("Nuvra"));
    notice->setTextFormat(Qt::PlainText);
    notice->setText(QStringLiteral("An interrupted recording could not be read back."));
    notice->setInformativeText(
        kept ? QStringLiteral("What was saved of it was kept as ") + QDir::toNativeSeparators(*kept) +
                   QStringLiteral(".")
             : QStringLiteral("What was saved of it could not be set aside and stays in the preferences: ") +
                   kept.error().description());
    notice->setStandardButtons(QMessageBox::Ok);
    notice->setWindowModality(Qt::WindowModal);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    Sheet::openOverOwner(notice);
}

void ContentView::recover() {
    const SessionManager::Phase phase = m_sessionManager.phase();
    if (phase == SessionManager::Phase::recording || phase == SessionManager::Phase::processing) {
        // Replacing the running recording's session would end it; the offer waits for idle.
        console.warning().noquote() << "Not recovering while a recording runs; the offer waits until it ends";
        return;
    }
    // The offer is answered before the phase moves on, so leaving idle does not put it away again.
    m_recoveryHeld = false;
    m_showRecoveryAlert = false;
    if (m_recoveredSession) {
        // The manager finishes the meeting as a stop does and drops the stored copy only once the
        // vault file is written; until then the copy is the meeting's one safe place.
        m_sessionManager.recoverSession(*m_recoveredSession, m_settings);
    }
    if (m_recoveryAlert)
        m_recoveryAlert->done(QMessageBox::Accepted);
    Q_EMIT sheetsChanged();
    presentSheets();
}

bool ContentView::holdsUnsavedMeeting() const {
    const auto* review = qobject_cast<const PostMeetingView*>(m_phaseScreen.data());
    return review && m_sessionManager.phase() == SessionManager::Phase::review && review->isUnsaved();
}

void ContentView::askBeforeDroppingMeeting(const QString& proceedText, std::function<void()> proceed) {
    if (!holdsUnsavedMeeting()) {
        proceed();
        return;
    }
    qobject_cast<PostMeetingView*>(m_phaseScreen.data())->askToDiscard(proceedText, std::move(proceed));
}

void ContentView::showStartRefusal(SessionManager::StartError refusal) {
    if (m_startRefusal)
        m_startRefusal->done(QMessageBox::Rejected);
    QMessageBox* alert = PreMeetingView::makeStartRefusal(refusal, this);
    alert->addActions(m_sheetActions);
    connect(alert, &QDialog::finished, alert, &QObject::deleteLater);
    m_startRefusal = alert;
    alert->open();
}

void ContentView::closedToTray() {
    if (auto* review = qobject_cast<PostMeetingView*>(m_phaseScreen.data()))
        review->pausePlayback();
}

void ContentView::discardRecovery() {
    clearStoredCopyIfRecovered();
    m_recoveredSession.reset();
    m_recoveryHeld = false;
    m_showRecoveryAlert = false;
    if (m_recoveryAlert)
        m_recoveryAlert->done(QMessageBox::Rejected);
    Q_EMIT sheetsChanged();
    presentSheets();
}

// A recording started behind the offer (the hot key, the tray) overwrites the stored copy with its
// own, so from then on the meeting the user was asked about lives only in memory: the unanswered
// offer is put away for the recording and made again once the phase is back to idle.
void ContentView::holdOrReofferRecovery() {
    const bool idle = m_sessionManager.phase() == SessionManager::Phase::idle;
    if (!idle && m_showRecoveryAlert && m_recoveredSession) {
        m_recoveryHeld = true;
        m_showRecoveryAlert = false;
        console.info().noquote() << "Holding the recovery offer until the recording has ended";
        if (m_recoveryAlert)
            m_recoveryAlert->done(QMessageBox::Rejected);
        Q_EMIT sheetsChanged();
    } else if (idle && m_recoveryHeld && m_recoveredSession) {
        m_recoveryHeld = false;
        m_showRecoveryAlert = true;
        console.info().noquote() << "Offering to recover an interrupted session";
        Q_EMIT sheetsChanged();
        presentSheets();
    }
}

// The stored copy goes only while it is still the interrupted meeting's: once a later recording has
// saved its own over it, that copy is the later recording's to keep or clear.
void ContentView::clearStoredCopyIfRecovered() {
    if (!m_recoveredSession)
        return;
    m_sessionManager.discardRecovery(m_recoveredSession->id);
}

void ContentView::requestSearch() {
    if (m_sessionManager.phase() != SessionManager::Phase::idle)
        return;
    // Another sheet or the alert holds the window; the search would have to wait behind it.
    if (m_sheet || m_recoveryAlert || m_showSearch)
        return;
    m_showSearch = true;
    Q_EMIT sheetsChanged();
    presentSheets();
}

QDialog* ContentView::openQuestion() const {
    const QWidget* const owner = window();
    for (QDialog* dialog : owner->findChildren<QDialog*>()) {
        if (dialog != m_sheet && dialog != m_recoveryAlert && dialog->isWindow() && dialog->isModal() &&
            dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

void ContentView::presentSheets() {
    if (m_sheet || m_recoveryAlert)
        return;
    // A sheet opened now would lie over a question the user must answer first (Quit during a
    // recording, a meeting about to be dropped) and take its clicks: it waits for the answer.
    if (QDialog* question = openQuestion()) {
        if (m_awaitedQuestion != question) {
            m_awaitedQuestion = question;
            const auto presentLater = [this] {
                m_awaitedQuestion = nullptr;
                // The question is still on its way out here.
                QTimer::singleShot(0, this, &ContentView::presentSheets);
            };
            connect(question, &QDialog::finished, this, presentLater, Qt::SingleShotConnection);
            connect(question, &QObject::destroyed, this, presentLater, Qt::SingleShotConnection);
        }
        return;
    }
    QWidget* const owner = window();

    auto present = [this, owner](QWidget* content, bool dismissible, bool ContentView::*flag) {
        Sheet* sheet = Sheet::around(content, owner, dismissible);
        // The sheet is about this view alone: the window's menu bar stays free, so the other windows
        // open from it with the pointer while the sheet is up.
        sheet->holdOnly(this);
        sheet->addActions(m_sheetActions);
        m_sheet = sheet;
        // However the sheet closes (its content, or Escape where that is allowed), its flag goes
        // down with it and whatever waits behind it comes next.
        connect(sheet, &QDialog::finished, this, [this, sheet, flag] {
            sheet->deleteLater();
            if (m_sheet == sheet)
                m_sheet = nullptr;
            if (this->*flag) {
                this->*flag = false;
                Q_EMIT sheetsChanged();
            }
            presentSheets();
        });
        Sheet::openOverOwner(sheet);
    };

    if (m_showConsentScreen) {
        auto* consent = new RecordingConsentView(
            false,
            [this] {
                m_showConsentScreen = false;
                // A first-time user is set up before the first recording, in this very launch: without
                // it a recording could start with no notes folder chosen.
                if (!m_settings.hasCompletedOnboarding())
                    m_showOnboarding = true;
                Q_EMIT sheetsChanged();
                if (m_sheet)
                    m_sheet->accept();
            },
            m_defaults);
        present(consent, false, &ContentView::m_showConsentScreen);
    } else if (m_showOnboarding) {
        auto* onboarding = new OnboardingView(m_settings, m_oauth, m_audioSystem, [this] {
            m_showOnboarding = false;
            Q_EMIT sheetsChanged();
            if (m_sheet)
                m_sheet->accept();
        });
        present(onboarding, true, &ContentView::m_showOnboarding);
    } else if (m_showSearch) {
        auto* search = new MeetingSearchView(m_settings, m_library, [this] {
            m_showSearch = false;
            Q_EMIT sheetsChanged();
            if (m_sheet)
                m_sheet->accept();
        });
        present(search, true, &ContentView::m_showSearch);
    } else if (m_showRecoveryAlert) {
        auto* alert = new QMessageBox(owner);
        alert->setObjectName(QStringLiteral("recoveryAlert"));
        alert->setIcon(QMessageBox::Question);
        alert->setWindowTitle(QStringLiteral("Recover Previous Session?"));
        alert->setText(QStringLiteral("Recover Previous Session?"));
        alert->setInformativeText(
            QStringLiteral("Nuvra found an unsaved session from a previous recording that was "
                           "interrupted. Would you like to recover it?"));
        QPushButton* recoverButton = alert->addButton(QStringLiteral("Recover"), QMessageBox::AcceptRole);
        QPushButton* discardButton =
            alert->addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
        alert->setDefaultButton(recoverButton);
        StyleKit::makeRoomForTitle(alert);
        alert->addActions(m_sheetActions);
        m_recoveryAlert = alert;
        connect(alert, &QMessageBox::buttonClicked, this, [this, recoverButton, discardButton](auto* button) {
            if (button == recoverButton)
                recover();
            else if (button == discardButton)
                discardRecovery();
        });
        // Closed without an answer (the window went away, or a recording put the offer away): the
        // copy stays for the next appearance, the held offer for the next idle phase.
        connect(alert, &QDialog::finished, this, [this, alert] {
            alert->deleteLater();
            if (m_recoveryAlert == alert)
                m_recoveryAlert = nullptr;
            if (m_showRecoveryAlert) {
                m_showRecoveryAlert = false;
                Q_EMIT sheetsChanged();
            }
        });
        Sheet::openOverOwner(alert);
    }
}

QWidget* ContentView::makeLiveSplit(QWidget* parent) {
    auto* split = new QSplitter(Qt::Horizontal, parent);
    split->setObjectName(QStringLiteral("liveSplit"));
    split->setChildrenCollapsible(false);
    auto* transcript = new TranscriptPanel(m_sessionManager, m_settings, split);
    transcript->setMinimumWidth(transcriptMinimumWidth);
    transcript->setMaximumWidth(transcriptMaximumWidth);
    auto* copilot = new CopilotPanel(m_sessionManager, m_sessionManager.liveChat(), m_settings, split);
    copilot->setMinimumWidth(copilotMinimumWidth);
    split->addWidget(transcript);
    split->addWidget(copilot);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    // Dragging the divider is for the moment only; every new split starts at the stored width.
    const int start = std::clamp(static_cast<int>(m_settings.splitPosition()), transcriptMinimumWidth,
                                 transcriptMaximumWidth);
    split->setSizes({start, copilotStartWidth});
    return split;
}

QWidget* ContentView::buildReadyScreen() {
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("readyScreen"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new LegalReminderRow(frame));
    auto* stage = new QWidget(frame);
    stage->setObjectName(QStringLiteral("readyStage"));
    overlaid(makeLiveSplit(stage),
             {{new ReadyOverlay(m_sessionManager, m_settings, stage), Qt::AlignBottom | Qt::AlignHCenter}},
             stage);
    layout->addWidget(stage, 1);
    return frame;
}

QWidget* ContentView::buildRecordingScreen() {
    auto* screen = new QWidget(this);
    screen->setObjectName(QStringLiteral("recordingScreen"));
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* stage = new QWidget(screen);
    stage->setObjectName(QStringLiteral("recordingStage"));
    QWidget* split = makeLiveSplit(stage);

    auto* prompt = new AutoStopPrompt(stage);
    prompt->setVisible(m_showAutoStopPrompt);
    connect(prompt, &AutoStopPrompt::stopClicked, this, &ContentView::stopFromAutoStopPrompt);
    connect(prompt, &AutoStopPrompt::dismissClicked, this, &ContentView::dismissAutoStopPrompt);
    m_autoStopPrompt = prompt;

    overlaid(split, {{prompt, Qt::AlignTop | Qt::AlignHCenter}}, stage);
    column->addWidget(stage, 1);
    // The panels end in controls (the question field, the transcript's last lines), so the warning
    // takes a row of its own under them rather than lying over any of them.
    column->addWidget(new NoAudioBanner(m_sessionManager, m_settings, screen));
    column->addWidget(new SavingProblemBanner(m_sessionManager, screen));

    // The wait for the event's end belongs to this screen: it goes with it at any phase change, and
    // starts over when the end date changes while the screen is up.
    auto* timer = new QTimer(screen);
    timer->setObjectName(autoStopTimerName);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, timer] { autoStopTimerFired(timer); });
    connect(&m_sessionManager, &SessionManager::calendarEndDateChanged, timer,
            [this, timer] { armAutoStop(timer); });
    armAutoStop(timer);
    return screen;
}

QWidget* ContentView::buildProcessingScreen() {
    auto* steps = new ProcessingStepsView(ProcessingStepsView::meetingSteps(), this);
    // A provider that trickles or stays silent would hold the meeting here until it gives up; the
    // user can have the meeting without its summary instead.
    auto* skip = new QPushButton(QStringLiteral("Skip Summary"), steps);
    skip->setObjectName(QStringLiteral("skipSummaryButton"));
    StyleKit::makeBordered(skip);
    connect(skip, &QPushButton::clicked, this, [this] { m_sessionManager.skipSummary(); });
    const auto showSkip = [this, skip] { skip->setVisible(m_sessionManager.isAwaitingSummary()); };
    connect(&m_sessionManager, &SessionManager::isAwaitingSummaryChanged, skip, showSkip);
    showSkip();
    auto* column = qobject_cast<QBoxLayout*>(steps->layout());
    // Under the steps, above the stretch that closes the column.
    if (column)
        column->insertWidget(column->count() - 1, skip, 0, Qt::AlignHCenter);
    if (!m_sessionManager.isTranscribingFile())
        return steps;
    // A long file takes minutes to transcribe, and the steps alone would look stuck: how far the
    // words have got shows under them.
    auto* bar = new QProgressBar(steps);
    bar->setObjectName(QStringLiteral("fileTranscriptionProgress"));
    bar->setRange(0, 100);
    bar->setFormat(QStringLiteral("%p%"));
    bar->setAlignment(Qt::AlignCenter);
    bar->setFixedWidth(fileProgressWidth);
    StyleKit::setStyleSheet(bar, [](const QPalette& palette) {
        return QStringLiteral(
                   "QProgressBar { border: 1px solid %1; border-radius: 5px; background: transparent;"
                   " color: %2; text-align: center; min-height: 14px; }"
                   " QProgressBar::chunk { background-color: %3; border-radius: 4px; }")
            .arg(StyleKit::rgba(StyleKit::separator()), StyleKit::rgba(StyleKit::secondaryText(palette)),
                 NuvraTheme::accent().name());
    });
    const auto showProgress = [this, bar] {
        bar->setValue(
            int(std::lround(std::clamp(m_sessionManager.fileTranscriptionProgress(), 0.0, 1.0) * 100)));
    };
    connect(&m_sessionManager, &SessionManager::fileTranscriptionProgressChanged, bar, showProgress);
    showProgress();
    // Between the steps and the button.
    if (column)
        column->insertWidget(column->indexOf(skip), bar, 0, Qt::AlignHCenter);
    return steps;
}

void ContentView::armAutoStop(QTimer* timer) {
    // A wait for an end date that has since changed is over without asking anything: that date is
    // no longer the meeting's end.
    timer->stop();
    const std::optional<Date> end = m_sessionManager.calendarEndDate();
    if (!end)
        return;
    const double seconds = end->secondsSince(Date::now());
    if (!(seconds > 0))
        return;
    const double milliseconds = std::ceil(seconds * 1000.0);
    timer->start(static_cast<int>(std::min<double>(milliseconds, longestAutoStopStep)));
}

void ContentView::autoStopTimerFired(QTimer* timer) {
    const std::optional<Date> end = m_sessionManager.calendarEndDate();
    // A long wait goes in steps; only the last one asks.
    if (end && end->secondsSince(Date::now()) > 0.001) {
        armAutoStop(timer);
        return;
    }
    if (m_sessionManager.phase() == SessionManager::Phase::recording)
        setShowAutoStopPrompt(true, true);
}

void ContentView::setShowAutoStopPrompt(bool show, bool animated) {
    if (m_showAutoStopPrompt == show)
        return;
    m_showAutoStopPrompt = show;
    if (m_autoStopPrompt) {
        if (!show)
            m_autoStopPrompt->conceal();
        else if (animated)
            m_autoStopPrompt->reveal();
        else
            m_autoStopPrompt->show();
    }
    Q_EMIT showAutoStopPromptChanged();
}

void ContentView::stopFromAutoStopPrompt() {
    setShowAutoStopPrompt(false, false);
    console.info().noquote() << "Stopping the recording: the meeting has ended";
    // The manager carries the stop to its end whatever becomes of this window.
    m_sessionManager.stopRecording(m_settings);
}

void ContentView::dismissAutoStopPrompt() {
    setShowAutoStopPrompt(false, false);
}

void ContentView::rebuildPhaseScreen() {
    const SessionManager::Phase phase = m_sessionManager.phase();

    // The old screen may be the one whose button changed the phase, so it goes once its handler
    // has returned.
    if (QWidget* old = m_phaseScreen) {
        // Its wait for the event's end stops with it, not only when it is finally deleted: by then a
        // new recording may have begun.
        if (auto* wait = old->findChild<QTimer*>(autoStopTimerName)) {
            wait->stop();
            disconnect(&m_sessionManager, nullptr, wait, nullptr);
        }
        old->hide();
        m_layout->removeWidget(old);
        old->deleteLater();
    }

    QWidget* screen = nullptr;
    switch (phase) {
    case SessionManager::Phase::idle: {
        auto* split = new QSplitter(Qt::Horizontal, this);
        split->setObjectName(QStringLiteral("idleSplit"));
        split->setChildrenCollapsible(false);
        auto* history = new MeetingHistoryView(m_sessionManager, m_settings, m_library, split);
        history->setMinimumWidth(historyMinimumWidth);
        history->setMaximumWidth(historyMaximumWidth);
        split->addWidget(history);
        auto* form = new PreMeetingView(m_sessionManager, m_settings, m_upcomingMeetings, split);
        // The menus, the tray and the hot key start with the title typed here, as the form's own
        // button does; a new idle screen starts with an empty one.
        m_recording.setMeetingTitle(form->meetingTitle());
        connect(form, &PreMeetingView::meetingTitleChanged, form,
                [form, recording = &m_recording] { recording->setMeetingTitle(form->meetingTitle()); });
        split->addWidget(form);
        split->setStretchFactor(0, 0);
        split->setStretchFactor(1, 1);
        split->setSizes({historyStartWidth, copilotStartWidth});
        screen = split;
        break;
    }
    case SessionManager::Phase::ready:
        screen = buildReadyScreen();
        break;
    case SessionManager::Phase::recording:
        screen = buildRecordingScreen();
        break;
    case SessionManager::Phase::processing:
        screen = buildProcessingScreen();
        break;
    case SessionManager::Phase::review:
        screen = new PostMeetingView(m_sessionManager, m_settings, this);
        break;
    }

    m_phaseScreen = screen;
    m_layout->insertWidget(0, screen, 1);
    // Shown now rather than on the layout's next turn, so what a screen raises on arrival (a prompt
    // still up from the last recording, a warning already raised) is there from the start.
    screen->show();
    const bool divided = phase == SessionManager::Phase::idle || phase == SessionManager::Phase::processing ||
                         phase == SessionManager::Phase::review;
    if (m_divider)
        m_divider->setVisible(divided);
    Q_EMIT phaseScreenChanged(phase);
}

} // namespace nuvra
