// Linear's GraphQL reply to the issue mutation. The first byte chooses the status, the rest is the
// body. An issue counts as created only on a 2xx JSON object, and every failure tells the user
// something they can read, taken from the reply and no longer than it.
#include "FuzzAnswer.h"

#include "services/LinearExporter.h"

using namespace nuvra;
using ExportError = LinearExporter::ExportError;

void nuvra::fuzz::checkAnswer(const JsonHttpClient::Answer& answer) {
    const qsizetype bodySize = answer.body.size();

    const auto read = LinearExporter::readResponse(JsonHttpClient::Response(answer));
    if (read) {
        fuzz::require(answer.status >= 200 && answer.status < 300 && answer.isJsonObject(),
                      "only a 2xx JSON object confirms an issue");
        return;
    }
    const auto* error = read.error().as<ExportError>();
    fuzz::require(error, "a failure is the exporter's own error");
    fuzz::require(!error->errorDescription().isEmpty(), "a failure says why");
    switch (error->kind()) {
    case ExportError::Kind::requestFailed:
        fuzz::require(!error->message().trimmed().isEmpty(), "a GraphQL error is shown with its message");
        break;
    case ExportError::Kind::httpError:
        fuzz::require(error->statusCode() == answer.status, "the error keeps the status");
        fuzz::require(answer.status < 200 || answer.status >= 300, "a 2xx is no HTTP error");
        // An empty body is shown as an unknown error; a body of blanks would show nothing.
        fuzz::require(error->message().isEmpty() || !error->message().trimmed().isEmpty(),
                      "an HTTP error shows the body only when it says something");
        break;
    default:
        break;
    }
    fuzz::require(error->message().size() <= bodySize, "the error's text comes from the body");
}
