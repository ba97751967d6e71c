#pragma once
// One course's analytics totals: a `course_analytics` row as the creator's
// course analytics screen shows it.

#include <QJsonObject>

struct CourseAnalytics {
    qint64 totalViews = 0;
    qint64 uniqueViewers = 0;
    qint64 totalWatchTimeMinutes = 0;
    double avgCompletionRate = 0;  // a percentage
    qint64 totalEnrollments = 0;
    qint64 revenueGenerated = 0;   // US dollars, in cents

    // Strict: "id", "course_id" and "user_id" must be texts, the four counts
    // whole numbers (0 when missing or null), the rate and the revenue any
    // numbers (0 when missing or null; the revenue rounded to the cent), and "last_viewed_at", when given, an
    // ISO-8601 date-time. Raises base::AppException otherwise.
    static CourseAnalytics fromJson(const QJsonObject& json);
};
