#pragma once
// One conversation as the signed-in user sees it: the other participant's
// name and avatar, the newest message and its time.

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

struct ConversationModel {
    QString id;
    std::optional<QString> otherUserName;
    std::optional<QString> otherUserAvatarUrl;
    std::optional<QString> lastMessage;
    std::optional<QDateTime> lastMessageAt;
    qint64 unreadCount = 0;

    // A `conversations` row with the aliases `user1_profile` and
    // `user2_profile`. The other participant is `user2_profile` when
    // `user1_id` is `currentUserId`, else `user1_profile`. Raises
    // base::AppException when `id`, `user1_id` or `user2_id` is not a text
    // or a time does not parse.
    static ConversationModel fromSupabaseJson(const QJsonObject& row, const std::optional<QString>& currentUserId);
};
