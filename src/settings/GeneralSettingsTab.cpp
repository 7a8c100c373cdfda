/*
 * Builds the page's controls once, in the constructor, and then fills them from the settings
 * store. The folder label, the two button groups and the text size each have a fill method, which
 * runs at the end of construction and again on the store's change signals. Edits go the other way,
 * through the store's setters or the folder chooser. The directions stay apart because the groups
 * report clicks only and the slider is filled with its signals blocked. Button ids and slider
 * steps carry the values: an enum cast to int, or ten times the multiplier.
 */
#include "settings/GeneralSettingsTab.h"

#include "core/AppSettings.h"
#include "settings/ElidedPathLabel.h"
#include "settings/MeetingsFolderChooser.h"
#include "ui/StyleKit.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace nuvra {

namespace {

constexpr int textSizeSymbolSide = 16;

} // namespace

GeneralSettingsTab::GeneralSettingsTab(const SettingsDependencies& dependencies, QWidget* parent)
    : SettingsTabPage(parent)
    , m_dependencies(dependencies) {
    setObjectName(QStringLiteral("GeneralSettingsTab"));
    AppSettings& settings = m_dependencies.settings;

    // Meetings Folder
    QVBoxLayout* folder =
        addSection(QStringLiteral("Meetings Folder"), QStringLiteral("meetingsFolderSection"));
    m_folderLabel = new ElidedPathLabel(2);
    m_folderLabel->setObjectName(QStringLiteral("folderLabel"));
    scaleFont(m_folderLabel, calloutScale);
    m_chooseButton = new QPushButton(QStringLiteral("Choose..."));
    m_chooseButton->setObjectName(QStringLiteral("chooseFolderButton"));
    auto* folderRow = new QHBoxLayout;
    // The stretch gives the path all the width that the button leaves, so it is shortened no more
    // than it has to be.
    folderRow->addWidget(m_folderLabel, 1);
    folderRow->addWidget(m_chooseButton, 0, Qt::AlignVCenter);
    folder->addLayout(folderRow);
    folder->addWidget(
        captionLabel(QStringLiteral("Transcripts are saved as Markdown files in this folder.")));
    connect(m_chooseButton, &QPushButton::clicked, this, &GeneralSettingsTab::chooseFolder);

    // Defaults
    QVBoxLayout* defaults = addSection(QStringLiteral("Defaults"), QStringLiteral("defaultsSection"));
    auto* modeRow = new QHBoxLayout;
    auto* modeTitle = new QLabel(QStringLiteral("Default Capture Mode"));
    modeRow->addWidget(modeTitle, 0, Qt::AlignTop);
    modeRow->addStretch(1);
    auto* modeColumn = new QVBoxLayout;
    m_captureMode = new QButtonGroup(this);
    m_captureMode->setObjectName(QStringLiteral("captureModeGroup"));
    // The order here is the order on the page. The label in lower case also starts the button's
    // object name, as in "callModeButton", so rewording a label renames its button.
    const struct {
        CaptureMode mode;
        QString label;
        QString symbol;
    } modes[] = {{CaptureMode::call, QStringLiteral("Call"), QStringLiteral("phone.fill")},
                 {CaptureMode::memo, QStringLiteral("Memo"), QStringLiteral("mic.fill")}};
    for (const auto& mode : modes) {
        auto* button = new QRadioButton(mode.label);
        button->setObjectName(mode.label.toLower() + QStringLiteral("ModeButton"));
        StyleKit::setSymbol(button, mode.symbol, TextRole::primary);
        // The enum value serves as the button's id: idClicked hands it back and fillCaptureMode()
        // looks the button up by it. No enumerator may be -1, for which QButtonGroup would assign
        // an id of its own.
        m_captureMode->addButton(button, int(mode.mode));
        modeColumn->addWidget(button);
    }
    // The button is looked up in the group, so this has to come after the loop that adds it.
    modeTitle->setBuddy(m_captureMode->button(int(CaptureMode::call)));
    modeRow->addLayout(modeColumn);
    defaults->addLayout(modeRow);
    // idClicked comes from the user only; filling checks buttons without it.
    connect(m_captureMode, &QButtonGroup::idClicked, this,
            [this](int id) { m_dependencies.settings.setCaptureMode(CaptureMode(id)); });

    // Appearance
    QVBoxLayout* appearance = addSection(QStringLiteral("Appearance"), QStringLiteral("appearanceSection"));
    auto* segments = new QHBoxLayout;
    // Without a gap the three buttons read as one segmented control.
    segments->setSpacing(0);
    m_theme = new QButtonGroup(this);
    m_theme->setObjectName(QStringLiteral("themeGroup"));
    const struct {
        AppearanceMode mode;
        QString label;
    } themes[] = {{AppearanceMode::system, QStringLiteral("System")},
                  {AppearanceMode::light, QStringLiteral("Light")},
                  {AppearanceMode::dark, QStringLiteral("Dark")}};
    for (const auto& theme : themes) {
        QToolButton* segment = segmentButton(theme.label);
        segment->setObjectName(theme.label.toLower() + QStringLiteral("ThemeButton"));
        // As with the capture mode, the id is the enum value, and fillTheme() finds the segment by
        // it.
        m_theme->addButton(segment, int(theme.mode));
        segments->addWidget(segment);
    }
    auto* themeRow = new QHBoxLayout;
    auto* themeTitle = new QLabel(QStringLiteral("Theme"));
    themeTitle->setBuddy(m_theme->button(int(AppearanceMode::system)));
    themeRow->addWidget(themeTitle);
    themeRow->addStretch(1);
    themeRow->addLayout(segments);
    appearance->addLayout(themeRow);
    // The store's setter puts the mode into effect for the whole application.
    connect(m_theme, &QButtonGroup::idClicked, this,
            [this](int id) { m_dependencies.settings.setAppearanceMode(AppearanceMode(id)); });

    // Display
    QVBoxLayout* display = addSection(QStringLiteral("Display"), QStringLiteral("displaySection"));
    m_percent = new QLabel;
    m_percent->setObjectName(QStringLiteral("textSizePercentLabel"));
    // Starts from the label's own font, so that its size is kept and only the family changes.
    // Digits of equal width keep the text from shifting while the percentage changes, and the
    // style hint steers Qt to a similar font where the family is not found.
    QFont digits = m_percent->font();
    digits.setStyleHint(QFont::Monospace);
    digits.setFamily(QStringLiteral("monospace"));
    m_percent->setFont(digits);
    StyleKit::setTextColor(m_percent, TextRole::secondary);
    auto* textSizeTitle = new QLabel(QStringLiteral("Text Size"));
    display->addLayout(spacedRow(textSizeTitle, m_percent));
    auto* sliderRow = new QHBoxLayout;
    sliderRow->setSpacing(8);
    m_textSize = new QSlider(Qt::Horizontal);
    m_textSize->setObjectName(QStringLiteral("textSizeSlider"));
    textSizeTitle->setBuddy(m_textSize);
    // Steps 8 to 16 stand for multipliers from 0.8 to 1.6. Setting the range moves a new slider
    // from 0 to 8 and emits valueChanged, so the connection that writes to the store has to be
    // made after this line; otherwise opening the tab would store 0.8.
    m_textSize->setRange(smallestTextStep, largestTextStep);
    m_textSize->setSingleStep(1);
    m_textSize->setPageStep(1);
    m_textSize->setTickPosition(QSlider::TicksBelow);
    m_textSize->setTickInterval(1);
    sliderRow->addWidget(StyleKit::symbolLabel(QStringLiteral("textformat.size.smaller"), TextRole::secondary,
                                               textSizeSymbolSide, this));
    sliderRow->addWidget(m_textSize, 1);
    sliderRow->addWidget(StyleKit::symbolLabel(QStringLiteral("textformat.size.larger"), TextRole::secondary,
                                               textSizeSymbolSide, this));
    display->addLayout(sliderRow);
    display->addWidget(
        captionLabel(QStringLiteral("Adjusts text in transcript, copilot, and compact views.")));
    // Filling moves the slider with its signals blocked, so every value change that arrives here is
    // the user's; the multiplier is the step itself over ten, never a sum of tenths.
    connect(m_textSize, &QSlider::valueChanged, this,
            [this](int step) { m_dependencies.settings.setTextSizeMultiplier(step / 10.0); });

    // The folder shown depends on two settings, so a change of either refills the label.
    connect(&settings, &AppSettings::vaultPathChanged, this, &GeneralSettingsTab::fillFolder);
    connect(&settings, &AppSettings::meetingsSubfolderChanged, this, &GeneralSettingsTab::fillFolder);
    connect(&settings, &AppSettings::captureModeChanged, this, &GeneralSettingsTab::fillCaptureMode);
    connect(&settings, &AppSettings::appearanceModeChanged, this, &GeneralSettingsTab::fillTheme);
    connect(&settings, &AppSettings::textSizeMultiplierChanged, this, &GeneralSettingsTab::fillTextSize);
    // The signals report later changes only; the values already stored are read here.
    fillFolder();
    fillCaptureMode();
    fillTheme();
    fillTextSize();
}

