#include "core/FileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace nuvra {

namespace {

FileWriteError failure(const QString& path, const QString& reason) {
    return FileWriteError{QFileInfo(path).fileName(), reason};
}

// A file system that cannot sync (a pipe, some virtual ones) says so with EINVAL; that is no failure
// of the write.
bool syncToDisk(QFileDevice& file, QString& reason) {
    if (::fdatasync(file.handle()) == 0 || errno == EINVAL)
        return true;
    reason = qt_error_string(errno);
    return false;
}

// The new name in the folder is on the disk too, not only the file's bytes.
void syncFolder(const QString& folder) {
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

bool isTaken(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Gives `from` the name `to` unless something has that name already (errno EEXIST then). Not every
// file system offers an exclusive rename; a hard link is just as exclusive. Where neither exists (FAT
// on a memory stick), the name is claimed with an empty file that the complete one replaces at once,
// so only a kill between the two leaves it empty.
int renameExclusive(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return -1;
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
        return -1;
    const int claim = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (claim < 0)
        return -1;
    ::close(claim);
    return ::rename(from.constData(), to.constData());
}

} // namespace

QString FileWriteError::errorDescription() const {
    return QStringLiteral("The file “%1” could not be written (%2).").arg(fileName, reason);
}

Result<void, FileWriteError> FileWrite::verify(QFileDevice& file) {
    const QString path = file.fileName();
    const qint64 written = file.pos();
    if (file.error() != QFileDevice::NoError || !file.flush())
        return failure(path, file.errorString());
    const qint64 stored = file.size();
    if (stored != written) {
        return failure(path, QStringLiteral("only %1 of %2 bytes reached the disk")
                                 .arg(QString::number(stored), QString::number(written)));
    }
    return {};
}

Result<void, FileWriteError> FileWrite::commit(QSaveFile& file) {
    const QString path = file.fileName();
    Result<void, FileWriteError> checked = verify(file);
    QString reason;
    if (checked && !syncToDisk(file, reason))
        checked = failure(path, reason);
    if (!checked) {
        // Never committed: the target stays as it was and the temporary file goes with `file`.
        file.cancelWriting();
        return checked;
    }
    if (!file.commit())
        return failure(path, file.errorString());
    return {};
}

Result<void, FileWriteError> FileWrite::replace(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(path, file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failure(path, reason);
    }
    return commit(file);
}

std::optional<QString> FileWrite::createNewTarget(const QString& temporaryName) {
    // "." + the target's name + "." + a 32-bit number in base 36.
    static const QRegularExpression pattern(QStringLiteral(R"(^\.(.+)\.[0-9a-z]{1,7}$)"));
    const QRegularExpressionMatch match = pattern.match(temporaryName);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

Result<void, FileWriteError> FileWrite::createNew(const QString& path, const QByteArray& bytes,
                                                  bool* nameTaken) {
    if (nameTaken)
        *nameTaken = false;
    const auto taken = [&] {
        if (nameTaken)
            *nameTaken = true;
        return failure(path, QStringLiteral("a file of that name exists"));
    };
    if (isTaken(path))
        return taken();

    // The bytes go to a hidden file beside the target, which takes the target's name only once it is
    // complete: a meeting file never shows empty or short, not even after a kill in the middle.
    const QFileInfo target(path);
    const QDir folder = target.absoluteDir();
    QFile temporary;
    for (int attempt = 0;; ++attempt) {
        // createNewTarget() reads this pattern back.
        temporary.setFileName(folder.filePath(u'.' + target.fileName() + u'.' +
                                              QString::number(QRandomGenerator::global()->generate(), 36)));
        if (temporary.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            break;
        if (!isTaken(temporary.fileName()) || attempt == 8)
            return failure(path, temporary.errorString());
    }
    const QString temporaryPath = temporary.fileName();
    const auto discard = [&](const QString& reason) {
        temporary.close();
        QFile::remove(temporaryPath);
        return failure(path, reason);
    };
    if (temporary.write(bytes) != bytes.size())
        return discard(temporary.errorString());
    if (const auto checked = verify(temporary); !checked)
        return discard(checked.error().reason);
    QString reason;
    if (!syncToDisk(temporary, reason))
        return discard(reason);
    temporary.close();

    if (renameExclusive(QFile::encodeName(temporaryPath), QFile::encodeName(path)) != 0) {
        const int error = errno;
        QFile::remove(temporaryPath);
        if (error == EEXIST)
            return taken();
        return failure(path, qt_error_string(error));
    }
    syncFolder(folder.absolutePath());
    return {};
}

} // namespace nuvra
