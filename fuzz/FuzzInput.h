#pragma once

#include <QByteArrayView>
#include <QLoggingCategory>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// What the harnesses share: the fuzzer's bytes as Qt takes them, and the check of a property that
// must hold besides "no crash". A broken property aborts, so libFuzzer keeps the input as a crash.
namespace nuvra::fuzz {

inline QByteArrayView bytes(const uint8_t* data, size_t size) {
    return QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The bytes as text the way a reply or a file reaches the parsers: decoded as UTF-8.
inline QString text(const uint8_t* data, size_t size) {
    return QString::fromUtf8(bytes(data, size));
}

// The status of an HTTP answer, chosen by one byte: the statuses that clients treat apart, the edges
// of each class and numbers that no server should send.
inline int status(uint8_t choice) {
    static constexpr int statuses[] = {200, 201, 204, 299, 100, 199, 300, 302,
                                       400, 401, 403, 429, 500, 503, 0,   999};
    return statuses[choice % (sizeof statuses / sizeof *statuses)];
}

// Keeps the clients' warnings about each odd reply out of the fuzzer's log; QuietLogs.cpp calls it
// from LLVMFuzzerInitialize.
inline void quietLogs() {
    QLoggingCategory::setFilterRules(QStringLiteral("nuvra.*=false"));
}

inline void require(bool holds, const char* property) {
    if (holds)
        return;
    std::fprintf(stderr, "Property broken: %s\n", property);
    std::abort();
}

} // namespace nuvra::fuzz
