/*
 * Posts one issue to Linear as a GraphQL mutation and turns whatever comes back into success or a
 * typed error. createIssue builds the request body, awaits the exchange through the inherited
 * sendJson and passes the outcome to readResponse, which is static and works from the response
 * alone. readResponse tests in a fixed order: transport failure, GraphQL error, status, JSON
 * shape, then Linear's confirmation. The order decides which error a reply with several problems
 * gives. ExportError keeps the kind with a status or message, and errorDescription forms the
 * user's sentence from them on request.
 */
#include "services/LinearExporter.h"

#include "services/ServicesLog.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <initializer_list>
#include <optional>

namespace nuvra {

namespace {

const ComponentLog console = servicesLog("LinearExporter");

// The member at a path of object members, or null where the path leaves the objects.
const nlohmann::json* memberAt(const nlohmann::json& json, std::initializer_list<const char*> path) {
    // Walks down one member per name. The result points into the json passed in, so it is valid
    // only while that value lives; an empty path gives the json itself.
    const nlohmann::json* node = &json;
    for (const char* name : path) {
        if (!node->is_object())
            return nullptr;
        const auto found = node->find(name);
        if (found == node->end())
            return nullptr;
        node = &*found;
    }
    return node;
}

// The message of the first GraphQL error, when the reply carries one.
std::optional<QString> firstErrorMessage(const nlohmann::json& json) {
    // A discarded body is not an object, so memberAt gives null here and a non-JSON reply simply
    // carries no error. The emptiness test must precede front(), which is undefined on an empty
    // array.
    const auto* errors = memberAt(json, {"errors"});
    if (!errors || !errors->is_array() || errors->empty())
        return std::nullopt;
    const auto* message = memberAt(errors->front(), {"message"});
    // get_ref throws when the value is not a string, so the type is tested first. An error without
    // a text message counts as none, and readResponse goes on to judge the status.
    if (!message || !message->is_string())
        return std::nullopt;
    return QString::fromStdString(message->get_ref<const std::string&>());
}

} // namespace

// ---- ExportError

LinearExporter::ExportError LinearExporter::ExportError::requestFailed(QString message) {
    return ExportError(Kind::requestFailed, 0, std::move(message));
}

LinearExporter::ExportError LinearExporter::ExportError::networkError(QString underlyingDescription) {
    return ExportError(Kind::networkError, 0, std::move(underlyingDescription));
}

LinearExporter::ExportError LinearExporter::ExportError::noTeamID() {
    return ExportError(Kind::noTeamID);
}

LinearExporter::ExportError LinearExporter::ExportError::httpError(int statusCode, QString body) {
    return ExportError(Kind::httpError, statusCode, std::move(body));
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
        // A 401 gets advice in place of the body, which m_message still holds.
        if (m_statusCode == 401)
            return QCoreApplication::translate(
                "LinearExporter", "Linear API error (401): Invalid API token. Check your token in Settings > "
                                  "Integrations.");
        // The status is filled in before the message, so a "%1" inside the server's text is
        // inserted last and stays as it is.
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
    // Every case above returns, so only a value outside the enumerators gets here.
    return {};
}

// ---- LinearExporter

QString LinearExporter::createIssueMutation() {
    // The variable names must match the keys createIssue sends, and readResponse looks for success
    // under issueCreate. Changing either name here means changing it there; id and title are not
    // read.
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
    : WebExporter(std::move(baseUrl), parent) {}

QCoro::Task<Result<void>> LinearExporter::createIssue(QString token, QString teamID, QString title,
                                                      std::optional<QString> description) {
    if (teamID.isEmpty())
        co_return ExportError::noTeamID();

    // The path is appended to the base's own: an empty one gives "/graphql", "/proxy" gives
    // "/proxy/graphql".
    QUrl url = baseUrl();
    url.setPath(url.path() + QStringLiteral("/graphql"));
    // The texts travel as GraphQL variables, not spliced into the mutation, so quotes or braces in
    // a title cannot break its syntax.
    const QJsonObject variables{
        {QStringLiteral("teamId"), teamID},
        {QStringLiteral("title"), title},
        {QStringLiteral("description"),
         description.value_or(QStringLiteral("Created from Nuvra meeting notes"))},
    };
    const QJsonObject body{{QStringLiteral("query"), createIssueMutation()},
                           {QStringLiteral("variables"), variables}};
    auto sending = sendJson(std::move(url), QByteArrayLiteral("POST"), token, body);
    const auto response = co_await sending;
    // Nothing of the exporter is touched from here on: it may have gone while Linear answered.
    co_return readResponse(response);
}

Result<void> LinearExporter::readResponse(const JsonHttpClient::Response& response) {
    // Without an answer there is no status or body, so this must come before anything reads
    // through response.
    if (!response)
        return ExportError::networkError(transportFailureText(response.error()));
    const int code = response->status;

    // Linear's own explanation beats anything the status could say.
    if (auto message = firstErrorMessage(response->json)) {
        // Still an error when its message is blank, but one the user can read.
        if (message->trimmed().isEmpty())
            message = QCoreApplication::translate("LinearExporter", "Unknown error");
        return ExportError::requestFailed(*message);
    }
    // Redirects are not followed, so a 302 ends here as httpError too.
    if (code < 200 || code >= 300) {
        console.warning().noquote() << "Linear answered with status" << code;
        // No body, or none the user can read, is worded as unknown by the error.
        return ExportError::httpError(code, JsonHttpClient::messageText(response->body, QString()));
    }
    // Tested after the status, so a 502 with an HTML page is reported as httpError, while a 200
    // with the same page is invalidResponse.
    if (!response->isJsonObject()) {
        console.warning().noquote() << "Linear's reply is not a JSON object.";
        return ExportError::invalidResponse();
    }
    // A null data or issueCreate ends the walk with a null pointer. The boolean test guards get,
    // which throws on another type, so a success of "true" as text is not a confirmation.
    const auto* created = memberAt(response->json, {"data", "issueCreate", "success"});
    if (!created || !created->is_boolean() || !created->get<bool>()) {
        console.warning().noquote() << "Linear's reply does not confirm the issue.";
        return ExportError::issueNotCreated();
    }
    return {};
}

} // namespace nuvra
