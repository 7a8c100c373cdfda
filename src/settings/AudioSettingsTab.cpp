/*
 * Builds the audio page of the settings window and keeps its controls in step with the settings
 * store. Data goes round in a circle: a user's edit is written straight to the store, and the
 * store's change signals call the fill methods, which read the value back into the widgets. Fills
 * must therefore not set off the handlers that write. Two lookups are asynchronous: the input
 * devices, read again whenever the page is shown, and the speech model for the chosen language.
 * Their results arrive later and switch the microphone page or the caption.
 */
#include "settings/AudioSettingsTab.h"

#include "core/AppSettings.h"
#include "core/BackgroundJob.h"
#include "engine/AudioRecorder.h"
#include "engine/SpeechModel.h"
#include "settings/ElidedPathLabel.h"
#include "settings/InputDeviceLoader.h"
#include "settings/SettingsLog.h"
#include "ui/StyleKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace nuvra {

namespace {

const ComponentLog console = settingsLog("AudioSettings");

// The pages of the Microphone section.
constexpr int loadingPage = 0;
constexpr int pickerPage = 1;
constexpr int failedPage = 2;

void makeSmall(QPushButton* button) {
    SettingsTabPage::scaleFont(button, SettingsTabPage::captionScale);
}

} // namespace

// Built on the first call and shared by reference afterwards. The label is what the picker shows;
// the identifier is what gets stored and what fillLanguage searches for. Changing an identifier
// would leave settings that hold the old one without a matching row.
const QList<AudioSettingsTab::Language>& AudioSettingsTab::languages() {
    static const QList<Language> list{
        {QStringLiteral("English (US)"), QStringLiteral("en-US")},
        {QStringLiteral("English (UK)"), QStringLiteral("en-GB")},
        {QStringLiteral("English (AU)"), QStringLiteral("en-AU")},
        {QStringLiteral("Spanish"), QStringLiteral("es-ES")},
        {QStringLiteral("French"), QStringLiteral("fr-FR")},
        {QStringLiteral("German"), QStringLiteral("de-DE")},
        {QStringLiteral("Italian"), QStringLiteral("it-IT")},
        {QStringLiteral("Portuguese (BR)"), QStringLiteral("pt-BR")},
        {QStringLiteral("Japanese"), QStringLiteral("ja-JP")},
        {QStringLiteral("Korean"), QStringLiteral("ko-KR")},
        {QStringLiteral("Chinese (Mandarin)"), QStringLiteral("zh-CN")},
        {QStringLiteral("Dutch"), QStringLiteral("nl-NL")},
        {QStringLiteral("Russian"), QStringLiteral("ru-RU")},
        {QStringLiteral("Arabic"), QStringLiteral("ar-SA")},
        {QStringLiteral("Hindi"), QStringLiteral("hi-IN")},
        {QStringLiteral("Turkish"), QStringLiteral("tr-TR")},
        {QStringLiteral("Polish"), QStringLiteral("pl-PL")},
        {QStringLiteral("Swedish"), QStringLiteral("sv-SE")},
    };
    return list;
}

