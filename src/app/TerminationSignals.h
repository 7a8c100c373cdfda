#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace nuvra {

// SIGTERM (a logout, a shutdown, `kill`) and SIGINT (Ctrl+C in a terminal) as a Qt signal on the
// main thread. The handler itself only writes the signal's number into a socket pair; the main loop
// reads it there and emits received(), where the application may do what a handler may not.
//
// One object at a time: making it installs the handler for both signals, destroying it gives them
// their default action back. Main thread only.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // "SIGTERM", "SIGINT", else the number.
    static QString name(int number);

Q_SIGNALS:
    void received(int number);

private:
    void readPending();

    int m_sockets[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace nuvra
