/*
 * Builds the screen for one conversation. It has an app bar, a stacked area that switches between
 * a spinner, an empty notice and the scrolling bubble list, and an input bar whose send button
 * gives way to a progress indicator while sending. m_messages is the one sorted store. Every
 * source of messages goes through merge: the first load, reloads on rejoin, realtime inserts and
 * one's own sends. merge drops duplicates by id and rebuilds every bubble. Async steps copy the
 * service and conversation id, and check a QPointer before touching the screen after each await.
 */
#include "features/social_feed/chat/chat_screen.h"

#include "features/social_feed/chat/message_bubble.h"
#include "features/social_feed/data/user_profile_info.h"
#include "features/social_feed/feed/social_style.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/supabase/realtime_channel.h"
#include "platform/ui/circle_avatar.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/progress_indicator.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

ChatScreen::ChatScreen(ConversationModel conversation, QWidget* parent)
    : ChatScreen(std::move(conversation), SocialFeedApiService(), parent) {}

ChatScreen::ChatScreen(ConversationModel conversation, SocialFeedApiService api, QWidget* parent)
    : QWidget(parent), m_conversation(std::move(conversation)), m_api(api) {
    setObjectName(QStringLiteral("chatScreen"));
    social::paintBackground(this, Qt::white);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildAppBar());

    auto* area = new QWidget(this);
    m_pages = new QStackedLayout(area);
    m_spinner = ui::centeredProgress(area);
    m_pages->addWidget(m_spinner);

    m_empty = new QWidget(area);
    m_empty->setObjectName(QStringLiteral("noMessages"));
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(social::icon(QStringLiteral("chat_bubble_outline"), social::grey(400), 64, m_empty), 0,
                           Qt::AlignHCenter);
    emptyLayout->addWidget(social::text(QStringLiteral("No messages yet"), 17, QFont::DemiBold, social::grey(700)), 0,
                           Qt::AlignHCenter);
    emptyLayout->addWidget(social::text(QStringLiteral("Start the conversation!"), 14, QFont::Normal, social::grey(600)), 0,
                           Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    m_pages->addWidget(m_empty);

    m_scroll = new QScrollArea(area);
    m_scroll->setObjectName(QStringLiteral("messageList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget(m_scroll);
    social::paintBackground(m_list, Qt::white);
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 8, 0, 8);
    m_listLayout->setSpacing(2);
    // The trailing stretch stays the layout's last item. Bubbles are inserted in front of it, so a
    // short list sits at the top.
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_list);
    m_pages->addWidget(m_scroll);
    layout->addWidget(area, 1);
    layout->addWidget(buildInputBar());

    m_scrollAnimation = new QVariantAnimation(this);
    m_scrollAnimation->setDuration(300);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_scrollAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { m_scroll->verticalScrollBar()->setValue(v.toInt()); });
    // Bubbles that wrap settle their height after the first layout pass:
    // while following the end, every growth of the list is followed too.
    QScrollBar* bar = m_scroll->verticalScrollBar();
    // If the range grows during the glide, the running animation is retargeted to the new maximum
    // instead of restarting. Otherwise the bar jumps straight to the end.
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int max) {
        if (!m_followEnd) return;
        if (m_scrollAnimation->state() == QAbstractAnimation::Running) m_scrollAnimation->setEndValue(max);
        else m_scroll->verticalScrollBar()->setValue(max);
    });
    // Only user actions on the bar emit actionTriggered, such as dragging, stepping or paging. The
    // programmatic setValue calls here and in the animation do not emit it, so following stops
    // only when the user scrolls.
    connect(bar, &QScrollBar::actionTriggered, this, [this](int) {
        m_followEnd = false;
        m_scrollAnimation->stop();
    });

    // m_isLoading starts true and the list is empty, so this first rebuild shows the spinner.
    rebuildBubbles();
    // Started together: the subscription joins while the first load runs.
    base::startDetached(_loadMessages());
    _subscribeToMessages();
    base::startDetached(_markMessagesAsRead());
}

ChatScreen::~ChatScreen() {
    // The screen holds the only reference to its channel: leaving it here
    // stops every later event.
    if (m_channel) m_channel->unsubscribe();
}

