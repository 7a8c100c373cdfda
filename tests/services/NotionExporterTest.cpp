// The Notion exporter against a loopback server standing in for Notion's API.
#include "Await.h"
#include "ExporterTestKit.h"
#include "LoopbackHttpServer.h"
#include "TestRunner.h"

#include "services/NotionExporter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace nuvra;
using namespace nuvra::test;

namespace {

QJsonObject block(const QString& type, const QString& content) {
    return QJsonObject{
        {QStringLiteral("object"), QStringLiteral("block")},
        {QStringLiteral("type"), type},
        {type, QJsonObject{{QStringLiteral("rich_text"),
                            QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                                   {QStringLiteral("text"),
                                                    QJsonObject{{QStringLiteral("content"), content}}}}}}}},
    };
}
QJsonObject heading(const QString& content) {
    return block(QStringLiteral("heading_2"), content);
}
QJsonObject bullet(const QString& content) {
    return block(QStringLiteral("bulleted_list_item"), content);
}
QJsonObject paragraph(const QString& content) {
    return block(QStringLiteral("paragraph"), content);
}

QString blockContent(const QJsonObject& block) {
    const auto type = block.value(QStringLiteral("type")).toString();
    const auto richText = block.value(type).toObject().value(QStringLiteral("rich_text")).toArray();
    QString content;
    for (const auto& item : richText)
        content += item.toObject()
                       .value(QStringLiteral("text"))
                       .toObject()
                       .value(QStringLiteral("content"))
                       .toString();
    return content;
}

QJsonArray sentBlocks(const RecordedRequest& request) {
    return request.json().object().value(QStringLiteral("children")).toArray();
}

const QByteArray pageCreated = R"({"object":"page","id":"59833787-2cf9-4fdf-8782-e53db20768a5"})";

} // namespace

class NotionExporterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        m_server = std::make_unique<LoopbackHttpServer>();
        QVERIFY2(m_server->listen(), "the loopback server must listen for these tests to mean anything");
        m_exporter = std::make_unique<NotionExporter>(m_server->baseUrl());
    }

    void createsThePageWithItsBlocks_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QJsonArray>("blocks");

        QTest::newRow("heading, list item and paragraph")
            << QStringLiteral("## Summary\n\n- Ship the beta\n\nWe agreed on Friday.")
            << QJsonArray{heading(QStringLiteral("Summary")), bullet(QStringLiteral("Ship the beta")),
                          paragraph(QStringLiteral("We agreed on Friday."))};
        QTest::newRow("a list piece keeps its inner lines")
            << QStringLiteral("- first\n- second\nstill second")
            << QJsonArray{bullet(QStringLiteral("first\n- second\nstill second"))};
        QTest::newRow("other markup stays plain text")
            << QStringLiteral("### Notes\n\n* star\n\n1. one")
            << QJsonArray{paragraph(QStringLiteral("### Notes")), paragraph(QStringLiteral("* star")),
                          paragraph(QStringLiteral("1. one"))};
        QTest::newRow("blank pieces give no block") << QStringLiteral("\n\n   \n\n\t\n\n\n") << QJsonArray();
        QTest::newRow("empty meeting still creates the page") << QString() << QJsonArray();

        const QString words = QStringLiteral("word ").repeated(500).trimmed(); // 2,499 characters
        QTest::newRow("long paragraph goes on in a second block, cut between words")
            << words
            << QJsonArray{paragraph(QStringLiteral("word ").repeated(400)),
                          paragraph(QStringLiteral("word ").repeated(99) + QStringLiteral("word"))};
        QTest::newRow("long heading without blanks is cut at the limit")
            << QStringLiteral("## ") + QString(2500, u'h')
            << QJsonArray{heading(QString(2000, u'h')), heading(QString(500, u'h'))};
        // 1,999 letters then an emoji: a cut at 2,000 would split its surrogate pair.
        QTest::newRow("a cut never splits a character")
            << QString(1999, u'a') + QStringLiteral("😀tail")
            << QJsonArray{paragraph(QString(1999, u'a')), paragraph(QStringLiteral("😀tail"))};
    }
    void createsThePageWithItsBlocks() {
        QFETCH(QString, markdown);
        QFETCH(QJsonArray, blocks);
        m_server->enqueue(Reply::json(200, pageCreated));

        const auto result =
            awaitTask(m_exporter->createPage(QStringLiteral("secret_n0t10n"), QStringLiteral("parent-page-1"),
                                             QStringLiteral("Weekly sync – 2026-12-12"), markdown));
        checkResult<NotionExporter>(result);
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(m_server->requestCount(), 1);
        const auto request = m_server->lastRequest();
        checkJsonRequest(request, "POST", "/v1/pages", "secret_n0t10n");
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(request.header("Notion-Version"), QByteArray("2022-06-28"));

        const auto body = request.json().object();
        QCOMPARE(body.size(), 3);
        QCOMPARE(body.value(QStringLiteral("parent")).toObject(),
                 (QJsonObject{{QStringLiteral("page_id"), QStringLiteral("parent-page-1")}}));
        const QJsonObject titleText{
            {QStringLiteral("text"),
             QJsonObject{{QStringLiteral("content"), QStringLiteral("Weekly sync – 2026-12-12")}}}};
        QCOMPARE(body.value(QStringLiteral("properties")).toObject(),
                 (QJsonObject{{QStringLiteral("title"),
                               QJsonObject{{QStringLiteral("title"), QJsonArray{titleText}}}}}));
        QCOMPARE(sentBlocks(request), blocks);
    }

    void reportsTheReply_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expectedError"); // empty: the page was created

        QTest::newRow("201 counts as success") << 201 << QByteArray(R"({"id":"x"})") << QString();
        QTest::newRow("204 counts as success") << 204 << QByteArray() << QString();
        QTest::newRow("a success body is not read") << 200 << QByteArray("not json") << QString();
        // Found by fuzzing: a redirect is not followed, so nothing reached Notion's page.
        QTest::newRow("a redirect is no success")
            << 302 << QByteArray(R"({"id":"x"})")
            << QStringLiteral("Notion API error (302): Notion gave an unexpected answer.");
        QTest::newRow("401 whatever the body")
            << 401 << QByteArray(R"({"object":"error","status":401,"message":"API token is invalid."})")
            << QStringLiteral(
                   "Notion API error (401): Invalid API token. Check your token in Settings > Integrations.");
        QTest::newRow("400 shows the body as received")
            << 400
            << QByteArray(R"({"object":"error","message":"body.parent.page_id should be a valid uuid"})")
            << QStringLiteral(
                   R"(Notion API error (400): {"object":"error","message":"body.parent.page_id should be a valid uuid"})");
        // Found by fuzzing.
        QTest::newRow("an error without a body")
            << 500 << QByteArray() << QStringLiteral("Notion API error (500): Unknown error");
        QTest::newRow("an error body of blanks")
            << 400 << QByteArray(" \r\n") << QStringLiteral("Notion API error (400): Unknown error");
        QTest::newRow("a body that is not UTF-8")
            << 502 << QByteArray("\xff\xfe\xfd") << QStringLiteral("Notion API error (502): Unknown error");
    }
    void reportsTheReply() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expectedError);
        m_server->enqueue(Reply::text(status, body, "application/json"));

        const auto result =
            awaitTask(m_exporter->createPage(QStringLiteral("secret_n0t10n"), QStringLiteral("parent-page-1"),
                                             QStringLiteral("Standup"), QStringLiteral("## Summary")));
        QCOMPARE(m_server->requestCount(), 1);
        checkResult<NotionExporter>(result, expectedError);
    }

    void emptyParentPageSendsNothing() {
        const auto result =
            awaitTask(m_exporter->createPage(QStringLiteral("secret_n0t10n"), QString(),
                                             QStringLiteral("Standup"), QStringLiteral("## Summary")));
        checkResult<NotionExporter>(
            result,
            QStringLiteral("No Notion parent page ID configured. Set it in Settings > Integrations."));
        QCOMPARE(m_server->requestCount(), 0);
    }

    void unreachableServiceIsANetworkError() {
        NotionExporter exporter(LoopbackHttpServer::refusedUrl());
        const auto result =
            awaitTask(exporter.createPage(QString(), QStringLiteral("parent-page-1"),
                                          QStringLiteral("Standup"), QStringLiteral("## Summary")));
        checkNetworkError<NotionExporter>(result);
    }

    // Three hours of talk: more blocks than one request may carry, one stretch far longer than a block,
    // and text outside ASCII. Every character must reach the page, in order.
    void threeHourTranscriptArrivesWhole() {
        QString markdown = QStringLiteral("## Transcript");
        QString expected = QStringLiteral("Transcript");
        const QStringList phrases{
            QStringLiteral("we should move the launch to the second week of March"),
            QStringLiteral("the café budget – about €1,200 – is already approved"),
            QStringLiteral("Jürgen will send the numbers 📊 before Thursday"),
            QStringLiteral("東京のチームも参加します"),
        };
        for (int second = 0; second < 3 * 3600; second += 5) {
            const auto speaker = (second / 5) % 3 == 0 ? QStringLiteral("You") : QStringLiteral("Speaker 2");
            const auto line = QStringLiteral("**%1** (%2:%3:%4): %5")
                                  .arg(speaker)
                                  .arg(second / 3600, 2, 10, QLatin1Char('0'))
                                  .arg(second / 60 % 60, 2, 10, QLatin1Char('0'))
                                  .arg(second % 60, 2, 10, QLatin1Char('0'))
                                  .arg(phrases.at((second / 5) % phrases.size()));
            // A monologue in the middle has no blank line for a long while.
            const bool monologue = second >= 3600 && second < 5400;
            markdown += (monologue ? QStringLiteral("\n") : QStringLiteral("\n\n")) + line;
            expected += (monologue ? QStringLiteral("\n") : QString()) + line;
        }

        m_server->setHandler([](const RecordedRequest& request) {
            return request.method == "POST" ? Reply::json(200, pageCreated)
                                            : Reply::json(200, R"({"object":"list","results":[]})");
        });
        const auto result =
            awaitTask(m_exporter->createPage(QStringLiteral("secret_n0t10n"), QStringLiteral("parent-page-1"),
                                             QStringLiteral("Quarterly planning"), markdown));
        checkResult<NotionExporter>(result);
        if (QTest::currentTestFailed())
            return;

        const auto requests = m_server->requests();
        QVERIFY(requests.size() > 1);
        QString received;
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const auto& request = requests.at(i);
            if (i == 0) {
                QCOMPARE(request.method, QByteArray("POST"));
                QCOMPARE(request.path, QByteArray("/v1/pages"));
            } else {
                QCOMPARE(request.method, QByteArray("PATCH"));
                QCOMPARE(request.path,
                         QByteArray("/v1/blocks/59833787-2cf9-4fdf-8782-e53db20768a5/children"));
                QCOMPARE(request.header("Notion-Version"), QByteArray("2022-06-28"));
                QCOMPARE(request.json().object().keys(), QStringList{QStringLiteral("children")});
            }
            const auto blocks = sentBlocks(request);
            QVERIFY(!blocks.isEmpty());
            QVERIFY(blocks.size() <= 100);
            QVERIFY2(request.body.size() < 500'000, qPrintable(QString::number(request.body.size())));
            for (const auto& each : blocks) {
                const auto content = blockContent(each.toObject());
                QVERIFY(content.size() <= 2000);
                received += content;
            }
        }
        QCOMPARE(received.size(), expected.size());
        QVERIFY(received == expected);
    }

    // The rest of a long meeting goes to the page the first reply names, and to no other path: those
    // requests carry the user's token.
    void appendsToThePageTheReplyNames_data() {
        QTest::addColumn<QByteArray>("pageReply");
        QTest::addColumn<QByteArray>("appendPath");

        QTest::newRow("Notion's page id")
            << pageCreated << QByteArray("/v1/blocks/59833787-2cf9-4fdf-8782-e53db20768a5/children");
        // Found by fuzzing: the id is text of the path, not marks of a URL.
        QTest::newRow("an id with marks of a URL stays in its segment")
            << QByteArray("{\"id\":\"p?y#z%2F\"}") << QByteArray("/v1/blocks/p%3Fy%23z%252F/children");
    }
    void appendsToThePageTheReplyNames() {
        QFETCH(QByteArray, pageReply);
        QFETCH(QByteArray, appendPath);
        m_server->setHandler([&](const RecordedRequest& request) {
            return request.method == "POST" ? Reply::json(200, pageReply) : Reply::json(200, "{}");
        });
        QStringList pieces;
        for (int i = 0; i < 150; ++i)
            pieces << QStringLiteral("Point %1").arg(i);

        const auto result =
            awaitTask(m_exporter->createPage(QStringLiteral("secret_n0t10n"), QStringLiteral("parent-page-1"),
                                             QStringLiteral("Standup"), pieces.join(QStringLiteral("\n\n"))));
        checkResult<NotionExporter>(result);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(m_server->requestCount(), 2);
        QCOMPARE(m_server->requests().at(1).method, QByteArray("PATCH"));
        QCOMPARE(m_server->requests().at(1).path, appendPath);
    }

    // The page exists once the first request succeeded, so a later failure must not read as success.
    void partialExportIsAFailure_data() {
        QTest::addColumn<QByteArray>("pageReply");
        QTest::addColumn<int>("failingAppend"); // 0: none fails
        QTest::addColumn<QString>("expectedError");

        QTest::newRow("second append fails")
            << pageCreated << 2
            << QStringLiteral(
                   "The Notion page was created, but only 200 of its 250 blocks were added. Notion API "
                   "error (409): conflict");
        QTest::newRow("page reply names no page")
            << QByteArray("{}") << 0
            << QStringLiteral(
                   "The Notion page was created, but only 100 of its 250 blocks were added. Notion did "
                   "not say which page it created, so the rest could not be added.");
        // Found by fuzzing: a slash or ".." would climb out of the block's path to another one.
        QTest::newRow("page reply names a path, not a page")
            << QByteArray(R"({"id":"59833787/../../pages"})") << 0
            << QStringLiteral(
                   "The Notion page was created, but only 100 of its 250 blocks were added. Notion did "
                   "not say which page it created, so the rest could not be added.");
        QTest::newRow("page reply names the parent path")
            << QByteArray(R"({"id":".."})") << 0
            << QStringLiteral(
                   "The Notion page was created, but only 100 of its 250 blocks were added. Notion did "
                   "not say which page it created, so the rest could not be added.");
    }
    void partialExportIsAFailure() {
        QFETCH(QByteArray, pageReply);
        QFETCH(int, failingAppend);
        QFETCH(QString, expectedError);
        int appends = 0;
        m_server->setHandler([&](const RecordedRequest& request) {
            if (request.method == "POST")
                return Reply::json(200, pageReply);
            return ++appends == failingAppend ? Reply::text(409, "conflict") : Reply::json(200, "{}");
        });
        QStringList pieces;
        for (int i = 0; i < 250; ++i)
            pieces << QStringLiteral("Point %1").arg(i);

        const auto result =
            awaitTask(m_exporter->createPage(QStringLiteral("secret_n0t10n"), QStringLiteral("parent-page-1"),
                                             QStringLiteral("Standup"), pieces.join(QStringLiteral("\n\n"))));
        QVERIFY(!result.hasValue());
        QCOMPARE(result.error().description(), expectedError);
        const auto* error = result.error().as<NotionExporter::ExportError>();
        QVERIFY(error);
        QCOMPARE(error->kind(), NotionExporter::ExportError::Kind::incompletePage);
    }

private:
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<NotionExporter> m_exporter;
};

NUVRA_TEST(NotionExporterTest)
#include "NotionExporterTest.moc"
