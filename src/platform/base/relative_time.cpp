/*
 * Gives two wordings of how long ago a time was. Each has an overload that reads now from Clock,
 * so tests can fix it. formatTimeAgo gives compact counts that switch to a date past a week.
 * relativeTimeWords walks an ascending table of thresholds and uses the first one not yet reached.
 */
#include "platform/base/relative_time.h"

#include "platform/base/clock.h"

#include <algorithm>

namespace base {

QString formatTimeAgo(const QDateTime& time, const QDateTime& now) {
    // A time in the future gives a negative span. Division truncates toward zero, so every count
    // is at most zero and the result is "Just now".
    const qint64 ms = time.msecsTo(now);
    const qint64 days = ms / (24LL * 3600 * 1000);
    const qint64 hours = ms / (3600LL * 1000);
    const qint64 minutes = ms / (60LL * 1000);
    // Exactly 7 days still gives "7d ago"; from 8 days on, the day, month and year of the time are
    // shown without leading zeros.
    if (days > 7) {
        const QDate date = time.date();
        return QStringLiteral("%1/%2/%3").arg(date.day()).arg(date.month()).arg(date.year());
    }
    if (days >= 1) return QString::number(days) + QStringLiteral("d ago");
    if (hours >= 1) return QString::number(hours) + QStringLiteral("h ago");
    if (minutes >= 1) return QString::number(minutes) + QStringLiteral("m ago");
    return QStringLiteral("Just now");
}

QString formatTimeAgo(const QDateTime& time) { return formatTimeAgo(time, Clock::now()); }

namespace {

// The wording table: up to `below` seconds, the text `one` or, for `many`,
// the count of `unit` seconds (rounded) before " <name>s ago".
struct Wording {
    // Exclusive upper bound in seconds; entries must stay in ascending order because the first
    // bound above the span wins.
    qint64 below;
    const char* fixed;    // used when set
    qint64 unit;
    const char* name;
};

constexpr qint64 kMinute = 60, kHour = 3600, kDay = 86400, kMonth = 30 * kDay, kYear = 365 * kDay;

constexpr Wording kWordings[] = {
    {45, "a moment ago", 0, nullptr},
    {90, "a minute ago", 0, nullptr},
    {45 * kMinute, nullptr, kMinute, "minute"},
    {90 * kMinute, "about an hour ago", 0, nullptr},
    {24 * kHour, nullptr, kHour, "hour"},
    {48 * kHour, "a day ago", 0, nullptr},
    {30 * kDay, nullptr, kDay, "day"},
    {60 * kDay, "about a month ago", 0, nullptr},
    {kYear, nullptr, kMonth, "month"},
    {2 * kYear, "about a year ago", 0, nullptr},
};

} // namespace

QString relativeTimeWords(const QDateTime& time, const QDateTime& now) {
    // Future times are clamped to zero, which gives "a moment ago".
    const qint64 seconds = std::max<qint64>(0, time.secsTo(now));
    for (const Wording& w : kWordings) {
        if (seconds >= w.below) continue;
        if (w.fixed) return QString::fromLatin1(w.fixed);
        // The count is rounded to the nearest unit and is at least 2. 2000 s gives (2000 + 30) /
        // 60 = 33 minutes, and 90 s gives 2 minutes.
        const qint64 count = std::max<qint64>(2, (seconds + w.unit / 2) / w.unit);
        return QStringLiteral("%1 %2s ago").arg(count).arg(QLatin1String(w.name));
    }
    // Past the last row the years are truncated, not rounded: 2.9 years gives "2 years ago".
    const qint64 years = std::max<qint64>(2, seconds / kYear);
    return QStringLiteral("%1 years ago").arg(years);
}

QString relativeTimeWords(const QDateTime& time) { return relativeTimeWords(time, Clock::now()); }

} // namespace base
