#pragma once
// One chat message with its sender's name and avatar.

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

struct ChatMessageModel {
    QString id;
    QString conversationId;
    QString senderId;
    std::optional<QString> senderName;
    std::optional<QString> senderAvatarUrl;
    QString message;
    QDateTime createdAt;
    bool isRead = false;
    QString messageType = QStringLiteral("text");
    std::optional<QString> mediaUrl;

    // A `messages` row with the sender's embedded `profiles` map. Raises
    // base::AppException when `id`, `conversation_id`, `sender_id`, `message`
    // or `created_at` is not a text or the time does not parse.
    static ChatMessageModel fromSupabaseJson(const QJsonObject& row);
    // conversation_id, sender_id, message, created_at, is_read,
    // message_type and media_url; no id.
    QJsonObject toJson() const;
};
