#include "engine/DebugLog.h"

#include <QByteArray>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvra {

DebugLog::DebugLog(QString path)
    : m_path(std::move(path)) {}

QString DebugLog::formatLine(const QDateTime& when, const QString& source, const QString& message) {
    return QLatin1Char('[') + when.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
           QLatin1String(" +0000] [") + source + QLatin1String("] ") + message;
}

void DebugLog::write(const QString& source, const QString& message) const {
    const QByteArray line = (formatLine(QDateTime::currentDateTimeUtc(), source, message) + u'\n').toUtf8();
    const QByteArray path = QFile::encodeName(m_path);

    // O_NONBLOCK keeps a FIFO planted under the name from holding the open until a reader comes.
    const int fd =
        ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return;
    struct stat status {};
    // A file someone else planted and left writable would let them read every line we add, and a
    // second name for one of our own files would have us write into that file.
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
        status.st_nlink == 1) {
        // A log left by an older version may be readable by others; the lines say what the user
        // recorded, so they stay the user's alone.
        if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
            ::fchmod(fd, S_IRUSR | S_IWUSR);
        // One call per line, so lines from several threads or processes never interleave.
        [[maybe_unused]] const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
    }
    ::close(fd);
}

} // namespace nuvra