AudioSettingsTab::AudioSettingsTab(const SettingsDependencies& dependencies, QWidget* parent)
    : SettingsTabPage(parent)
    , m_dependencies(dependencies) {
    setObjectName(QStringLiteral("AudioSettingsTab"));
    AppSettings& settings = m_dependencies.settings;
    // The reader may end after the tab has gone; its list then goes nowhere.
    m_deviceLoader = new InputDeviceLoader(m_dependencies.audioSystem, this);
    connect(m_deviceLoader, &InputDeviceLoader::loaded, this, &AudioSettingsTab::devicesArrived);

    // Microphone: one of loading, the picker, or the failure row.
    QVBoxLayout* microphone = addSection(QStringLiteral("Microphone"), QStringLiteral("microphoneSection"));
    m_microphone = new QStackedWidget;
    m_microphone->setObjectName(QStringLiteral("microphoneStates"));
    QLabel* loading = calloutLabel(QStringLiteral("Loading devices..."));
    loading->setObjectName(QStringLiteral("loadingDevicesLabel"));
    StyleKit::setTextColor(loading, TextRole::secondary);
    // The page constants serve both as insertion positions here and as indexes in
    // showMicrophoneState, so the pages must go in as 0, 1, 2. QStackedWidget appends a page whose
    // position is out of range: inserting failedPage first would put it at 0, and the wrong state
    // would show.
    m_microphone->insertWidget(loadingPage, loading);

    auto* pickerPageWidget = new QWidget;
    m_devicePicker = new QComboBox;
    m_devicePicker->setObjectName(QStringLiteral("inputDevicePicker"));
    // The width follows a fixed 24 characters instead of the longest entry, so a long device name
    // cannot stretch the page.
    m_devicePicker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_devicePicker->setMinimumContentsLength(24);
    auto* deviceTitle = new QLabel(QStringLiteral("Input Device"));
    deviceTitle->setBuddy(m_devicePicker);
    auto* pickerRow = spacedRow(deviceTitle, m_devicePicker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerPageWidget->setLayout(pickerRow);
    m_microphone->insertWidget(pickerPage, pickerPageWidget);

    auto* failedPageWidget = new QWidget;
    m_retryButton = new QPushButton(QStringLiteral("Retry"));
    m_retryButton->setObjectName(QStringLiteral("retryButton"));
    makeSmall(m_retryButton);
    QLabel* failed = calloutLabel(QStringLiteral("Using system default microphone"));
    failed->setObjectName(QStringLiteral("systemDefaultLabel"));
    failedPageWidget->setLayout(spacedRow(failed, m_retryButton));
    m_microphone->insertWidget(failedPage, failedPageWidget);
    microphone->addWidget(m_microphone);
    connect(m_retryButton, &QPushButton::clicked, this, &AudioSettingsTab::loadDevices);
    // activated comes from the user's choice only; filling selects without it.
    connect(m_devicePicker, &QComboBox::activated, this, [this](int index) {
        // The "System Default" row carries no data, so its QVariant is invalid and the stored
        // choice becomes nullopt. A device row gives its id as a string.
        const QVariant id = m_devicePicker->itemData(index);
        m_dependencies.settings.setSelectedMicID(id.isValid() ? std::optional<QString>(id.toString())
                                                              : std::nullopt);
    });

    // Speaker Detection
    QVBoxLayout* speakers = addSection(QStringLiteral("Speaker Detection"), QStringLiteral("speakerSection"));
    m_singleSpeaker = new QCheckBox(QStringLiteral("Single Speaker Mode"));
    m_singleSpeaker->setObjectName(QStringLiteral("singleSpeakerBox"));
    speakers->addWidget(m_singleSpeaker);
    speakers->addWidget(captionLabel(QStringLiteral(
        "Disables speaker diarization. All transcript segments are labeled as one speaker. Useful for "
        "training sessions or lectures with a single presenter.")));
    // clicked comes from the user only; filling sets the state without it.
    connect(m_singleSpeaker, &QCheckBox::clicked, this,
            [this](bool on) { m_dependencies.settings.setSingleSpeakerMode(on); });

    // Silence Detection: stored and shown; nothing acts on it.
    QVBoxLayout* silence = addSection(QStringLiteral("Silence Detection"), QStringLiteral("silenceSection"));
    m_silence = new QSpinBox;
    m_silence->setObjectName(QStringLiteral("silenceStepper"));
    // Setting the range can move the box from its initial 0 to the lower bound and emit
    // valueChanged. The handler is connected further down, so that change is not written to the
    // store; keep this order.
    m_silence->setRange(shortestSilence, longestSilence);
    m_silence->setSingleStep(silenceStep);
    m_silence->setSuffix(QStringLiteral("s"));
    m_silence->setKeyboardTracking(false);
    // A stepper: the arrows and the arrow keys change it, typing does not.
    if (auto* field = m_silence->findChild<QLineEdit*>())
        field->setReadOnly(true);
    m_silence->setAlignment(Qt::AlignRight);
    auto* silenceTitle = new QLabel(QStringLiteral("Auto-stop after silence:"));
    silenceTitle->setBuddy(m_silence);
    silence->addLayout(spacedRow(silenceTitle, m_silence));
    // Filling sets the value with signals blocked, so each change that arrives is the user's.
    connect(m_silence, &QSpinBox::valueChanged, this,
            [this](int seconds) { m_dependencies.settings.setSilenceStopSeconds(seconds); });

    // Audio Recording
    QVBoxLayout* recording =
        addSection(QStringLiteral("Audio Recording"), QStringLiteral("audioRecordingSection"));
    m_audioRecording = new QCheckBox(QStringLiteral("Save audio recording"));
    m_audioRecording->setObjectName(QStringLiteral("audioRecordingBox"));
    recording->addWidget(m_audioRecording);
    recording->addWidget(
        captionLabel(QStringLiteral("Saves audio alongside the transcript for playback in meeting review.")));
    // The label and button sit in a widget of their own so that fillAudioRecording can show or
    // hide them together.
    m_audioFolderRow = new QWidget;
    m_audioFolderRow->setObjectName(QStringLiteral("audioFolderRow"));
    m_audioFolderLabel = new ElidedPathLabel(1);
    m_audioFolderLabel->setObjectName(QStringLiteral("audioFolderLabel"));
    scaleFont(m_audioFolderLabel, captionScale);
    StyleKit::setTextColor(m_audioFolderLabel, TextRole::secondary);
    m_audioFolderButton = new QPushButton(QStringLiteral("Choose..."));
    m_audioFolderButton->setObjectName(QStringLiteral("chooseAudioFolderButton"));
    makeSmall(m_audioFolderButton);
    auto* folderRow = new QHBoxLayout(m_audioFolderRow);
    folderRow->setContentsMargins(0, 0, 0, 0);
    // The stretch gives the path the spare width, while the button keeps its own size.
    folderRow->addWidget(m_audioFolderLabel, 1);
    folderRow->addWidget(m_audioFolderButton);
    recording->addWidget(m_audioFolderRow);
    m_suggestionSound = new QCheckBox(QStringLiteral("Suggestion notification sound"));
    m_suggestionSound->setObjectName(QStringLiteral("suggestionSoundBox"));
    recording->addWidget(m_suggestionSound);
    // The folder row is not shown or hidden here. It follows audioRecordingEnabledChanged, so a
    // change made elsewhere has the same effect as a click.
    connect(m_audioRecording, &QCheckBox::clicked, this,
            [this](bool on) { m_dependencies.settings.setAudioRecordingEnabled(on); });
    connect(m_suggestionSound, &QCheckBox::clicked, this,
            [this](bool on) { m_dependencies.settings.setSuggestionSoundEnabled(on); });
    connect(m_audioFolderButton, &QPushButton::clicked, this, &AudioSettingsTab::chooseAudioFolder);

    // Language
    QVBoxLayout* language = addSection(QStringLiteral("Language"), QStringLiteral("languageSection"));
    m_languagePicker = new QComboBox;
    m_languagePicker->setObjectName(QStringLiteral("speechLanguagePicker"));
    // Adding the first entry to an empty combo box selects it, but without emitting activated, so
    // English is not stored by accident. fillLanguage selects the stored language at the end of
    // the constructor.
    for (const Language& entry : languages())
        m_languagePicker->addItem(entry.label, entry.identifier);
    auto* languageTitle = new QLabel(QStringLiteral("Speech Recognition"));
    languageTitle->setBuddy(m_languagePicker);
    language->addLayout(spacedRow(languageTitle, m_languagePicker));
    m_noModelCaption = captionLabel(QStringLiteral(
        "No speech model for this language is installed: recordings keep their audio but get no live "
        "transcript."));
    m_noModelCaption->setObjectName(QStringLiteral("noSpeechModelCaption"));
    // Hidden explicitly, so that it does not appear with the page before the first model check has
    // answered.
    m_noModelCaption->hide();
    language->addWidget(m_noModelCaption);
    connect(m_languagePicker, &QComboBox::activated, this, [this](int index) {
        m_dependencies.settings.setSpeechLanguage(m_languagePicker->itemData(index).toString());
    });

    // Connected once the widgets exist, because the fill methods use them without a null check.
    connect(&settings, &AppSettings::selectedMicIDChanged, this, &AudioSettingsTab::fillSelectedDevice);
    connect(&settings, &AppSettings::singleSpeakerModeChanged, this, &AudioSettingsTab::fillSingleSpeaker);
    connect(&settings, &AppSettings::silenceStopSecondsChanged, this, &AudioSettingsTab::fillSilence);
    connect(&settings, &AppSettings::audioRecordingEnabledChanged, this,
            &AudioSettingsTab::fillAudioRecording);
    connect(&settings, &AppSettings::audioStoragePathChanged, this, &AudioSettingsTab::fillAudioFolder);
    connect(&settings, &AppSettings::suggestionSoundEnabledChanged, this,
            &AudioSettingsTab::fillSuggestionSound);
    connect(&settings, &AppSettings::speechLanguageChanged, this, &AudioSettingsTab::fillLanguage);
    // The change signals report later changes only, so the values already stored are filled in by
    // hand here. The device list is not requested yet; showEvent does that.
    showMicrophoneState();
    fillSingleSpeaker();
    fillSilence();
    fillAudioRecording();
    fillAudioFolder();
    fillSuggestionSound();
    fillLanguage();
}

// Loading on each show, rather than once in the constructor, lets a microphone plugged in while
// the page was hidden appear when the user returns.
void AudioSettingsTab::showEvent(QShowEvent* event) {
    SettingsTabPage::showEvent(event);
    loadDevices();
}

// Runs for each show and for Retry. The failure flag is cleared first so that the failure row
// gives way at once. A list from an earlier load is kept, so the picker stays usable while the new
// one is read; without one the loading text shows.
void AudioSettingsTab::loadDevices() {
    m_micLoadFailed = false;
    showMicrophoneState();
    m_deviceLoader->load();
}

// An empty list counts as a failure and leaves the previous list in place. Either way
// devicesLoaded is emitted last, when the page already shows the result.
void AudioSettingsTab::devicesArrived(const QList<AudioCapture::InputDevice>& devices) {
    if (devices.isEmpty()) {
        console.info() << "No input device found";
        m_micLoadFailed = true;
    } else {
        m_availableMics = devices;
        fillDevicePicker();
    }
    showMicrophoneState();
    Q_EMIT devicesLoaded();
}

// Failure is tested first because an older list may still be held. If one load finds two devices
// and the next finds none, the failure row shows; Retry clears the flag and the picker returns
// with those two until the answer arrives.
void AudioSettingsTab::showMicrophoneState() {
    if (m_micLoadFailed)
        m_microphone->setCurrentIndex(failedPage);
    else if (m_availableMics.isEmpty())
        m_microphone->setCurrentIndex(loadingPage);
    else
        m_microphone->setCurrentIndex(pickerPage);
}

void AudioSettingsTab::fillDevicePicker() {
    const QSignalBlocker quiet(m_devicePicker);
    m_devicePicker->clear();
    // Must stay the first row and have no data: fillSelectedDevice uses index 0 for "nothing
    // stored", and the activated handler turns missing data into nullopt.
    m_devicePicker->addItem(QStringLiteral("System Default"));
    for (const AudioCapture::InputDevice& device : m_availableMics)
        m_devicePicker->addItem(device.name, device.id);
    // clear() lost the selection, so it is restored from the store. The blocker inside that call
    // puts back the state it found, so signals stay blocked until this method ends.
    fillSelectedDevice();
}

// With the rows System Default, "a" and "b", a stored "b" selects index 2 and no stored id selects
// 0. For a stored "c", findData returns -1, which makes the combo box show its placeholder.
void AudioSettingsTab::fillSelectedDevice() {
    const QSignalBlocker quiet(m_devicePicker);
    const std::optional<QString> selected = m_dependencies.settings.selectedMicID();
    // A stored device that is not connected now stays stored; the picker then shows no choice.
    const int index = selected ? m_devicePicker->findData(*selected) : 0;
    m_devicePicker->setPlaceholderText(QStringLiteral("Unavailable Device"));
    m_devicePicker->setCurrentIndex(index);
}

void AudioSettingsTab::fillSingleSpeaker() {
    m_singleSpeaker->setChecked(m_dependencies.settings.singleSpeakerMode());
}

void AudioSettingsTab::fillSilence() {
    // Without the blocker, setValue would emit valueChanged and the clamped number would overwrite
    // the stored one. The clamp works on 64 bits before the cast to int, so a huge stored value
    // lands on the upper end instead of wrapping.
    const QSignalBlocker quiet(m_silence);
    // A stored value outside the range shows at the nearest end and stays stored as it is.
    m_silence->setValue(int(
        std::clamp<qint64>(m_dependencies.settings.silenceStopSeconds(), shortestSilence, longestSilence)));
}

void AudioSettingsTab::fillAudioRecording() {
    const bool enabled = m_dependencies.settings.audioRecordingEnabled();
    m_audioRecording->setChecked(enabled);
    m_audioFolderRow->setVisible(enabled);
}

void AudioSettingsTab::fillAudioFolder() {
    const QString path = m_dependencies.settings.audioStoragePath();
    if (!path.isEmpty()) {
        m_audioFolderLabel->setText(path);
        return;
    }
    // The folder the recordings really go to, so the user can find them; the home folder as "~".
    QString folder = QDir::cleanPath(AudioRecorder::defaultFolder());
    // The slash in the comparison keeps a sibling such as "/home/user2" from matching the home
    // "/home/user". For that home, "/home/user/Music/Calls" becomes "~/Music/Calls (default)", as
    // mid() keeps the slash after the home part.
    const QString home = QDir::homePath();
    if (folder.startsWith(home + QLatin1Char('/')))
        folder = QStringLiteral("~") + folder.mid(home.size());
    m_audioFolderLabel->setText(folder + QStringLiteral(" (default)"));
}

void AudioSettingsTab::fillSuggestionSound() {
    m_suggestionSound->setChecked(m_dependencies.settings.suggestionSoundEnabled());
}

void AudioSettingsTab::fillLanguage() {
    const QSignalBlocker quiet(m_languagePicker);
    const QString stored = m_dependencies.settings.speechLanguage();
    // A stored locale that is not offered stays stored; the picker names it without choosing one.
    m_languagePicker->setPlaceholderText(stored);
    m_languagePicker->setCurrentIndex(m_languagePicker->findData(stored));
    // Runs on the initial fill and on each language change, so the caption always belongs to the
    // stored language, even one the picker does not offer.
    checkSpeechModel();
}

void AudioSettingsTab::checkSpeechModel() {
    // Checks can finish out of order. If check 2 for German answers after check 3 for French has
    // started, 2 no longer equals the counter and its result is dropped. The caption keeps its
    // last state until the newest check answers.
    const quint64 check = ++m_modelChecks;
    const QString language = m_dependencies.settings.speechLanguage();
    // The model folders are read off the main thread; only the newest check shows.
    BackgroundJob::run([language] { return bool(SpeechModel::find(language)); }, this,
                       [this, check](bool found) {
                           if (check == m_modelChecks)
                               m_noModelCaption->setVisible(!found);
                       });
}

// The dialog is opened without waiting: open() returns at once, the choice comes through accepted,
// and the dialog deletes itself when closed. Cancelling changes nothing.
void AudioSettingsTab::chooseAudioFolder() {
    auto* dialog = new QFileDialog(window(), QStringLiteral("Choose Audio Folder"));
    dialog->setObjectName(QStringLiteral("audioFolderDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setWindowModality(Qt::WindowModal);
    if (const auto current = m_dependencies.settings.resolvedAudioStorageURL())
        dialog->setDirectory(current->toLocalFile());
    // The dialog's parent is the window, so it may outlive the tab. The raw dialog pointer is
    // valid in the handler, since the dialog itself is emitting the signal.
    const QPointer<AudioSettingsTab> tab(this);
    connect(dialog, &QFileDialog::accepted, this, [tab, dialog] {
        const QList<QUrl> urls = dialog->selectedUrls();
        if (!tab || urls.isEmpty())
            return;
        // The label is not updated here; it follows audioStoragePathChanged.
        tab->m_dependencies.settings.setAudioStorageURL(urls.first());
        console.info() << "Audio folder chosen";
    });
    dialog->open();
}

} // namespace nuvra
