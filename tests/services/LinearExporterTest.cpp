// The Linear exporter against a loopback server standing in for Linear's GraphQL API.
#include "Await.h"
#include "ExporterTestKit.h"
#include "LoopbackHttpServer.h"
#include "TestRunner.h"

#include "services/LinearExporter.h"

#include <QJsonObject>
#include <QTest>

#include <memory>
#include <optional>

using namespace nuvra;
using namespace nuvra::test;

namespace {

// Written out here rather than taken from the exporter, so a stray blank in either shows.
const QString expectedMutation =
    QStringLiteral(R"(mutation CreateIssue($teamId: String!, $title: String!, $description: String) {
    issueCreate(input: {
        teamId: $teamId
        title: $title
        description: $description
    }) {
        success
        issue { id title }
    }
})");

const QByteArray createdReply =
    R"({"data":{"issueCreate":{"success":true,"issue":{"id":"9f1c","title":"Send the deck"}}}})";

} // namespace

class LinearExporterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        m_server = std::make_unique<LoopbackHttpServer>();
        QVERIFY2(m_server->listen(), "the loopback server must listen for these tests to mean anything");
        m_exporter = std::make_unique<LinearExporter>(m_server->baseUrl());
    }

    void sendsTheMutationWithItsVariables_data() {
        QTest::addColumn<std::optional<QString>>("description");
        QTest::addColumn<QString>("sentDescription");
        QTest::newRow("no description says where it came from")
            << std::optional<QString>() << QStringLiteral("Created from Nuvra meeting notes");
        QTest::newRow("empty description stays empty") << std::optional<QString>(QString()) << QString();
        QTest::newRow("own description") << std::optional<QString>(QStringLiteral("Budget – zweite Runde"))
                                         << QStringLiteral("Budget – zweite Runde");
    }
    void sendsTheMutationWithItsVariables() {
        QFETCH(std::optional<QString>, description);
        QFETCH(QString, sentDescription);
        m_server->enqueue(Reply::json(200, createdReply));

        const auto result =
            awaitTask(m_exporter->createIssue(QStringLiteral("lin_api_7Qx"), QStringLiteral("TEAM-42"),
                                              QStringLiteral("Send the deck"), description));
        checkResult<LinearExporter>(result);
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(m_server->requestCount(), 1);
        const auto request = m_server->lastRequest();
        checkJsonRequest(request, "POST", "/graphql", "lin_api_7Qx");
        if (QTest::currentTestFailed())
            return;

        const auto body = request.json().object();
        QCOMPARE(body.keys(), (QStringList{QStringLiteral("query"), QStringLiteral("variables")}));
        QCOMPARE(body.value(QStringLiteral("query")).toString(), expectedMutation);
        QCOMPARE(expectedMutation.size(), 244);
        const QJsonObject variables{{QStringLiteral("teamId"), QStringLiteral("TEAM-42")},
                                    {QStringLiteral("title"), QStringLiteral("Send the deck")},
                                    {QStringLiteral("description"), sentDescription}};
        QCOMPARE(body.value(QStringLiteral("variables")).toObject(), variables);
    }

    // Only a reply that confirms the issue counts as created; everything else tells the user why not.
    void classifiesTheReply_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expectedError"); // empty: the issue was created

        QTest::newRow("created") << 200 << createdReply << QString();
        QTest::newRow("created with an empty errors list")
            << 200 << QByteArray(R"({"errors":[],"data":{"issueCreate":{"success":true}}})") << QString();
        QTest::newRow("created although the first error has no message")
            << 200 << QByteArray(R"({"errors":[{"code":7}],"data":{"issueCreate":{"success":true}}})")
            << QString();
        QTest::newRow("GraphQL error whatever the status")
            << 200 << QByteArray(R"({"errors":[{"message":"Entity not found: Team"}],"data":null})")
            << QStringLiteral("Linear API error: Entity not found: Team");
        QTest::newRow("GraphQL error with a 400")
            << 400 << QByteArray(R"({"errors":[{"message":"Argument Validation Error"},{"message":"x"}]})")
            << QStringLiteral("Linear API error: Argument Validation Error");
        QTest::newRow("GraphQL error with a blank message")
            << 200 << QByteArray(R"({"errors":[{"message":" "}],"data":{"issueCreate":{"success":true}}})")
            << QStringLiteral("Linear API error: Unknown error");
        QTest::newRow("500 that is not JSON")
            << 500 << QByteArray("<html>upstream failed</html>")
            << QStringLiteral("Linear API error (500): <html>upstream failed</html>");
        QTest::newRow("503 without a body")
            << 503 << QByteArray() << QStringLiteral("Linear API error (503): Unknown error");
        // Found by fuzzing.
        QTest::newRow("500 with a body of blanks")
            << 500 << QByteArray(" \r\n") << QStringLiteral("Linear API error (500): Unknown error");
        QTest::newRow("401 without errors")
            << 401 << QByteArray(R"({"data":null})")
            << QStringLiteral(
                   "Linear API error (401): Invalid API token. Check your token in Settings > Integrations.");
        QTest::newRow("200 that is not JSON")
            << 200 << QByteArray("ok")
            << QStringLiteral(
                   "Linear sent a reply that Nuvra could not read, so the issue may not have been created.");
        QTest::newRow("200 with neither errors nor data")
            << 200 << QByteArray("{}")
            << QStringLiteral("Linear did not confirm that the issue was created.");
        QTest::newRow("success false")
            << 200 << QByteArray(R"({"data":{"issueCreate":{"success":false,"issue":null}}})")
            << QStringLiteral("Linear did not confirm that the issue was created.");
        QTest::newRow("first error without message, a later one with")
            << 200 << QByteArray(R"({"errors":[{"code":7},{"message":"later"}]})")
            << QStringLiteral("Linear did not confirm that the issue was created.");
        QTest::newRow("message that is not text")
            << 200 << QByteArray(R"({"errors":[{"message":42}]})")
            << QStringLiteral("Linear did not confirm that the issue was created.");
    }
    void classifiesTheReply() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expectedError);
        m_server->enqueue(Reply::text(status, body, "application/json"));

        const auto result = awaitTask(m_exporter->createIssue(
            QStringLiteral("lin_api_7Qx"), QStringLiteral("TEAM-42"), QStringLiteral("Send the deck")));
        QCOMPARE(m_server->requestCount(), 1);
        checkResult<LinearExporter>(result, expectedError);
    }

    void emptyTeamSendsNothing() {
        const auto result = awaitTask(m_exporter->createIssue(QStringLiteral("lin_api_7Qx"), QString(),
                                                              QStringLiteral("Send the deck")));
        checkResult<LinearExporter>(
            result, QStringLiteral("No Linear team ID configured. Set it in Settings > Integrations."));
        QCOMPARE(m_server->requestCount(), 0);
    }

    void unreachableServiceIsANetworkError() {
        LinearExporter exporter(LoopbackHttpServer::refusedUrl());
        const auto result = awaitTask(
            exporter.createIssue(QString(), QStringLiteral("TEAM-42"), QStringLiteral("Send the deck")));
        checkNetworkError<LinearExporter>(result);
    }

private:
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<LinearExporter> m_exporter;
};

NUVRA_TEST(LinearExporterTest)
#include "LinearExporterTest.moc"
