#pragma once

#include "core/Date.h"
#include "core/SerialWorker.h"

#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace nuvra {

class WordEmbedding;

// Finds the notes of the user's vault that best match a meeting's transcript, so the suggestion
// prompt can connect the conversation with what the user wrote before. Only the returned block of
// text leaves the device, inside the prompt.
//
// The engine keeps an index of the 200 most recently modified Markdown notes (".md" in any case;
// hidden files and folders, ".trash" and ".obsidian" left out, and so are files larger than
// MeetingFileName::maxReadBytes, which the log names as skipped): each note's lower-cased file name as
// title and the opening 500 characters of its text after the front matter as excerpt. The index is
// built at the first request and again at the first request more than 300 seconds after the last
// build; requests in between read nothing from disk, so a note saved meanwhile shows up at the next
// build.
//
// A note scores 3 for every transcript keyword in its title and 1 for every one in its excerpt; with
// English word vectors (see WordEmbedding) it gains up to 10 more by how close its words are in meaning
// to the transcript's. The best notes, at most maxNotes with a score of at least 1, are rendered as
//
//     ### <title>
//     <excerpt>
//
// blocks separated by a blank line. Ties keep the more recently modified note first.
//
// Requests are served one at a time, in the order they came, off the main thread. The engine may go
// while a request runs: the request ends on its own and its task still gets the answer. Nothing here fails
// the caller: a missing vault, an unreadable folder or note, or a note that is not UTF-8 only makes the
// result smaller.
class ContextEngine : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<Date()>;
    // Gives the word vectors, or null for keyword matching only. Runs once, on the worker thread, at
    // the first request.
    using EmbeddingLoader = std::function<std::shared_ptr<const WordEmbedding>()>;

    // A note as ranking sees it.
    struct ScoredNote {
        QString title;
        QString excerpt;
        int score = 0;
    };

    static constexpr int maxIndexedNotes = 200;
    static constexpr int maxExcerptCharacters = 500;
    static constexpr int maxTokens = 30;
    static constexpr double rebuildIntervalSeconds = 300;

    // vaultPath is the notes folder as an absolute path; empty means there is none, and every request
    // gives the empty text. The word vectors come from WordEmbedding::loadEnglish.
    explicit ContextEngine(QString vaultPath, QObject* parent = nullptr);
    // For tests and benchmarks: the source of the word vectors and the clock that times rebuilds.
    ContextEngine(QString vaultPath, EmbeddingLoader embeddingLoader, Clock clock, QObject* parent = nullptr);
    ~ContextEngine() override;

    const QString& vaultPath() const { return m_vaultPath; }

    // The notes that best match the transcript as one block of text, or the empty text when none
    // qualifies. maxNotes below 0 counts as 0.
    QCoro::Task<QString> relevantContext(QString transcript, int maxNotes);

    // The keywords of a text: lower-cased runs of letters and digits of at least three characters that
    // are not common English words, each once, at most maxTokens of them. A long transcript keeps the
    // words it used last, which are what the meeting is talking about now.
    static QStringList tokens(QStringView text);
    // The lower-cased runs of letters and digits of a text, in order, repeats included.
    static QStringList words(QStringView text);
    // The length of a word as the user counts characters.
    static qsizetype characterCount(QStringView text);
    static bool isStopWord(const QString& word);

    // A note's opening text: the file read as UTF-8, front matter ("---" up to the next line starting
    // with "---") dropped, trimmed, cut at maxExcerptCharacters characters with "..." appended. The
    // empty text when the file cannot be read, is larger than MeetingFileName::maxReadBytes or is not
    // UTF-8.
    static QString excerpt(const QString& filePath);
    // The same for a note's bytes as read from its file.
    static QString excerptOfContents(QByteArrayView contents);
    static QString excerptOfText(QString text);

    static int keywordScore(const QString& title, const QString& lowerCasedExcerpt,
                            const QStringList& tokens);
    // The mean vector of the text's words longer than two characters that have one; nothing when none
    // has a vector.
    static std::optional<QList<double>> vector(const WordEmbedding& embedding, QStringView text);
    // The cosine similarity of two vectors, kept within 0...1; 0 when they differ in length, are empty
    // or either has no length.
    static double cosineSimilarity(std::span<const double> first, std::span<const double> second);

private:
    struct State;

    QString m_vaultPath;
    std::shared_ptr<State> m_state;
    // Requests, and the rebuilds inside them, run one at a time in the order they came.
    std::unique_ptr<SerialWorker> m_worker;
};

} // namespace nuvra
