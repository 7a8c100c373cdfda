#include "settings/OnboardingView.h"

#include "core/AppSettings.h"
#include "engine/AudioSystem.h"
#include "services/OAuthService.h"
#include "settings/APIKeyField.h"
#include "settings/ElidedPathLabel.h"
#include "settings/InputDeviceLoader.h"
#include "settings/MeetingsFolderChooser.h"
#include "settings/OllamaModelRefresh.h"
#include "settings/ProviderHintRow.h"
#include "settings/SettingsLog.h"
#include "settings/SettingsTabPage.h"
#include "ui/KeyCapGroup.h"
#include "ui/KeyNames.h"
#include "ui/NuvraTheme.h"
#include "ui/StepProgressBar.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace nuvra {

namespace {

const ComponentLog console = settingsLog("Onboarding");

constexpr int progressBarWidth = 200;
constexpr int stepSpacing = 16;
constexpr int stepSideMargin = 32;
constexpr int personaMinimumLines = 3;
constexpr int personaMaximumLines = 5;
constexpr int micListMaximumHeight = 200;
constexpr int tipKeysMinimumWidth = 120;
const char* const micIDProperty = "micID";

// The folder label's backing: a faint rounded fill that follows the appearance.
class FaintFill : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, NuvraTheme::withOpacity(palette().color(QPalette::WindowText), 0.06));
    }
};

QLabel* symbolLabel(const QString& symbol, int size, const QColor& color) {
    auto* label = new QLabel;
    SymbolIcon::tag(label, symbol);
    label->setPixmap(SymbolIcon::icon(symbol, color).pixmap(size, size));
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* centredText(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

// A leading-aligned column inside a step, with its own spacing and side padding.
QVBoxLayout* innerColumn(QVBoxLayout* column, int spacing, int sideMargin) {
    auto* inner = new QVBoxLayout;
    inner->setSpacing(spacing);
    inner->setContentsMargins(sideMargin, 0, sideMargin, 0);
    column->addLayout(inner);
    return inner;
}

// A caption under a step's controls, in the faint colour of the palette.
QLabel* tertiaryCaption(const QString& text) {
    return SettingsTabPage::captionLabel(text);
}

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
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    m_slide->setDuration(slideMs);
    m_slide->setEasingCurve(QEasingCurve::InOutQuad);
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
    m_stepArea->installEventFilter(this);
    layout->addWidget(m_stepArea, 1);

    auto* navigation = new QHBoxLayout;
    navigation->setContentsMargins(24, 24, 24, 24);
    m_backButton = new QPushButton(QStringLiteral("Back"), this);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_backButton->setFlat(true);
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
    connect(m_nextButton, &QPushButton::clicked, this, [this] {
        if (m_currentStep >= totalSteps - 1)
            getStarted();
        else
            next();
    });

    connect(m_deviceLoader, &InputDeviceLoader::loaded, this,
            [this](const QList<AudioCapture::InputDevice>& devices) {
                m_availableMics = devices;
                fillMicChoices();
                Q_EMIT devicesLoaded();
            });
    connect(&m_settings, &AppSettings::selectedMicIDChanged, this, &OnboardingView::showSelectedMic);
    connect(&m_settings, &AppSettings::vaultPathChanged, this, &OnboardingView::showFolder);
    connect(&m_settings, &AppSettings::meetingsSubfolderChanged, this, &OnboardingView::showFolder);
    connect(&m_oauth, &OAuthService::signedInChanged, this, &OnboardingView::showCalendarState);
    connect(&m_settings, &AppSettings::aiProviderChanged, this, &OnboardingView::providerChanged);
    connect(&m_settings, &AppSettings::ollamaBaseURLChanged, this, [this] {
        if (m_baseURLField && !m_baseURLField->isModified())
            m_baseURLField->setText(m_settings.ollamaBaseURL());
    });

    m_stepView = buildStep(welcome);
    placeSteps(1.0);
    m_stepView->show();
    showNavigation();
}

OnboardingView::~OnboardingView() = default;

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

bool OnboardingView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_stepArea && event->type() == QEvent::Resize)
        placeSteps(isSliding() ? m_slide->currentValue().toReal() : 1.0);
    return QWidget::eventFilter(watched, event);
}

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

