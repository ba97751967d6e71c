// The chat operations of SocialFeedApiService.
#include "features/social_feed/data/social_feed_api_service.h"

#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/clock.h"
#include "platform/base/console.h"
#include "platform/base/json_fields.h"
#include "platform/base/ordered_json.h"
#include "platform/supabase/realtime_channel.h"

#include <QJsonArray>

#include <exception>

namespace json = base::json;

namespace {

// Console output for the chat calls, kept separate from the feed file's own helper.
void print(const QString& line) { base::consolePrint(line); }

// The pair in either order.
QList<supa::Cond> eitherOrder(const QString& me, const QString& other) {
    // Two AND groups for the pair of users; when passed to or_, they match a conversation
    // whichever user opened it.
    return {supa::Cond::and_({supa::Cond::eq(QStringLiteral("user1_id"), me), supa::Cond::eq(QStringLiteral("user2_id"), other)}),
            supa::Cond::and_({supa::Cond::eq(QStringLiteral("user1_id"), other), supa::Cond::eq(QStringLiteral("user2_id"), me)})};
}

} // namespace

QCoro::Task<QString> SocialFeedApiService::getOrCreateConversation(QString otherUserId) const {
    try {
        supa::SupabaseClient& db = client();   // bound first: this service may be gone after an await
        const QString userId = requireUserId();
        const supa::Query find = db
                                     .from(QStringLiteral("conversations"))
                                     .select(QStringLiteral("id"))
                                     .or_(eitherOrder(userId, otherUserId));
        // maybeSingle yields none when the pair has no conversation yet, and that leads to an
        // insert.
        const std::optional<QJsonObject> existing = co_await find.maybeSingle();
        if (existing) {
            const QString id = json::requireText(*existing, QStringLiteral("id"));
            co_return id;
        }
        // The caller becomes user1; later lookups still match through eitherOrder.
        const base::OrderedJsonObject row{{QStringLiteral("user1_id"), userId},
                                          {QStringLiteral("user2_id"), otherUserId},
                                          {QStringLiteral("created_at"), json::localNowIso()}};
        const supa::Query insert = db.from(QStringLiteral("conversations")).insertOrdered(row).select(QStringLiteral("id"));
        // co_await is not allowed inside a catch handler, so the handler only sets this flag and
        // the second lookup runs after it.
        bool raced = false;
        try {
            const QJsonObject created = co_await insert.single();
            const QString id = json::requireText(created, QStringLiteral("id"));
            co_return id;
        } catch (const supa::PostgrestException& e) {
            // The other user opened the same chat at the same moment: the
            // pair's unique key kept one row; read it.
            if (e.code() != QLatin1String("23505")) throw;
            raced = true;
        }
        if (raced) {
            // The same find query is run again to read the row that the other insert kept.
            const std::optional<QJsonObject> again = co_await find.maybeSingle();
            if (!again) throw base::AppException(QStringLiteral("Conversation could not be created"));
            const QString id = json::requireText(*again, QStringLiteral("id"));
            co_return id;
        }
        throw base::AppException(QStringLiteral("Conversation could not be created"));
    } catch (const std::exception& e) {
        print(QStringLiteral("Error getting/creating conversation: ") + base::errorText(e));
        throw;
    }
}

QCoro::Task<QList<ConversationModel>> SocialFeedApiService::fetchConversations() const {
    try {
        supa::SupabaseClient& db = client();   // bound first: this service may be gone after an await
        // Signed-out callers throw here, inside the try, so they get an empty list rather than an
        // error.
        const QString userId = requireUserId();
        const supa::Query query =
            db
                .from(QStringLiteral("conversations"))
                .select(QStringLiteral("id, user1_id, user2_id, last_message, last_message_at, "
                                       "user1_profile:profiles!conversations_user1_id_fkey(full_name, profile_avatar_url), "
                                       "user2_profile:profiles!conversations_user2_id_fkey(full_name, profile_avatar_url)"))
                .or_({supa::Cond::eq(QStringLiteral("user1_id"), userId), supa::Cond::eq(QStringLiteral("user2_id"), userId)})
                // By the server's arrival of the newest message: its
                // `last_message_at` is the sender's local time.
                .order(QStringLiteral("last_message_arrival"), supa::Desc, supa::NullsLast);
        const supa::PostgrestResponse response = co_await query.execute();
        QList<ConversationModel> conversations;
        for (const QJsonValue& row : response.rows())
            conversations.append(ConversationModel::fromSupabaseJson(row.toObject(), userId));
        co_return conversations;
    } catch (const std::exception& e) {
        print(QStringLiteral("Error fetching conversations: ") + base::errorText(e));
    }
    co_return QList<ConversationModel>{};
}

