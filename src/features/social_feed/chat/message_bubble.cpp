/*
 * Lays out one message as a single horizontal row. For the signed-in user the row is a leading
 * stretch, then the bubble. For others it is an avatar or an equal-width gap, then the bubble,
 * then a trailing stretch. The bubble is a framed box holding the wrapped text over a small time
 * label, and its colours and sharp corner depend on `isMe`.
 */
#include "features/social_feed/chat/message_bubble.h"

#include "features/social_feed/data/user_profile_info.h"
#include "features/social_feed/feed/social_style.h"
#include "platform/ui/circle_avatar.h"
#include "platform/ui/elided_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <limits>

namespace {
constexpr int kAvatarRadius = 14;
}

QString MessageBubble::_formatTime(const QDateTime& time) {
    const QTime t = time.time();
    // The hour is written unpadded, and the minute is padded to two decimal digits with '0'.
    return QStringLiteral("%1:%2").arg(t.hour()).arg(t.minute(), 2, 10, QLatin1Char('0'));
}

MessageBubble::MessageBubble(const ChatMessageModel& message, bool isMe, bool showAvatar, QWidget* parent)
    : QWidget(parent), m_message(message), m_isMe(isMe), m_showAvatar(showAvatar) {
    setObjectName(QStringLiteral("messageBubble"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 2, 12, 2);
    row->setSpacing(8);
    if (isMe) {
        // The stretch before the bubble takes the free width and pushes one's own messages to the
        // right edge.
        row->addStretch(1);
    } else if (showAvatar) {
        auto* avatar = new ui::CircleAvatar(kAvatarRadius, this);
        avatar->setObjectName(QStringLiteral("senderAvatar"));
        avatar->setBackground(social::grey(400));
        const QString name = message.senderName.value_or(QString());
        // A missing or empty sender name shows "U". Otherwise the first character of the name is
        // shown in upper case.
        avatar->setLetters(name.isEmpty() ? QStringLiteral("U") : firstCharacter(name).toUpper());
        // The image is set only for a non-empty URL; without one the letters stay visible.
        if (message.senderAvatarUrl && !message.senderAvatarUrl->isEmpty()) avatar->setImageUrl(*message.senderAvatarUrl);
        row->addWidget(avatar, 0, Qt::AlignBottom);
    } else {
        // Reserves the width of an avatar of radius 14 (28 pixels), so messages of a run without
        // an avatar line up with the one that has it.
        row->addSpacing(2 * kAvatarRadius);
    }

    auto* bubble = new QFrame(this);
    bubble->setObjectName(QStringLiteral("bubble"));
    // Rounded, but for a small corner at the bottom on the sender's side.
    bubble->setStyleSheet(QStringLiteral("QFrame#bubble { background: %1; border-radius: 16px; %2: 4px; }")
                              .arg(isMe ? QStringLiteral("#2196F3") : QStringLiteral("#EEEEEE"),
                                   isMe ? QStringLiteral("border-bottom-right-radius")
                                        : QStringLiteral("border-bottom-left-radius")));
    // Caps the bubble at 520 pixels, so long text wraps instead of widening the bubble across the
    // row.
    bubble->setMaximumWidth(520);
    auto* inside = new QVBoxLayout(bubble);
    inside->setContentsMargins(12, 8, 12, 6);
    inside->setSpacing(2);
    // Every line of the text, wrapped at word boundaries, or anywhere in a
    // word longer than the bubble is wide.
    auto* text = new ui::ElidedLabel(message.message, std::numeric_limits<int>::max(), bubble);
    text->setObjectName(QStringLiteral("messageText"));
    text->setFont(social::inter(15));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, isMe ? QColor(Qt::white) : social::grey(800));
    text->setPalette(palette);
    inside->addWidget(text);
    auto* time = social::text(_formatTime(message.createdAt), 11, QFont::Normal,
                              isMe ? QColor(255, 255, 255, 190) : social::grey(600), bubble);
    time->setObjectName(QStringLiteral("messageTime"));
    inside->addWidget(time, 0, isMe ? Qt::AlignRight : Qt::AlignLeft);
    row->addWidget(bubble, 0);
    // The trailing stretch keeps other people's bubbles against the left side.
    if (!isMe) row->addStretch(1);
}
