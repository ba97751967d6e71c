#include "core/models/student_profile.h"

#include "core/models/json_fields.h"
#include "platform/base/app_exception.h"

StudentProfile StudentProfile::fromJson(const QJsonObject& row) {
    models::requireText(row, QStringLiteral("user_id"));
    StudentProfile profile;
    profile.interests = models::textList(row, QStringLiteral("interests"));
    profile.skillLevel = models::optionalText(row, QStringLiteral("skill_level")).value_or(QStringLiteral("Beginner"));
    if (const auto completedAt = models::optionalText(row, QStringLiteral("onboarding_completed_at"))) {
        if (!models::parseIsoDateTime(*completedAt))
            throw base::AppException(
                QStringLiteral("\"onboarding_completed_at\" is not an ISO-8601 date-time: ") + *completedAt);
    }
    return profile;
}
