/*
 * Builds the AI page of the settings window and keeps it in step with the settings store in both
 * directions. The constructor builds the sections, fills them from the store and then connects to
 * the store's signals. After that a user's edit is written to the store, and the store's change
 * signals run the show methods that redraw the widgets. To keep this from going round in circles,
 * redrawing either blocks a widget's signals, uses signals that come from the user alone, or sets
 * a flag. Ollama's model list is fetched asynchronously, and live chat is switched on only after
 * its disclosure has been accepted.
 */
#include "settings/AISettingsTab.h"

#include "core/AppSettings.h"
#include "core/ConsentStore.h"
#include "settings/APIKeyField.h"
#include "settings/LiveChatDisclosureView.h"
#include "settings/ProviderHintRow.h"
#include "ui/NuvraTheme.h"
#include "ui/Sheet.h"
#include "ui/StyleKit.h"
#include "ui/SymbolIcon.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace nuvra {

namespace {

// Seconds. The steps are counted from the minimum, so the maximum has to lie a whole number of
// steps above it: 10 + 22 * 5 = 120.
constexpr int intervalMinimum = 10;
constexpr int intervalMaximum = 120;
constexpr int intervalStep = 5;
constexpr int autoArchiveMaximum = 10;
constexpr int personaMinimumLines = 3;
constexpr int personaMaximumLines = 6;

const QString notConnectedText = QStringLiteral("Not connected — is Ollama running?");

// The titled section whose content column this is, to show or hide it whole.
QGroupBox* groupOf(QVBoxLayout* content) {
    // The cast gives null when the column does not sit directly in a group box. The callers keep
    // the result and use it unchecked in showProvider.
    return qobject_cast<QGroupBox*>(content->parentWidget());
}

} // namespace

// All sections are built before the first show call, because showProvider reaches into the key,
// Ollama and model sections as well as its own. The store is connected last, so none of its
// signals can arrive while the widgets are half filled.
AISettingsTab::AISettingsTab(const SettingsDependencies& dependencies, QWidget* parent)
    : SettingsTabPage(parent)
    , m_settings(dependencies.settings) {
    setObjectName(QStringLiteral("AISettingsTab"));
    buildProviderSection();
    buildKeySection();
    buildOllamaSection();
    buildModelSection();
    buildSuggestionsSection();
    buildPersonaSection();
    buildLiveChatSection();

    showProvider();
    showInterval();
    showVerbosity();
    showAutoArchive();
    {
        // QPlainTextEdit sends textChanged for changes made in code too. Without the flag this
        // fill would count as a user's edit and be written back to the store.
        const QScopedValueRollback filling(m_fillingPersona, true);
        m_personaField->setPlainText(m_settings.copilotPersona());
    }
    m_focusKeywordsField->setText(m_settings.copilotFocusKeywords());
    m_baseURLField->setText(m_settings.ollamaBaseURL());
    showPersonaPreview();
    fitPersonaField();
    m_liveChatSwitch->setChecked(m_settings.liveChatEnabled());
    connectStore();
}

AISettingsTab::~AISettingsTab() = default;

QString AISettingsTab::onDeviceNotice() {
    return QStringLiteral(
        "Your transcript data stays on your device. No data is sent to external servers for AI processing.");
}

QString AISettingsTab::providerNotice(const QString& label) {
    // One arg call replaces every %1, so the label appears in all three places.
    return QStringLiteral("When using %1, your meeting transcripts are sent to %1's servers using your API "
                          "key. Review %1's privacy policy before use. Nuvra does not process or store this "
                          "data.")
        .arg(label);
}

QString AISettingsTab::keyPageLinkText(const QUrl& page) {
    return ProviderHintRow::keyPageLinkText(page);
}

