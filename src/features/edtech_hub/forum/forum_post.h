#pragma once
// The community forum's records: a post with its author and related course
// joined, and a comment with its author; and how a post's category is shown.

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

struct ForumPost {
    QString id;
    QString title;
    QString content;
    QString category = QStringLiteral("discussion");
    QString username = QStringLiteral("Unknown User");
    std::optional<QString> avatarUrl;
    std::optional<QString> courseTitle;
    qint64 likes = 0;
    qint64 commentsCount = 0;
    bool isPinned = false;
    QDateTime createdAt;

    // From a forum_posts row whose `profiles` and `courses` entries are a map,
    // a list (its first element is used) or absent. Raises base::AppException
    // when `id` or `created_at` is missing, `created_at` is not a date text,
    // or a column has the wrong type.
    static ForumPost fromJson(const QJsonObject& row);
};

struct ForumComment {
    QString username = QStringLiteral("Unknown");
    std::optional<QString> avatarUrl;
    QString content;
    QDateTime createdAt;

    // From a forum_comments row with its author as `profiles` (a map or
    // absent). Raises base::AppException when `content` or `created_at` is
    // missing, `created_at` is not a date text, `id`, `post_id` or `user_id`
    // is not a text, or `profiles` is present but not a map.
    static ForumComment fromJson(const QJsonObject& row);
};

namespace forum {

// The categories a member chooses from, and how every category is shown.
struct CategoryStyle {
    QString icon;    // Material ligature
    QColor color;
};
// "question", "discussion", "showcase"; anything else is grey with the article icon.
CategoryStyle categoryStyle(const QString& category);
// The category with its first letter in upper case ("Question").
QString categoryLabel(const QString& category);
// The first character of a name in upper case ("?" for an empty name).
QString initialOf(const QString& name);

// Colours of the forum pages.
inline QColor purple700() { return QColor(0x7B, 0x1F, 0xA2); }
inline QColor purple500() { return QColor(0x9C, 0x27, 0xB0); }
inline QColor purple50() { return QColor(0xF3, 0xE5, 0xF5); }
inline QColor amber() { return QColor(0xFF, 0xC1, 0x07); }

} // namespace forum
