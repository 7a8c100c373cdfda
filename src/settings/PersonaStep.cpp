/*
 * Builds one page of the onboarding wizard: two text controls filled from the settings store, each
 * of which writes later edits straight back to it. The constructor does all the work, so the page
 * shows the values the store held when the page was built.
 */
#include "settings/PersonaStep.h"

#include "core/AppSettings.h"
#include "settings/OnboardingParts.h"
#include "settings/OnboardingView.h"
#include "settings/SettingsTabPage.h"
#include "ui/NuvraTheme.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace nuvra {

namespace {

constexpr int personaStepMinimumLines = 3;
constexpr int personaStepMaximumLines = 5;

} // namespace

PersonaStep::PersonaStep(AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings) {
    using namespace OnboardingParts;
    QVBoxLayout* column = stepColumn(this);
    addHeader(column, QStringLiteral("person.text.rectangle"), 48, NuvraTheme::accent(),
              OnboardingView::persona);
    QVBoxLayout* inner = innerColumn(column, 10, 16);

    m_personaField = new QPlainTextEdit;
    m_personaField->setObjectName(QStringLiteral("personaField"));
    m_personaField->setPlaceholderText(QStringLiteral("e.g. Product Manager at a SaaS startup"));
    m_personaField->setTabChangesFocus(true);
    {
        // textChanged fires for text set by code as well as for typing, so a fill has to run under
        // this flag to keep it from being stored as an edit. The rollback resets the flag at the
        // closing brace.
        const QScopedValueRollback filling(m_fillingPersona, true);
        m_personaField->setPlainText(m_settings.copilotPersona());
    }
    // Called by hand once, because the connection that refits the height on each change is only
    // made below, after the first fill.
    SettingsTabPage::fitLines(m_personaField, personaStepMinimumLines, personaStepMaximumLines);
    connect(m_personaField, &QPlainTextEdit::textChanged, this, [this] {
        SettingsTabPage::fitLines(m_personaField, personaStepMinimumLines, personaStepMaximumLines);
        if (!m_fillingPersona)
            m_settings.setCopilotPersona(m_personaField->toPlainText());
    });
    inner->addWidget(m_personaField);

    auto* keywords = new QLineEdit(m_settings.copilotFocusKeywords());
    keywords->setObjectName(QStringLiteral("focusKeywordsField"));
    keywords->setPlaceholderText(QStringLiteral("Focus keywords (comma-separated, optional)"));
    SettingsTabPage::scaleFont(keywords, SettingsTabPage::calloutScale);
    // textEdited reports the user's edits and not setText, so this field needs no filling flag.
    connect(keywords, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_settings.setCopilotFocusKeywords(text); });
    inner->addWidget(keywords);
    inner->addWidget(SettingsTabPage::captionLabel(
        QStringLiteral("You can update this anytime in Settings > AI > Copilot Persona.")));
    closeColumn(column);
}

} // namespace nuvra