void AISettingsTab::buildProviderSection() {
    QVBoxLayout* section = addSection(QStringLiteral("AI Provider"), QStringLiteral("aiProviderSection"));

    m_providerPicker = new QComboBox;
    m_providerPicker->setObjectName(QStringLiteral("providerPicker"));
    m_providerPicker->setIconSize(QSize(16, 16));
    // The rows follow allAIProviderTypes, and showProvider and userPickedProvider turn an index
    // into a type, or back, by that same list. Sorting or filtering the rows here would break
    // both.
    for (const AIProviderType type : allAIProviderTypes())
        m_providerPicker->addItem(SymbolIcon::icon(iconName(type)), displayName(type), rawValue(type));
    // Only a choice of the user's writes; filling the picker from the store does not.
    connect(m_providerPicker, &QComboBox::activated, this, &AISettingsTab::userPickedProvider);
    QLabel* providerTitle = plainLabel(QStringLiteral("Provider"));
    providerTitle->setBuddy(m_providerPicker);
    section->addLayout(spacedRow(providerTitle, m_providerPicker));

    m_hintRow = new ProviderHintRow;
    section->addWidget(m_hintRow);

    m_notice = new QFrame;
    // The style sheet set in showProvider selects the frame by this name; with another name the
    // background would be lost.
    m_notice->setObjectName(QStringLiteral("privacyNotice"));
    auto* notice = new QHBoxLayout(m_notice);
    notice->setContentsMargins(8, 8, 8, 8);
    notice->setSpacing(6);
    m_noticeSymbol = new QLabel;
    m_noticeSymbol->setObjectName(QStringLiteral("noticeSymbol"));
    notice->addWidget(m_noticeSymbol, 0, Qt::AlignTop);
    m_noticeText = captionLabel(QString());
    m_noticeText->setObjectName(QStringLiteral("noticeText"));
    notice->addWidget(m_noticeText, 1);
    section->addWidget(m_notice);
}

void AISettingsTab::buildKeySection() {
    QVBoxLayout* section = addSection(QStringLiteral("API Key"), QStringLiteral("apiKeySection"));
    // Kept so that showProvider can hide the title together with the content.
    m_apiKeySection = groupOf(section);
    m_keyField = new APIKeyField(m_settings);
    m_keyField->setObjectName(QStringLiteral("keyField"));
    m_keyField->setPlaceholderText(QStringLiteral("Enter API key"));
    section->addWidget(m_keyField);
    m_keyError = errorCaption(QStringLiteral("keyError"));
    section->addWidget(m_keyError);

    // A keychain error describes the last attempt, so it goes as soon as the user changes the key.
    connect(m_keyField, &APIKeyField::userEdited, m_keyError, &QWidget::hide);
}

void AISettingsTab::buildOllamaSection() {
    QVBoxLayout* section = addSection(QStringLiteral("Ollama"), QStringLiteral("ollamaSection"));
    m_ollamaSection = groupOf(section);
    m_baseURLField = new QLineEdit;
    m_baseURLField->setObjectName(QStringLiteral("baseURLField"));
    m_baseURLField->setPlaceholderText(QStringLiteral("Base URL"));
    connect(m_baseURLField, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Set before the store is written, because the store's change signal may come back during
        // the call and must already find the field marked as the user's. From then on the handler
        // in connectStore leaves the typed text alone.
        m_baseURLEdited = true;
        m_settings.setOllamaBaseURL(text);
    });
    auto* urlRow = new QHBoxLayout;
    QLabel* urlTitle = plainLabel(QStringLiteral("Base URL"));
    urlTitle->setBuddy(m_baseURLField);
    urlRow->addWidget(urlTitle);
    urlRow->addWidget(m_baseURLField, 1);
    section->addLayout(urlRow);

    auto* refreshRow = new QHBoxLayout;
    m_refreshButton = new QPushButton(QStringLiteral("Refresh Models"));
    m_refreshButton->setObjectName(QStringLiteral("refreshModelsButton"));
    connect(m_refreshButton, &QPushButton::clicked, this, &AISettingsTab::refreshOllamaModels);
    refreshRow->addWidget(m_refreshButton);
    m_refreshSpinner = new QProgressBar;
    m_refreshSpinner->setObjectName(QStringLiteral("refreshSpinner"));
    // An empty range turns the bar into a busy indicator without a percentage, as the length of a
    // refresh is not known.
    m_refreshSpinner->setRange(0, 0);
    m_refreshSpinner->setTextVisible(false);
    m_refreshSpinner->setFixedSize(48, 8);
    m_refreshSpinner->hide();
    refreshRow->addWidget(m_refreshSpinner);
    m_refreshResult = captionLabel(QString());
    m_refreshResult->setObjectName(QStringLiteral("refreshResult"));
    m_refreshResult->hide();
    refreshRow->addWidget(m_refreshResult, 1);
    // Takes the row's free width while the result line is hidden, which the button would take.
    refreshRow->addStretch();
    section->addLayout(refreshRow);
}

