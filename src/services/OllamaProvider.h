#pragma once

#include "core/AIModel.h"
#include "services/WebAIProvider.h"

#include <QList>

namespace nuvra {

// A local Ollama server at the address the user set ("http://localhost:11434" by default), used as
// entered: no trimming, no trailing-slash handling. No key. A server that refuses the connection
// is reported as Ollama not running rather than as a network fault, since starting it is what the
// user has to do; one that takes the request and stays silent is running, and is reported as not
// answering in time.
class OllamaProvider final : public WebAIProvider {
public:
    explicit OllamaProvider(QString baseURL);

    QString baseURLText() const { return m_baseURL; }

    QCoro::Task<Result<QString>> sendMessage(QString system, QString userMessage, QString model) override;

    // Where the text lies in the service's answer.
    static const ReplyPath& replyPath();

    // The models the server has installed, in its order; empty when it cannot be asked or answers
    // unexpectedly, so an unreachable server looks like one with no models.
    QCoro::Task<QList<AIModel>> fetchModels();

    void setModelListTimeout(std::chrono::milliseconds timeout) { m_modelListTimeout = timeout; }

    // The models of a "/api/tags" reply body.
    static QList<AIModel> modelsFromTags(const QByteArray& body);

protected:
    QString serviceName() const override;
    AIProviderError transportError(const JsonHttpClient::TransportFailure& failure) const override;

private:
    std::optional<QUrl> endpoint(const char* path) const;

    QString m_baseURL;
    std::chrono::milliseconds m_modelListTimeout = std::chrono::seconds(10);
};

} // namespace nuvra
