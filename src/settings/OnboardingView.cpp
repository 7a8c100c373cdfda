/*
 * Runs the onboarding as a row of numbered steps, with one step widget alive at a time, or two
 * during a slide. Next and Back go through moveTo, which builds the new step, slides it in beside
 * the old one and then does the work due on leaving the old step. Steps are built afresh on each
 * visit, so what must outlast them is kept here or in AppSettings: the device list, the state of
 * the Google sign-in and the choices made. Sign-in and model refresh are coroutines that can
 * finish after this view has gone.
 */
#include "settings/OnboardingView.h"

#include "core/AppSettings.h"
#include "engine/AudioSystem.h"
#include "services/OAuthService.h"
#include "settings/AIProviderStep.h"
#include "settings/DoneStep.h"
#include "settings/InputDeviceLoader.h"
#include "settings/MicrophoneStep.h"
#include "settings/NotesFolderStep.h"
#include "settings/OllamaModelRefresh.h"
#include "settings/PersonaStep.h"
#include "settings/SettingsLog.h"
#include "settings/SettingsTabPage.h"
#include "settings/WelcomeStep.h"
#include "ui/NuvraTheme.h"
#include "ui/StepProgressBar.h"
#include "ui/StyleKit.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace nuvra {

namespace {

const ComponentLog console = settingsLog("Onboarding");

constexpr int progressBarWidth = 200;

} // namespace

