/*
 * Turns a finished meeting session into a Markdown file, finds such a file again, and tends files
 * already in the folder. finalize and writtenFile both pass fileURL's checks first, then copy
 * folder, name and rendered text and hand them to m_writer, where write or findWritten steps
 * through the same numbered names. Their results come back through an awaited future, and logging
 * happens only after that. removeLeftovers and rewriteTagsLine are static: they bypass the worker
 * and block their caller.
 */
#include "engine/TranscriptLogger.h"

#include "core/FileWrite.h"
#include "core/MeetingMarkdown.h"
#include "engine/EngineLog.h"
#include "engine/MeetingFileName.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace nuvra {

namespace {

const ComponentLog console = engineLog("TranscriptLogger");

// Dereferences startTime unchecked, so callers must first have had a success from fileURL, which
// turns a session without one into an error. The name is built from local time.
MeetingFileName fileNameOf(const MeetingSession& session) {
    MeetingFileName name;
    name.start = session.startTime->toDateTime().toLocalTime();
    name.captureMode = session.captureMode;
    return name;
}

bool isTaken(const QString& path) {
    // exists() follows links and reports false for a dangling one, so isSymLink() is asked as
    // well: a link to nowhere still occupies the name.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// What the worker thread hands back; plain data, so it crosses threads as a QFuture result.
struct WriteOutcome {
    // write sets exactly one of the three fields: the path on success, loggerError when the file
    // failed, folderError when the folder could not be made.
    QString writtenPath;
    std::optional<TranscriptLogger::LoggerError> loggerError;
    QString folderError;
};

WriteOutcome write(const QString& folder, MeetingFileName name, const QByteArray& content) {
    WriteOutcome outcome;
    // Creates missing parent folders too. The error_code overload reports a failure as a value, so
    // no file system exception leaves the job.
    if (!isTaken(folder)) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(folder.toStdString()), error);
        if (error) {
            outcome.folderError =
                QStringLiteral("The folder “%1” could not be created: %2.")
                    .arg(QDir::toNativeSeparators(folder), QString::fromStdString(error.message()));
            return outcome;
        }
    }

    // The name is taken only by a complete file, and only when no other writer (another logger,
    // another Nuvra) has one of that name: checking first and writing after would let two writers
    // between the check and the write take the same name.
    const QDir directory(folder);
    for (;; ++name.number) {
        const QString path = directory.filePath(name.toString());
        bool nameTaken = false;
        const auto written = FileWrite::createNew(path, content, &nameTaken);
        if (written) {
            outcome.writtenPath = path;
            return outcome;
        }
        // Only a taken name is worth another number. Any other failure could come back under every
        // number, and the loop would never end.
        if (!nameTaken) {
            outcome.loggerError = TranscriptLogger::LoggerError::writeFailed(
                QStringLiteral("The file “%1” could not be saved (%2).")
                    .arg(name.toString(), written.error().reason));
            return outcome;
        }
    }
}

// What follows the front matter: the part of a file that the meeting alone decides (the front matter
// holds the duration, which a copy's dates may round differently).
QByteArray bodyOf(const QByteArray& content) {
    // The leading newline in the search text ties the heading to the start of a line. The body
    // begins with that newline; without the heading it is empty.
    const qsizetype start = content.indexOf("\n## Transcript\n");
    return start < 0 ? QByteArray() : content.mid(start);
}

// Tries the names in the order write hands them out and stops at the first free one, since write
// would have used that name itself. A file beyond a gap, say after a numbered one was deleted, is
// therefore not found.
std::optional<QString> findWritten(const QString& folder, MeetingFileName name, const QByteArray& content) {
    const QByteArray body = bodyOf(content);
    const QDir directory(folder);
    for (;; ++name.number) {
        const QString path = directory.filePath(name.toString());
        if (!isTaken(path))
            return std::nullopt;
        // For a rendered text of 20000 bytes, a file of up to 21024 bytes is read and a larger one
        // passed over. A file that cannot be opened is passed over too; the search goes on with
        // the next number.
        QFile file(path);
        // Only the front matter may differ a little; a file much larger is not read for nothing.
        if (file.size() > content.size() + 1024 || !file.open(QIODevice::ReadOnly))
            continue;
        if (bodyOf(file.readAll()) == body)
            return path;
    }
}

} // namespace

