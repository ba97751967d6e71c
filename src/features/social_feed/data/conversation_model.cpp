/*
 * Builds a conversation as one user sees it from a `conversations` row. The three ids must be
 * text. The other participant's name and avatar come from whichever embedded profile is not the
 * caller's. The newest message, its time and the unread count are optional.
 */
#include "features/social_feed/data/conversation_model.h"

#include "platform/base/app_exception.h"
#include "platform/base/json_fields.h"

namespace json = base::json;

ConversationModel ConversationModel::fromSupabaseJson(const QJsonObject& row,
                                                      const std::optional<QString>& currentUserId) {
    ConversationModel model;
    model.id = json::requireText(row, QStringLiteral("id"));
    const QString user1 = json::requireText(row, QStringLiteral("user1_id"));
    // user2_id is read only so that a missing or non-text value raises; its value is not kept.
    json::requireText(row, QStringLiteral("user2_id"));
    // With no current user this is false, so user1_profile is taken as the other side.
    const bool iAmUser1 = currentUserId && user1 == *currentUserId;
    const QJsonValue other = row.value(iAmUser1 ? QStringLiteral("user2_profile") : QStringLiteral("user1_profile"));
    if (other.isObject()) {
        model.otherUserName = json::optionalText(other.toObject(), QStringLiteral("full_name"));
        model.otherUserAvatarUrl = json::optionalText(other.toObject(), QStringLiteral("profile_avatar_url"));
    }
    model.lastMessage = json::optionalText(row, QStringLiteral("last_message"));
    // The time is parsed only when a text value is present; a text that does not parse raises.
    if (json::optionalText(row, QStringLiteral("last_message_at")))
        model.lastMessageAt = json::requireDateTime(row, QStringLiteral("last_message_at"));
    model.unreadCount = json::integerOr(row, QStringLiteral("unread_count"), 0);
    return model;
}
