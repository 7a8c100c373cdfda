#pragma once

#include "core/Result.h"
#include "engine/CoroutineWaiter.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace nuvra {

class AppSettings;

// One request for a finished meeting's summary that the user may stop waiting for. The request
// starts at once and runs on by itself; whoever waits for it can give up, and is then let go at
// once, while the request ends within its provider's own time-out and its reply is dropped. A
// provider that trickles or stays silent can so hold nothing up for longer than the user allows.
// Main thread.
class SummaryWait : public std::enable_shared_from_this<SummaryWait> {
public:
    static std::shared_ptr<SummaryWait> ask(QPointer<AppSettings> settings, QString transcript);

    // The reply, or none when the wait was given up before it came. One waiter at a time.
    QCoro::Task<std::optional<Result<QString>>> outcome();
    // Lets the waiter go without the reply; nothing once the reply is in.
    void giveUp();

private:
    SummaryWait() = default;
    static QCoro::Task<> run(std::weak_ptr<SummaryWait> wait, QPointer<AppSettings> settings,
                             QString transcript);
    void deliver(Result<QString> reply);

    std::optional<Result<QString>> m_reply;
    bool m_givenUp = false;
    CoroutineWaiter m_waiter;
};

} // namespace nuvra
