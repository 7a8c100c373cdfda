#include "app/CrashHandler.h"

#include "app/AppLog.h"
#include "app/FeedbackMail.h"
#include "core/StateFolder.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nuvra::CrashHandler {

namespace {

const ComponentLog console = appLog("CrashHandler");

struct FatalSignal {
    int number;
    const char* name;
};

constexpr FatalSignal fatalSignals[] = {
    {SIGABRT, "SIGABRT"}, {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},
    {SIGFPE, "SIGFPE"},   {SIGILL, "SIGILL"},   {SIGTRAP, "SIGTRAP"},
};

// Everything the handler writes besides the backtrace is prepared here at install time: a signal
// handler may not allocate, format or take locks.
char logPath[4096];
char versionLine[256];
// Its own stack, so that a stack overflow can still be written down.
alignas(16) char alternateStack[64 * 1024];

void writeText(int fd, const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

void writeNumber(int fd, int number) {
    char digits[16];
    char* end = digits + sizeof digits;
    char* at = end;
    *--at = '\0';
    unsigned value = number < 0 ? 0u - static_cast<unsigned>(number) : static_cast<unsigned>(number);
    do {
        *--at = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && at > digits + 1);
    if (number < 0)
        *--at = '-';
    writeText(fd, at);
}

const char* signalName(int number) {
    for (const FatalSignal& fatal : fatalSignals) {
        if (fatal.number == number)
            return fatal.name;
    }
    return "unknown";
}

void onFatalSignal(int number) {
    const int savedErrno = errno;
    if (logPath[0] != '\0') {
        const int fd = ::open(logPath, O_CREAT | O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // A log of the same name left with wider rights becomes the user's alone before the
            // backtrace goes in.
            ::fchmod(fd, S_IRUSR | S_IWUSR);
            writeText(fd, "Nuvra crashed: signal ");
            writeNumber(fd, number);
            writeText(fd, " (");
            writeText(fd, signalName(number));
            writeText(fd, ")\n");
            writeText(fd, versionLine);
            writeText(fd, "Backtrace:\n");
            void* frames[64];
            const int count = ::backtrace(frames, 64);
            ::backtrace_symbols_fd(frames, count, fd);
            ::close(fd);
        }
    }
    // End the way the process would have ended without us: the default action, the same signal.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(number, &fallback, nullptr);
    errno = savedErrno;
    ::raise(number);
}

void copyInto(char* buffer, std::size_t size, const QByteArray& text) {
    const std::size_t length = std::min(size - 1, static_cast<std::size_t>(text.size()));
    std::memcpy(buffer, text.constData(), length);
    buffer[length] = '\0';
}

void useOwnStackUnlessOneIsSet() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;
    stack_t own{};
    own.ss_sp = alternateStack;
    own.ss_size = sizeof alternateStack;
    ::sigaltstack(&own, nullptr);
}

// Earlier versions kept the crash logs in a folder of their own that others could read; they join
// the others in the private folder, and the old folders go once empty.
void moveEarlierLogs(const QString& folder) {
    const QString earlier = QFileInfo(StateFolder::path()).absolutePath() + QStringLiteral("/Nuvra/logs");
    QDir logs(earlier);
    if (!logs.exists() || QFileInfo(earlier).canonicalFilePath() == QFileInfo(folder).canonicalFilePath())
        return;
    const QStringList names =
        logs.entryList({QStringLiteral("crash-*.log")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QString target = folder + QLatin1Char('/') + name;
        if (!QFileInfo::exists(target) && QFile::rename(logs.filePath(name), target))
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    }
    QDir().rmdir(earlier);
    QDir().rmdir(QFileInfo(earlier).absolutePath());
}

} // namespace

QString crashLogFolder() {
    return StateFolder::path() + QStringLiteral("/logs");
}

void install() {
    const QString folder = crashLogFolder();
    // A backtrace names what was open, so the logs are as private as the debug log beside them.
    if (!StateFolder::make(StateFolder::path()) || !StateFolder::make(folder))
        console.warning().noquote() << "Could not create the crash-log folder" << folder;
    else
        moveEarlierLogs(folder);

    const QString fileName =
        QStringLiteral("crash-%1-%2.log")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HHmmss")))
            .arg(QCoreApplication::applicationPid());
    copyInto(logPath, sizeof logPath, QFile::encodeName(folder + QLatin1Char('/') + fileName));
    copyInto(versionLine, sizeof versionLine,
             QStringLiteral("Version: %1 (%2)\n").arg(appVersionString(), appBuildString()).toUtf8());

    // The first backtrace() loads the unwinder; in the handler that load could deadlock.
    void* frames[1];
    ::backtrace(frames, 1);
    useOwnStackUnlessOneIsSet();

    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (const FatalSignal& fatal : fatalSignals)
        ::sigaction(fatal.number, &action, nullptr);
}

} // namespace nuvra::CrashHandler
