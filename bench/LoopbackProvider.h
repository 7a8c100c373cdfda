#pragma once

#include <QThread>
#include <QUrl>

#include <atomic>

namespace nuvra::bench {

// Stands in for a local Ollama server: answers every chat request on 127.0.0.1 from a thread of its
// own, so serving it costs the main thread nothing, as a real server would. A request whose system
// prompt asks for the meeting summary gets a summary; every other one gets a suggestion reply with
// one new suggestion.
class LoopbackProvider {
public:
    LoopbackProvider();
    ~LoopbackProvider();
    LoopbackProvider(const LoopbackProvider&) = delete;
    LoopbackProvider& operator=(const LoopbackProvider&) = delete;

    // Empty when the server could not listen.
    QUrl baseUrl() const { return m_baseUrl; }
    int suggestionRequests() const { return m_suggestionRequests; }
    int summaryRequests() const { return m_summaryRequests; }
    // The largest request body seen, in bytes: how far the prompt has grown.
    qint64 largestRequest() const { return m_largestRequest; }

private:
    QThread m_thread;
    QUrl m_baseUrl;
    std::atomic<int> m_suggestionRequests{0};
    std::atomic<int> m_summaryRequests{0};
    std::atomic<qint64> m_largestRequest{0};
};

} // namespace nuvra::bench
