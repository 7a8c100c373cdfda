// Notion's replies to creating a page and to appending blocks. The first byte chooses the status, the
// rest is the body. Only a 2xx counts as done; an error tells the user something they can read; the
// page named by a reply is where the rest of the meeting goes, and it must stay one page of Notion's.
#include "FuzzAnswer.h"

#include "services/NotionExporter.h"

using namespace nuvra;
using ExportError = NotionExporter::ExportError;

void nuvra::fuzz::checkAnswer(const JsonHttpClient::Answer& answer) {
    const qsizetype bodySize = answer.body.size();

    const auto read = NotionExporter::readResponse(JsonHttpClient::Response(answer));
    if (read) {
        fuzz::require(answer.status >= 200 && answer.status < 300, "only a 2xx is a success");
    } else {
        const auto* error = read.error().as<ExportError>();
        fuzz::require(error && error->kind() == ExportError::Kind::requestFailed,
                      "a reply that is no success is a failed request");
        fuzz::require(error->statusCode() == answer.status, "the error keeps the status");
        fuzz::require(!error->message().trimmed().isEmpty(), "the error says something to the user");
        fuzz::require(error->message().size() <= std::max<qsizetype>(bodySize, 100),
                      "the error's text comes from the body");
    }

    const auto path = NotionExporter::childrenPath(answer);
    if (!path)
        return;
    fuzz::require(path->size() <= bodySize + 64, "the page comes from the body");
    const QUrl url = NotionExporter::requestUrl(NotionExporter::defaultBaseUrl(), *path);
    fuzz::require(url.isValid() && url.host() == QStringLiteral("api.notion.com") && !url.hasQuery() &&
                      !url.hasFragment(),
                  "the blocks go to Notion's API");
    const auto segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    fuzz::require(segments.size() == 5 && segments[0].isEmpty() && segments[1] == QStringLiteral("v1") &&
                      segments[2] == QStringLiteral("blocks") && segments[4] == QStringLiteral("children"),
                  "the blocks go to the children of one block");
    fuzz::require(!segments[3].isEmpty() && segments[3] != QStringLiteral(".") &&
                      segments[3] != QStringLiteral(".."),
                  "the page is one path segment");
    fuzz::require(QUrl::fromPercentEncoding(segments[3].toUtf8()) == answer.string("id"),
                  "the path names the page of the reply");
}
