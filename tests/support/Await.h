#pragma once

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

namespace nuvra::test {

// Runs a task to its end in a nested event loop and gives its value. Unlike QCoro::waitFor it
// needs no default-constructible value, so it takes a Result<T> as it is.
template <typename T> T awaitTask(QCoro::Task<T> task) {
    std::optional<T> value;
    QCoro::waitFor([&]() -> QCoro::Task<> { value.emplace(co_await std::move(task)); }());
    return std::move(*value);
}

} // namespace nuvra::test
