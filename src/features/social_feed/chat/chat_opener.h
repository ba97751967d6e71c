#pragma once
// Opening a conversation, as the chat list, its user search and people
// discovery all do it.

#include "features/social_feed/data/conversation_model.h"
#include "features/social_feed/data/social_feed_api_service.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

class ChatOpener {
public:
    // Shows the conversation in a ChatScreen over `host` (pushed on the
    // window's navigator, or as a window of its own) and completes when it
    // closes.
    static QCoro::Task<void> showChat(QWidget* host, ConversationModel conversation);

    // An undismissable progress dialog, getOrCreateConversation with the
    // user, then the ChatScreen; completes when it closes. A failure shows
    // the red "Failed to start chat: ..." and completes. Returns whether a
    // chat was shown.
    static QCoro::Task<bool> startChat(QWidget* host, const SocialFeedApiService& api, QString userId, QString name,
                                       std::optional<QString> avatarUrl);
};
