#include "platform/base/relative_time.h"

#include "platform/base/clock.h"

namespace base {

QString formatTimeAgo(const QDateTime& time, const QDateTime& now) {
    const qint64 ms = time.msecsTo(now);
    const qint64 days = ms / (24LL * 3600 * 1000);
    const qint64 hours = ms / (3600LL * 1000);
    const qint64 minutes = ms / (60LL * 1000);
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

} // namespace base
