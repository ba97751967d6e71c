#pragma once
// The short relative-time text of the forum and the feed ("Just now",
// "5m ago", "3h ago", "2d ago", then the date as day/month/year).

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

} // namespace base
