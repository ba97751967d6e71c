/*
 * Converts `messages` rows, optionally carrying the sender's embedded `profiles` map, into
 * `ChatMessageModel`, and back into a row for writing. Required texts throw through the
 * `requireText`/`requireDateTime` helpers, while optional columns take defaults.
 */
#include "features/social_feed/data/chat_message_model.h"

#include "platform/base/json_fields.h"

namespace json = base::json;

ChatMessageModel ChatMessageModel::fromSupabaseJson(const QJsonObject& row) {
    ChatMessageModel model;
    model.id = json::requireText(row, QStringLiteral("id"));
    model.conversationId = json::requireText(row, QStringLiteral("conversation_id"));
    model.senderId = json::requireText(row, QStringLiteral("sender_id"));
    const QJsonValue sender = row.value(QStringLiteral("profiles"));
    // When `profiles` is missing or not an object, the sender's name and avatar stay unset rather
    // than failing the row.
    if (sender.isObject()) {
        model.senderName = json::optionalText(sender.toObject(), QStringLiteral("full_name"));
        model.senderAvatarUrl = json::optionalText(sender.toObject(), QStringLiteral("profile_avatar_url"));
    }
    model.message = json::requireText(row, QStringLiteral("message"));
    model.createdAt = json::requireDateTime(row, QStringLiteral("created_at"));
    // Unread is assumed when `is_read` gives no boolean.
    model.isRead = json::boolOr(row, QStringLiteral("is_read"), false);
    // A missing type defaults to "text".
    model.messageType = json::optionalText(row, QStringLiteral("message_type")).value_or(QStringLiteral("text"));
    model.mediaUrl = json::optionalText(row, QStringLiteral("media_url"));
    return model;
}

QJsonObject ChatMessageModel::toJson() const {
    return QJsonObject{{QStringLiteral("conversation_id"), conversationId},
                       {QStringLiteral("sender_id"), senderId},
                       {QStringLiteral("message"), message},
                       {QStringLiteral("created_at"), json::isoText(createdAt)},
                       {QStringLiteral("is_read"), isRead},
                       {QStringLiteral("message_type"), messageType},
                       {QStringLiteral("media_url"), mediaUrl ? QJsonValue(*mediaUrl) : QJsonValue()}};
}