OnboardingView::OnboardingView(AppSettings& settings, OAuthService& oauth,
                               std::shared_ptr<AudioSystem> audioSystem, std::function<void()> onComplete,
                               QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_oauth(oauth)
    , m_onComplete(std::move(onComplete))
    , m_deviceLoader(new InputDeviceLoader(std::move(audioSystem), this))
    , m_ollamaRefresh(std::make_unique<OllamaModelRefresh>(settings)) {
    setObjectName(QStringLiteral("OnboardingView"));
    setFixedSize(contentWidth, contentHeight);

    m_slide = new QVariantAnimation(this);
    m_slide->setObjectName(QStringLiteral("stepSlide"));
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    m_slide->setDuration(slideMs);
    m_slide->setEasingCurve(QEasingCurve::InOutQuad);
    // placeSteps works on the step area, which is created further down, so the slide must not run
    // before then.
    connect(m_slide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { placeSteps(value.toReal()); });
    connect(m_slide, &QVariantAnimation::finished, this, &OnboardingView::finishSlide);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_progressBar = new StepProgressBar(welcome, totalSteps, this);
    m_progressBar->setObjectName(QStringLiteral("stepProgressBar"));
    m_progressBar->setFixedWidth(progressBarWidth);
    layout->addSpacing(24);
    layout->addWidget(m_progressBar, 0, Qt::AlignHCenter);

    m_stepArea = new QWidget(this);
    m_stepArea->setObjectName(QStringLiteral("stepArea"));
    // The step area has no layout for its steps; the event filter places them whenever it is
    // resized.
    m_stepArea->installEventFilter(this);
    layout->addWidget(m_stepArea, 1);

    auto* navigation = new QHBoxLayout;
    navigation->setContentsMargins(24, 24, 24, 24);
    m_backButton = new QPushButton(QStringLiteral("Back"), this);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_backButton->setFlat(true);
    // Keeps a surrounding dialog from choosing this button as its target for Enter.
    m_backButton->setAutoDefault(false);
    navigation->addWidget(m_backButton, 0, Qt::AlignVCenter);
    navigation->addStretch(1);
    m_nextButton = new QPushButton(QStringLiteral("Next"), this);
    m_nextButton->setObjectName(QStringLiteral("nextButton"));
    m_nextButton->setAutoDefault(false);
    StyleKit::makeProminent(m_nextButton, NuvraTheme::accent());
    navigation->addWidget(m_nextButton, 0, Qt::AlignVCenter);
    layout->addLayout(navigation);

    connect(m_backButton, &QPushButton::clicked, this, &OnboardingView::back);
    // One button serves as Next and, on the last step, as Get Started, matching the text set in
    // showNavigation.
    connect(m_nextButton, &QPushButton::clicked, this, [this] {
        if (m_currentStep >= totalSteps - 1)
            getStarted();
        else
            next();
    });

    connect(m_deviceLoader, &InputDeviceLoader::loaded, this,
            [this](const QList<AudioCapture::InputDevice>& devices) {
                // The list is kept for a microphone step that is built later, and is also handed
                // to one that is on screen now. The cast gives null for any other step.
                m_availableMics = devices;
                if (auto* step = qobject_cast<MicrophoneStep*>(m_stepView.data()))
                    step->showDevices(m_availableMics);
                Q_EMIT devicesLoaded();
            });
    // Only a change made while the AI step is shown sets the model; the step's opening value does not.
    connect(&m_settings, &AppSettings::aiProviderChanged, this, [this] {
        if (m_currentStep != aiProvider)
            return;
        if (auto* step = qobject_cast<AIProviderStep*>(m_stepView.data()))
            step->providerChanged();
    });

    // The first step appears in place, without a slide. It needs the step area as its parent, and
    // showNavigation needs both buttons, so this comes last.
    m_stepView = buildStep(welcome);
    placeSteps(1.0);
    m_stepView->show();
    showNavigation();
}

OnboardingView::~OnboardingView() = default;

// The default case covers the last step and any number not listed, as it does in text() and
// buildStep(), so the three must be kept in line when a step is added.
QString OnboardingView::title(int step) {
    switch (step) {
    case welcome:
        return QStringLiteral("Welcome to Nuvra Notes");
    case notesFolder:
        return QStringLiteral("Choose Meetings Folder");
    case microphone:
        return QStringLiteral("Select Microphone");
    case calendar:
        return QStringLiteral("Connect Your Calendar");
    case aiProvider:
        return QStringLiteral("Set Up AI");
    case persona:
        return QStringLiteral("Personalize Your Copilot");
    default:
        return QStringLiteral("You're All Set!");
    }
}

// The line breaks are part of the text; the label that shows it may wrap further.
QString OnboardingView::text(int step) {
    switch (step) {
    case welcome:
        return QStringLiteral(
            "Your AI meeting copilot. Nuvra listens to your\nmeetings, transcribes them in real "
            "time, and surfaces\nrelevant suggestions so you never miss a detail.");
    case notesFolder:
        return QStringLiteral(
            "After each meeting, Nuvra saves a Markdown transcript\nwith the full conversation, "
            "AI summary, and action items.\nPick the folder where these should go.");
    case microphone:
        return QStringLiteral(
            "Nuvra uses on-device speech recognition to transcribe\naudio. Pick the mic that "
            "best captures your meetings.");
    case calendar:
        return QStringLiteral(
            "When connected, Nuvra knows who's in your meeting\nand what it's about, so the AI "
            "can give you\nmore relevant suggestions.");
    case aiProvider:
        return QStringLiteral(
            "Nuvra uses AI to generate live suggestions, meeting\nsummaries, and action items. "
            "Choose how to connect.");
    case persona:
        return QStringLiteral("Tell us about your role so AI suggestions are relevant to you.");
    default:
        return QStringLiteral(
            "Everything can be changed later in Settings.\nHere are a few tips to get started:");
    }
}

QString OnboardingView::calendarLaterCaption() {
    return QStringLiteral("You can also connect later in Settings > Integrations,\nor add accounts in the "
                          "desktop's Settings > Online Accounts.");
}

bool OnboardingView::isSliding() const {
    return m_slide->state() == QAbstractAnimation::Running;
}

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The device list is read once per sheet, when it first shows, not when its step does.
    if (!m_devicesRequested) {
        m_devicesRequested = true;
        m_deviceLoader->load();
    }
}

// During a slide the steps are placed for the progress reached so far, otherwise at their resting
// place. This also corrects the first placement, made in the constructor before the layout had
// given the area its size.
bool OnboardingView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_stepArea && event->type() == QEvent::Resize)
        placeSteps(isSliding() ? m_slide->currentValue().toReal() : 1.0);
    return QWidget::eventFilter(watched, event);
}

