/*
 * Turns SIGTERM and SIGINT into received() emissions: the handler writes one byte into a
 * non-blocking socket pair, a notifier on the other end wakes the main loop, and readPending()
 * drains it. The handler reaches the pair only through a file-scope descriptor, which is set
 * before the handlers go in and cleared after they come out.
 */
#include "app/TerminationSignals.h"

#include "app/AppLog.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace nuvra {

namespace {

const ComponentLog console = appLog("TerminationSignals");

constexpr int terminationSignals[] = {SIGTERM, SIGINT};

// The write end of the pair, read by the handler; -1 while no object is installed.
volatile sig_atomic_t signalWriteEnd = -1;

void onTerminationSignal(int number) {
    // write() may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const int fd = signalWriteEnd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        // A full socket already holds enough wake-ups; losing this one byte loses nothing.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, m_sockets) != 0) {
        console.warning().noquote() << "SIGTERM and SIGINT end Nuvra without saving: no socket pair:"
                                    << qt_error_string(errno);
        // With both ends at -1 the destructor closes nothing, and the signals keep the action they
        // had.
        m_sockets[0] = m_sockets[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_sockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
    signalWriteEnd = m_sockets[0];

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // A read or a wait that the signal interrupts goes on instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int number : terminationSignals)
        ::sigaction(number, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    // Default actions come back first, so that no later signal writes to a descriptor closed
    // below.
    for (const int number : terminationSignals)
        ::sigaction(number, &fallback, nullptr);
    signalWriteEnd = -1;
    delete m_notifier;
    for (const int fd : m_sockets) {
        if (fd >= 0)
            ::close(fd);
    }
}

QString TerminationSignals::name(int number) {
    switch (number) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    default:
        return QString::number(number);
    }
}

void TerminationSignals::readPending() {
    unsigned char byte = 0;
    // An empty socket makes read() return -1, which ends the loop; SIGTERM then SIGINT before one
    // wake-up gives bytes 15 and 2, so two emissions in that order.
    while (::read(m_sockets[1], &byte, 1) == 1) {
        console.info().noquote() << "Received" << name(byte);
        Q_EMIT received(byte);
    }
}

} // namespace nuvra