void OnboardingView::moveTo(int step, bool forward) {
    // A press during a slide lands where that slide was going, then moves on from there.
    finishSlide();
    const int left = m_currentStep;
    m_slideForward = forward;
    m_currentStep = step;
    m_leavingView = m_stepView;
    m_stepView = buildStep(step);
    placeSteps(0.0);
    m_stepView->show();
    m_progressBar->setCurrentStep(step);
    showNavigation();
    m_slide->start();
    leftStep(left);
    Q_EMIT stepChanged(step);
}

void OnboardingView::finishSlide() {
    if (isSliding())
        m_slide->stop();
    if (m_leavingView) {
        QWidget* leaving = m_leavingView;
        m_leavingView = nullptr;
        leaving->hide();
        leaving->deleteLater();
    }
    placeSteps(1.0);
}

void OnboardingView::placeSteps(qreal progress) {
    const int width = m_stepArea->width();
    // The new step comes in from the trailing edge after Next, from the leading edge after Back,
    // and pushes the old one out to the other side.
    int direction = m_slideForward ? 1 : -1;
    if (layoutDirection() == Qt::RightToLeft)
        direction = -direction;
    if (m_stepView)
        m_stepView->setGeometry(qRound(direction * width * (1.0 - progress)), 0, width, m_stepArea->height());
    if (m_leavingView)
        m_leavingView->setGeometry(qRound(-direction * width * progress), 0, width, m_stepArea->height());
}

void OnboardingView::showNavigation() {
    m_backButton->setVisible(m_currentStep >= notesFolder);
    m_nextButton->setText(m_currentStep >= totalSteps - 1 ? QStringLiteral("Get Started")
                                                          : QStringLiteral("Next"));
}

void OnboardingView::leftStep(int step) {
    if (step != aiProvider || m_settings.aiProvider() != AIProviderType::ollama)
        return;
    // The step sets no model for Ollama; the server entered is asked for its models, so that the
    // stored model is one it has (a model of another provider would never answer).
    console.info() << "Asking Ollama for its models";
    m_ollamaRefresh->refresh(m_settings.ollamaBaseURL());
}

QWidget* OnboardingView::buildStep(int step) {
    auto* view = new QWidget(m_stepArea);
    view->setObjectName(QStringLiteral("step%1").arg(step));
    view->setProperty("step", step);
    auto* column = new QVBoxLayout(view);
    column->setSpacing(stepSpacing);
    column->setContentsMargins(stepSideMargin, 0, stepSideMargin, 0);
    column->addStretch(1);
    switch (step) {
    case welcome:
        buildWelcome(view, column);
        break;
    case notesFolder:
        buildNotesFolder(column);
        break;
    case microphone:
        buildMicrophone(column);
        break;
    case calendar:
        buildCalendar(column);
        break;
    case aiProvider:
        buildAIProvider(column);
        break;
    case persona:
        buildPersona(column);
        break;
    default:
        buildDone(column);
        break;
    }
    column->addStretch(1);
    return view;
}

