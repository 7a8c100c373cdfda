#pragma once

#include <QList>
#include <QStringView>

#include <optional>

namespace nuvra {

// The case of a closed vocabulary whose raw value is exactly raw (case-sensitive), or none.
// Each vocabulary offers rawValue(E) next to its enumeration, found here by argument lookup.
template <typename E> std::optional<E> caseWithRawValue(const QList<E>& cases, QStringView raw) {
    for (const E value : cases) {
        if (rawValue(value) == raw)
            return value;
    }
    return std::nullopt;
}

} // namespace nuvra
