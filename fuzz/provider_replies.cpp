// The answers of the web AI services, decoded the way each client decodes them: the body parsed as
// JsonHttpClient parses it, then WebAIProvider::replyText with the client's own reply path. The
// first byte picks the client and the status, the rest is the body.
//
// The text a 200 yields is checked against an independent statement of where each service puts
// it, so a client whose path drifted from its service's shape is caught as well as a walk that
// reads the wrong node; an error carries the body it came with and no more.
#include "FuzzInput.h"

#include "core/AIProviderError.h"
#include "services/AnthropicProvider.h"
#include "services/ChatCompletionsProvider.h"
#include "services/GeminiProvider.h"
#include "services/JsonHttpClient.h"
#include "services/OllamaProvider.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

using namespace nuvra;
using json = nlohmann::json;

namespace {

enum class Client { anthropic, chatCompletions, gemini, ollama };

const WebAIProvider::ReplyPath& replyPathOf(Client client) {
    switch (client) {
    case Client::anthropic:
        return AnthropicProvider::replyPath();
    case Client::chatCompletions:
        return ChatCompletionsProvider::replyPath();
    case Client::gemini:
        return GeminiProvider::replyPath();
    case Client::ollama:
        return OllamaProvider::replyPath();
    }
    __builtin_unreachable();
}

// The statuses besides 200; the first four are out of reach of a printable first byte, so the
// ones the error text treats apart (401, 429) come later.
constexpr std::array<int, 16> otherStatuses = {100, 299, 599, 999, 401, 429, 500, 503,
                                               404, 403, 400, 201, 204, 302, 407, 502};

// A list the services send as a list of objects: one at least, and nothing else in it.
bool objectList(const json& node) {
    return node.is_array() && !node.empty() &&
           std::all_of(node.begin(), node.end(), [](const json& each) { return each.is_object(); });
}

std::optional<std::string> stringAt(const json& body, const char* pointer) {
    const json::json_pointer at(pointer);
    if (!body.contains(at) || !body.at(at).is_string())
        return std::nullopt;
    return body.at(at).get<std::string>();
}

// Where each service documents its reply's text.
std::optional<std::string> documentedText(Client client, const json& body) {
    if (!body.is_object())
        return std::nullopt;
    switch (client) {
    case Client::anthropic:
        // {"content": [{"type": "text", "text": ...}, ...]}
        if (!body.contains("content") || !objectList(body.at("content")))
            return std::nullopt;
        return stringAt(body, "/content/0/text");
    case Client::chatCompletions:
        // {"choices": [{"message": {"role": "assistant", "content": ...}}, ...]}
        if (!body.contains("choices") || !objectList(body.at("choices")))
            return std::nullopt;
        return stringAt(body, "/choices/0/message/content");
    case Client::gemini:
        // {"candidates": [{"content": {"parts": [{"text": ...}, ...]}}, ...]}
        if (!body.contains("candidates") || !objectList(body.at("candidates")) ||
            !body.contains(json::json_pointer("/candidates/0/content/parts")) ||
            !objectList(body.at(json::json_pointer("/candidates/0/content/parts"))))
            return std::nullopt;
        return stringAt(body, "/candidates/0/content/parts/0/text");
    case Client::ollama:
        // {"message": {"role": "assistant", "content": ...}}
        return stringAt(body, "/message/content");
    }
    __builtin_unreachable();
}

// Told apart from Qt's decoder, which is under test: nlohmann refuses to write text that is not UTF-8.
bool isUtf8(const QByteArray& bytes) {
    try {
        (void)json(bytes.toStdString()).dump();
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    const auto client = Client(selector % 4);
    const int status = (selector / 4) % 2 == 0 ? 200 : otherStatuses[(selector / 8) % 16];

    JsonHttpClient::Answer answer;
    answer.status = status;
    answer.body = fuzz::bytes(data + 1, size - 1).toByteArray();
    answer.json = JsonHttpClient::parseBody(answer.body);
    const qsizetype bodySize = answer.body.size();
    const bool utf8 = isUtf8(answer.body);
    fuzz::require(answer.json.is_discarded() || utf8, "a body that parses as JSON is UTF-8");

    const Result<QString> reply = WebAIProvider::replyText(answer, replyPathOf(client));
    if (reply) {
        fuzz::require(status == 200, "only a 200 yields a reply");
        const auto expected = documentedText(client, answer.json);
        fuzz::require(bool(expected), "a reply is read where the service puts its text");
        fuzz::require(reply->toUtf8() == QByteArray::fromStdString(*expected),
                      "the reply is exactly the text in the answer");
        fuzz::require(reply->size() <= bodySize, "the reply is no longer than the body");
        return 0;
    }

    const Error& error = reply.error();
    fuzz::require(!error.description().isEmpty(), "an error has a description");
    const AIProviderError* providerError = error.as<AIProviderError>();
    fuzz::require(providerError != nullptr, "a reply fails with a provider error");
    fuzz::require(!providerError->errorDescription().isEmpty(), "a provider error has a description");
    if (status == 200) {
        fuzz::require(!documentedText(client, answer.json),
                      "a 200 with the text where the service puts it is a reply");
        fuzz::require(providerError->kind() == AIProviderError::Kind::invalidResponse,
                      "a 200 without its text is an invalid response");
        return 0;
    }

    fuzz::require(providerError->kind() == AIProviderError::Kind::httpError,
                  "a status but 200 is an HTTP error");
    fuzz::require(providerError->statusCode() == status, "the HTTP error carries its status");
    const QString fallback = QStringLiteral("Unknown error");
    const QString carried = providerError->body();
    if (!utf8) {
        fuzz::require(carried == fallback, "a body that is not UTF-8 is carried as the fallback");
    } else {
        // Qt's decoder drops a byte order mark at the start; nothing else may change.
        const QByteArray back = carried.toUtf8();
        fuzz::require(back == answer.body ||
                          (answer.body.startsWith("\xEF\xBB\xBF") && back == answer.body.mid(3)),
                      "the HTTP error carries the body as sent");
    }
    fuzz::require(carried.size() <= std::max(bodySize, fallback.size()),
                  "the HTTP error's body is bounded by the answer's");
    fuzz::require(providerError->errorDescription().size() <= std::max(bodySize, fallback.size()) + 64,
                  "the HTTP error's message is bounded by the answer's body");
    return 0;
}
