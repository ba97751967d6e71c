#pragma once
// One conversation: its messages oldest first as bubbles, new ones as they
// arrive over realtime, and a bar to send text. The other participant's
// messages are marked read when the screen opens and as they arrive.

#include "features/social_feed/data/chat_message_model.h"
#include "features/social_feed/data/conversation_model.h"
#include "features/social_feed/data/social_feed_api_service.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include <memory>

class QPlainTextEdit;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

namespace supa {
class RealtimeChannel;
}
namespace ui {
class CircularProgressIndicator;
}

class ChatScreen : public QWidget {
    Q_OBJECT
public:
    explicit ChatScreen(ConversationModel conversation, QWidget* parent = nullptr);
    ~ChatScreen() override;

    QCoro::Task<void> _loadMessages();
    void _subscribeToMessages();
    QCoro::Task<void> _markMessagesAsRead();
    void _scrollToBottom();
    QCoro::Task<void> _sendMessage();
    // Back: pops the screen's route (or closes its window).
    void leave();

    const QList<ChatMessageModel>& messages() const { return m_messages; }
    bool isLoading() const { return m_isLoading; }
    bool isSending() const { return m_isSending; }
    QPlainTextEdit* messageField() const { return m_field; }
    QScrollArea* messageList() const { return m_scroll; }
    const ConversationModel& conversation() const { return m_conversation; }
    // How many times the screen asked to mark messages read (tests).
    int markRequests() const { return m_markRequests; }

signals:
    void messagesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildAppBar();
    QWidget* buildInputBar();
    // Puts `message` in its place by creation time, then id; false when
    // the list holds it already.
    bool insertSorted(const ChatMessageModel& message);
    void rebuildBubbles();
    void refreshSendControl();

    ConversationModel m_conversation;
    SocialFeedApiService m_api;
    QList<ChatMessageModel> m_messages;
    bool m_isLoading = true;
    bool m_isSending = false;
    int m_markRequests = 0;
    std::shared_ptr<supa::RealtimeChannel> m_channel;

    QStackedLayout* m_pages = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QPlainTextEdit* m_field = nullptr;
    QToolButton* m_send = nullptr;
    ui::CircularProgressIndicator* m_sending = nullptr;
    QVariantAnimation* m_scrollAnimation = nullptr;
};
