#pragma once
// A student's onboarding choices: one row of `student_profiles` per user.

#include <QJsonObject>
#include <QStringList>

struct StudentProfile {
    QStringList interests;   // in stored order; may be empty
    QString skillLevel;      // "Beginner" when the row has none

    // Reads a row. `user_id` must be a text; `interests` absent or null gives
    // an empty list; `skill_level` absent or null gives "Beginner"; a present
    // `onboarding_completed_at` must be an ISO-8601 date-time text. Raises
    // AppException on a value of the wrong type.
    static StudentProfile fromJson(const QJsonObject& row);
};
