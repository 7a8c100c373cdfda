#pragma once

#include "core/StateFolder.h"

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace nuvra {

// One Nuvra per user. The crash copy, the debug log and the global hot key are the user's, not a
// process's: a second Nuvra would take the first one's running meeting for an interrupted one and
// clear its copy, and find the key taken. The first run holds a lock in the state folder and listens
// on a socket beside it; a later launch finds the lock held, asks the running Nuvra to bring its
// window forward and ends before it has touched anything else.
//
// The lock names the process that holds it, so a lock left by a Nuvra that was killed (kill -9, a
// power cut) names a process that is gone and the next launch takes it over. Main thread.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        // This run holds the lock and listens for later launches.
        first,
        // Another Nuvra runs and was asked to come forward; this run ends.
        handedOver,
        // No lock could be made (a state folder that cannot be written): the run goes on unguarded,
        // as being refused by a broken folder would leave the user with no Nuvra at all.
        unguarded,
    };

    explicit SingleInstance(QString folder = StateFolder::path(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock, or hands over to the Nuvra that holds it. Needs no application object, so that
    // a second launch ends before it has connected to the display.
    Claim claim();
    // Once the application object exists: with the lock held, listens for later launches.
    void listen();

    QString lockPath() const;
    QString socketPath() const;

Q_SIGNALS:
    // A later launch asked for the window.
    void activationRequested();

private:
    bool askToActivate() const;
    void readRequest(QLocalSocket* socket);

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace nuvra