// Stays put on the last step, from where only getStarted leads on.
void OnboardingView::next() {
    if (m_currentStep >= totalSteps - 1)
        return;
    moveTo(m_currentStep + 1, true);
}

void OnboardingView::back() {
    if (m_currentStep <= welcome)
        return;
    moveTo(m_currentStep - 1, false);
}

// Does nothing before the last step, so the onboarding cannot be marked complete early by a call
// from elsewhere.
void OnboardingView::getStarted() {
    if (m_currentStep < totalSteps - 1)
        return;
    // The flag is set first so the owner, closing the view in onComplete, already reads it.
    m_settings.setHasCompletedOnboarding(true);
    console.info() << "Onboarding completed";
    // Called through a copy: the owner may delete this view, and with it the member, inside it.
    if (const auto callback = m_onComplete)
        callback();
}

// Replaces the current step by the given one; forward only decides the side it comes in from. The
// callers check the range.
void OnboardingView::moveTo(int step, bool forward) {
    // A press during a slide lands where that slide was going, then moves on from there.
    finishSlide();
    // Kept because m_currentStep already names the new step by the time leftStep runs. finishSlide
    // has to come before this as well: a step still sliding out would otherwise be overwritten in
    // m_leavingView and stay in the step area.
    const int left = m_currentStep;
    m_slideForward = forward;
    m_currentStep = step;
    m_leavingView = m_stepView;
    m_stepView = buildStep(step);
    // Placed outside the visible area before it is shown, so it does not flash up over the old
    // step. A child added to a visible parent stays hidden until show() is called.
    placeSteps(0.0);
    m_stepView->show();
    m_progressBar->setCurrentStep(step);
    showNavigation();
    m_slide->start();
    leftStep(left);
    Q_EMIT stepChanged(step);
}

// Serves both as the end of a slide and as a way to cut one short. Stopping an animation midway
// does not emit finished, so the old step is removed here directly. With no slide and no leaving
// step, it merely puts the current step in its resting place.
void OnboardingView::finishSlide() {
    if (isSliding())
        m_slide->stop();
    if (m_leavingView) {
        QWidget* leaving = m_leavingView;
        // Cleared before placeSteps, which would otherwise still move the step that is on its way
        // out.
        m_leavingView = nullptr;
        leaving->hide();
        leaving->deleteLater();
    }
    placeSteps(1.0);
}

// progress runs from 0, with the old step in full view, to 1, with the new one in its place.
void OnboardingView::placeSteps(qreal progress) {
    const int width = m_stepArea->width();
    // The new step comes in from the trailing edge after Next, from the leading edge after Back,
    // and pushes the old one out to the other side.
    int direction = m_slideForward ? 1 : -1;
    if (layoutDirection() == Qt::RightToLeft)
        direction = -direction;
    // With a width of 500, Next in a left-to-right layout and progress 0.25, the new step stands
    // at 375 and the old one at -125. They stay one width apart throughout; after Back the signs
    // are reversed.
    if (m_stepView)
        m_stepView->setGeometry(qRound(direction * width * (1.0 - progress)), 0, width, m_stepArea->height());
    if (m_leavingView)
        m_leavingView->setGeometry(qRound(-direction * width * progress), 0, width, m_stepArea->height());
}

// Must run after m_currentStep has changed, as both buttons are set from it.
void OnboardingView::showNavigation() {
    m_backButton->setVisible(m_currentStep >= notesFolder);
    m_nextButton->setText(m_currentStep >= totalSteps - 1 ? QStringLiteral("Get Started")
                                                          : QStringLiteral("Next"));
}

