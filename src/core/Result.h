/*
 * Holds either a success or an error and expects callers to ask which before reading it. The
 * general template keeps both in one variant, index 0 for the value and index 1 for the error; the
 * void specialisation has no value to keep, so an empty optional means success. The constructors
 * are implicit so that functions can return a plain value or error.
 */
#pragma once

#include "Error.h"

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

namespace nuvra {

// The outcome of an operation that can fail: a value, or an error whose description is a sentence
// for the user. A small stand-in for std::expected, which this compiler offers only under C++23.
template <typename T, typename E = Error> class [[nodiscard]] Result {
public:
    Result(T value) // NOLINT(google-explicit-constructor)
        : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(E error) // NOLINT(google-explicit-constructor)
        : m_state(std::in_place_index<1>, std::move(error)) {}
    // Lets a function with the default error type return a more specific described error, which is
    // converted to Error here. With any other E this constructor does not take part.
    template <DescribedError Other>
    requires(std::same_as<E, Error> && !std::same_as<Other, Error>)
        Result(Other error) // NOLINT(google-explicit-constructor)
        : m_state(std::in_place_index<1>, Error(std::move(error))) {}

    bool hasValue() const { return m_state.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    const T& value() const& {
        assert(hasValue());
        return std::get<0>(m_state);
    }
    T& value() & {
        assert(hasValue());
        return std::get<0>(m_state);
    }
    // Moves nothing by itself: it gives a reference into the expiring Result, so take the value
    // before that object goes.
    T&& value() && {
        assert(hasValue());
        return std::get<0>(std::move(m_state));
    }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    // Copies the stored value, since the method is const; the fallback is moved.
    T valueOr(T fallback) const { return hasValue() ? value() : std::move(fallback); }

    const E& error() const {
        assert(!hasValue());
        return std::get<1>(m_state);
    }

private:
    std::variant<T, E> m_state;
};

template <typename E> class [[nodiscard]] Result<void, E> {
public:
    // The optional starts empty, so returning {} reports success.
    Result() = default;
    Result(E error) // NOLINT(google-explicit-constructor)
        : m_error(std::move(error)) {}
    template <DescribedError Other>
    requires(std::same_as<E, Error> && !std::same_as<Other, Error>)
        Result(Other error) // NOLINT(google-explicit-constructor)
        : m_error(Error(std::move(error))) {}

    bool hasValue() const { return !m_error.has_value(); }
    explicit operator bool() const { return hasValue(); }

    const E& error() const {
        assert(!hasValue());
        return *m_error;
    }

private:
    std::optional<E> m_error;
};

} // namespace nuvra
