#pragma once
// One story of the last 24 hours with its author's name and avatar.

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

struct StoryModel {
    QString userId;
    QString userName;
    std::optional<QString> userAvatarUrl;
    QString mediaUrl;
    QDateTime createdAt;
    std::optional<QString> caption;

    // A `stories` row and the authors' `profiles` rows by user id. Prints
    // "🔄 Creating story: userId=<id>, hasProfile=<true|false>". `user_id`
    // must be a text; other values are turned into text. The name is the
    // author's full name, else username, else "Unknown User"; a missing
    // creation time is now. Raises base::AppException on a bad row.
    static StoryModel fromStoryRow(const QJsonObject& row, const QHash<QString, QJsonObject>& profilesByUserId);
};