QWidget* ChatScreen::buildAppBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("chatAppBar"));
    social::paintBackground(bar, Qt::white);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(4, 6, 8, 6);
    layout->setSpacing(8);
    auto* back = social::iconButton(QStringLiteral("arrow_back"), social::grey(800), 24, QStringLiteral("Back"), bar);
    back->setObjectName(QStringLiteral("backButton"));
    connect(back, &QToolButton::clicked, this, [this] { leave(); });
    layout->addWidget(back);
    auto* avatar = new ui::CircleAvatar(18, bar);
    avatar->setObjectName(QStringLiteral("chatAvatar"));
    avatar->setBackground(social::grey(400));
    const QString name = m_conversation.otherUserName.value_or(QString());
    // The avatar shows the uppercased first character of the name. It shows "U" when the name is
    // missing or empty, and the image replaces the letters only when a non-empty URL is known.
    avatar->setLetters(name.isEmpty() ? QStringLiteral("U") : firstCharacter(name).toUpper());
    if (m_conversation.otherUserAvatarUrl && !m_conversation.otherUserAvatarUrl->isEmpty())
        avatar->setImageUrl(*m_conversation.otherUserAvatarUrl);
    layout->addWidget(avatar);
    auto* title = social::text(name.isEmpty() ? QStringLiteral("User") : name, 17, QFont::Bold, Qt::black, bar);
    title->setObjectName(QStringLiteral("chatTitle"));
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(title, 1);
    layout->addWidget(social::iconButton(QStringLiteral("videocam"), social::grey(800), 24, QStringLiteral("Video call"), bar));
    layout->addWidget(social::iconButton(QStringLiteral("call"), social::grey(800), 24, QStringLiteral("Call"), bar));
    return bar;
}

QWidget* ChatScreen::buildInputBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("inputBar"));
    social::paintBackground(bar, Qt::white);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addWidget(social::iconButton(QStringLiteral("add_circle_outline"), social::grey(700), 26, QStringLiteral("Attach"), bar),
                      0, Qt::AlignBottom);
    m_field = new QPlainTextEdit(bar);
    m_field->setObjectName(QStringLiteral("messageField"));
    m_field->setPlaceholderText(QStringLiteral("Type a message..."));
    m_field->setFont(social::inter(15));
    // The height is two text lines plus 18 pixels. For example, a line spacing of 20 gives a field
    // 58 pixels high.
    m_field->setFixedHeight(m_field->fontMetrics().lineSpacing() * 2 + 18);
    m_field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #F5F5F5; border: none; border-radius: 18px; padding: 6px 10px; }"));
    // Enter sends (the field's submit); Shift+Enter starts a new line.
    m_field->installEventFilter(this);
    layout->addWidget(m_field, 1);
    auto* control = new QWidget(bar);
    control->setFixedSize(44, 44);
    auto* controlLayout = new QStackedLayout(control);
    m_send = new QToolButton(control);
    m_send->setObjectName(QStringLiteral("sendButton"));
    m_send->setAccessibleName(QStringLiteral("Send"));
    m_send->setIcon(ui::materialIcon(QStringLiteral("send"), Qt::white, 22));
    m_send->setIconSize(QSize(22, 22));
    m_send->setCursor(Qt::PointingHandCursor);
    m_send->setStyleSheet(QStringLiteral("QToolButton { background: #2196F3; border: none; border-radius: 22px; }"));
    connect(m_send, &QToolButton::clicked, this, [this] { base::startDetached(_sendMessage()); });
    controlLayout->addWidget(m_send);
    // refreshSendControl relies on this order in the control's stacked layout: the button at index
    // 0 and the box holding the indicator at index 1.
    m_sending = new ui::CircularProgressIndicator(control, 24);
    auto* sendingBox = new QWidget(control);
    auto* sendingLayout = new QVBoxLayout(sendingBox);
    sendingLayout->setContentsMargins(0, 0, 0, 0);
    sendingLayout->addWidget(m_sending, 0, Qt::AlignCenter);
    controlLayout->addWidget(sendingBox);
    layout->addWidget(control, 0, Qt::AlignBottom);
    refreshSendControl();
    return bar;
}

