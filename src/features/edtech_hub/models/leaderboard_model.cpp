/*
 * Reads user_stats rows into UserStats and LeaderboardUser. Every count passes through figure,
 * which narrows the 64-bit value from integerOr to int. When the value does not fit, figure raises
 * an AppException naming the key.
 */
#include "features/edtech_hub/models/leaderboard_model.h"

#include "platform/base/app_exception.h"
#include "platform/base/json_fields.h"

#include <limits>

using namespace base::json;

namespace {
// An absent key gives 0. A total_points of 3000000000 is above the int maximum of 2147483647 and
// raises "\"total_points\" is out of range".
int figure(const QJsonObject& json, const QString& key) {
    const qint64 value = integerOr(json, key, 0);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw base::AppException(QStringLiteral("\"%1\" is out of range").arg(key));
    return int(value);
}
} // namespace

UserStats UserStats::fromJson(const QJsonObject& json) {
    requireText(json, QStringLiteral("user_id"));
    UserStats stats;
    stats.rank = figure(json, QStringLiteral("rank"));
    stats.totalPoints = figure(json, QStringLiteral("total_points"));
    stats.coursesCompleted = figure(json, QStringLiteral("courses_completed"));
    stats.currentStreak = figure(json, QStringLiteral("current_streak"));
    return stats;
}

LeaderboardUser LeaderboardUser::fromJson(const QJsonObject& json) {
    LeaderboardUser user;
    user.userId = requireText(json, QStringLiteral("user_id"));
    const std::optional<QJsonObject> profile = optionalObject(json, QStringLiteral("profiles"));
    // Set before the profile is read, so a row without profiles, or a profile without a username,
    // still shows "User"; avatarUrl then stays empty.
    user.username = QStringLiteral("User");
    if (profile) {
        user.username = optionalText(*profile, QStringLiteral("username")).value_or(QStringLiteral("User"));
        user.avatarUrl = optionalText(*profile, QStringLiteral("avatar_url"));
    }
    user.totalPoints = figure(json, QStringLiteral("total_points"));
    user.coursesCompleted = figure(json, QStringLiteral("courses_completed"));
    user.currentStreak = figure(json, QStringLiteral("current_streak"));
    return user;
}
