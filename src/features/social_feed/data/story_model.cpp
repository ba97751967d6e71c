/*
 * Builds one StoryModel from a `stories` row and a lookup of profile rows keyed by user id. The
 * author's name and avatar come from the matching profile, if any. The creation time is parsed
 * from the row. A row without `user_id`, or with a `created_at` that fails to parse, raises an
 * exception instead of returning a story.
 */
#include "features/social_feed/data/story_model.h"

#include "platform/base/app_exception.h"
#include "platform/base/clock.h"
#include "platform/base/console.h"
#include "platform/base/json_fields.h"

namespace json = base::json;

StoryModel StoryModel::fromStoryRow(const QJsonObject& row, const QHash<QString, QJsonObject>& profilesByUserId) {
    StoryModel story;
    story.userId = json::requireText(row, QStringLiteral("user_id"));
    const auto profile = profilesByUserId.constFind(story.userId);
    const bool hasProfile = profile != profilesByUserId.constEnd();
    base::consolePrint(QStringLiteral("🔄 Creating story: userId=") + story.userId + QStringLiteral(", hasProfile=") +
                       (hasProfile ? QStringLiteral("true") : QStringLiteral("false")));
    // This fallback name stays when no profile matches, or when the matched profile yields neither
    // name field.
    story.userName = QStringLiteral("Unknown User");
    if (hasProfile) {
        if (auto name = json::looseText(*profile, QStringLiteral("full_name"))) story.userName = *name;
        else if (auto username = json::looseText(*profile, QStringLiteral("username"))) story.userName = *username;
        story.userAvatarUrl = json::looseText(*profile, QStringLiteral("profile_avatar_url"));
    }
    // A missing `media_url` leaves an empty string, not an absent value.
    story.mediaUrl = json::looseText(row, QStringLiteral("media_url")).value_or(QString());
    // An absent `created_at` falls back to the current time, but a present one that fails to parse
    // throws instead.
    if (const auto created = json::looseText(row, QStringLiteral("created_at"))) {
        const auto parsed = json::parseIsoDateTime(*created);
        if (!parsed) throw base::AppException(QStringLiteral("\"created_at\" is not an ISO-8601 date-time: ") + *created);
        story.createdAt = *parsed;
    } else {
        story.createdAt = base::Clock::now();
    }
    story.caption = json::looseText(row, QStringLiteral("caption"));
    return story;
}