QCoro::Task<ChatMessageModel> SocialFeedApiService::sendMessage(QString conversationId, QString message) const {
    // Held outside the first try so the conversation update can reuse it.
    supa::SupabaseClient* backend = nullptr;   // bound first: this service may be gone after an await
    ChatMessageModel sent;
    try {
        backend = &client();
        supa::SupabaseClient& db = *backend;
        const QString userId = requireUserId();
        // A text message with no media, unread, stamped with the device's local time.
        const base::OrderedJsonObject row{{QStringLiteral("conversation_id"), conversationId},
                                          {QStringLiteral("sender_id"), userId},
                                          {QStringLiteral("message"), message},
                                          {QStringLiteral("message_type"), QStringLiteral("text")},
                                          {QStringLiteral("media_url"), QJsonValue()},
                                          {QStringLiteral("is_read"), false},
                                          {QStringLiteral("created_at"), json::localNowIso()}};
        const supa::Query insert = db.from(QStringLiteral("messages")).insertOrdered(row).select(messageSelect());
        const QJsonObject stored = co_await insert.single();
        // Parsed inside the first try, so a row that cannot be read is reported as a send failure.
        sent = ChatMessageModel::fromSupabaseJson(stored);
    } catch (const std::exception& e) {
        print(QStringLiteral("Error sending message: ") + base::errorText(e));
        throw;
    }
    // The backend keeps the conversation's newest message itself; this
    // update only repeats it, and its failure must not report a stored
    // message as unsent (a resend would store it twice).
    try {
        supa::SupabaseClient& db = *backend;
        // The conversation's summary takes the text as sent and a fresh local timestamp.
        const base::OrderedJsonObject values{{QStringLiteral("last_message"), message},
                                             {QStringLiteral("last_message_at"), json::localNowIso()}};
        const supa::Query update = db
                                       .from(QStringLiteral("conversations"))
                                       .updateOrdered(values)
                                       .eq(QStringLiteral("id"), conversationId);
        // Only the `id` filter limits this update to the one conversation.
        co_await update.execute();
    } catch (const std::exception& e) {
        print(QStringLiteral("⚠️ Failed to update conversation (message kept): ") + base::errorText(e));
    }
    co_return sent;
}

QCoro::Task<QList<ChatMessageModel>> SocialFeedApiService::fetchMessages(QString conversationId) const {
    try {
        supa::SupabaseClient& db = client();   // bound first: this service may be gone after an await
        const supa::Query query = db
                                      .from(QStringLiteral("messages"))
                                      .select(messageSelect())
                                      .eq(QStringLiteral("conversation_id"), conversationId)
                                      .order(QStringLiteral("created_at"), supa::Asc, supa::NullsLast);
        const supa::PostgrestResponse response = co_await query.execute();
        QList<ChatMessageModel> messages;
        for (const QJsonValue& row : response.rows()) messages.append(ChatMessageModel::fromSupabaseJson(row.toObject()));
        co_return messages;
    } catch (const std::exception& e) {
        // Failures are printed and turned into an empty list.
        print(QStringLiteral("Error fetching messages: ") + base::errorText(e));
    }
    co_return QList<ChatMessageModel>{};
}