bool ChatScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Both the main Return key and the keypad Enter key send. Returning true keeps the key
        // from the editor, so no newline is inserted. With Shift held, the event falls through and
        // the editor adds the line.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            base::startDetached(_sendMessage());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChatScreen::refreshSendControl() {
    // The send button's parent is the 44 by 44 control. Its layout is the QStackedLayout built in
    // buildInputBar.
    auto* stack = static_cast<QStackedLayout*>(m_send->parentWidget()->layout());
    stack->setCurrentIndex(m_isSending ? 1 : 0);
}

void ChatScreen::leave() {
    if (ui::Navigator* navigator = ui::Navigator::of(this)) navigator->popPage(this);
    else close();
}

// The duplicate check is linear and the insertion point is a binary search. Both depend on
// m_messages staying sorted by (createdAt, id), so every insert must come through here. Example:
// with a at 10:00 and c at 10:05, a new b at 10:05 lands between them, because b sorts before c.
bool ChatScreen::insertSorted(const ChatMessageModel& message) {
    for (const ChatMessageModel& m : m_messages)
        if (m.id == message.id) return false;
    const auto before = [&](const ChatMessageModel& a, const ChatMessageModel& b) {
        return a.createdAt != b.createdAt ? a.createdAt < b.createdAt : a.id < b.id;
    };
    auto it = std::upper_bound(m_messages.begin(), m_messages.end(), message, before);
    m_messages.insert(it, message);
    return true;
}

