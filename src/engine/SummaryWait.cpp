#include "engine/SummaryWait.h"

#include "engine/MeetingSummary.h"

#include <utility>

namespace nuvra {

std::shared_ptr<SummaryWait> SummaryWait::ask(QPointer<AppSettings> settings, QString transcript) {
    std::shared_ptr<SummaryWait> wait(new SummaryWait);
    // Not awaited: a wait given up leaves the request behind, to end by its own time-out.
    run(wait, std::move(settings), std::move(transcript));
    return wait;
}

QCoro::Task<> SummaryWait::run(std::weak_ptr<SummaryWait> wait, QPointer<AppSettings> settings,
                               QString transcript) {
    auto request = MeetingSummary::request(std::move(settings), std::move(transcript));
    Result<QString> reply = co_await request;
    // The reply goes only to a wait that is still there.
    if (const auto waiting = wait.lock())
        waiting->deliver(std::move(reply));
}

QCoro::Task<std::optional<Result<QString>>> SummaryWait::outcome() {
    const std::shared_ptr<SummaryWait> keep = shared_from_this();
    while (!m_reply && !m_givenUp)
        co_await m_waiter.wait();
    co_return m_reply;
}

void SummaryWait::giveUp() {
    if (m_reply)
        return;
    m_givenUp = true;
    m_waiter.wake();
}

void SummaryWait::deliver(Result<QString> reply) {
    if (m_givenUp)
        return;
    m_reply = std::move(reply);
    m_waiter.wake();
}

} // namespace nuvra
