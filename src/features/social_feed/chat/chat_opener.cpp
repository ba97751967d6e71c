/*
 * Opens a conversation screen in one of two ways: pushed on the host's navigator, or as a window
 * of its own that closes itself. For a window, its destruction completes a shared completion
 * object, and that is what ends the wait. startChat asks the backend for the conversation first,
 * behind a progress dialog. It keeps the host only through a QPointer and holds its own copy of
 * the service. If the host goes away during the request, nothing is shown and the call returns
 * false.
 */
#include "features/social_feed/chat/chat_opener.h"

#include "features/social_feed/chat/chat_screen.h"
#include "features/social_feed/feed/social_style.h"
#include "platform/base/app_exception.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"

#include "platform/ui/completion.h"

#include <QApplication>
#include <QTimer>
#include <QPointer>

QCoro::Task<void> ChatOpener::showChat(QWidget* host, ConversationModel conversation) {
    auto* chat = new ChatScreen(conversation);
    // With no host, or a host outside any navigator, the screen becomes a top-level window. It
    // takes the size of the host's window, or 480 by 800 when there is none.
    if (ui::Navigator* navigator = host ? ui::Navigator::of(host) : nullptr) {
        co_await navigator->push(chat, QStringLiteral("/chat"));
        co_return;
    }
    chat->setAttribute(Qt::WA_DeleteOnClose);
    chat->resize(host && host->window() ? host->window()->size() : QSize(480, 800));
    auto closed = std::make_shared<ui::detail::Completion>();
    // Resumed from the event loop, not from inside the screen's destructor.
    QObject::connect(chat, &QObject::destroyed, [closed] {
        QTimer::singleShot(0, qApp, [closed] { closed->complete(QVariant()); });
    });
    chat->show();
    co_await ui::detail::awaitCompletion(closed);
}

QCoro::Task<bool> ChatOpener::startChat(QWidget* host, const SocialFeedApiService& api, QString userId, QString name,
                                        std::optional<QString> avatarUrl) {
    QPointer<QWidget> screen(host);
    const SocialFeedApiService service = api;   // a copy: the caller may close meanwhile
    // The dialog is closed on the success path and the failure path alike, before any chat or
    // error bar appears.
    auto progress = std::make_unique<social::ProgressDialog>(host);
    try {
        const QString id = co_await service.getOrCreateConversation(userId);
        progress->close();
        // The host may have been destroyed while the request ran. In that case no chat opens and
        // the task reports false.
        if (!screen) co_return false;
        ConversationModel conversation;
        conversation.id = id;
        conversation.otherUserName = name;
        conversation.otherUserAvatarUrl = avatarUrl;
        co_await showChat(screen, conversation);
        co_return true;
    } catch (const std::exception& e) {
        progress->close();
        if (screen) ui::showErrorBar(screen, QStringLiteral("Failed to start chat: ") + base::errorText(e));
    }
    co_return false;
}
