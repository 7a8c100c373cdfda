#include "engine/DebugLog.h"

#include "core/AIProviderError.h"
#include "core/Error.h"
#include "core/StateFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvra {

namespace {

// Line breaks written as escapes, so that one entry of the debug log stays one line.
QString oneLine(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

// A text value as a developer reads it: in quotes, with its quotes and backslashes escaped.
QString quoted(const QString& text) {
    QString out = text;
    out.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
    return u'"' + oneLine(out) + u'"';
}

} // namespace

QString DebugLog::defaultPath() {
    return StateFolder::path() + QStringLiteral("/nuvra_debug.log");
}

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
    const auto open = [&path] {
        return ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                      0600);
    };
    int fd = open();
    if (fd < 0 && errno == ENOENT) {
        // The first line of a new user: the folders above the log are made, the last one private.
        StateFolder::make(QFileInfo(m_path).absolutePath());
        fd = open();
    }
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

QString DebugLog::errorText(const Error& error) {
    const auto* provider = error.as<AIProviderError>();
    if (!provider)
        return oneLine(error.description());
    switch (provider->kind()) {
    case AIProviderError::Kind::httpError:
        return QStringLiteral("httpError(statusCode: %1, body: %2)")
            .arg(provider->statusCode())
            .arg(quoted(provider->body()));
    case AIProviderError::Kind::networkError:
        return QStringLiteral("networkError(%1)").arg(quoted(provider->underlyingDescription()));
    case AIProviderError::Kind::serviceUnavailable:
        return QStringLiteral("serviceUnavailable(%1)").arg(quoted(provider->serviceName()));
    case AIProviderError::Kind::noAPIKey:
        return QStringLiteral("noAPIKey");
    case AIProviderError::Kind::invalidResponse:
        return QStringLiteral("invalidResponse");
    case AIProviderError::Kind::timedOut:
        return QStringLiteral("timedOut(%1, %2 ms)")
            .arg(quoted(provider->serviceName()))
            .arg(provider->waited().count());
    case AIProviderError::Kind::replyTooLarge:
        return QStringLiteral("replyTooLarge(%1 bytes)").arg(provider->limitBytes());
    }
    return error.description();
}

} // namespace nuvra
