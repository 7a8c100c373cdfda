#pragma once

#include "core/Result.h"
#include "services/JsonHttpClient.h"
#include "services/WebExporter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace nuvra {

// Exports a finished meeting as a new page in the user's Notion workspace, under a parent page.
//
// The meeting arrives as Markdown and becomes Notion blocks by a small fixed rule: pieces between
// blank lines; "## " starts a heading_2, "- " a bulleted_list_item, anything else is a paragraph,
// inner line feeds kept. Notion takes at most 2,000 characters of text per block and 100 blocks per
// request, so a long piece becomes several blocks of the same type, the page is created with the
// first blocks and the rest are appended to it in further requests. Nothing of the meeting is
// dropped; an export that could not deliver every block is reported as a failure.
class NotionExporter : public WebExporter {
    Q_OBJECT

public:
    enum class ExportErrorKind {
        requestFailed,
        networkError,
        noParentPage,
        // The page exists but holds only part of the meeting.
        incompletePage,
    };

    class ExportError : public ErrorBase<ExportErrorKind> {
    public:
        static ExportError requestFailed(int statusCode, QString message);
        static ExportError networkError(QString underlyingDescription);
        static ExportError noParentPage();
        // How many blocks reached the page, out of how many, and why the rest did not.
        static ExportError incompletePage(int blocksAdded, int blocksTotal, QString reason);

        int blocksAdded() const { return m_blocksAdded; }
        int blocksTotal() const { return m_blocksTotal; }

        QString errorDescription() const;

        friend bool operator==(const ExportError&, const ExportError&) = default;

    private:
        using ErrorBase::ErrorBase;

        int m_blocksAdded = 0;
        int m_blocksTotal = 0;
    };

    static constexpr qsizetype maxBlockTextLength = 2000;
    static constexpr qsizetype maxBlocksPerRequest = 100;

    static QUrl defaultBaseUrl() { return QUrl(QStringLiteral("https://api.notion.com")); }

    explicit NotionExporter(QUrl baseUrl = defaultBaseUrl(), QObject* parent = nullptr);

    // Creates the page "title" under the parent page and fills it with the meeting. The token is sent
    // as it is; an empty parent page fails at once and sends nothing. Destroying the exporter ends an
    // export in flight with an error; what already reached the page stays there.
    QCoro::Task<Result<void>> createPage(QString token, QString parentPageID, QString title,
                                         QString markdown);

    static QList<QJsonObject> markdownToBlocks(const QString& markdown);
    // Cuts text into pieces of at most maxBlockTextLength UTF-16 units, preferring to cut after a blank
    // or a line feed and never inside a surrogate pair. The pieces joined give the text back.
    static QStringList splitText(const QString& text, qsizetype limit = maxBlockTextLength);

    // Classifies a response: the answer when it is a success, else the export error.
    static Result<JsonHttpClient::Answer> readResponse(const JsonHttpClient::Response& response);
    // Where the blocks after the first request go: the children of the page that the reply to its
    // creation names; none when it names no page.
    static std::optional<QString> childrenPath(const JsonHttpClient::Answer& created);
    // The address of a request to a path of the API, such as childrenPath gives.
    static QUrl requestUrl(const QUrl& baseUrl, const QString& path);

private:
    QCoro::Task<Result<JsonHttpClient::Answer>> send(QByteArray verb, QString path, QString token,
                                                     QJsonObject body);
};

} // namespace nuvra
