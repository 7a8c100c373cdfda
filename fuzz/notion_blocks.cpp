// A meeting's Markdown as it becomes Notion blocks, and the cutting of long text into pieces. The
// first byte chooses the longest piece for splitText, the rest is the text. Nothing of the meeting
// may be lost or invented, no block may pass Notion's limit, and no cut may split a character.
#include "FuzzInput.h"

#include "services/NotionExporter.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace nuvra;

namespace {

bool cutsACharacter(const QString& before, const QString& after) {
    return (!before.isEmpty() && before.back().isHighSurrogate()) ||
           (!after.isEmpty() && after.front().isLowSurrogate());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const qsizetype limit = data[0] >= 250 ? NotionExporter::maxBlockTextLength : 2 + data[0];
    const QString text = fuzz::text(data + 1, size - 1);

    const auto pieces = NotionExporter::splitText(text, limit);
    fuzz::require(pieces.join(QString()) == text, "the pieces joined give the text back");
    fuzz::require(pieces.size() <= text.size() / (limit / 2) + 1, "a piece is cut short only at a blank");
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        fuzz::require(pieces[i].size() <= limit, "no piece is longer than the limit");
        fuzz::require(pieces.size() == 1 || !pieces[i].isEmpty(), "no piece is empty");
        if (i > 0)
            fuzz::require(!cutsACharacter(pieces[i - 1], pieces[i]), "no cut splits a character");
    }

    const auto blocks = NotionExporter::markdownToBlocks(text);
    qsizetype total = 0;
    for (const auto& block : blocks) {
        const QString type = block.value(QStringLiteral("type")).toString();
        fuzz::require(type == QStringLiteral("paragraph") || type == QStringLiteral("heading_2") ||
                          type == QStringLiteral("bulleted_list_item"),
                      "a block is a paragraph, a heading or a list item");
        const auto richText = block.value(type).toObject().value(QStringLiteral("rich_text")).toArray();
        fuzz::require(richText.size() == 1, "a block holds one run of text");
        const QString content = richText.at(0)
                                    .toObject()
                                    .value(QStringLiteral("text"))
                                    .toObject()
                                    .value(QStringLiteral("content"))
                                    .toString();
        fuzz::require(!content.isEmpty(), "no block is empty");
        fuzz::require(content.size() <= NotionExporter::maxBlockTextLength,
                      "no block passes Notion's limit of text");
        total += content.size();
    }
    fuzz::require(total <= text.size(), "the blocks hold nothing that the text did not");
    return 0;
}
