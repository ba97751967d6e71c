#pragma once
// One chat message as a bubble: the signed-in user's on the right in blue,
// the other's on the left in light grey with the sender's avatar beside the
// last message of a run.

#include "features/social_feed/data/chat_message_model.h"

#include <QDateTime>
#include <QWidget>

class MessageBubble : public QWidget {
    Q_OBJECT
public:
    MessageBubble(const ChatMessageModel& message, bool isMe, bool showAvatar, QWidget* parent = nullptr);

    // "H:mm" of the time as stored (no zone conversion): 9:05, 14:30.
    static QString _formatTime(const QDateTime& time);

    const ChatMessageModel& message() const { return m_message; }
    bool isMe() const { return m_isMe; }
    bool showsAvatar() const { return m_showAvatar; }

private:
    ChatMessageModel m_message;
    bool m_isMe;
    bool m_showAvatar;
};
