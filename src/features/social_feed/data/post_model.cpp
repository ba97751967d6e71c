/*
 * Turns a `posts` row into a PostModel and derives new copies of it when its like state or its
 * comments change. The copies leave the original untouched, so a caller replaces its stored post
 * with the returned one.
 */
#include "features/social_feed/data/post_model.h"

#include "platform/base/app_exception.h"
#include "platform/base/json_fields.h"
#include "platform/base/relative_time.h"

namespace json = base::json;

PostModel PostModel::fromSupabaseJson(const QJsonObject& row) {
    PostModel post;
    post.postId = json::requireText(row, QStringLiteral("post_id"));
    post.userId = json::requireText(row, QStringLiteral("user_id"));
    post.imageUrl = json::optionalText(row, QStringLiteral("image_url"));
    post.videoUrl = json::optionalText(row, QStringLiteral("video_url"));
    // A missing caption becomes an empty text rather than none.
    post.caption = json::optionalText(row, QStringLiteral("caption")).value_or(QString());
    post.createdAt = json::requireDateTime(row, QStringLiteral("created_at"));
    post.likesCount = json::integerOr(row, QStringLiteral("likes_count"), 0);
    post.commentsCount = json::integerOr(row, QStringLiteral("comments_count"), 0);
    const QJsonValue profiles = row.value(QStringLiteral("profiles"));
    // An object is parsed as the author. Null or an absent key leaves no author; anything else,
    // such as an array, raises.
    if (profiles.isObject()) {
        post.profiles = UserProfileInfo::fromSupabaseJson(profiles.toObject());
    } else if (!profiles.isNull() && !profiles.isUndefined()) {
        throw base::AppException(QStringLiteral("\"profiles\" is not a map"));
    }
    // fetchPosts writes this key into every row it parses; rows from elsewhere default to not
    // liked.
    post.isLikedByMe = json::boolOr(row, QStringLiteral("is_liked_by_me"), false);
    return post;
}

PostModel PostModel::copyWithLikeUpdate(bool isLiked, qint64 newLikesCount) const {
    PostModel copy = *this;
    copy.isLikedByMe = isLiked;
    copy.likesCount = newLikesCount;
    return copy;
}

PostModel PostModel::copyWithCommentsUpdate(qint64 newCommentsCount, QList<CommentModel> newComments) const {
    PostModel copy = *this;
    copy.commentsCount = newCommentsCount;
    copy.comments = std::move(newComments);
    return copy;
}

QString PostModel::displayName() const {
    return profiles ? profiles->displayName() : QStringLiteral("Unknown User");
}

QString PostModel::timeAgo() const { return base::formatTimeAgo(createdAt); }