void AISettingsTab::buildModelSection() {
    QVBoxLayout* section = addSection(QStringLiteral("Model"), QStringLiteral("modelSection"));
    m_modelPicker = new QComboBox;
    m_modelPicker->setObjectName(QStringLiteral("modelPicker"));
    connect(m_modelPicker, &QComboBox::activated, this, [this](int index) {
        const QString id = m_modelPicker->itemData(index).toString();
        // A row without data gives an empty id, which must not replace the stored model.
        if (!id.isEmpty())
            m_settings.setAiModel(id);
    });
    m_modelTitle = plainLabel(QStringLiteral("Model"));
    m_modelTitle->setBuddy(m_modelPicker);
    section->addLayout(spacedRow(m_modelTitle, m_modelPicker));
    m_noModelsLabel = captionLabel(QStringLiteral("No models found. Make sure Ollama is running."));
    m_noModelsLabel->setObjectName(QStringLiteral("noModelsLabel"));
    section->addWidget(m_noModelsLabel);
}

void AISettingsTab::buildSuggestionsSection() {
    QVBoxLayout* section = addSection(QStringLiteral("Suggestions"), QStringLiteral("suggestionsSection"));

    m_intervalLabel = plainLabel(QString());
    m_intervalLabel->setObjectName(QStringLiteral("intervalLabel"));
    m_intervalSlider = new QSlider(Qt::Horizontal);
    m_intervalSlider->setObjectName(QStringLiteral("intervalSlider"));
    m_intervalSlider->setRange(intervalMinimum, intervalMaximum);
    // The steps apply to the keyboard and to clicks beside the handle; a drag can still stop
    // between them, which userMovedInterval corrects.
    m_intervalSlider->setSingleStep(intervalStep);
    m_intervalSlider->setPageStep(intervalStep);
    // valueChanged does not tell the user's moves from setValue, so showInterval has to block the
    // slider's signals when it shows a stored value.
    connect(m_intervalSlider, &QSlider::valueChanged, this, &AISettingsTab::userMovedInterval);
    m_intervalLabel->setBuddy(m_intervalSlider);
    auto* interval = new QVBoxLayout;
    interval->setSpacing(8);
    interval->addWidget(m_intervalLabel);
    interval->addWidget(m_intervalSlider);
    section->addLayout(interval);

    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_verbosity = new QButtonGroup(this);
    m_verbosity->setExclusive(true);
    const QStringList names{QStringLiteral("Concise"), QStringLiteral("Balanced"),
                            QStringLiteral("Detailed")};
    for (int level = 0; level < names.size(); ++level) {
        QToolButton* segment = segmentButton(names[level]);
        segment->setObjectName(QStringLiteral("verbosity") + names[level]);
        // The button's id is the verbosity level itself: 0 is Concise, 1 Balanced and 2 Detailed.
        // The click handler stores the id, and showVerbosity finds the button by it, so the order
        // of the names fixes the meaning of stored values.
        m_verbosity->addButton(segment, level);
        segments->addWidget(segment);
    }
    // idClicked comes from the user alone.
    connect(m_verbosity, &QButtonGroup::idClicked, this,
            [this](int level) { m_settings.setSuggestionVerbosity(level); });
    auto* verbosityRow = new QHBoxLayout;
    QLabel* verbosityTitle = plainLabel(QStringLiteral("Verbosity"));
    verbosityTitle->setBuddy(m_verbosity->button(0));
    verbosityRow->addWidget(verbosityTitle);
    verbosityRow->addStretch(1);
    verbosityRow->addLayout(segments);
    section->addLayout(verbosityRow);
    section->addWidget(
        captionLabel(QStringLiteral("Controls how much detail AI suggestions include. Concise gives short, "
                                    "punchy notes. Detailed provides fuller context and reasoning.")));

    m_autoArchiveLabel = plainLabel(QString());
    m_autoArchiveLabel->setObjectName(QStringLiteral("autoArchiveLabel"));
    m_autoArchiveSlider = new QSlider(Qt::Horizontal);
    m_autoArchiveSlider->setObjectName(QStringLiteral("autoArchiveSlider"));
    // Zero is a real choice and stands for no archiving; showAutoArchive words it as Never.
    m_autoArchiveSlider->setRange(0, autoArchiveMaximum);
    m_autoArchiveSlider->setSingleStep(1);
    m_autoArchiveSlider->setPageStep(1);
    connect(m_autoArchiveSlider, &QSlider::valueChanged, this,
            [this](int minutes) { m_settings.setAutoArchiveMinutes(minutes); });
    m_autoArchiveLabel->setBuddy(m_autoArchiveSlider);
    auto* archive = new QVBoxLayout;
    archive->setSpacing(8);
    archive->addWidget(m_autoArchiveLabel);
    archive->addWidget(m_autoArchiveSlider);
    section->addLayout(archive);
    section->addWidget(captionLabel(QStringLiteral(
        "Automatically archives older suggestions so the panel stays focused on what's relevant "
        "now. Set to 0 to keep all suggestions visible.")));
}

