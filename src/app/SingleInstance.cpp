#include "app/SingleInstance.h"

#include "app/AppLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace nuvra {

namespace {

const ComponentLog console = appLog("SingleInstance");

constexpr QByteArrayView activateRequest = "activate\n";
// The running Nuvra may hold the lock a moment before it listens; a later launch keeps trying that
// long and then ends anyway, as a second Nuvra must not run beside the first.
constexpr int handOverMilliseconds = 1500;

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::lockPath() const {
    return m_folder + QStringLiteral("/nuvra.lock");
}

QString SingleInstance::socketPath() const {
    return m_folder + QStringLiteral("/nuvra.socket");
}

SingleInstance::Claim SingleInstance::claim() {
    if (!StateFolder::make(m_folder)) {
        console.warning().noquote() << "The state folder" << m_folder
                                    << "cannot be made; running without the single-instance lock";
        return Claim::unguarded;
    }
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Only a lock whose process is gone is stale: a Nuvra that has run for days still holds its own.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return Claim::first;
    if (m_lock->error() != QLockFile::LockFailedError) {
        console.warning().noquote() << "The lock" << lockPath()
                                    << "cannot be made; running without the single-instance lock";
        m_lock.reset();
        return Claim::unguarded;
    }
    qint64 pid = 0;
    QString host;
    QString application;
    m_lock->getLockInfo(&pid, &host, &application);
    m_lock.reset();
    if (askToActivate())
        console.info().noquote() << "Nuvra already runs (process" << pid
                                 << "); its window was brought forward";
    else
        console.warning().noquote() << "Nuvra already runs (process" << pid << ") but did not answer";
    return Claim::handedOver;
}

void SingleInstance::listen() {
    if (!m_lock || m_server)
        return;
    // The lock is ours, so a socket left at the name belongs to a Nuvra that is gone.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath())) {
        // Later launches still end on the lock; they only cannot bring this window forward.
        console.warning().noquote() << "Cannot listen for later launches at" << socketPath() << ":"
                                    << m_server->errorString();
    }
    // The server goes with the main loop, while the application object that its notifiers need is
    // still there; the lock stays until this object goes.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        delete m_server;
        m_server = nullptr;
    });
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
            readRequest(socket);
        }
    });
}

bool SingleInstance::askToActivate() const {
    // Plain system calls: there is no application object, and so no event loop, this early.
    const QByteArray path = QFile::encodeName(socketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            const bool sent = ::send(fd, activateRequest.data(), std::size_t(activateRequest.size()),
                                     MSG_NOSIGNAL) == activateRequest.size();
            ::close(fd);
            return sent;
        }
        ::close(fd);
        if (waited.elapsed() >= handOverMilliseconds)
            return false;
        QThread::msleep(50);
    }
}

void SingleInstance::readRequest(QLocalSocket* socket) {
    // One short line per launch; anything longer is no launch of ours.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > 64)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(64);
    socket->disconnectFromServer();
    if (line != activateRequest)
        return;
    console.info() << "A later launch asked for the window";
    Q_EMIT activationRequested();
}

} // namespace nuvra