void OnboardingView::addHeader(QVBoxLayout* column, const QString& symbol, int size, const QColor& color,
                               int step) {
    QLabel* icon = symbolLabel(symbol, size, color);
    icon->setObjectName(QStringLiteral("stepIcon"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel* heading = centredText(title(step));
    heading->setObjectName(QStringLiteral("stepTitle"));
    QFont font = heading->font();
    font.setPointSize(22);
    font.setWeight(QFont::Medium);
    heading->setFont(font);
    column->addWidget(heading);
    QLabel* body = centredText(text(step));
    body->setObjectName(QStringLiteral("stepText"));
    StyleKit::setTextColor(body, TextRole::secondary);
    column->addWidget(body);
}

void OnboardingView::buildWelcome(QWidget* step, QVBoxLayout* column) {
    // The design sizes this step's type in the sheet's own units, the pixels of its fixed frame; at
    // the theme's point sizes and the usual spacing it would not fit the 420 of the sheet.
    column->setSpacing(8);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("applicationIcon"));
    icon->setPixmap(SymbolIcon::applicationIcon().pixmap(96, 96));
    icon->setFixedSize(96, 96);
    auto* shadow = new QGraphicsDropShadowEffect(step);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 84));
    icon->setGraphicsEffect(shadow);
    column->addWidget(icon, 0, Qt::AlignHCenter);

    QLabel* heading = centredText(title(welcome));
    heading->setObjectName(QStringLiteral("stepTitle"));
    QFont display = NuvraTheme::displayFont();
    display.setPixelSize(34);
    heading->setFont(display);
    column->addWidget(heading);
    QLabel* body = centredText(text(welcome));
    body->setObjectName(QStringLiteral("stepText"));
    QFont serif = NuvraTheme::serifBodyFont();
    serif.setPixelSize(16);
    body->setFont(serif);
    StyleKit::setTextColor(body, TextRole::secondary);
    column->addWidget(body);

    auto* features = new QVBoxLayout;
    features->setSpacing(6);
    features->setContentsMargins(0, 4, 0, 0);
    const struct {
        const char* symbol;
        const char* text;
    } rows[] = {{"waveform", "Live transcription with speaker detection"},
                {"brain.head.profile", "AI-powered questions, facts, and connections"},
                {"doc.text", "Auto-save transcripts and summaries"},
                {"calendar", "Calendar-aware meeting context"}};
    for (const auto& row : rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        QLabel* symbol = symbolLabel(QString::fromLatin1(row.symbol), 18, NuvraTheme::accent());
        symbol->setFixedWidth(24);
        line->addWidget(symbol);
        QLabel* label = SettingsTabPage::calloutLabel(QString::fromUtf8(row.text));
        label->setObjectName(QStringLiteral("featureText"));
        line->addWidget(label, 1);
        features->addLayout(line);
    }
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addLayout(features);
    centred->addStretch(1);
    column->addLayout(centred);
}

void OnboardingView::buildNotesFolder(QVBoxLayout* column) {
    addHeader(column, QStringLiteral("folder.badge.gearshape"), 48, NuvraTheme::accent(), notesFolder);
    QVBoxLayout* inner = innerColumn(column, 12, 16);

    auto* row = new QHBoxLayout;
    auto* fill = new FaintFill;
    fill->setObjectName(QStringLiteral("folderLabelFill"));
    auto* fillLayout = new QHBoxLayout(fill);
    fillLayout->setContentsMargins(8, 8, 8, 8);
    m_folderLabel = new ElidedPathLabel(2);
    m_folderLabel->setObjectName(QStringLiteral("folderLabel"));
    SettingsTabPage::scaleFont(m_folderLabel, SettingsTabPage::calloutScale);
    fillLayout->addWidget(m_folderLabel);
    row->addWidget(fill, 1);
    auto* choose = new QPushButton(QStringLiteral("Choose..."));
    choose->setObjectName(QStringLiteral("chooseFolderButton"));
    choose->setAutoDefault(false);
    connect(choose, &QPushButton::clicked, this,
            [this] { MeetingsFolderChooser::open(this, m_settings, this, [this] { showFolder(); }); });
    row->addWidget(choose, 0, Qt::AlignVCenter);
    inner->addLayout(row);
    inner->addWidget(
        tertiaryCaption(QStringLiteral("Works great with Obsidian, Notion, or any Markdown-friendly app.")));
    showFolder();
}

void OnboardingView::buildMicrophone(QVBoxLayout* column) {
    column->addSpacing(20);
    addHeader(column, QStringLiteral("mic.fill"), 40, NuvraTheme::teal(), microphone);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("micScrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(micListMaximumHeight);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(40, 0, 40, 0);
    row->addWidget(new QLabel(QStringLiteral("Input Device:")), 0, Qt::AlignTop);
    m_micChoices = new QWidget;
    m_micChoices->setObjectName(QStringLiteral("micChoices"));
    auto* choices = new QVBoxLayout(m_micChoices);
    choices->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_micChoices, 1, Qt::AlignTop);
    scroll->setWidget(content);
    column->addWidget(scroll);

    m_micGroup = new QButtonGroup(m_micChoices);
    // buttonClicked comes from the user alone; showing the stored choice checks buttons without it.
    connect(m_micGroup, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* button) {
        const QVariant id = button->property(micIDProperty);
        m_settings.setSelectedMicID(id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt);
    });
    fillMicChoices();
}

