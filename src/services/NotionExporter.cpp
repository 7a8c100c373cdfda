#include "services/NotionExporter.h"

#include "services/ServicesLog.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>

namespace nuvra {

namespace {

const ComponentLog console = servicesLog("NotionExporter");

constexpr auto notionVersion = "2022-06-28";
// Notion refuses request bodies over 500 KB; text outside ASCII takes up to three bytes a character,
// so a full batch of long blocks can pass that before it reaches the block limit.
constexpr qsizetype maxBatchBytes = 400'000;

QJsonObject block(const QString& type, const QString& content) {
    const QJsonObject text{{QStringLiteral("content"), content}};
    const QJsonObject richText{{QStringLiteral("type"), QStringLiteral("text")},
                               {QStringLiteral("text"), text}};
    return QJsonObject{
        {QStringLiteral("object"), QStringLiteral("block")},
        {QStringLiteral("type"), type},
        {type, QJsonObject{{QStringLiteral("rich_text"), QJsonArray{richText}}}},
    };
}

// Consecutive runs of blocks, each small enough for one request. There is always at least one run,
// because the page is created even when the meeting gives no block.
QList<QJsonArray> batches(const QList<QJsonObject>& blocks) {
    QList<QJsonArray> runs{QJsonArray()};
    qsizetype bytes = 0;
    for (const auto& each : blocks) {
        const auto size = QJsonDocument(each).toJson(QJsonDocument::Compact).size();
        auto& current = runs.last();
        if (!current.isEmpty() &&
            (current.size() >= NotionExporter::maxBlocksPerRequest || bytes + size > maxBatchBytes)) {
            runs.append(QJsonArray());
            bytes = 0;
        }
        runs.last().append(each);
        bytes += size;
    }
    return runs;
}

} // namespace

// ---- ExportError

NotionExporter::ExportError NotionExporter::ExportError::requestFailed(int statusCode, QString message) {
    return ExportError(Kind::requestFailed, statusCode, std::move(message));
}

NotionExporter::ExportError NotionExporter::ExportError::networkError(QString underlyingDescription) {
    return ExportError(Kind::networkError, 0, std::move(underlyingDescription));
}

NotionExporter::ExportError NotionExporter::ExportError::noParentPage() {
    return ExportError(Kind::noParentPage);
}

NotionExporter::ExportError NotionExporter::ExportError::incompletePage(int blocksAdded, int blocksTotal,
                                                                        QString reason) {
    ExportError error(Kind::incompletePage, 0, std::move(reason));
    error.m_blocksAdded = blocksAdded;
    error.m_blocksTotal = blocksTotal;
    return error;
}

QString NotionExporter::ExportError::errorDescription() const {
    switch (m_kind) {
    case Kind::requestFailed:
        return QCoreApplication::translate("NotionExporter", "Notion API error (%1): %2")
            .arg(m_statusCode)
            .arg(m_message);
    case Kind::networkError:
        return QCoreApplication::translate("NotionExporter", "Network error: %1").arg(m_message);
    case Kind::noParentPage:
        return QCoreApplication::translate(
            "NotionExporter", "No Notion parent page ID configured. Set it in Settings > Integrations.");
    case Kind::incompletePage:
        return QCoreApplication::translate(
                   "NotionExporter",
                   "The Notion page was created, but only %1 of its %2 blocks were added. %3")
            .arg(m_blocksAdded)
            .arg(m_blocksTotal)
            .arg(m_message);
    }
    return {};
}

// ---- NotionExporter

NotionExporter::NotionExporter(QUrl baseUrl, QObject* parent)
    : WebExporter(std::move(baseUrl), parent) {}

QStringList NotionExporter::splitText(const QString& text, qsizetype limit) {
    QStringList pieces;
    qsizetype start = 0;
    while (text.size() - start > limit) {
        qsizetype cut = limit;
        if (text.at(start + cut - 1).isHighSurrogate())
            --cut;
        // A cut between words reads better in Notion; a run without any blank is cut where it must be.
        for (qsizetype end = cut; end > limit / 2; --end) {
            if (text.at(start + end - 1).isSpace()) {
                cut = end;
                break;
            }
        }
        pieces.append(text.mid(start, cut));
        start += cut;
    }
    pieces.append(text.mid(start));
    return pieces;
}

QList<QJsonObject> NotionExporter::markdownToBlocks(const QString& markdown) {
    QList<QJsonObject> blocks;
    const auto pieces = markdown.split(QStringLiteral("\n\n"));
    for (const auto& piece : pieces) {
        const auto trimmed = piece.trimmed();
        if (trimmed.isEmpty())
            continue;
        QString type = QStringLiteral("paragraph");
        QString content = trimmed;
        if (trimmed.startsWith(QLatin1String("## "))) {
            type = QStringLiteral("heading_2");
            content = trimmed.mid(3);
        } else if (trimmed.startsWith(QLatin1String("- "))) {
            type = QStringLiteral("bulleted_list_item");
            content = trimmed.mid(2);
        }
        const auto parts = splitText(content);
        for (const auto& part : parts)
            blocks.append(block(type, part));
    }
    return blocks;
}

QCoro::Task<Result<void>> NotionExporter::createPage(QString token, QString parentPageID, QString title,
                                                     QString markdown) {
    if (parentPageID.isEmpty())
        co_return ExportError::noParentPage();

    const auto blocks = markdownToBlocks(markdown);
    const auto runs = batches(blocks);
    const int total = int(blocks.size());

    const QJsonObject titleText{{QStringLiteral("text"), QJsonObject{{QStringLiteral("content"), title}}}};
    const QJsonObject page{
        {QStringLiteral("parent"), QJsonObject{{QStringLiteral("page_id"), parentPageID}}},
        {QStringLiteral("properties"),
         QJsonObject{
             {QStringLiteral("title"), QJsonObject{{QStringLiteral("title"), QJsonArray{titleText}}}}}},
        {QStringLiteral("children"), runs.first()},
    };
    // The export may outlive the exporter (the window that owns it closes between requests).
    const QPointer<NotionExporter> self(this);
    // Arguments of a co_await are named values: GCC 12 mishandles temporaries that live across a
    // suspension.
    const QString pagesPath = QStringLiteral("/v1/pages");
    auto creating = send(QByteArrayLiteral("POST"), pagesPath, token, page);
    const auto created = co_await creating;
    if (!created)
        co_return created.error();
    if (runs.size() == 1)
        co_return Result<void>();

    int added = int(runs.first().size());
    const auto childrenPath = NotionExporter::childrenPath(*created);
    if (!childrenPath) {
        console.warning().noquote() << "The created page's reply names no page.";
        co_return ExportError::incompletePage(
            added, total,
            QCoreApplication::translate("NotionExporter",
                                        "Notion did not say which page it created, so the rest could not "
                                        "be added."));
    }
    for (qsizetype i = 1; i < runs.size(); ++i) {
        if (!self) {
            co_return ExportError::incompletePage(
                added, total, QCoreApplication::translate("NotionExporter", "The export was cancelled."));
        }
        const QJsonObject children{{QStringLiteral("children"), runs.at(i)}};
        auto appending = self->send(QByteArrayLiteral("PATCH"), *childrenPath, token, children);
        const auto appended = co_await appending;
        if (!appended) {
            console.warning().noquote() << "Appending to the new page failed after" << added << "of" << total
                                        << "blocks:" << appended.error().description();
            co_return ExportError::incompletePage(added, total, appended.error().description());
        }
        added += int(runs.at(i).size());
    }
    co_return Result<void>();
}

QCoro::Task<Result<JsonHttpClient::Answer>> NotionExporter::send(QByteArray verb, QString path, QString token,
                                                                 QJsonObject body) {
    auto sending = sendJson(requestUrl(baseUrl(), path), std::move(verb), token, body,
                            {{QByteArrayLiteral("Notion-Version"), notionVersion}});
    const auto response = co_await sending;
    co_return readResponse(response);
}

Result<JsonHttpClient::Answer> NotionExporter::readResponse(const JsonHttpClient::Response& response) {
    if (!response)
        return ExportError::networkError(transportFailureText(response.error()));
    const int code = response->status;
    if (code == 401)
        return ExportError::requestFailed(
            401, QCoreApplication::translate(
                     "NotionExporter", "Invalid API token. Check your token in Settings > Integrations."));
    if (code >= 400) {
        return ExportError::requestFailed(
            code, JsonHttpClient::messageText(
                      response->body, QCoreApplication::translate("NotionExporter", "Unknown error")));
    }
    // A redirect is not followed and a 1xx is no answer yet: neither means the blocks arrived.
    if (code < 200 || code >= 300) {
        console.warning().noquote() << "Notion answered with status" << code;
        return ExportError::requestFailed(
            code, QCoreApplication::translate("NotionExporter", "Notion gave an unexpected answer."));
    }
    return *response;
}

std::optional<QString> NotionExporter::childrenPath(const JsonHttpClient::Answer& created) {
    const auto pageID = created.string("id").value_or(QString());
    // The requests to this path carry the user's token, so the id must name one block and lead
    // nowhere else. The path is set as decoded text, so "?", "#" or "%" stay part of the id; a "/" or
    // a dot segment would climb to another path of the API, and such an id names no page.
    if (pageID.isEmpty() || pageID.contains(QLatin1Char('/')) || pageID == QLatin1String(".") ||
        pageID == QLatin1String(".."))
        return std::nullopt;
    return QStringLiteral("/v1/blocks/%1/children").arg(pageID);
}

QUrl NotionExporter::requestUrl(const QUrl& baseUrl, const QString& path) {
    QUrl url = baseUrl;
    // Decoded: whatever the path holds is text of the path, never a query or a fragment.
    url.setPath(url.path(QUrl::FullyDecoded) + path, QUrl::DecodedMode);
    return url;
}

} // namespace nuvra