// Called for the step just left, whether by Next or by Back. It acts only on leaving the AI step
// with Ollama as the provider.
void OnboardingView::leftStep(int step) {
    if (step != aiProvider || m_settings.aiProvider() != AIProviderType::ollama)
        return;
    // The step sets no model for Ollama; the server entered is asked for its models, so that the
    // stored model is one it has (a model of another provider would never answer).
    console.info() << "Asking Ollama for its models";
    // The task is not awaited: a QCoro task starts at once and runs on after its handle is
    // dropped, and the refresh stores the model itself.
    m_ollamaRefresh->refresh(m_settings.ollamaBaseURL());
}

// Creates the widget as a child of the step area but neither places nor shows it; the callers do
// both.
QWidget* OnboardingView::buildStep(int step) {
    QWidget* view = nullptr;
    switch (step) {
    case welcome:
        view = new WelcomeStep(m_stepArea);
        break;
    case notesFolder:
        view = new NotesFolderStep(m_settings, m_stepArea);
        break;
    case microphone:
        view = new MicrophoneStep(m_settings, m_availableMics, m_stepArea);
        break;
    case calendar: {
        // The sign-in state belongs to this view, so a calendar step built again after the user
        // went away and came back is given the state as it now stands.
        auto* calendarStep = new CalendarStep(m_oauth, m_signIn, m_stepArea);
        connect(calendarStep, &CalendarStep::connectRequested, this, &OnboardingView::connectGoogle);
        view = calendarStep;
        break;
    }
    case aiProvider:
        view = new AIProviderStep(m_settings, m_stepArea);
        break;
    case persona:
        view = new PersonaStep(m_settings, m_stepArea);
        break;
    default:
        view = new DoneStep(m_stepArea);
        break;
    }
    // Step 2, for example, is named "step2" and carries 2 in its "step" property.
    view->setObjectName(QStringLiteral("step%1").arg(step));
    view->setProperty("step", step);
    return view;
}

// Has no effect while another step is shown; the state is then passed on when the calendar step is
// next built.
void OnboardingView::showCalendarState() {
    if (auto* step = qobject_cast<CalendarStep*>(m_stepView.data()))
        step->showState();
}

// While connecting is set, further requests are ignored, so a second sign-in does not start beside
// the first.
void OnboardingView::connectGoogle() {
    if (m_signIn.connecting)
        return;
    m_signIn.connecting = true;
    // The outcome of an earlier attempt is cleared and the step redrawn before signIn is called,
    // because the coroutine runs at once up to its first suspension.
    m_signIn.error.reset();
    m_signIn.address.clear();
    showCalendarState();
    signIn(this, &m_oauth, &m_settings);
}

// Static, with guarded pointers in place of this, because the view, the service and the settings
// may each be destroyed while the sign-in waits. Each pointer then turns null and is checked
// before use.
QCoro::Task<> OnboardingView::signIn(QPointer<OnboardingView> view, QPointer<OAuthService> oauth,
                                     QPointer<AppSettings> settings) {
    if (!oauth)
        co_return;
    QCoro::Task<Result<void>> signingIn = oauth->signInWithGoogle();
    const Result<void> signedIn = co_await signingIn;
    // The sign-in's own results land whether or not the sheet is still there: the service stored
    // the tokens, and the calendar goes on.
    if (signedIn && settings)
        settings->setCalendarEnabled(true);
    if (!view)
        co_return;
    // A sign-in the user stopped needs no word: the button simply comes back.
    const auto* oauthError = signedIn ? nullptr : signedIn.error().as<OAuthError>();
    // An error of any kind other than a cancelled OAuthError is shown. For an error that is not an
    // OAuthError, oauthError is null and the condition still holds.
    if (!signedIn && !(oauthError && oauthError->kind() == OAuthError::Kind::cancelled)) {
        view->m_signIn.error = signedIn.error().description();
        view->m_signIn.address = SettingsTabPage::unopenedAddress(signedIn.error());
    }
    // Cleared only after the error is filled in, so that the redraw below shows the final state in
    // one go.
    view->m_signIn.connecting = false;
    view->showCalendarState();
    // Carries true only for a completed sign-in; a cancelled one reports false, just as a failed
    // one does.
    Q_EMIT view->googleSignInFinished(signedIn.hasValue());
}

} // namespace nuvra
