#include "settings/APIKeyField.h"

#include "core/AppSettings.h"

namespace nuvra {

APIKeyField::APIKeyField(AppSettings& settings, QWidget* parent)
    : QLineEdit(parent)
    , m_settings(settings) {
    setEchoMode(QLineEdit::Password);
    // textEdited comes from the user alone: a fill from the store never stores.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        const AIProviderType provider = m_settings.aiProvider();
        if (!usesAPIKey(provider))
            return;
        m_edited = true;
        Q_EMIT userEdited();
        m_settings.setAPIKey(text, provider);
    });
    connect(&m_settings, &AppSettings::apiKeyCacheChanged, this, [this] {
        if (m_edited)
            return;
        const auto& cache = m_settings.apiKeyCache();
        const auto cached = cache.find(m_settings.aiProvider());
        if (cached != cache.end() && text() != cached->second)
            setText(cached->second);
    });
}

void APIKeyField::fill() {
    const quint64 fill = ++m_fill;
    m_edited = false;
    const AIProviderType provider = m_settings.aiProvider();
    // Cleared at once, so that what the user types before the key arrives is not added to the key of
    // the provider chosen before.
    clear();
    if (!usesAPIKey(provider))
        return;
    load(this, &m_settings, provider, fill);
}

QCoro::Task<> APIKeyField::load(QPointer<APIKeyField> field, QPointer<AppSettings> settings,
                                AIProviderType provider, quint64 fill) {
    if (!settings)
        co_return;
    QCoro::Task<QString> loading = settings->loadAPIKey(provider);
    const QString key = co_await loading;
    if (!field || field->m_fill != fill || field->m_edited)
        co_return;
    field->setText(key);
}

} // namespace nuvra
