#pragma once
// One feed post with its author snippet, the signed-in user's like state and
// the comments added in this session; plus the page and like results of the
// feed's data access.

#include "features/social_feed/data/comment_model.h"
#include "features/social_feed/data/user_profile_info.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

struct PostModel {
    QString postId;
    QString userId;
    std::optional<QString> imageUrl;
    std::optional<QString> videoUrl;
    QString caption;
    QDateTime createdAt;
    qint64 likesCount = 0;
    qint64 commentsCount = 0;
    std::optional<UserProfileInfo> profiles;
    bool isLikedByMe = false;
    // Never read from a row: set only when a comment is added in the feed.
    std::optional<QList<CommentModel>> comments;

    // A `posts` row with the optional embedded `profiles` map and the optional
    // `is_liked_by_me`. Raises base::AppException on a missing `post_id`,
    // `user_id` or `created_at` or a value of the wrong type.
    static PostModel fromSupabaseJson(const QJsonObject& row);

    // A copy with the like state replaced; everything else (comments too) kept.
    PostModel copyWithLikeUpdate(bool isLiked, qint64 newLikesCount) const;
    // A copy with the comment count and list replaced.
    PostModel copyWithCommentsUpdate(qint64 newCommentsCount, QList<CommentModel> newComments) const;

    bool hasImage() const { return imageUrl && !imageUrl->isEmpty(); }
    bool hasVideo() const { return videoUrl && !videoUrl->isEmpty(); }
    // The author's display name; "Unknown User" without an author.
    QString displayName() const;
    // The forum's relative-time text of createdAt (base::formatTimeAgo).
    QString timeAgo() const;
};

template <typename T>
struct PaginatedResponse {
    QList<T> items;
    bool hasMore = false;
};

struct LikeResult {
    bool isLiked = false;
    qint64 likesCount = 0;   // the post's counter as re-read after the toggle
};