void OnboardingView::fillMicChoices() {
    if (!m_micChoices || !m_micGroup)
        return;
    auto* choices = static_cast<QVBoxLayout*>(m_micChoices->layout());
    for (QAbstractButton* button : m_micGroup->buttons()) {
        m_micGroup->removeButton(button);
        delete button;
    }
    auto add = [&](const QString& label, const QVariant& id) {
        // A button's text would take an ampersand for a mnemonic; a device's name is shown as it is.
        auto* button = new QRadioButton(QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")));
        button->setObjectName(QStringLiteral("micChoice"));
        if (id.isValid())
            button->setProperty(micIDProperty, id);
        m_micGroup->addButton(button);
        choices->addWidget(button);
    };
    add(QStringLiteral("System Default"), QVariant());
    for (const AudioCapture::InputDevice& device : m_availableMics)
        add(device.name, device.id);
    showSelectedMic();
}

void OnboardingView::showSelectedMic() {
    if (!m_micGroup)
        return;
    const std::optional<QString> selected = m_settings.selectedMicID();
    // A stored device that is not in the list stays stored, with no choice checked.
    m_micGroup->setExclusive(false);
    for (QAbstractButton* button : m_micGroup->buttons()) {
        const QVariant id = button->property(micIDProperty);
        button->setChecked(selected ? id.isValid() && id.toString() == *selected : !id.isValid());
    }
    m_micGroup->setExclusive(true);
}

void OnboardingView::buildCalendar(QVBoxLayout* column) {
    addHeader(column, QStringLiteral("calendar"), 48, NuvraTheme::accent(), calendar);

    m_connectButton = new QPushButton(QStringLiteral("Connect Google Calendar"));
    m_connectButton->setObjectName(QStringLiteral("connectGoogleButton"));
    m_connectButton->setAutoDefault(false);
    StyleKit::setSymbol(m_connectButton, QStringLiteral("globe"), Qt::white);
    StyleKit::makeProminent(m_connectButton, NuvraTheme::accent());
    connect(m_connectButton, &QPushButton::clicked, this, &OnboardingView::connectGoogle);
    column->addWidget(m_connectButton, 0, Qt::AlignHCenter);
    m_cancelSignInButton = new QPushButton(QStringLiteral("Cancel"));
    m_cancelSignInButton->setObjectName(QStringLiteral("cancelGoogleSignInButton"));
    m_cancelSignInButton->setAutoDefault(false);
    m_cancelSignInButton->setFlat(true);
    // The sign-in ends through its own task, which shows the state it leaves.
    connect(m_cancelSignInButton, &QPushButton::clicked, &m_oauth, &OAuthService::cancelSignIn);
    column->addWidget(m_cancelSignInButton, 0, Qt::AlignHCenter);

    m_connectedLabel = new QWidget;
    m_connectedLabel->setObjectName(QStringLiteral("googleConnectedLabel"));
    auto* connected = new QHBoxLayout(m_connectedLabel);
    connected->setContentsMargins(0, 0, 0, 0);
    connected->setSpacing(6);
    QLabel* check = symbolLabel(QStringLiteral("checkmark.circle.fill"), 16, NuvraTheme::green());
    connected->addWidget(check);
    QLabel* connectedText = SettingsTabPage::calloutLabel(QStringLiteral("Google Calendar Connected"));
    connectedText->setObjectName(QStringLiteral("googleConnectedText"));
    QFont medium = connectedText->font();
    medium.setWeight(QFont::Medium);
    connectedText->setFont(medium);
    StyleKit::setTextColor(connectedText, StyleKit::legible(NuvraTheme::green()));
    connected->addWidget(connectedText);
    column->addWidget(m_connectedLabel, 0, Qt::AlignHCenter);

    m_googleError = SettingsTabPage::errorCaption(QStringLiteral("googleError"));
    m_googleError->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_googleError);
    m_googleAddress = SettingsTabPage::addressField(QStringLiteral("googleSignInAddress"));
    column->addWidget(m_googleAddress);

    QLabel* later = tertiaryCaption(calendarLaterCaption());
    later->setObjectName(QStringLiteral("calendarLaterCaption"));
    later->setAlignment(Qt::AlignHCenter);
    later->setContentsMargins(0, 4, 0, 0);
    column->addWidget(later);
    showCalendarState();
}

