#pragma once

#include "core/AIProvider.h"
#include "core/AIProviderError.h"
#include "core/Result.h"
#include "services/JsonHttpClient.h"

#include <QByteArray>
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
//   - no whole answer within the time-out is timedOut, and an answer over the size cap is
//     replyTooLarge: the service was reached, so neither is called a network error;
//   - any other transport failure (refused, dropped) is a networkError, unless the client maps it
//     otherwise (the Ollama client says the server is not running);
//   - any status but exactly 200 is an httpError with the body as UTF-8 ("Unknown error" when it
//     is not UTF-8), 3xx included: redirects are never followed;
//   - a 200 whose body is not a JSON object, or lacks the reply path, is an invalidResponse.
//
// A client holds only copies of its key or address and one JsonHttpClient, whose network access
// manager is made in the thread of the first request: a client may be handed to another thread
// before its first call, and is then used and destroyed there. Destroying a client ends its calls in
// flight with a networkError.
class WebAIProvider : public AIProvider {
public:
    using Headers = JsonHttpClient::Headers;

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

    std::chrono::milliseconds timeout() const { return m_timeout; }
    // The time a request may go without any answer before it fails; the services' own default
    // unless a test shortens it.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    QUrl baseUrl() const { return m_baseUrl; }

    // The text at path in a decoded reply body, or none when the body is not a JSON object or the
    // path is missing or of the wrong kind at any step. An empty array counts as missing, and so does
    // a list with an element that is not an object: the answer is not of the expected shape.
    static std::optional<QString> textAt(const nlohmann::json& body, const ReplyPath& path);

    // What an HTTP answer means as a reply: its text at path when the status is 200, else the error
    // the frame above describes. postJson's last step, apart so that it can be driven without a
    // socket.
    static Result<QString> replyText(const JsonHttpClient::Answer& answer, const ReplyPath& path);

    // The base address with path appended to its own path.
    static QUrl joined(const QUrl& base, const QString& path);

protected:
    WebAIProvider(QUrl baseUrl, std::chrono::milliseconds timeout);

    JsonHttpClient& http() { return m_http; }

    // The whole frame for a JSON POST: send, status, parse. A transport failure goes through
    // transportError, which by default is networkError.
    QCoro::Task<Result<QString>> postJson(QUrl url, Headers headers, nlohmann::ordered_json body,
                                          ReplyPath replyPath);

    // The service as a timed-out request names it to the user.
    virtual QString serviceName() const;

    // Never called for a call whose client was destroyed while it was in flight, nor for a time-out
    // or an oversized answer.
    virtual AIProviderError transportError(const JsonHttpClient::TransportFailure& failure) const;

    // The system and the user message as the chat APIs take them, as a "messages" list.
    static nlohmann::ordered_json chatMessages(const QString& system, const QString& userMessage);

    // The body of an answer that is not 200, as the error carries it.
    static QString errorBodyText(const QByteArray& body);

private:
    QUrl m_baseUrl;
    std::chrono::milliseconds m_timeout;
    JsonHttpClient m_http;
};

} // namespace nuvra
