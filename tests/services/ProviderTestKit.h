#pragma once

#include "LoopbackHttpServer.h"

#include "core/AIProviderError.h"
#include "services/WebAIProvider.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// What the web clients' tests share: the table of how a server's answer maps to a reply or an
// error, and running one row of it against a loopback server.
namespace nuvra::test {

// huge and hugeChunked answer 200 with a body far over the size a client takes, its length announced
// or not; trickle sends a reply a byte at a time, never quiet long enough for the time-out.
enum class Scenario { respond, refuse, hang, huge, hugeChunked, trickle };

struct Outcome {
    // The reply text, or the error's kind and description.
    std::optional<QString> text;
    std::optional<AIProviderError::Kind> errorKind;
    QString description;
    // What an httpError carries.
    int statusCode = 0;
    QString body;
};

// Makes the named client (for tables that run several clients) for a base address.
using ClientMaker = std::function<std::unique_ptr<WebAIProvider>(const QString& client, const QUrl& baseUrl)>;

// Columns: client, scenario, status, body, expectedText (null for an error), expectedKind,
// expectedDescription.
void addMappingColumns();
void addMappingRow(const QString& client, const char* name, Scenario scenario, int status,
                   const QByteArray& body, std::optional<QString> text,
                   AIProviderError::Kind kind = AIProviderError::Kind::invalidResponse,
                   const QString& description = {});
// The rows every web client maps alike: HTTP errors, bodies that are no reply, transport failures.
// refusedKind and refusedDescription are what a refused connection gives; a silent or trickling
// server is reported as `serviceName` not answering in time.
void addCommonMappingRows(const QString& client, AIProviderError::Kind refusedKind,
                          const QString& refusedDescription, const QString& serviceName);

// Runs the current row with a client made for the server (or a refused address) and checks it.
// The client's time-out is cut short for the silent and the trickling server's rows so that they end
// quickly.
void checkMappingRow(const ClientMaker& makeClient);

Outcome outcomeOf(const Result<QString>& result);

} // namespace nuvra::test

Q_DECLARE_METATYPE(nuvra::test::Scenario)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(nuvra::AIProviderError::Kind)