void OnboardingView::showCalendarState() {
    if (!m_connectButton)
        return;
    // The service knows whether a refresh token is stored; the keyring is not read on each showing.
    const bool connected = m_oauth.isSignedIn();
    m_connectButton->setVisible(!connected);
    m_connectButton->setEnabled(!m_isConnectingGoogle);
    m_cancelSignInButton->setVisible(m_isConnectingGoogle && !connected);
    m_connectedLabel->setVisible(connected);
    m_googleError->setText(m_googleConnectError.value_or(QString()));
    m_googleError->setVisible(m_googleConnectError.has_value());
    m_googleAddress->setText(m_googleSignInAddress);
    m_googleAddress->setCursorPosition(0);
    m_googleAddress->setVisible(m_googleConnectError.has_value() && !m_googleSignInAddress.isEmpty());
}

void OnboardingView::connectGoogle() {
    if (m_isConnectingGoogle)
        return;
    m_isConnectingGoogle = true;
    m_googleConnectError.reset();
    m_googleSignInAddress.clear();
    showCalendarState();
    signIn(this, &m_oauth, &m_settings);
}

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
    if (!signedIn && !(oauthError && oauthError->kind() == OAuthError::Kind::cancelled)) {
        view->m_googleConnectError = signedIn.error().description();
        view->m_googleSignInAddress = SettingsTabPage::unopenedAddress(signedIn.error());
    }
    view->m_isConnectingGoogle = false;
    view->showCalendarState();
    Q_EMIT view->googleSignInFinished(signedIn.hasValue());
}

void OnboardingView::buildAIProvider(QVBoxLayout* column) {
    addHeader(column, QStringLiteral("brain.head.profile"), 48, NuvraTheme::purple(), aiProvider);
    QVBoxLayout* inner = innerColumn(column, 12, 16);

    m_providerPicker = new QComboBox;
    m_providerPicker->setObjectName(QStringLiteral("providerPicker"));
    m_providerPicker->setIconSize(QSize(16, 16));
    for (const AIProviderType type : allAIProviderTypes())
        m_providerPicker->addItem(SymbolIcon::icon(iconName(type)), displayName(type), rawValue(type));
    m_providerPicker->setCurrentIndex(int(allAIProviderTypes().indexOf(m_settings.aiProvider())));
    // Choosing the provider already chosen changes no index and so changes nothing; the store's own
    // change signal does the rest (providerChanged).
    connect(m_providerPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QList<AIProviderType> types = allAIProviderTypes();
        if (index >= 0 && index < types.size() && types[index] != m_settings.aiProvider())
            m_settings.setAiProvider(types[index]);
    });
    auto* pickerRow = new QHBoxLayout;
    pickerRow->addWidget(new QLabel(QStringLiteral("Provider")));
    pickerRow->addWidget(m_providerPicker, 1);
    inner->addLayout(pickerRow);

    m_hintRow = new ProviderHintRow;
    m_hintRow->setObjectName(QStringLiteral("providerHintRow"));
    inner->addWidget(m_hintRow);

    m_keyField = new APIKeyField(m_settings);
    m_keyField->setObjectName(QStringLiteral("keyField"));
    m_keyField->setPlaceholderText(QStringLiteral("Paste your API key"));
    inner->addWidget(m_keyField);

    m_baseURLRow = new QWidget;
    m_baseURLRow->setObjectName(QStringLiteral("baseURLRow"));
    auto* urlRow = new QHBoxLayout(m_baseURLRow);
    urlRow->setContentsMargins(0, 0, 0, 0);
    urlRow->addWidget(new QLabel(QStringLiteral("Base URL")));
    m_baseURLField = new QLineEdit(m_settings.ollamaBaseURL());
    m_baseURLField->setObjectName(QStringLiteral("baseURLField"));
    m_baseURLField->setPlaceholderText(QStringLiteral("Base URL"));
    connect(m_baseURLField, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_settings.setOllamaBaseURL(text); });
    urlRow->addWidget(m_baseURLField, 1);
    inner->addWidget(m_baseURLRow);

    showProvider();
    // Each showing of the step reads the key anew.
    m_keyField->fill();
}

