/*
 * Turns forum rows from the backend into ForumPost and ForumComment values, and maps a category
 * value to its icon, colour and label. Posts accept their joined author and course as a map or as
 * a list whose first element is used, and fall back to defaults for missing text. Comments accept
 * their author only as a map, raise on any other form, and require their key columns.
 */
#include "features/edtech_hub/forum/forum_post.h"

#include "platform/base/app_exception.h"
#include "platform/base/json_fields.h"
#include "platform/ui/colors.h"

#include <QJsonArray>

namespace {

// A joined entry: a map as it is, the first element of a non-empty list
// when that is a map, else none.
std::optional<QJsonObject> joined(const QJsonValue& value) {
    // For example, [{"username":"a"}] yields that map, while [] or [1] yields none.
    if (value.isObject()) return value.toObject();
    if (value.isArray()) {
        const QJsonArray list = value.toArray();
        if (!list.isEmpty() && list.first().isObject()) return list.first().toObject();
    }
    return std::nullopt;
}

} // namespace

ForumPost ForumPost::fromJson(const QJsonObject& row) {
    using namespace base::json;
    ForumPost post;
    const std::optional<QString> id = textForm(row.value(QStringLiteral("id")));
    // Without an id the row cannot be read at all, so the whole conversion fails rather than
    // making a post with an empty id.
    if (!id) throw base::AppException(QStringLiteral("\"id\" is missing"));
    post.id = *id;
    post.title = optionalText(row, QStringLiteral("title")).value_or(QString());
    post.content = optionalText(row, QStringLiteral("content")).value_or(QString());
    // A missing category falls back to "discussion", the same default as a new post.
    post.category = optionalText(row, QStringLiteral("category")).value_or(QStringLiteral("discussion"));
    // With no joined author, username keeps the struct default "Unknown User" and avatarUrl stays
    // empty.
    if (const auto author = joined(row.value(QStringLiteral("profiles")))) {
        post.username = optionalText(*author, QStringLiteral("username")).value_or(QStringLiteral("Unknown User"));
        post.avatarUrl = optionalText(*author, QStringLiteral("avatar_url"));
    }
    if (const auto course = joined(row.value(QStringLiteral("courses"))))
        post.courseTitle = optionalText(*course, QStringLiteral("title"));
    post.likes = integerOr(row, QStringLiteral("likes"), 0);
    post.commentsCount = integerOr(row, QStringLiteral("comments_count"), 0);
    post.isPinned = boolOr(row, QStringLiteral("is_pinned"), false);
    post.createdAt = requireDateTime(row, QStringLiteral("created_at"));
    return post;
}

ForumComment ForumComment::fromJson(const QJsonObject& row) {
    using namespace base::json;
    // These columns are only checked; their values are not stored in the comment.
    for (const char* key : {"id", "post_id", "user_id"}) requireText(row, QString::fromLatin1(key));
    ForumComment comment;
    const QJsonValue author = row.value(QStringLiteral("profiles"));
    // A missing or null author keeps "Unknown". Any other non-map raises, unlike posts, where a
    // list is accepted.
    if (!author.isUndefined() && !author.isNull()) {
        if (!author.isObject()) throw base::AppException(QStringLiteral("\"profiles\" is not a map"));
        const QJsonObject profile = author.toObject();
        comment.username = optionalText(profile, QStringLiteral("username")).value_or(QStringLiteral("Unknown"));
        comment.avatarUrl = optionalText(profile, QStringLiteral("avatar_url"));
    }
    comment.content = requireText(row, QStringLiteral("content"));
    comment.createdAt = requireDateTime(row, QStringLiteral("created_at"));
    return comment;
}

namespace forum {

CategoryStyle categoryStyle(const QString& category) {
    if (category == QLatin1String("question")) return {QStringLiteral("help_outline"), ui::Colors::orange()};
    if (category == QLatin1String("discussion")) return {QStringLiteral("chat_bubble_outline"), ui::Colors::blue()};
    if (category == QLatin1String("showcase")) return {QStringLiteral("star_outline"), ui::Colors::green()};
    return {QStringLiteral("article"), ui::Colors::grey()};
}

QString categoryLabel(const QString& category) {
    // For example, "question" becomes "Question"; an empty category stays empty.
    if (category.isEmpty()) return category;
    return category.left(1).toUpper() + category.mid(1);
}

QString initialOf(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("?");
    // When the name starts with a surrogate pair, both UTF-16 units are taken so the character is
    // not split in half.
    const int length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length).toUpper();
}

} // namespace forum
