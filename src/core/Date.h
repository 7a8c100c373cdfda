#pragma once

#include <QDateTime>

#include <compare>

namespace nuvra {

// A moment in time as stored records carry it: seconds, with fraction, since
// 1 January 2001 00:00:00 UTC. Kept as that double so a stored date reads back bit for bit
// and equality means what it means in the stored form.
class Date {
public:
    constexpr Date() = default;
    static constexpr Date fromSecondsSinceReference(double seconds) { return Date(seconds); }
    static Date now();
    static Date fromDateTime(const QDateTime& dateTime);

    constexpr double secondsSinceReference() const { return m_seconds; }
    QDateTime toDateTime() const;

    // Seconds from other to this date.
    constexpr double secondsSince(Date other) const { return m_seconds - other.m_seconds; }
    constexpr Date addingSeconds(double seconds) const { return Date(m_seconds + seconds); }

    friend constexpr bool operator==(Date, Date) = default;
    friend constexpr auto operator<=>(Date, Date) = default;

    // 1 January 2001 00:00:00 UTC in seconds since the Unix epoch.
    static constexpr qint64 referenceUnixSeconds = 978307200;

private:
    constexpr explicit Date(double seconds)
        : m_seconds(seconds) {}
    double m_seconds = 0;
};

} // namespace nuvra
