#pragma once

#include "core/Result.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace nuvra {

// A client of one AI provider: sends a system prompt and a user message to a model and hands
// back the reply text. Each call is one independent exchange; nothing of a conversation carries
// over, so a caller that wants context puts it in the prompts. Clients do not retry or fall back:
// every failure goes to the caller, as an AIProviderError from the web and Ollama clients
// (error().as<AIProviderError>()) or the command-line client's own error.
//
// Callers own the client and keep it alive until the returned task has finished. Calls on one
// client may overlap unless the implementation says otherwise.
class AIProvider {
public:
    virtual ~AIProvider();

    // model is an AIModel id, passed to the service unchanged by every client that sends one.
    // Arguments are taken by value: the coroutine outlives the caller's expressions.
    virtual QCoro::Task<Result<QString>> sendMessage(QString system, QString userMessage, QString model) = 0;
};

} // namespace nuvra
