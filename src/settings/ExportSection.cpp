/*
 * Builds two text fields over two string properties of the settings store and keeps them in step
 * by property name. Typing goes through store() to the named property; the property's notify
 * signal comes back to showStored(), which refills a field only until the user has typed in it. A
 * keychain failure for this section's account appears in the line below the token and goes away at
 * the next edit of the token.
 */
#include "settings/ExportSection.h"

#include "core/AppSettings.h"
#include "settings/SettingsTabPage.h"
#include "ui/StyleKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QVBoxLayout>

namespace nuvra {

namespace {

// A field with its title in front, as the form's rows are, the title tied to the field.
QHBoxLayout* exportFieldRow(const QString& title, QLineEdit* field) {
    auto* row = new QHBoxLayout;
    auto* label = SettingsTabPage::plainLabel(title);
    label->setMinimumWidth(110);
    label->setBuddy(field);
    row->addWidget(label);
    row->addWidget(field, 1);
    return row;
}

} // namespace

ExportSection::ExportSection(AppSettings& settings, const Export& exported, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_export(exported) {
    auto* section = new QVBoxLayout(this);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(StyleKit::spacingRegular);

    // The token is masked and stored on each edit; an emptied field removes the keychain item.
    m_token = new QLineEdit;
    m_token->setObjectName(exported.tokenName + QStringLiteral("Field"));
    m_token->setEchoMode(QLineEdit::Password);
    m_token->setText(stored(m_export.tokenProperty));
    // textEdited comes from the user's typing and not from setText, so filling the field neither
    // writes back nor marks it as edited.
    connect(m_token, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Set before the store is written: if the write emits the notify signal at once,
        // showStored() already leaves the field alone.
        m_tokenEdited = true;
        // Hidden before store(), so that a failure reported during the write still ends up
        // visible.
        m_tokenError->hide();
        store(m_export.tokenProperty, text);
    });
    section->addLayout(exportFieldRow(QStringLiteral("API Token"), m_token));
    m_tokenError = SettingsTabPage::errorCaption(exported.tokenName + QStringLiteral("Error"));
    section->addWidget(m_tokenError);
    m_target = new QLineEdit(stored(m_export.targetProperty));
    m_target->setObjectName(exported.targetFieldName);
    connect(m_target, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_targetEdited = true;
        store(m_export.targetProperty, text);
    });
    section->addLayout(exportFieldRow(exported.targetTitle, m_target));
    section->addWidget(SettingsTabPage::captionLabel(exported.caption));

    // The properties are known by name only, so the connection is made between meta-methods. For
    // that showStored() has to stay a declared slot, and both properties need a notify signal.
    const QMetaMethod showStored = metaObject()->method(metaObject()->indexOfSlot("showStored()"));
    for (const char* property : {m_export.tokenProperty, m_export.targetProperty}) {
        const QMetaProperty meta =
            m_settings.metaObject()->property(m_settings.metaObject()->indexOfProperty(property));
        Q_ASSERT(meta.isValid() && meta.hasNotifySignal());
        connect(&m_settings, meta.notifySignal(), this, showStored);
    }
    connect(&m_settings, &AppSettings::keychainFailed, this,
            [this](const QString& description, const QString& failed) {
                // A failure of another account leaves this section's line as it is.
                if (failed != QLatin1String(m_export.account))
                    return;
                m_tokenError->setText(description);
                m_tokenError->show();
            });
}

QString ExportSection::stored(const char* property) const {
    return m_settings.property(property).toString();
}

void ExportSection::store(const char* property, const QString& value) {
    m_settings.setProperty(property, value);
}

void ExportSection::showStored() {
    const QString token = stored(m_export.tokenProperty);
    // An equal text is not set again, because setText moves the cursor to the end and clears the
    // undo history.
    if (!m_tokenEdited && m_token->text() != token)
        m_token->setText(token);
    const QString target = stored(m_export.targetProperty);
    if (!m_targetEdited && m_target->text() != target)
        m_target->setText(target);
}

} // namespace nuvra
