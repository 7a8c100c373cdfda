#pragma once

#include "core/AIProvider.h"
#include "core/AIProviderError.h"
#include "core/Result.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <variant>
#include <vector>

namespace nuvra {

// The request frame every web and Ollama client shares: one POST with a JSON body, one complete
// reply, no retry. What differs between services is only the endpoint, a few headers, the body and
// the place of the text in the reply; a client states those and the frame does the rest:
//
//   - a transport failure (refused, no answer within the time-out, dropped) is a networkError,
//     unless the client maps it otherwise (the Ollama client says the server is not running);
//   - any status but exactly 200 is an httpError with the body as UTF-8 ("Unknown error" when it
//     is not UTF-8), 3xx included: redirects are never followed;
//   - a 200 whose body is not a JSON object, or lacks the reply path, is an invalidResponse.
//
// A client holds only copies of its key or address, so it can be handed to another thread; each
// call makes its own network access manager in the calling thread, which must run an event loop.
class WebAIProvider : public AIProvider {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // One step of a reply path: a member name, or the first element of an array of objects (the
    // services' lists of blocks, choices and candidates, all objects).
    struct PathStep {
        PathStep(const char* member) // NOLINT(google-explicit-constructor): paths read as lists of names
            : step(member) {}
        struct First {};
        PathStep(First) // NOLINT(google-explicit-constructor)
            : step(First{}) {}
        std::variant<const char*, First> step;
    };
    static inline constexpr PathStep::First first{};
    using ReplyPath = std::vector<PathStep>;

    // What came back from one exchange with the server.
    struct Exchange {
        enum class Failure { none, refused, timedOut, other };
        Failure failure = Failure::none;
        // The transport's own description of the failure.
        QString failureDescription;
        // None when no HTTP response arrived.
        std::optional<int> status;
        QByteArray body;
    };

    std::chrono::milliseconds timeout() const { return m_timeout; }
    // The time a request may go without any answer before it fails; the services' own default
    // unless a test shortens it.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    QUrl baseUrl() const { return m_baseUrl; }

    // The text at path in a reply body, or none when the body is not a JSON object or the path is
    // missing or of the wrong kind at any step. An empty array counts as missing, and so does a
    // list with an element that is not an object: the answer is not of the expected shape.
    static std::optional<QString> textAt(const QByteArray& body, const ReplyPath& path);

    // The base address with path appended to its own path.
    static QUrl joined(const QUrl& base, const QString& path);

protected:
    WebAIProvider(QUrl baseUrl, std::chrono::milliseconds timeout);

    // One request and its complete answer. verb "GET" sends no body.
    static QCoro::Task<Exchange> exchange(QUrl url, QByteArray verb, Headers headers, QByteArray body,
                                          std::chrono::milliseconds timeout);

    // The whole frame for a JSON POST: exchange, status, parse. A transport failure goes through
    // transportError, which by default is networkError.
    QCoro::Task<Result<QString>> postJson(QUrl url, Headers headers, nlohmann::ordered_json body,
                                          ReplyPath replyPath);

    virtual AIProviderError transportError(const Exchange& exchange) const;

    // The system and the user message as the chat APIs take them, as a "messages" list.
    static nlohmann::ordered_json chatMessages(const QString& system, const QString& userMessage);

    // The body of an answer that is not 200, as the error carries it.
    static QString errorBodyText(const QByteArray& body);

private:
    QUrl m_baseUrl;
    std::chrono::milliseconds m_timeout;
};

} // namespace nuvra