void AISettingsTab::buildPersonaSection() {
    QVBoxLayout* section = addSection(QStringLiteral("Copilot Persona"), QStringLiteral("personaSection"));
    auto* column = new QVBoxLayout;
    column->setSpacing(12);
    column->setContentsMargins(4, 4, 4, 4);
    QLabel* personaTitle =
        captionLabel(QStringLiteral("Describe your role and context so AI suggestions are tailored to you."));
    column->addWidget(personaTitle);

    m_personaField = new QPlainTextEdit;
    m_personaField->setObjectName(QStringLiteral("personaField"));
    m_personaField->setPlaceholderText(QStringLiteral("e.g. Product Manager at a SaaS startup"));
    // Tab moves on to the next field instead of putting a tab character into the text, so the page
    // stays usable from the keyboard.
    m_personaField->setTabChangesFocus(true);
    m_personaField->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(m_personaField, &QPlainTextEdit::textChanged, this, [this] {
        // Runs before the flag is checked, since the height has to follow a text filled in from
        // the store as much as a typed one.
        fitPersonaField();
        if (m_fillingPersona)
            return;
        // Marks the text as the user's before the store can answer with its change signal;
        // otherwise that signal could replace the text and move the cursor during typing.
        m_personaEdited = true;
        m_settings.setCopilotPersona(m_personaField->toPlainText());
    });
    personaTitle->setBuddy(m_personaField);
    column->addWidget(m_personaField);

    m_focusKeywordsField = new QLineEdit;
    m_focusKeywordsField->setObjectName(QStringLiteral("focusKeywordsField"));
    m_focusKeywordsField->setPlaceholderText(QStringLiteral("Focus keywords (comma-separated)"));
    scaleFont(m_focusKeywordsField, calloutScale);
    connect(m_focusKeywordsField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_focusKeywordsEdited = true;
        m_settings.setCopilotFocusKeywords(text);
    });
    column->addWidget(m_focusKeywordsField);

    m_personaPreview = captionLabel(QString());
    m_personaPreview->setObjectName(QStringLiteral("personaPreview"));
    scaleFont(m_personaPreview, caption2Scale / captionScale);
    column->addWidget(m_personaPreview);
    section->addLayout(column);
}

