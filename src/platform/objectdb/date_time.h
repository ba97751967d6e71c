#pragma once
// An instant with microsecond precision, as the object format stores it:
// signed microseconds since 1970-01-01T00:00:00Z. QDateTime keeps only
// milliseconds, so records hold this type and a value read from an object
// and written back produces the very same bytes.

#include <QDateTime>
#include <QtGlobal>

#include <compare>

namespace objectdb {

class DateTime {
public:
    constexpr DateTime() = default; // the epoch
    static constexpr DateTime fromUsecsSinceEpoch(qint64 usecs) { return DateTime(usecs); }
    // Any QDateTime (local, UTC or with an offset) as the same instant.
    static DateTime fromQDateTime(const QDateTime& value);
    // The current time, to the microsecond where the clock offers it.
    static DateTime now();

    constexpr qint64 usecsSinceEpoch() const { return m_usecs; }
    // The instant in the device's local time (milliseconds precision).
    QDateTime toLocalTime() const;
    QDateTime toUtc() const;

    constexpr auto operator<=>(const DateTime&) const = default;

private:
    constexpr explicit DateTime(qint64 usecs) : m_usecs(usecs) {}
    qint64 m_usecs = 0;
};

} // namespace objectdb
