#pragma once
// One conversation: its messages oldest first as bubbles, new ones as they
// arrive over realtime, and a bar to send text. The other participant's
// messages are marked read when the screen opens and as they arrive.
// Every (re)join of the channel reads the conversation again, so messages
// stored while it was not joined are never missing; one's own sent
// messages show as soon as the backend returns them.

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
    // Over another backend client than the process-wide one.
    ChatScreen(ConversationModel conversation, SocialFeedApiService api, QWidget* parent = nullptr);
    ~ChatScreen() override;

    QCoro::Task<void> _loadMessages();
    void _subscribeToMessages();
    QCoro::Task<void> _markMessagesAsRead();
    void _scrollToBottom();
    // Sends the field's text. Texts entered while one is sending wait their
    // turn and go out one by one, in order.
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
    // Adds the messages the list lacks and shows them (also when
    // `refresh`); true when one of them is from the other participant.
    bool merge(const QList<ChatMessageModel>& messages, bool refresh = false);
    void rebuildBubbles();
    void refreshSendControl();

    ConversationModel m_conversation;
    SocialFeedApiService m_api;
    QList<ChatMessageModel> m_messages;
    bool m_isLoading = true;
    bool m_isSending = false;
    // Texts entered and not yet sent, oldest first; shared with the running
    // send so that a screen closed meanwhile still sends what was entered.
    std::shared_ptr<QStringList> m_outbox = std::make_shared<QStringList>();
    // The list keeps to its end while its height settles after a change,
    // until the user scrolls.
    bool m_followEnd = false;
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