void AISettingsTab::buildLiveChatSection() {
    QVBoxLayout* section = addSection(QStringLiteral("Live AI Chat"), QStringLiteral("liveChatSection"));
    m_liveChatSwitch = new QCheckBox(QStringLiteral("Enable Live AI Chat"));
    m_liveChatSwitch->setObjectName(QStringLiteral("liveChatSwitch"));
    // clicked comes from the user alone; the store's changes set the box without it.
    connect(m_liveChatSwitch, &QCheckBox::clicked, this, &AISettingsTab::userToggledLiveChat);
    section->addWidget(m_liveChatSwitch);
    section->addWidget(captionLabel(QStringLiteral(
        "Ask the AI copilot questions during a recording. Your question is sent along with the "
        "current transcript to provide context-aware answers. Requires an active AI provider.")));
}

// Links each setting shown on the page to the method that redraws it, so a change made elsewhere
// appears here too. The handlers for the three text settings first check whether the user has
// edited the field, and then whether the text differs at all, as setting it again would throw away
// the cursor position and the undo history.
void AISettingsTab::connectStore() {
    connect(&m_settings, &AppSettings::aiProviderChanged, this, [this] {
        showProvider();
        // The tab fills again on its next show when it is not shown now.
        if (!isVisible())
            return;
        fillKeyField();
        // A hidden tab has returned by now, so no request goes to the server for a page nobody
        // sees.
        if (m_settings.aiProvider() == AIProviderType::ollama)
            refreshOllamaModels();
    });
    connect(&m_settings, &AppSettings::aiModelChanged, this, &AISettingsTab::showModels);
    connect(&m_settings, &AppSettings::keychainFailed, this,
            [this](const QString& description, const QString& account) {
                // A failure can concern the key of a provider that is no longer chosen; its
                // message would be misleading beside the current provider's key field.
                if (account != apiKeyAccount(m_settings.aiProvider()))
                    return;
                m_keyError->setText(description);
                m_keyError->show();
            });
    connect(&m_settings, &AppSettings::ollamaBaseURLChanged, this, [this] {
        if (!m_baseURLEdited && m_baseURLField->text() != m_settings.ollamaBaseURL())
            m_baseURLField->setText(m_settings.ollamaBaseURL());
    });
    connect(&m_settings, &AppSettings::suggestionIntervalSecondsChanged, this, &AISettingsTab::showInterval);
    connect(&m_settings, &AppSettings::suggestionVerbosityChanged, this, &AISettingsTab::showVerbosity);
    connect(&m_settings, &AppSettings::autoArchiveMinutesChanged, this, &AISettingsTab::showAutoArchive);
    connect(&m_settings, &AppSettings::copilotPersonaChanged, this, [this] {
        if (!m_personaEdited && m_personaField->toPlainText() != m_settings.copilotPersona()) {
            const QScopedValueRollback filling(m_fillingPersona, true);
            m_personaField->setPlainText(m_settings.copilotPersona());
        }
        // Outside the condition, because the preview follows the store even while the field keeps
        // the user's own text.
        showPersonaPreview();
    });
    connect(&m_settings, &AppSettings::copilotFocusKeywordsChanged, this, [this] {
        if (!m_focusKeywordsEdited && m_focusKeywordsField->text() != m_settings.copilotFocusKeywords())
            m_focusKeywordsField->setText(m_settings.copilotFocusKeywords());
    });
    connect(&m_settings, &AppSettings::liveChatEnabledChanged, this,
            [this] { m_liveChatSwitch->setChecked(m_settings.liveChatEnabled()); });
}

