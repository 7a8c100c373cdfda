#pragma once

#include "core/AIModel.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace nuvra {

class AppSettings;

// Asks an Ollama server for its models and keeps the stored model consistent with what it lists:
// a model the server lists stays, else its first model is taken; nothing changes when it lists none
// or when Ollama is no longer the provider by the time the list arrives. Only the most recently
// started refresh of one object applies anything at all. A refresh outlives the object that started
// it and still chooses the model when its list arrives, as long as the settings store is there.
class OllamaModelRefresh {
public:
    explicit OllamaModelRefresh(AppSettings& settings);

    // Starts a refresh against the server at baseURL. The task gives the list found, or none when a
    // newer refresh was started meanwhile (its answer then counts instead).
    QCoro::Task<std::optional<QList<AIModel>>> refresh(QString baseURL);

private:
    static QCoro::Task<std::optional<QList<AIModel>>>
    fetch(QPointer<AppSettings> settings, std::shared_ptr<quint64> latest, quint64 refresh, QString baseURL);

    QPointer<AppSettings> m_settings;
    // Counts the refreshes started; shared with them, so one that answers after its starter has gone
    // still knows whether a newer one was started.
    std::shared_ptr<quint64> m_latest = std::make_shared<quint64>(0);
};

} // namespace nuvra
