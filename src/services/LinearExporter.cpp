#include "services/LinearExporter.h"

#include "services/TransportFailure.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>

#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace nuvra {

Q_LOGGING_CATEGORY(lcLinear, "nuvra.services.linear")

namespace {

constexpr int requestTimeoutMs = 60'000;

} // namespace

// ---- ExportError

LinearExporter::ExportError LinearExporter::ExportError::requestFailed(QString message) {
    ExportError error(Kind::requestFailed);
    error.m_message = std::move(message);
    return error;
}

LinearExporter::ExportError LinearExporter::ExportError::networkError(QString underlyingDescription) {
    ExportError error(Kind::networkError);
    error.m_message = std::move(underlyingDescription);
    return error;
}

LinearExporter::ExportError LinearExporter::ExportError::noTeamID() {
    return ExportError(Kind::noTeamID);
}

LinearExporter::ExportError LinearExporter::ExportError::httpError(int statusCode, QString body) {
    ExportError error(Kind::httpError);
    error.m_statusCode = statusCode;
    error.m_message = std::move(body);
    return error;
}

LinearExporter::ExportError LinearExporter::ExportError::invalidResponse() {
    return ExportError(Kind::invalidResponse);
}

LinearExporter::ExportError LinearExporter::ExportError::issueNotCreated() {
    return ExportError(Kind::issueNotCreated);
}

QString LinearExporter::ExportError::errorDescription() const {
    switch (m_kind) {
    case Kind::requestFailed:
        return QCoreApplication::translate("LinearExporter", "Linear API error: %1").arg(m_message);
    case Kind::networkError:
        return QCoreApplication::translate("LinearExporter", "Network error: %1").arg(m_message);
    case Kind::noTeamID:
        return QCoreApplication::translate(
            "LinearExporter", "No Linear team ID configured. Set it in Settings > Integrations.");
    case Kind::httpError:
        if (m_statusCode == 401)
            return QCoreApplication::translate(
                "LinearExporter", "Linear API error (401): Invalid API token. Check your token in Settings > "
                                  "Integrations.");
        return QCoreApplication::translate("LinearExporter", "Linear API error (%1): %2")
            .arg(m_statusCode)
            .arg(m_message.isEmpty() ? QCoreApplication::translate("LinearExporter", "Unknown error")
                                     : m_message);
    case Kind::invalidResponse:
        return QCoreApplication::translate(
            "LinearExporter", "Linear sent a reply that Nuvra could not read, so the issue may not have "
                              "been created.");
    case Kind::issueNotCreated:
        return QCoreApplication::translate("LinearExporter",
                                           "Linear did not confirm that the issue was created.");
    }
    return {};
}

// ---- LinearExporter

QString LinearExporter::createIssueMutation() {
    return QStringLiteral("mutation CreateIssue($teamId: String!, $title: String!, $description: String) {\n"
                          "    issueCreate(input: {\n"
                          "        teamId: $teamId\n"
                          "        title: $title\n"
                          "        description: $description\n"
                          "    }) {\n"
                          "        success\n"
                          "        issue { id title }\n"
                          "    }\n"
                          "}");
}

LinearExporter::LinearExporter(QUrl baseUrl, QObject* parent)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl))
    , m_network(new QNetworkAccessManager(this)) {}

QCoro::Task<Result<void>> LinearExporter::createIssue(QString token, QString teamID, QString title,
                                                      std::optional<QString> description) {
    if (teamID.isEmpty())
        co_return ExportError::noTeamID();

    QUrl url = m_baseUrl;
    url.setPath(url.path() + QStringLiteral("/graphql"));
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(requestTimeoutMs);
    const QJsonObject variables{
        {QStringLiteral("teamId"), teamID},
        {QStringLiteral("title"), title},
        {QStringLiteral("description"),
         description.value_or(QStringLiteral("Created from Nuvra meeting notes"))},
    };
    const QJsonObject body{{QStringLiteral("query"), createIssueMutation()},
                           {QStringLiteral("variables"), variables}};

    std::unique_ptr<QNetworkReply> reply(
        m_network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    co_await reply.get();

    const auto status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (reply->error() != QNetworkReply::NoError)
            co_return ExportError::networkError(transportFailureDescription(*reply));
        co_return ExportError::networkError(
            QCoreApplication::translate("LinearExporter", "Invalid response"));
    }
    const int code = status.toInt();
    const auto data = reply->readAll();
    QJsonParseError parseError;
    const auto document = QJsonDocument::fromJson(data, &parseError);
    const auto object = document.object();

    // Linear's own explanation beats anything the status could say.
    const auto errors = object.value(QStringLiteral("errors")).toArray();
    if (!errors.isEmpty()) {
        const auto message = errors.first().toObject().value(QStringLiteral("message"));
        if (message.isString())
            co_return ExportError::requestFailed(message.toString());
    }
    if (code < 200 || code >= 300) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder.decode(data);
        if (decoder.hasError())
            text.clear();
        qCWarning(lcLinear).noquote() << "[LinearExporter] Linear answered with status" << code;
        co_return ExportError::httpError(code, text);
    }
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(lcLinear).noquote() << "[LinearExporter] Linear's reply is not a JSON object.";
        co_return ExportError::invalidResponse();
    }
    const auto created = object.value(QStringLiteral("data"))
                             .toObject()
                             .value(QStringLiteral("issueCreate"))
                             .toObject()
                             .value(QStringLiteral("success"));
    if (created != QJsonValue(true)) {
        qCWarning(lcLinear).noquote() << "[LinearExporter] Linear's reply does not confirm the issue.";
        co_return ExportError::issueNotCreated();
    }
    co_return Result<void>();
}

} // namespace nuvra