QCoro::Task<void> SocialFeedApiService::markMessagesAsRead(QString conversationId) const {
    const auto userId = currentUserId();
    // Signed out: nothing to mark, and no call is made.
    if (!userId) co_return;
    try {
        supa::SupabaseClient& db = client();   // bound first: this service may be gone after an await
        const QJsonObject values{{QStringLiteral("is_read"), true}};
        // Marks only the other party's unread messages; the caller's own messages are never
        // flagged as read here.
        const supa::Query update = db
                                       .from(QStringLiteral("messages"))
                                       .update(values)
                                       .eq(QStringLiteral("conversation_id"), conversationId)
                                       .neq(QStringLiteral("sender_id"), *userId)
                                       .eq(QStringLiteral("is_read"), false);
        co_await update.execute();
    } catch (const std::exception& e) {
        print(QStringLiteral("Error marking messages as read: ") + base::errorText(e));
    }
}

std::shared_ptr<supa::RealtimeChannel> SocialFeedApiService::subscribeToMessages(
    QString conversationId, std::function<void(const ChatMessageModel&)> onMessage) const {
    print(QStringLiteral("🔔 Subscribing to messages for conversation: ") + conversationId);
    // client() is called outside any try, so a missing client throws straight to the caller of
    // subscribeToMessages.
    supa::SupabaseClient* backend = &client();
    // The millisecond suffix gives each subscription a distinct channel name, even for the same
    // conversation.
    const QString name = QStringLiteral("messages:") + conversationId + QLatin1Char(':') +
                         QString::number(base::Clock::now().toMSecsSinceEpoch());
    std::shared_ptr<supa::RealtimeChannel> channel = backend->channel(name);

    // Read-backs still running when the owner leaves must not deliver.
    auto open = std::make_shared<bool>(true);
    // With the channel as context object, this connection ends together with the channel.
    QObject::connect(channel.get(), &supa::RealtimeChannel::statusChanged, channel.get(),
                     [open](supa::ChannelStatus status, const QString&) {
                         if (status == supa::ChannelStatus::Closed) *open = false;
                     });
    QObject::connect(channel.get(), &QObject::destroyed, [open] { *open = false; });

    // Listens only for inserts into public.messages whose conversation_id equals this
    // conversation.
    channel->onPostgresChanges(
        supa::PostgresChangeEvent::Insert, QStringLiteral("public"), QStringLiteral("messages"),
        QStringLiteral("conversation_id=eq.") + conversationId,
        [backend, open, onMessage](const supa::PostgresChangePayload& change) {
            print(QStringLiteral("🔔 New message received: ") + json::compactText(change.newRecord));
            const QString id = change.newRecord.value(QStringLiteral("id")).toString();
            // The coroutine lambda takes its values as parameters because a temporary closure's
            // captures would not outlive its first suspension; parameters are kept in the
            // coroutine frame.
            base::startDetached(
                [](supa::SupabaseClient* backend, QString id, std::shared_ptr<bool> open,
                   std::function<void(const ChatMessageModel&)> onMessage) -> QCoro::Task<void> {
                    try {
                        const supa::Query readBack =
                            backend->from(QStringLiteral("messages"))
                                .select(QStringLiteral("id, conversation_id, sender_id, message, message_type, media_url, "
                                                       "is_read, created_at, profiles!messages_sender_id_fkey"
                                                       "(full_name, username, profile_avatar_url)"))
                                .eq(QStringLiteral("id"), id);
                        const QJsonObject row = co_await readBack.single();
                        // Checked after the await: if the channel closed while the read was
                        // running, the message is dropped rather than delivered.
                        if (!*open) co_return;
                        const ChatMessageModel message = ChatMessageModel::fromSupabaseJson(row);
                        print(QStringLiteral("🔔 Message details loaded: ") + message.message);
                        onMessage(message);
                    } catch (const std::exception& e) {
                        print(QStringLiteral("❌ Error processing new message: ") + base::errorText(e));
                    }
                }(backend, id, open, onMessage));
        });
    // The channel is subscribed before it is returned, so the caller receives it already
    // listening.
    channel->subscribe();
    return channel;
}
