#pragma once

#include "core/Result.h"
#include "services/JsonHttpClient.h"
#include "services/WebExporter.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace nuvra {

// Creates one issue in the user's Linear workspace through Linear's GraphQL API; the export menu
// calls it once per action item.
//
// An issue counts as created only when Linear says so: a 2xx JSON reply whose
// data.issueCreate.success is true. A GraphQL error, another status, a reply that is not JSON or one
// that does not confirm the issue is an error, so the user is never told of issues that do not exist.
class LinearExporter : public WebExporter {
    Q_OBJECT

public:
    enum class ExportErrorKind {
        requestFailed,
        networkError,
        noTeamID,
        // Linear answered with a status outside 2xx and no GraphQL error to explain it.
        httpError,
        // The reply is not JSON, so whether the issue exists is unknown.
        invalidResponse,
        // The reply is JSON but does not report the issue as created.
        issueNotCreated,
    };

    class ExportError : public ErrorBase<ExportErrorKind> {
    public:
        // A GraphQL error's own message.
        static ExportError requestFailed(QString message);
        static ExportError networkError(QString underlyingDescription);
        static ExportError noTeamID();
        static ExportError httpError(int statusCode, QString body);
        static ExportError invalidResponse();
        static ExportError issueNotCreated();

        QString errorDescription() const;

    private:
        using ErrorBase::ErrorBase;
    };

    static QUrl defaultBaseUrl() { return QUrl(QStringLiteral("https://api.linear.app")); }
    // The mutation sent with every issue, byte for byte.
    static QString createIssueMutation();

    explicit LinearExporter(QUrl baseUrl = defaultBaseUrl(), QObject* parent = nullptr);

    // Without a description the issue says where it came from; an empty description is sent empty.
    // The token is sent as it is; an empty team fails at once and sends nothing. Destroying the
    // exporter ends a request in flight with an error.
    QCoro::Task<Result<void>> createIssue(QString token, QString teamID, QString title,
                                          std::optional<QString> description = std::nullopt);

    // Classifies the response to the mutation: success only when Linear confirms the issue.
    static Result<void> readResponse(const JsonHttpClient::Response& response);
};

} // namespace nuvra
