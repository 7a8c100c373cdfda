/*
 * Builds the onboarding page on which the user picks an AI provider and gives its key or address,
 * and keeps it in line with the settings store. The user's choices go straight to the store, and
 * showProvider draws the page from what the store then holds. providerChanged is a public entry
 * that the step does not connect itself: whoever shows the step calls it after the provider has
 * changed.
 */
#include "settings/AIProviderStep.h"

#include "core/AppSettings.h"
#include "settings/APIKeyField.h"
#include "settings/OnboardingParts.h"
#include "settings/OnboardingView.h"
#include "settings/ProviderHintRow.h"
#include "ui/NuvraTheme.h"
#include "ui/SymbolIcon.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace nuvra {

AIProviderStep::AIProviderStep(AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings) {
    using namespace OnboardingParts;
    QVBoxLayout* column = stepColumn(this);
    addHeader(column, QStringLiteral("brain.head.profile"), 48, NuvraTheme::purple(),
              OnboardingView::aiProvider);
    QVBoxLayout* inner = innerColumn(column, 12, 16);

    m_providerPicker = new QComboBox;
    m_providerPicker->setObjectName(QStringLiteral("providerPicker"));
    m_providerPicker->setIconSize(QSize(16, 16));
    for (const AIProviderType type : allAIProviderTypes())
        m_providerPicker->addItem(SymbolIcon::icon(iconName(type)), displayName(type), rawValue(type));
    // Set before the handler is connected, so the first selection does not run it.
    m_providerPicker->setCurrentIndex(int(allAIProviderTypes().indexOf(m_settings.aiProvider())));
    // Choosing the provider already chosen changes no index and so changes nothing; the store's own
    // change signal does the rest (providerChanged).
    connect(m_providerPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Picker rows were added in the order of this list, so a row's index is also the index of
        // its type. The check also covers -1, which means no selection.
        const QList<AIProviderType> types = allAIProviderTypes();
        if (index >= 0 && index < types.size() && types[index] != m_settings.aiProvider())
            m_settings.setAiProvider(types[index]);
    });
    auto* pickerRow = new QHBoxLayout;
    auto* pickerLabel = new QLabel(QStringLiteral("Provider"));
    pickerLabel->setObjectName(QStringLiteral("providerPickerLabel"));
    pickerLabel->setBuddy(m_providerPicker);
    pickerRow->addWidget(pickerLabel);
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
    auto* urlLabel = new QLabel(QStringLiteral("Base URL"));
    urlLabel->setObjectName(QStringLiteral("baseURLLabel"));
    urlRow->addWidget(urlLabel);
    m_baseURLField = new QLineEdit(m_settings.ollamaBaseURL());
    m_baseURLField->setObjectName(QStringLiteral("baseURLField"));
    m_baseURLField->setPlaceholderText(QStringLiteral("Base URL"));
    urlLabel->setBuddy(m_baseURLField);
    connect(m_baseURLField, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_settings.setOllamaBaseURL(text); });
    urlRow->addWidget(m_baseURLField, 1);
    inner->addWidget(m_baseURLRow);
    closeColumn(column);

    connect(&m_settings, &AppSettings::ollamaBaseURLChanged, this, [this] {
        // Typing marks the field as modified, while setText clears that mark. A store change
        // therefore replaces a text nobody has typed in, but leaves the user's own text and cursor
        // alone.
        if (!m_baseURLField->isModified())
            m_baseURLField->setText(m_settings.ollamaBaseURL());
    });
    showProvider();
    // Each showing of the step reads the key anew.
    m_keyField->fill();
}

void AIProviderStep::showProvider() {
    const AIProviderType provider = m_settings.aiProvider();
    {
        // currentIndexChanged also fires for changes made in code; without the blocker, showing
        // the store's provider would run the handler that writes it.
        const QSignalBlocker quiet(m_providerPicker);
        m_providerPicker->setCurrentIndex(int(allAIProviderTypes().indexOf(provider)));
    }
    m_hintRow->showProvider(provider);
    m_keyField->setVisible(usesAPIKey(provider));
    m_baseURLRow->setVisible(provider == AIProviderType::ollama);
}

// The page is switched first, so that the key is read into the field of the provider now shown;
// the model is written last and touches no widget here.
void AIProviderStep::providerChanged() {
    showProvider();
    m_keyField->fill();
    // Ollama has no fixed list: its model stays as it is.
    if (const auto model = defaultModel(m_settings.aiProvider()))
        m_settings.setAiModel(model->id);
}

} // namespace nuvra