void OnboardingView::showProvider() {
    if (!m_providerPicker)
        return;
    const AIProviderType provider = m_settings.aiProvider();
    {
        const QSignalBlocker quiet(m_providerPicker);
        m_providerPicker->setCurrentIndex(int(allAIProviderTypes().indexOf(provider)));
    }
    m_hintRow->showProvider(provider);
    m_keyField->setVisible(usesAPIKey(provider));
    m_baseURLRow->setVisible(provider == AIProviderType::ollama);
}

void OnboardingView::providerChanged() {
    // Only a change made while the AI step is shown sets the model; the step's opening value does not.
    if (m_currentStep != aiProvider || !m_providerPicker)
        return;
    showProvider();
    m_keyField->fill();
    // Ollama has no fixed list: its model stays as it is.
    if (const auto model = defaultModel(m_settings.aiProvider()))
        m_settings.setAiModel(model->id);
}

void OnboardingView::buildPersona(QVBoxLayout* column) {
    addHeader(column, QStringLiteral("person.text.rectangle"), 48, NuvraTheme::accent(), persona);
    QVBoxLayout* inner = innerColumn(column, 10, 16);

    m_personaField = new QPlainTextEdit;
    m_personaField->setObjectName(QStringLiteral("personaField"));
    m_personaField->setPlaceholderText(QStringLiteral("e.g. Product Manager at a SaaS startup"));
    m_personaField->setTabChangesFocus(true);
    {
        const QScopedValueRollback filling(m_fillingPersona, true);
        m_personaField->setPlainText(m_settings.copilotPersona());
    }
    SettingsTabPage::fitLines(m_personaField, personaMinimumLines, personaMaximumLines);
    connect(m_personaField, &QPlainTextEdit::textChanged, this, [this] {
        SettingsTabPage::fitLines(m_personaField, personaMinimumLines, personaMaximumLines);
        if (!m_fillingPersona)
            m_settings.setCopilotPersona(m_personaField->toPlainText());
    });
    inner->addWidget(m_personaField);

    auto* keywords = new QLineEdit(m_settings.copilotFocusKeywords());
    keywords->setObjectName(QStringLiteral("focusKeywordsField"));
    keywords->setPlaceholderText(QStringLiteral("Focus keywords (comma-separated, optional)"));
    SettingsTabPage::scaleFont(keywords, SettingsTabPage::calloutScale);
    connect(keywords, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_settings.setCopilotFocusKeywords(text); });
    inner->addWidget(keywords);
    inner->addWidget(
        tertiaryCaption(QStringLiteral("You can update this anytime in Settings > AI > Copilot Persona.")));
}

void OnboardingView::buildDone(QVBoxLayout* column) {
    addHeader(column, QStringLiteral("checkmark.circle.fill"), 48, NuvraTheme::green(), done);
    auto* tips = new QVBoxLayout;
    tips->setSpacing(8);
    tips->setContentsMargins(0, 8, 0, 0);
    const struct {
        const char* shortcut;
        const char* text;
    } rows[] = {{"Ctrl+Shift+K", "Start or stop recording from anywhere"},
                {"Shortcuts", "Fully customizable in Settings > Shortcuts"},
                {"Tray", "Quick status and controls in your tray"},
                {"Templates", "Pick 1:1, standup, etc. for tailored AI prompts"}};
    for (const auto& row : rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        auto* keys = new KeyCapGroup(shortcutDisplayParts(QString::fromLatin1(row.shortcut)));
        keys->setObjectName(QStringLiteral("tipKeys"));
        auto* frame = new QWidget;
        frame->setMinimumWidth(tipKeysMinimumWidth);
        auto* frameLayout = new QHBoxLayout(frame);
        frameLayout->setContentsMargins(0, 0, 0, 0);
        frameLayout->addWidget(keys, 0, Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(frame);
        QLabel* label = SettingsTabPage::calloutLabel(QString::fromUtf8(row.text));
        label->setObjectName(QStringLiteral("tipText"));
        StyleKit::setTextColor(label, TextRole::secondary);
        line->addWidget(label, 1);
        tips->addLayout(line);
    }
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addLayout(tips);
    centred->addStretch(1);
    column->addLayout(centred);
}

void OnboardingView::showFolder() {
    if (m_folderLabel)
        MeetingsFolderChooser::showFolder(m_folderLabel, m_settings);
}

} // namespace nuvra
