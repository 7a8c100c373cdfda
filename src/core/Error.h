#pragma once

#include <QString>

#include <any>
#include <concepts>
#include <utility>

namespace nuvra {

// Every error type of the system offers errorDescription(): a complete sentence for the user.
// The description is checked first: checking copyability first would make Result's converting
// constructor depend on itself.
template <typename E>
concept DescribedError = requires(const E& e) {
    { e.errorDescription() } -> std::convertible_to<QString>;
}
&&std::copy_constructible<E>;

// A failure as the user sees it: the sentence to show, plus the typed error it came from, so a
// caller that branches on the case (a 401 against a network failure) can still get at it.
class Error {
public:
    template <DescribedError E>
    Error(E error) // NOLINT(google-explicit-constructor): any described error is an Error
        : m_description(error.errorDescription())
        , m_detail(std::move(error)) {}

    // An error that has no type of its own, only its sentence.
    static Error message(QString description);

    QString description() const { return m_description; }

    // The typed error, or nullptr when the failure came from another type.
    template <typename E> const E* as() const { return std::any_cast<E>(&m_detail); }

private:
    Error() = default;
    QString m_description;
    std::any m_detail;
};

} // namespace nuvra