// The glob is only a coarse first sieve. What decides is that createNewTarget gets a final name
// out of the hidden one and that this name parses as a meeting file's.
QStringList TranscriptLogger::removeLeftovers(const QString& folder, const QDateTime& before) {
    QStringList removed;
    const QDir directory(folder);
    // QDir::Hidden is needed because dot files are left out of a listing by default; NoSymLinks
    // keeps links out of the candidates.
    const QFileInfoList candidates =
        directory.entryInfoList({QStringLiteral(".*.md.*")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& file : candidates) {
        const std::optional<QString> target = FileWrite::createNewTarget(file.fileName());
        // All four conditions must hold before anything is deleted. A file changed exactly at
        // `before` stays.
        if (!target || !MeetingFileName::parse(*target) || file.ownerId() != ::geteuid() ||
            file.lastModified() >= before)
            continue;
        // A file that cannot be removed is just missing from the returned names; the others are
        // still tried.
        if (QFile::remove(file.filePath()))
            removed.append(file.fileName());
    }
    return removed;
}

TranscriptLogger::LoggerError TranscriptLogger::LoggerError::writeFailed(QString underlying) {
    return {Kind::writeFailed, std::move(underlying)};
}

TranscriptLogger::LoggerError TranscriptLogger::LoggerError::noOutputDirectory() {
    return {Kind::noOutputDirectory, {}};
}

TranscriptLogger::LoggerError TranscriptLogger::LoggerError::noStartTime() {
    return {Kind::noStartTime, {}};
}

QString TranscriptLogger::LoggerError::errorDescription() const {
    switch (kind) {
    case Kind::writeFailed:
        return QStringLiteral("Failed to write transcript file: ") + underlying;
    case Kind::noOutputDirectory:
        return QStringLiteral("No output directory configured. Set a vault path in settings.");
    case Kind::noStartTime:
        return QStringLiteral("Session has no start time — cannot finalize.");
    }
    // Reached only if kind holds none of its enumerators.
    return {};
}

TranscriptLogger::TranscriptLogger(std::optional<QUrl> outputURL)
    : m_outputURL(std::move(outputURL)) {}

Result<QUrl> TranscriptLogger::fileURL(const MeetingSession& session) const {
    // These checks guard the dereferences below, and finalize and writtenFile rely on them for
    // their own.
    if (!m_outputURL || !m_outputURL->isLocalFile())
        return LoggerError::noOutputDirectory();
    if (!session.startTime)
        return LoggerError::noStartTime();
    return QUrl::fromLocalFile(QDir(m_outputURL->toLocalFile()).filePath(fileNameOf(session).toString()));
}

// The session is taken by value, so the coroutine owns its copy however long the caller's lives.
// The target from fileURL serves only as a check here: the file may end up under a numbered name.
QCoro::Task<Result<QUrl>> TranscriptLogger::finalize(MeetingSession session) {
    const Result<QUrl> target = fileURL(session);
    if (!target)
        co_return target.error();
    // Everything the job needs is copied now; nothing of the logger is touched after the write.
    const QString folder = m_outputURL->toLocalFile();
    const MeetingFileName name = fileNameOf(session);
    const QByteArray content = renderMarkdown(session).toUtf8();

    // The future is its own statement: GCC 12 destroys temporaries of a co_await expression twice.
    QFuture<WriteOutcome> written =
        m_writer.run([folder, name, content] { return write(folder, name, content); });
    const WriteOutcome outcome = co_await written;
    // A folder failure becomes a plain message, while a file failure keeps its LoggerError kind
    // for the caller.
    if (!outcome.folderError.isEmpty()) {
        console.warning().noquote() << outcome.folderError;
        co_return Error::message(outcome.folderError);
    }
    if (outcome.loggerError) {
        console.warning().noquote() << outcome.loggerError->errorDescription();
        co_return *outcome.loggerError;
    }
    console.info().noquote() << "Wrote" << outcome.writtenPath;
    co_return QUrl::fromLocalFile(outcome.writtenPath);
}

// A missing folder setting or start time gives the same empty answer as a search without a match,
// and nothing is logged. The search runs on the same worker as finalize's writes.
QCoro::Task<std::optional<QUrl>> TranscriptLogger::writtenFile(MeetingSession session) {
    if (!fileURL(session))
        co_return std::nullopt;
    const QString folder = m_outputURL->toLocalFile();
    const MeetingFileName name = fileNameOf(session);
    const QByteArray content = renderMarkdown(session).toUtf8();
    QFuture<std::optional<QString>> finding =
        m_writer.run([folder, name, content] { return findWritten(folder, name, content); });
    const std::optional<QString> found = co_await finding;
    if (!found)
        co_return std::nullopt;
    co_return QUrl::fromLocalFile(*found);
}

QString TranscriptLogger::renderMarkdown(const MeetingSession& session, Date now) {
    return MeetingMarkdown::meetingFile(session, now);
}

} // namespace nuvra