// The multiplier need not be a whole step: 1.256 reads as "125%", because the fraction is dropped
// and not rounded. The guard takes the multiplier's sign so that it pushes away from zero on both
// sides, and -0.29 gives "-29%".
QString GeneralSettingsTab::percentText(double multiplier) {
    // A step's tenth is not exact in binary (1.1 × 100 is 110.00000000000001, 0.29 × 100 just under
    // 29): the guard keeps a value that is meant whole from dropping a percent.
    const double percent = std::trunc(multiplier * 100.0 + (multiplier >= 0 ? 1e-9 : -1e-9));
    // The cast to an integer prints the number without a decimal point or an exponent.
    return QString::number(qint64(percent)) + QLatin1Char('%');
}

void GeneralSettingsTab::showEvent(QShowEvent* event) {
    // Whether the folder exists is read again: it may have appeared or gone since.
    fillFolder();
    SettingsTabPage::showEvent(event);
}

void GeneralSettingsTab::chooseFolder() {
    // The label is refilled through this callback as well as by the store's change signals.
    MeetingsFolderChooser::open(this, m_dependencies.settings, this, [this] { fillFolder(); });
}

void GeneralSettingsTab::fillFolder() {
    MeetingsFolderChooser::showFolder(m_folderLabel, m_dependencies.settings);
}

