#pragma once
// One comment of a feed post, with its author snippet.

#include "features/social_feed/data/user_profile_info.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

struct CommentModel {
    QString id;
    QString userId;
    QString comment;
    QDateTime createdAt;
    std::optional<UserProfileInfo> authorProfile;

    // Never raises. Values are turned into text; a missing id, user id or
    // text gives "", a missing creation time the current time. A row that
    // cannot be read (a creation time that is not ISO-8601, say) gives a
    // record with the row's id, user id and text (or "unknown",
    // "unknown" and "[Failed to load comment]") created now, without author.
    static CommentModel fromSupabaseJson(const QJsonObject& row);
};
