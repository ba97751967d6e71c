/*
 * Checks the two relative-time formatters against a fixed reference instant. formatTimeAgo gives
 * whole, truncated units up to seven days and a day/month/year date beyond that. relativeTimeWords
 * picks phrases from bands of age. Both also have a one-argument form that reads base::Clock,
 * which a ScopedTestClock replaces for as long as it lives.
 */
#include "platform/base/clock.h"
#include "platform/base/relative_time.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: the age is subtracted from the reference, so a positive value lies in the
// past.
struct AgeCase {
    const char* name;
    qint64 secondsOld;   // negative: in the future
    const char* expected;
};

} // namespace

TEST(FormatTimeAgo, WholeUnitsTruncatedThenTheDate) {
    const QDateTime now(QDate(2024, 3, 20), QTime(12, 0), Qt::LocalTime);
    const AgeCase cases[] = {
        {"30 seconds", 30, "Just now"},
        {"59 seconds", 59, "Just now"},
        {"one minute", 60, "1m ago"},
        {"59 minutes", 59 * 60 + 59, "59m ago"},
        {"one hour", 3600, "1h ago"},
        {"23 h 59 min", 23 * 3600 + 59 * 60, "23h ago"},
        {"one day", 24 * 3600, "1d ago"},
        {"7 days 23 h", 7 * 86400 + 23 * 3600, "7d ago"},
        {"one hour ahead", -3600, "Just now"},
        {"ten days ahead", -10 * 86400, "Just now"},
    };
    for (const AgeCase& c : cases) {
        // addSecs(-secondsOld) puts the time before now. For example, 3600 gives 11:00 and the
        // expected "1h ago". Units truncate, so 23 h 59 min still reads 23h, and any future time
        // reads "Just now".
        EXPECT_EQ(base::formatTimeAgo(now.addSecs(-c.secondsOld), now), QString::fromUtf8(c.expected)) << c.name;
    }
    // Beyond 7 days: the time's own calendar fields, no zero padding.
    EXPECT_EQ(base::formatTimeAgo(QDateTime(QDate(2024, 3, 5), QTime(9, 0), Qt::LocalTime), now), "5/3/2024");
    // Both sides are in UTC, and the printed 1/3/2024 is that time's own UTC day, with the day
    // before the month.
    const QDateTime utcEarlyMorning(QDate(2024, 3, 1), QTime(0, 30), Qt::UTC);
    EXPECT_EQ(base::formatTimeAgo(utcEarlyMorning, now.toUTC()), "1/3/2024");
}

TEST(FormatTimeAgo, ReadsTheInstalledClock) {
    const QDateTime now(QDate(2024, 3, 20), QTime(12, 0), Qt::LocalTime);
    {
        // Clock::now returns the fixed instant until this block closes; afterwards the clock is
        // back within five seconds of the real time.
        base::ScopedTestClock clock(now);
        EXPECT_EQ(base::Clock::now(), now);
        EXPECT_EQ(base::formatTimeAgo(now.addSecs(-5 * 3600)), "5h ago");
    }
    EXPECT_LT(qAbs(base::Clock::now().secsTo(QDateTime::currentDateTime())), 5);
}

TEST(RelativeTimeWords, OneWordingTable) {
    const QDateTime now(QDate(2024, 3, 20), QTime(12, 0), Qt::LocalTime);
    struct Case {
        qint64 secondsOld;
        const char* expected;
    };
    const Case cases[] = {
        {-600, "a moment ago"}, {0, "a moment ago"},           {44, "a moment ago"},
        {45, "a minute ago"},   {89, "a minute ago"},          {90, "2 minutes ago"},
        {5 * 60, "5 minutes ago"}, {44 * 60 + 59, "45 minutes ago"}, {45 * 60, "about an hour ago"},
        {90 * 60, "2 hours ago"}, {23 * 3600, "23 hours ago"}, {24 * 3600, "a day ago"},
        {48 * 3600, "2 days ago"}, {29 * 86400, "29 days ago"}, {30 * 86400, "about a month ago"},
        {60 * 86400, "2 months ago"}, {364 * 86400, "12 months ago"}, {365 * 86400, "about a year ago"},
        {3 * 365 * 86400, "3 years ago"},
    };
    for (const Case& c : cases) {
        // Band edges traced: 44 s is still a moment, 45 s is a minute, 90 s rounds to 2 minutes,
        // 44 min 59 s to 45 minutes, and 45 min becomes about an hour; 364 days reads 12 months
        // and 365 reads a year.
        EXPECT_EQ(base::relativeTimeWords(now.addSecs(-c.secondsOld), now), QString::fromUtf8(c.expected)) << c.secondsOld;
    }
    // The one-argument form reads the installed clock, so 3 h before the fixed now gives "3 hours
    // ago".
    base::ScopedTestClock clock(now);
    EXPECT_EQ(base::relativeTimeWords(now.addSecs(-3 * 3600)), "3 hours ago");
}