// Each real showing reads the key again and, for Ollama, asks the server for its models again.
// This also makes up for a provider change that came while the tab was hidden.
void AISettingsTab::showEvent(QShowEvent* event) {
    SettingsTabPage::showEvent(event);
    // A window coming back from the task bar is no new showing of the tab.
    if (event->spontaneous())
        return;
    fillKeyField();
    if (m_settings.aiProvider() == AIProviderType::ollama)
        refreshOllamaModels();
}

// Draws everything that depends on the provider: the picker, the hint, the privacy notice, the
// visible sections and the models. It reads the provider from the store and writes nothing back,
// so it can be called at any time once the sections are built. The key field's content is left to
// fillKeyField.
void AISettingsTab::showProvider() {
    const AIProviderType provider = m_settings.aiProvider();
    m_providerPicker->setCurrentIndex(int(allAIProviderTypes().indexOf(provider)));
    m_hintRow->showProvider(provider);

    // The providers that need no key are the ones that keep the transcript on this computer.
    const bool onDevice = !usesAPIKey(provider);
    const QColor color = onDevice ? NuvraTheme::green() : NuvraTheme::blue();
    const QString symbol =
        onDevice ? QStringLiteral("checkmark.shield.fill") : QStringLiteral("info.circle.fill");
    m_notice->setProperty("onDevice", onDevice);
    // The function captures the colour by copy, so it stays valid if it is called after this
    // method has returned.
    StyleKit::setStyleSheet(m_notice, [color](const QPalette&) {
        return QStringLiteral("QFrame#privacyNotice { background-color: %1; border-radius: 6px; }")
            .arg(StyleKit::rgba(color, 0.06));
    });
    StyleKit::setSymbol(m_noticeSymbol, symbol, StyleKit::legible(color),
                        m_noticeText->fontMetrics().height());
    m_noticeText->setText(onDevice ? onDeviceNotice() : providerNotice(displayName(provider)));

    m_apiKeySection->setVisible(usesAPIKey(provider));
    m_ollamaSection->setVisible(provider == AIProviderType::ollama);
    // A message still shown here belongs to the provider that was chosen before.
    m_keyError->hide();
    showModels();
}

// Refills the picker from the provider's fixed list or, for Ollama, from the result of the last
// refresh. Before the first refresh has ended that result is empty, so the page shows the label
// about missing models in place of the picker.
void AISettingsTab::showModels() {
    const AIProviderType provider = m_settings.aiProvider();
    const QList<AIModel> list = provider == AIProviderType::ollama ? m_ollamaModels : models(provider);
    const bool noneFound = provider == AIProviderType::ollama && list.isEmpty();
    m_noModelsLabel->setVisible(noneFound);
    m_modelPicker->setVisible(!noneFound);
    m_modelTitle->setVisible(!noneFound);

    // Clearing and adding rows moves the current index several times; the blocker keeps these
    // steps between from being announced.
    const QSignalBlocker blocker(m_modelPicker);
    m_modelPicker->clear();
    for (const auto& model : list)
        m_modelPicker->addItem(model.displayName, model.id);
    // A stored model the list does not offer stays stored; the picker shows its id without a row.
    const int index = m_modelPicker->findData(m_settings.aiModel());
    m_modelPicker->setPlaceholderText(index < 0 ? m_settings.aiModel() : QString());
    m_modelPicker->setCurrentIndex(index);
}

void AISettingsTab::showInterval() {
    const qint64 seconds = m_settings.suggestionIntervalSeconds();
    m_intervalLabel->setText(QStringLiteral("Interval: %1s").arg(seconds));
    // A stored value outside the slider's range is shown as it is and stays stored.
    const QSignalBlocker blocker(m_intervalSlider);
    // A stored 300 reads "Interval: 300s" with the handle at 120. Without the blocker above,
    // moving the handle would send 120 to userMovedInterval, and that would overwrite the 300.
    m_intervalSlider->setValue(int(std::clamp<qint64>(seconds, intervalMinimum, intervalMaximum)));
}

