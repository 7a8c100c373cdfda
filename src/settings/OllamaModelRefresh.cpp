/*
 * Numbers each refresh, fetches the server's models in a coroutine and applies the answer only if
 * no later refresh has begun.
 */
#include "settings/OllamaModelRefresh.h"

#include "core/AIProviderType.h"
#include "core/AppSettings.h"
#include "services/OllamaProvider.h"

#include <algorithm>

namespace nuvra {

OllamaModelRefresh::OllamaModelRefresh(AppSettings& settings)
    : m_settings(&settings) {}

QCoro::Task<std::optional<QList<AIModel>>> OllamaModelRefresh::refresh(QString baseURL) {
    // If a second refresh starts while the first is waiting, the first holds 1, finds 2 in the
    // counter and gives nullopt; the second finds its own number and goes on.
    const quint64 refresh = ++*m_latest;
    return fetch(m_settings, m_latest, refresh, std::move(baseURL));
}

// Static, with its arguments by value, so the coroutine keeps all it needs and never touches the
// object that started it.
QCoro::Task<std::optional<QList<AIModel>>> OllamaModelRefresh::fetch(QPointer<AppSettings> settings,
                                                                     std::shared_ptr<quint64> latest,
                                                                     quint64 refresh, QString baseURL) {
    OllamaProvider provider(std::move(baseURL));
    QCoro::Task<QList<AIModel>> fetching = provider.fetchModels();
    const QList<AIModel> found = co_await fetching;
    if (*latest != refresh)
        co_return std::nullopt;
    // A refresh that answers after a switch to another provider must not set an Ollama model for it.
    if (settings && settings->aiProvider() == AIProviderType::ollama && !found.isEmpty()) {
        const QString current = settings->aiModel();
        const bool listed = std::any_of(found.cbegin(), found.cend(),
                                        [&](const AIModel& model) { return model.id == current; });
        if (current.isEmpty() || !listed)
            settings->setAiModel(found.first().id);
    }
    co_return found;
}

} // namespace nuvra
