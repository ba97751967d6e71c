/*
 * Validates a course_analytics JSON row and reads its totals into CourseAnalytics. The three ids
 * and last_viewed_at are checked for type only; their values are not kept in the struct.
 */
#include "features/monetization/course_analytics.h"

#include "core/models/money.h"
#include "platform/base/json_fields.h"

using namespace base::json;

CourseAnalytics CourseAnalytics::fromJson(const QJsonObject& json) {
    requireText(json, QStringLiteral("id"));
    requireText(json, QStringLiteral("course_id"));
    requireText(json, QStringLiteral("user_id"));
    CourseAnalytics analytics;
    // Each count falls back to 0 when the key is missing or null, through integerOr.
    analytics.totalViews = integerOr(json, QStringLiteral("total_views"), 0);
    analytics.uniqueViewers = integerOr(json, QStringLiteral("unique_viewers"), 0);
    analytics.totalWatchTimeMinutes = integerOr(json, QStringLiteral("total_watch_time_minutes"), 0);
    analytics.avgCompletionRate = numberOr(json, QStringLiteral("avg_completion_rate"), 0);
    analytics.totalEnrollments = integerOr(json, QStringLiteral("total_enrollments"), 0);
    // Revenue goes through money::centsOr, so it is held as whole cents.
    analytics.revenueGenerated = money::centsOr(json, QStringLiteral("revenue_generated"), 0);
    optionalDateTime(json, QStringLiteral("last_viewed_at"));
    return analytics;
}
