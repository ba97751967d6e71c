/*
 * Builds a StudentProfile from a `student_profiles` row, also validating fields it does not keep.
 */
#include "core/models/student_profile.h"

#include "platform/base/json_fields.h"
#include "platform/base/app_exception.h"

StudentProfile StudentProfile::fromJson(const QJsonObject& row) {
    // user_id is checked but not stored; a missing or non-text value raises.
    base::json::requireText(row, QStringLiteral("user_id"));
    StudentProfile profile;
    profile.interests = base::json::textList(row, QStringLiteral("interests"));
    profile.skillLevel = base::json::optionalText(row, QStringLiteral("skill_level")).value_or(QStringLiteral("Beginner"));
    // The date is only validated, and the parsed value is discarded.
    if (const auto completedAt = base::json::optionalText(row, QStringLiteral("onboarding_completed_at"))) {
        if (!base::json::parseIsoDateTime(*completedAt))
            throw base::AppException(
                QStringLiteral("\"onboarding_completed_at\" is not an ISO-8601 date-time: ") + *completedAt);
    }
    return profile;
}
