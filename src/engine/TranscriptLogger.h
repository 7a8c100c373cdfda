#pragma once

#include "core/Date.h"
#include "core/MeetingSession.h"
#include "core/Result.h"
#include "core/SerialWorker.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace nuvra {

// Writes one finished meeting into the vault's meetings folder as a Markdown file: front matter (type,
// source, title, tags, duration, speakers, date), the transcript with a stamp and a speaker on every
// line, the summary and the action items. The meeting library and the vault context engine read these
// files back, so every line and separator is a stored format.
//
// The file is written whole into a hidden file beside it, checked on the disk and only then given
// its name, so a failed write (a full disk) or a kill in the middle never leaves an empty or partial
// meeting file. A logger writes off the main thread, one meeting after another, and waits for its
// writes when it goes, so a meeting stopped just before a Quit keeps its file. A file takes its name
// only while no other file has it, so two meetings started in the same second never take the same
// name, whichever loggers (or processes) write them.
class TranscriptLogger {
public:
    struct LoggerError {
        enum class Kind { writeFailed, noOutputDirectory, noStartTime };
        Kind kind;
        // writeFailed only: the sentence the file system gave.
        QString underlying;

        static LoggerError writeFailed(QString underlying);
        static LoggerError noOutputDirectory();
        static LoggerError noStartTime();

        QString errorDescription() const;
    };

    // outputURL is the folder the meeting files go into, as a local file URL.
    explicit TranscriptLogger(std::optional<QUrl> outputURL);

    std::optional<QUrl> outputURL() const { return m_outputURL; }

    // The plain name of the session's file in the output folder; finalize numbers it when that name is
    // already taken. The folder is checked before the start time.
    Result<QUrl> fileURL(const MeetingSession& session) const;

    // Creates the folder when missing and writes the session's file; gives the URL actually written.
    QCoro::Task<Result<QUrl>> finalize(MeetingSession session);

    // The file an earlier run already wrote for this meeting, when there is one: a file under the
    // session's name (or a numbered one) whose transcript, summary and action items are the
    // session's. A process killed between writing a meeting and clearing its crash copy leaves
    // both; recovering the copy must not write the meeting a second time.
    QCoro::Task<std::optional<QUrl>> writtenFile(MeetingSession session);

    // Replaces the "tags:" line of an existing meeting file's front matter with the session's tags,
    // as this writer renders them, leaving every other byte as it is (the user may have edited the
    // file). Atomic. A file that is gone, or has no such line, is left untouched and is an error.
    // Blocking: off the main thread.
    static Result<void> rewriteTagsLine(const QString& path, const MeetingSession& session);

    // Removes the hidden temporary files of meeting files that a write killed before the rename left
    // in `folder`, and returns their names. Only files of the user's own, named after a meeting file
    // and last changed before `before`, go: a write in progress is younger, and anything else in the
    // folder is the user's. Blocking: off the main thread.
    static QStringList removeLeftovers(const QString& folder, const QDateTime& before);

    // The whole file text (core/MeetingMarkdown.h renders it); the duration is taken at `now` (the
    // stop sets the end time before).
    static QString renderMarkdown(const MeetingSession& session, Date now = Date::now());

private:
    std::optional<QUrl> m_outputURL;
    SerialWorker m_writer;
};

} // namespace nuvra