void GeneralSettingsTab::fillCaptureMode() {
    // A stored mode that has no button gives null here, and the group then keeps its present
    // choice.
    if (QAbstractButton* button = m_captureMode->button(int(m_dependencies.settings.captureMode())))
        button->setChecked(true);
}

void GeneralSettingsTab::fillTheme() {
    if (QAbstractButton* button = m_theme->button(int(m_dependencies.settings.appearanceMode())))
        button->setChecked(true);
}

void GeneralSettingsTab::fillTextSize() {
    const double multiplier = m_dependencies.settings.textSizeMultiplier();
    // Set before the early return, so that the percentage follows a drag: moving to step 12 stores
    // 1.2, and the store's change signal brings "120%" back here.
    m_percent->setText(percentText(multiplier));
    // While the user holds the slider, it stays where the hand is.
    if (m_textSize->isSliderDown())
        return;
    // Without the blocker, setValue would emit valueChanged and the rounded step would replace the
    // stored value: 1.25 gives 12.5, which rounds to step 13 and would be stored as 1.3, and 2.0
    // would be cut to 1.6.
    const QSignalBlocker quiet(m_textSize);
    // A stored value outside the steps shows at the nearest end and stays stored as it is.
    m_textSize->setValue(std::clamp(int(std::lround(multiplier * 10.0)), smallestTextStep, largestTextStep));
}

} // namespace nuvra