void AISettingsTab::showVerbosity() {
    const qint64 level = m_settings.suggestionVerbosity();
    // The range is checked on the 64-bit value because the cast can cut it down: a stored
    // 4294967296 becomes 0 as an int and would find the Concise button, but fails level <= 2.
    if (QAbstractButton* segment = m_verbosity->button(int(level)); segment && level >= 0 && level <= 2) {
        segment->setChecked(true);
        return;
    }
    // A level the segments do not offer leaves all of them off.
    m_verbosity->setExclusive(false);
    // An exclusive group does not let its checked button be unchecked, so the rule is lifted for
    // this loop and restored after it for the next click.
    for (QAbstractButton* segment : m_verbosity->buttons())
        segment->setChecked(false);
    m_verbosity->setExclusive(true);
}

// Label and handle may differ for values beyond the slider: a stored 15 reads "15 min" with the
// handle at 10, and a negative value reads "Never" with the handle at 0. The blocked signals keep
// the clamped number out of the store.
void AISettingsTab::showAutoArchive() {
    const qint64 minutes = m_settings.autoArchiveMinutes();
    m_autoArchiveLabel->setText(
        QStringLiteral("Auto-archive after: ") +
        (minutes > 0 ? QStringLiteral("%1 min").arg(minutes) : QStringLiteral("Never")));
    const QSignalBlocker blocker(m_autoArchiveSlider);
    m_autoArchiveSlider->setValue(int(std::clamp<qint64>(minutes, 0, autoArchiveMaximum)));
}

void AISettingsTab::showPersonaPreview() {
    const QString persona = m_settings.copilotPersona();
    // With no persona the whole line is hidden, as the sentence would have no ending.
    m_personaPreview->setVisible(!persona.isEmpty());
    m_personaPreview->setText(QStringLiteral("Suggestions will be tailored to: ") + persona);
}

void AISettingsTab::fitPersonaField() {
    fitLines(m_personaField, personaMinimumLines, personaMaximumLines);
}

// Handles a choice made in the picker. Choosing the current provider again returns early, so a
// model the user has selected is not reset to the default.
void AISettingsTab::userPickedProvider(int index) {
    const QList<AIProviderType> types = allAIProviderTypes();
    if (index < 0 || index >= types.size())
        return;
    const AIProviderType provider = types[index];
    if (provider == m_settings.aiProvider())
        return;
    // The change itself fills the key field and starts Ollama's refresh (connectStore); the model
    // becomes the new provider's default even when the old one is among its models.
    m_settings.setAiProvider(provider);
    // Comes after the provider, since showModels looks the model up in the current provider's
    // list. Where there is no default, the stored model stays.
    if (const auto model = defaultModel(provider))
        m_settings.setAiModel(model->id);
}

// Brings the handle to the nearest step and stores only such values. For 47, (47 - 10) / 5 is 7.4,
// which rounds to 7 and gives 45; for 48 it is 7.6, which gives 50. Dividing as double matters,
// because whole-number division would drop the fraction and always go down.
void AISettingsTab::userMovedInterval(int value) {
    // A drag lands on any second; the setting moves in steps of five.
    const int stepped =
        intervalMinimum + qRound(double(value - intervalMinimum) / intervalStep) * intervalStep;
    if (stepped != value) {
        // Setting the value sends valueChanged again, so this method runs a second time with the
        // stepped value, finds nothing to correct and stores it. Storing here as well would write
        // the setting twice.
        m_intervalSlider->setValue(stepped);
        return;
    }
    m_settings.setSuggestionIntervalSeconds(value);
}

void AISettingsTab::fillKeyField() {
    m_keyError->hide();
    m_keyField->fill();
}

// Starts a fetch from the stored address and returns at once. The returned task can be dropped,
// since a QCoro coroutine starts immediately and runs on without it. Calls may overlap: one that
// has been overtaken ends without a list and changes nothing on the page.
void AISettingsTab::refreshOllamaModels() {
    setTestingConnection(true);
    m_refreshResult->hide();
    showRefreshWhenDone(this, m_ollamaRefresh.refresh(m_settings.ollamaBaseURL()));
}