void ChatScreen::rebuildBubbles() {
    // Every item but the last, the stretch, is removed. Each bubble is hidden at once so it stops
    // showing before its deferred deletion.
    while (m_listLayout->count() > 1) {
        QLayoutItem* item = m_listLayout->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const auto me = m_api.currentUserId();
    for (int i = 0; i < m_messages.size(); ++i) {
        const ChatMessageModel& message = m_messages.at(i);
        const bool isMe = me && message.senderId == *me;
        // The avatar shows only on the last message of a run from one sender. For senders A, A, B,
        // the first A has none, while the second A and B each have one.
        const bool showAvatar = i == m_messages.size() - 1 || m_messages.at(i + 1).senderId != message.senderId;
        m_listLayout->insertWidget(m_listLayout->count() - 1, new MessageBubble(message, isMe, showAvatar, m_list));
    }
    // The spinner shows only while the first load is pending with nothing to display. After that,
    // an empty list shows the notice.
    m_pages->setCurrentWidget(m_isLoading && m_messages.isEmpty() ? m_spinner : m_messages.isEmpty() ? m_empty : m_scroll);
    emit messagesChanged();
}

QCoro::Task<void> ChatScreen::_loadMessages() {
    QPointer<ChatScreen> self(this);
    // Locals keep the request independent of the screen, which may be destroyed during the await.
    const SocialFeedApiService api = m_api;
    const QString id = m_conversation.id;
    try {
        const QList<ChatMessageModel> loaded = co_await api.fetchMessages(id);
        if (!self) co_return;
        // Messages that came over realtime or from a send meanwhile stay;
        // the list keeps its order.
        const bool first = std::exchange(m_isLoading, false);
        const bool fromOther = merge(loaded, first);
        // The opening marks what the first load finds; a reload marks what
        // it brought of the other participant's.
        if (fromOther && !first) base::startDetached(_markMessagesAsRead());
    } catch (const std::exception& e) {
        base::consolePrint(QStringLiteral("Error loading messages: ") + base::errorText(e));
        if (!self) co_return;
        // Only a failure of the first load leaves the spinner, showing the empty notice instead. A
        // failed reload leaves the list as it is.
        if (std::exchange(m_isLoading, false)) rebuildBubbles();
    }
}

bool ChatScreen::merge(const QList<ChatMessageModel>& messages, bool refresh) {
    const auto me = m_api.currentUserId();
    bool added = false;
    bool fromOther = false;
    for (const ChatMessageModel& message : messages) {
        if (!insertSorted(message)) continue;
        added = true;
        // When no member is signed in, every new message counts as the other participant's.
        fromOther = fromOther || !me || message.senderId != *me;
    }
    // refresh forces a rebuild for the first load even when it adds nothing, so the spinner gives
    // way to the notice or the list.
    if (added || refresh) {
        rebuildBubbles();
        _scrollToBottom();
    }
    return fromOther;
}

void ChatScreen::_subscribeToMessages() {
    QPointer<ChatScreen> self(this);
    // The callback captures only the QPointer, so an event after the screen is destroyed is
    // ignored. The realtime echo of one's own sent message is already in the list: merge adds
    // nothing and returns false, so nothing is marked.
    m_channel = m_api.subscribeToMessages(m_conversation.id, [self](const ChatMessageModel& message) {
        if (!self) return;
        if (self->merge({message})) base::startDetached(self->_markMessagesAsRead());
    });
    // No event reaches a channel that is not joined: whatever was stored
    // before the join, or while the socket was down or rejoining, is read
    // again at every join.
    connect(m_channel.get(), &supa::RealtimeChannel::statusChanged, this, [this](supa::ChannelStatus status, const QString&) {
        // Subscribed also fires on the first join, usually while the constructor's load is still
        // running. Both fetches merge without duplicates.
        if (status == supa::ChannelStatus::Subscribed) base::startDetached(_loadMessages());
    });
}

QCoro::Task<void> ChatScreen::_markMessagesAsRead() {
    // The counter rises before the request is made, so it counts requests, not successes.
    ++m_markRequests;
    const SocialFeedApiService api = m_api;
    co_await api.markMessagesAsRead(m_conversation.id);
}

void ChatScreen::_scrollToBottom() {
    QPointer<ChatScreen> self(this);
    // After the next frame: the new bubbles are laid out by then.
    m_followEnd = true;
    QTimer::singleShot(0, this, [self] {
        // There is no animation when the list page is not showing, for example while the empty
        // notice is up.
        if (!self || self->m_pages->currentWidget() != self->m_scroll) return;
        QScrollBar* bar = self->m_scroll->verticalScrollBar();
        self->m_scrollAnimation->stop();
        self->m_scrollAnimation->setStartValue(bar->value());
        self->m_scrollAnimation->setEndValue(bar->maximum());
        self->m_scrollAnimation->start();
    });
}

QCoro::Task<void> ChatScreen::_sendMessage() {
    QPointer<ChatScreen> self(this);
    const QString text = m_field->toPlainText().trimmed();
    // Text that is blank after trimming leaves the field untouched and sends nothing.
    if (text.isEmpty()) co_return;
    m_field->clear();
    // This local reference keeps the outbox alive for the loop even if the screen is destroyed.
    const std::shared_ptr<QStringList> outbox = m_outbox;
    outbox->append(text);
    // The send under way takes this text in its turn.
    if (m_isSending) co_return;
    m_isSending = true;
    refreshSendControl();
    const SocialFeedApiService api = m_api;
    const QString id = m_conversation.id;
    while (!outbox->isEmpty()) {
        bool failed = false;
        QString failure;
        try {
            const ChatMessageModel sent = co_await api.sendMessage(id, outbox->first());
            // A text leaves the queue only after the backend accepted it, so a failed text stays
            // first.
            outbox->removeFirst();
            // Shown at once: its realtime insert may never come (the channel
            // not joined yet, or rejoining), and comes to nothing if it does.
            if (self) self->merge({sent});
        } catch (const std::exception& e) {
            base::consolePrint(QStringLiteral("Error sending message: ") + base::errorText(e));
            failure = base::errorText(e);
            failed = true;
        }
        if (!failed) continue;
        // With the screen gone, the loop stops and the unsent texts are dropped along with the
        // last reference to the outbox.
        if (!self) co_return;
        ui::showErrorBar(this, QStringLiteral("Failed to send message: ") + failure);
        // Nothing of this or the waiting texts was stored: they come back,
        // one a line, ahead of whatever was typed since.
        QStringList unsent = *outbox;
        outbox->clear();
        if (!m_field->toPlainText().isEmpty()) unsent.append(m_field->toPlainText());
        m_field->setPlainText(unsent.join(QLatin1Char('\n')));
        break;
    }
    if (!self) co_return;
    // This runs both when the outbox is drained and after a failure, so the send button comes back
    // either way.
    m_isSending = false;
    refreshSendControl();
}
