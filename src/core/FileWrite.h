#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QFileDevice;
class QSaveFile;

namespace nuvra {

// Why a file of the user's could not be written: the file's name and the system's reason.
struct FileWriteError {
    QString fileName;
    QString reason;

    QString errorDescription() const;
};

// Every write of the user's data (meeting files, exports, the preferences) goes through here, so that
// a file is replaced whole or not at all.
//
// QSaveFile alone does not promise that. It buffers what is written, and when the flush inside
// commit() fails (a full disk) Qt 6.4 still renames the short temporary file over the target: a
// good file becomes an empty one and the caller hears of success. So before a file takes its name,
// the written bytes are flushed, the size that reached the file is compared with what was written,
// and the file is synced to the disk; any failure leaves the target as it was.
//
// Blocking; callers keep it off the main thread where the file may be large.
class FileWrite {
public:
    FileWrite() = delete;

    // Replaces `path` with `bytes`, or creates it. An existing file keeps its permissions.
    static Result<void, FileWriteError> replace(const QString& path, const QByteArray& bytes);

    // Writes `bytes` under `path` only when no file has that name yet: the file then appears
    // complete, never empty or short, even to a process killed in the middle. When the name is
    // already taken nothing is written and `nameTaken` (if given) is set.
    static Result<void, FileWriteError> createNew(const QString& path, const QByteArray& bytes,
                                                  bool* nameTaken = nullptr);

    // The name of the file that createNew() was writing when `temporaryName` (a file name, no
    // folder) is one of its hidden temporary files; none for any other name. A kill between the
    // write and the rename leaves such a file behind.
    static std::optional<QString> createNewTarget(const QString& temporaryName);

    // Commits a QSaveFile that a streaming writer (a PDF painter) has filled, after the checks
    // above; a file that fails them is discarded.
    static Result<void, FileWriteError> commit(QSaveFile& file);

    // For a file another owner commits (the preferences' QSaveFile, committed by QSettings):
    // flushes it and checks that every byte written so far is in the file.
    static Result<void, FileWriteError> verify(QFileDevice& file);
};

} // namespace nuvra
