/*
 * Converts between DateTime's microsecond count and QDateTime's milliseconds, rounding toward
 * earlier instants, and reads the system clock at microsecond resolution.
 */
#include "platform/objectdb/date_time.h"

#include <chrono>

namespace objectdb {

namespace {
// Floor division, so that instants before 1970 map to the right millisecond.
qint64 floorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    // C++ division truncates toward zero, so when there is a remainder and the signs differ the
    // quotient steps down once: -1500 µs / 1000 first gives -1 and is corrected to -2 ms.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
} // namespace

DateTime DateTime::fromQDateTime(const QDateTime& value) {
    // Milliseconds become whole microseconds, so the sub-millisecond part is always zero.
    return DateTime(value.toMSecsSinceEpoch() * 1000);
}

DateTime DateTime::now() {
    using namespace std::chrono;
    return DateTime(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

QDateTime DateTime::toLocalTime() const {
    return QDateTime::fromMSecsSinceEpoch(floorDiv(m_usecs, 1000), Qt::LocalTime);
}

QDateTime DateTime::toUtc() const {
    return QDateTime::fromMSecsSinceEpoch(floorDiv(m_usecs, 1000), Qt::UTC);
}

} // namespace objectdb
