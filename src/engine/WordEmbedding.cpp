/*
 * Reads word vectors from a text file into one flat array of floats, with a hash from each word to
 * the offset where its numbers begin. load parses line by line and drops lines it cannot use
 * instead of failing; loadEnglish locates the file and turns any failure into null. Once loaded,
 * the object is handed out as const, and vector gives views into the array without copying.
 */
#include "engine/WordEmbedding.h"

#include "engine/EngineLog.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <charconv>

namespace nuvra {

namespace {

// The word vectors serve the vault context, whose voice they speak in.
const ComponentLog console = engineLog("ContextEngine");

// The carriage return counts as a blank, so Windows line ends vanish in the split.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Splits one line at runs of blanks.
std::vector<std::string_view> fields(std::string_view line) {
    // The pieces are views into the caller's line and hold only as long as its bytes do.
    std::vector<std::string_view> result;
    std::size_t position = 0;
    while (position < line.size()) {
        while (position < line.size() && isBlank(line[position]))
            ++position;
        const std::size_t start = position;
        while (position < line.size() && !isBlank(line[position]))
            ++position;
        // Blanks at the end of a line leave an empty last piece, which is not added.
        if (position > start)
            result.push_back(line.substr(start, position - start));
    }
    return result;
}

bool isCount(std::string_view field) {
    return !field.empty() && field.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

QString WordEmbedding::relativeFilePath() {
    return QStringLiteral("Nuvra/word-vectors-en.txt");
}

QString WordEmbedding::locateEnglish() {
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation, relativeFilePath());
}

std::shared_ptr<const WordEmbedding> WordEmbedding::loadEnglish() {
    const QString path = locateEnglish();
    // A missing file is an ordinary case and is not logged; only a file that fails to load gives a
    // warning.
    if (path.isEmpty())
        return nullptr;
    Result<std::shared_ptr<const WordEmbedding>> embedding = load(path);
    if (!embedding) {
        console.warning().noquote() << embedding.error().description()
                                    << "Notes are matched by keywords only.";
        return nullptr;
    }
    console.info().noquote() << "Loaded" << (*embedding)->wordCount() << "word vectors from" << path;
    return *embedding;
}

Result<std::shared_ptr<const WordEmbedding>> WordEmbedding::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Error::message(QStringLiteral("The word-vector file \"%1\" could not be opened: %2.")
                                  .arg(QFileInfo(path).fileName(), file.errorString()));

    // The constructor is private, which std::make_shared could not reach.
    std::shared_ptr<WordEmbedding> embedding(new WordEmbedding);
    bool firstLine = true;
    std::vector<float> row;
    while (!file.atEnd()) {
        const QByteArray bytes = file.readLine();
        std::string_view line(bytes.constData(), std::size_t(bytes.size()));
        if (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
        const std::vector<std::string_view> parts = fields(line);
        // The flag is cleared before any `continue`, so only the file's very first line can be a
        // header, even when that line is blank.
        const bool wasFirstLine = std::exchange(firstLine, false);
        if (parts.size() < 2)
            continue;
        // A header such as "400000 300" would otherwise be stored as the word "400000" with one
        // number, fixing the dimension at 1 and causing every longer vector to be skipped.
        if (wasFirstLine && parts.size() == 2 && isCount(parts[0]) && isCount(parts[1]))
            continue;

        row.clear();
        bool readable = true;
        for (std::size_t index = 1; index < parts.size() && readable; ++index) {
            float value = 0;
            const auto [end, error] =
                std::from_chars(parts[index].data(), parts[index].data() + parts[index].size(), value);
            // The number must fill the whole field: "0.5x" stops early and makes the line
            // unreadable, as does a value out of range.
            readable = error == std::errc() && end == parts[index].data() + parts[index].size();
            row.push_back(value);
        }
        if (!readable)
            continue;
        // Set only by a line whose numbers all read, so a damaged first line does not fix the
        // length.
        if (embedding->m_dimension == 0)
            embedding->m_dimension = int(row.size());
        if (int(row.size()) != embedding->m_dimension)
            continue;

        const QString word = QString::fromUtf8(parts[0].data(), qsizetype(parts[0].size())).toLower();
        if (embedding->m_rows.contains(word))
            continue;
        // The offset is taken before the numbers are appended. With 300 numbers a word, the third
        // word stored gets offset 600.
        embedding->m_rows.insert(word, qsizetype(embedding->m_values.size()));
        embedding->m_values.insert(embedding->m_values.end(), row.begin(), row.end());
    }
    // The loop's end alone does not show whether the file was read completely, so a read error
    // discards what was gathered.
    if (file.error() != QFileDevice::NoError)
        return Error::message(QStringLiteral("The word-vector file \"%1\" could not be read: %2.")
                                  .arg(QFileInfo(path).fileName(), file.errorString()));
    if (embedding->m_rows.isEmpty())
        return Error::message(QStringLiteral("The word-vector file \"%1\" holds no word vectors.")
                                  .arg(QFileInfo(path).fileName()));
    return std::shared_ptr<const WordEmbedding>(std::move(embedding));
}

// The span points into m_values, so the caller must keep the embedding alive while using it.
std::span<const float> WordEmbedding::vector(const QString& word) const {
    const auto row = m_rows.constFind(word);
    if (row == m_rows.cend())
        return {};
    return std::span<const float>(m_values.data() + *row, std::size_t(m_dimension));
}

} // namespace nuvra
