#pragma once

#include "core/Result.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <memory>
#include <span>
#include <vector>

namespace nuvra {

// English word vectors for matching a meeting against the user's notes by meaning, read from a plain
// text file with one word a line followed by its numbers, all separated by blanks:
//
//     meeting 0.0412 -0.1183 0.2207 ...
//
// as GloVe and word2vec write them in their text form (a word2vec header line of two counts is
// skipped). Every vector has the length of the first one; lines of another length or with a number
// that does not read are skipped. Words are looked up in lower case; when the file lists a word in
// several cases, the first line wins.
//
// Nuvra looks for the file as "Nuvra/word-vectors-en.txt" under the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share) and then under the system data folders ($XDG_DATA_DIRS),
// so a user or a package can provide one. Without it, notes are matched by keywords only.
//
// Vectors are kept as 32-bit floats, which halves the memory of a large vocabulary; sums over them
// are taken in double.
class WordEmbedding {
public:
    // The file's place relative to a data folder.
    static QString relativeFilePath();
    // The first word-vector file found in the data folders, or the empty text.
    static QString locateEnglish();
    // Loads the file found by locateEnglish; null when there is none or it cannot be read (the reason
    // goes to the log). Reads the whole file: call it off the main thread.
    static std::shared_ptr<const WordEmbedding> loadEnglish();

    static Result<std::shared_ptr<const WordEmbedding>> load(const QString& path);

    int dimension() const { return m_dimension; }
    qsizetype wordCount() const { return m_rows.size(); }

    // The word's vector, or an empty span when the word has none. word must be lower case.
    std::span<const float> vector(const QString& word) const;

private:
    WordEmbedding() = default;

    int m_dimension = 0;
    QHash<QString, qsizetype> m_rows;
    std::vector<float> m_values;
};

} // namespace nuvra
