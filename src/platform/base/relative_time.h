#pragma once
// Relative-time texts: the short form of the forum and the feed ("Just now",
// "5m ago", "3h ago", "2d ago", then the date as day/month/year), and the
// English words of comment rows, chat tiles and story headers.

#include <QDateTime>
#include <QString>

namespace base {

// The age of `time` at `now`, in whole units truncated toward zero:
// more than 7 days gives "d/M/yyyy" from `time`'s own calendar fields (no
// zone conversion); 1 to 7 days "<n>d ago"; else at least an hour "<n>h ago";
// else at least a minute "<n>m ago"; else "Just now" (also for a time in
// the future).
QString formatTimeAgo(const QDateTime& time, const QDateTime& now);
// The same against base::Clock::now().
QString formatTimeAgo(const QDateTime& time);

// English words for the age of `time` at `now`, as comment rows, chat tiles
// and story headers show it: "a moment ago" (under 45 seconds, and for times
// in the future), "a minute ago", "5 minutes ago", "about an hour ago",
// "3 hours ago", "a day ago", "4 days ago", "about a month ago",
// "2 months ago", "about a year ago", "3 years ago".
QString relativeTimeWords(const QDateTime& time, const QDateTime& now);
// The same against base::Clock::now().
QString relativeTimeWords(const QDateTime& time);

} // namespace base