// Waits for the fetch without relying on the tab's life. The tab may be destroyed during the wait;
// the QPointer is then null and the result is dropped. Both parameters are taken by value, so they
// live in the coroutine for as long as it waits.
QCoro::Task<> AISettingsTab::showRefreshWhenDone(QPointer<AISettingsTab> tab,
                                                 QCoro::Task<std::optional<QList<AIModel>>> refreshing) {
    const std::optional<QList<AIModel>> found = co_await refreshing;
    // A newer refresh owns the list, the result line and the spinner.
    if (!found || !tab)
        co_return;
    tab->showRefreshResult(*found);
}

// Keeps the list for later calls of showModels, for example after a switch to another provider and
// back. An empty list is reported as not connected.
void AISettingsTab::showRefreshResult(const QList<AIModel>& found) {
    m_ollamaModels = found;
    const QString result =
        found.isEmpty() ? notConnectedText : QStringLiteral("Found %1 model(s)").arg(found.size());
    m_refreshResult->setText(result);
    // The colour is chosen by the wording: a text containing "Found" is green, anything else red.
    // Rewording either message has to keep this distinction.
    StyleKit::setTextColor(m_refreshResult, StyleKit::legible(result.contains(QLatin1String("Found"))
                                                                  ? NuvraTheme::green()
                                                                  : NuvraTheme::recordingRed()));
    m_refreshResult->show();
    setTestingConnection(false);
    // Needs the new m_ollamaModels from above. If another provider has been chosen in the
    // meantime, it simply shows that provider's own list.
    showModels();
}

// Changes the spinner alone. The button stays usable, so a second click during a refresh starts a
// newer one.
void AISettingsTab::setTestingConnection(bool testing) {
    m_refreshSpinner->setVisible(testing);
}

// By the time clicked arrives the box has already changed, so on is the new state. Switching on
// goes straight to the store only when the acknowledgement is recorded; otherwise the disclosure
// decides.
void AISettingsTab::userToggledLiveChat(bool on) {
    if (!on) {
        // Switching off never asks; the acknowledgement stays recorded.
        m_settings.setLiveChatEnabled(false);
        return;
    }
    if (m_settings.defaults().boolean(ConsentKeys::liveChatAcknowledged)) {
        m_settings.setLiveChatEnabled(true);
        return;
    }
    // Off until the disclosure is accepted.
    m_liveChatSwitch->setChecked(false);
    openLiveChatDisclosure();
}

// Opens the disclosure at most once at a time. The sheet does not hold up the caller; the answer
// arrives later through one of the two actions, and each closes the sheet before it writes the
// setting.
void AISettingsTab::openLiveChatDisclosure() {
    if (m_liveChatSheet)
        return;
    LiveChatDisclosureView::Actions actions;
    actions.onEnable = [this] {
        closeLiveChatSheet();
        m_settings.setLiveChatEnabled(true);
    };
    actions.onCancel = [this] {
        closeLiveChatSheet();
        m_settings.setLiveChatEnabled(false);
    };
    auto* disclosure = new LiveChatDisclosureView(displayName(m_settings.aiProvider()), false,
                                                  std::move(actions), m_settings.defaults());
    disclosure->setObjectName(QStringLiteral("liveChatDisclosure"));
    // It must be answered: Escape and the title bar do not close it.
    Sheet* sheet = Sheet::around(disclosure, this, false);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_liveChatSheet = sheet;
    sheet->open();
}

void AISettingsTab::closeLiveChatSheet() {
    if (!m_liveChatSheet)
        return;
    QDialog* sheet = m_liveChatSheet;
    // Cleared before accept, so that code run by the closing finds no open sheet, and a second
    // call returns at once.
    m_liveChatSheet = nullptr;
    sheet->accept();
    // Not from inside the button's own signal.
    sheet->deleteLater();
}

} // namespace nuvra