namespace nuvra {

Result<void> TranscriptLogger::rewriteTagsLine(const QString& path, const MeetingSession& session) {
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    // Tested apart from open() so that a vanished file gets its own message.
    if (!file.exists())
        return Error::message(QStringLiteral("The meeting file \u201C") + name +
                              QStringLiteral("\u201D no longer exists."));
    if (!file.open(QIODevice::ReadOnly))
        return Error::message(QStringLiteral("The meeting file \u201C") + name +
                              QStringLiteral("\u201D could not be read: ") + file.errorString());
    const QByteArray bytes = file.readAll();
    file.close();

    // The front matter: from a first line "---" to the next line "---".
    const auto lineEnd = [&](qsizetype from) {
        // A last line without a newline ends where the bytes end, which also ends the scan below.
        const qsizetype end = bytes.indexOf('\n', from);
        return end < 0 ? bytes.size() : end;
    };
    // Drops a carriage return, so "---" and "tags:" are recognized in files with Windows line ends
    // as well.
    const auto lineText = [&](qsizetype from, qsizetype end) {
        QByteArray line = bytes.mid(from, end - from);
        if (line.endsWith('\r'))
            line.chop(1);
        return line;
    };
    qsizetype tagsStart = -1;
    qsizetype tagsEnd = -1;
    // Front matter counts only from the very first line. The closing "---" stops the scan, so a
    // "tags:" line in the transcript is never touched.
    if (lineText(0, lineEnd(0)) == "---") {
        for (qsizetype from = lineEnd(0) + 1; from < bytes.size();) {
            const qsizetype end = lineEnd(from);
            const QByteArray line = lineText(from, end);
            if (line == "---")
                break;
            if (line.startsWith("tags:")) {
                tagsStart = from;
                // The line's text ends before its line end, so the replacement keeps "\n" or
                // "\r\n" as it was. In "---\ntags: [a]\n" the range is bytes 4 to 13, and the
                // newline at 13 stays.
                tagsEnd = from + line.size();
                break;
            }
            from = end + 1;
        }
    }
    if (tagsStart < 0)
        return Error::message(QStringLiteral("The meeting file \u201C") + name +
                              QStringLiteral("\u201D has no tags line in its front matter."));

    // Rendered without a line end of its own mattering to the search above: only the bytes from
    // tagsStart up to tagsEnd are exchanged, in a copy, and the file changes only through
    // FileWrite::replace.
    const QByteArray tagsLine = MeetingMarkdown::meetingFileTagsLine(session).toUtf8();
    QByteArray rewritten = bytes;
    rewritten.replace(tagsStart, tagsEnd - tagsStart, tagsLine);
    if (const auto written = FileWrite::replace(path, rewritten); !written)
        return Error::message(QStringLiteral("The meeting file \u201C") + name +
                              QStringLiteral("\u201D could not be written: ") + written.error().reason);
    return {};
}

} // namespace nuvra
