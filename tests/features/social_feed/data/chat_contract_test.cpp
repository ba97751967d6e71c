// Conversations and messages through SocialFeedApiService against the local
// backend: two participants and an outsider, with realtime delivery.
#include "features/social_feed/data/social_feed_api_service.h"
#include "features/social_feed/social_backend.h"
#include "platform/base/app_exception.h"
#include "platform/base/console.h"
#include "platform/base/json_fields.h"
#include "platform/supabase/realtime_channel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace social_testing;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// The three members are signed up once for the whole suite, after all data is wiped. The raw
// pointers are deleted in TearDownTestSuite.
class SocialChat : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        backend().resetData();
        ada = new Member(signUp(QStringLiteral("Ada Lovelace"), QStringLiteral("ada")));
        bob = new Member(signUp(QStringLiteral("Bob Tinker")));
        cyd = new Member(signUp(QStringLiteral("Cyd Maker")));
    }
    static void TearDownTestSuite() {
        delete ada;
        delete bob;
        delete cyd;
    }
    // Each test starts with no conversations, whatever earlier tests made.
    void SetUp() override { backend().sql(QStringLiteral("delete from public.conversations")); }

    static QString sql(const QString& s) { return backend().sql(s); }

    static inline Member* ada = nullptr;
    static inline Member* bob = nullptr;
    static inline Member* cyd = nullptr;
};

TEST_F(SocialChat, OnePairOneConversationWhoeverAndWheneverItIsOpened) {
    SocialFeedApiService adaChat(*ada->client), bobChat(*bob->client), cydChat(*cyd->client);
    const QString first = runTask(adaChat.getOrCreateConversation(bob->id));
    // The member who opens a conversation first is stored as user1_id.
    EXPECT_EQ(sql(QStringLiteral("select user1_id from public.conversations where id = '%1'").arg(first)), ada->id);
    // Asking from either side, or asking again, returns the same id.
    EXPECT_EQ(runTask(bobChat.getOrCreateConversation(ada->id)), first);
    EXPECT_EQ(runTask(adaChat.getOrCreateConversation(bob->id)), first);

    // Both open the chat at the same moment.
    std::optional<QString> fromAda, fromCyd;
    // Each task writes its answer into the optional it was given. Both are started before either
    // finishes, so the two requests overlap.
    auto open = [](SocialFeedApiService* service, QString other, std::optional<QString>* out) -> QCoro::Task<void> {
        *out = co_await service->getOrCreateConversation(other);
    };
    auto a = open(&adaChat, cyd->id, &fromAda);
    auto c = open(&cydChat, ada->id, &fromCyd);
    ASSERT_TRUE(waitUntil([&] { return fromAda && fromCyd; }));
    EXPECT_EQ(*fromAda, *fromCyd);
    // The two requests that overlapped made a single row, which brings the total to 2.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from public.conversations")), "2");

    // Nobody opens a conversation in another's name or with themselves.
    const QJsonObject forged{{QStringLiteral("user1_id"), bob->id}, {QStringLiteral("user2_id"), cyd->id}};
    // The server refuses a row that names two other members.
    EXPECT_THROW(runTask(ada->client->from(QStringLiteral("conversations")).insert(forged).execute()), supa::PostgrestException);
    // A conversation with oneself fails with an error whose text contains "check".
    EXPECT_THAT(errorOf(ignoring(adaChat.getOrCreateConversation(ada->id))).toStdString(), ::testing::HasSubstr("check"));

    // A client with no session: the service refuses to open a conversation and returns an empty
    // list instead of an error.
    auto anonymous = makeClient();
    EXPECT_EQ(errorOf(ignoring(SocialFeedApiService(*anonymous).getOrCreateConversation(ada->id))),
              "Exception: User not authenticated");
    EXPECT_TRUE(runTask(SocialFeedApiService(*anonymous).fetchConversations()).isEmpty());
}

TEST_F(SocialChat, MessagesReachTheOtherParticipantOnceAndNobodyElse) {
    SocialFeedApiService adaChat(*ada->client), bobChat(*bob->client), cydChat(*cyd->client);
    const QString conversation = runTask(adaChat.getOrCreateConversation(bob->id));

    QList<ChatMessageModel> bobHeard, cydHeard;
    auto bobChannel = bobChat.subscribeToMessages(conversation, [&](const ChatMessageModel& m) { bobHeard.append(m); });
    auto cydChannel = cydChat.subscribeToMessages(conversation, [&](const ChatMessageModel& m) { cydHeard.append(m); });
    // Both channels must have joined, or an insert could arrive before they listen.
    ASSERT_TRUE(waitUntil([&] { return bobChannel->isJoined() && cydChannel->isJoined(); }));

    base::ConsoleCapture console;
    const ChatMessageModel sent = runTask(adaChat.sendMessage(conversation, QStringLiteral("Hello Bob")));
    EXPECT_EQ(sent.senderId, ada->id);
    EXPECT_EQ(sent.senderName, QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(sent.messageType, "text");
    // A new message starts out unread and of type "text".
    EXPECT_FALSE(sent.isRead);
    ASSERT_TRUE(waitUntil([&] { return !bobHeard.isEmpty(); }));
    // The wait after the first delivery shows that no second copy follows.
    idle();
    ASSERT_EQ(bobHeard.size(), 1);
    EXPECT_EQ(bobHeard[0].id, sent.id);
    EXPECT_EQ(bobHeard[0].message, "Hello Bob");
    EXPECT_EQ(bobHeard[0].senderName, QStringLiteral("Ada Lovelace"));
    EXPECT_TRUE(cydHeard.isEmpty());
    EXPECT_TRUE(console.contains(QStringLiteral("🔔 Message details loaded: Hello Bob")));

    // The outsider reads nothing, sends nothing and marks nothing.
    EXPECT_TRUE(runTask(cydChat.fetchMessages(conversation)).isEmpty());
    // The outsider's send must fail. Any error text differs from "(no error)".
    EXPECT_NE(errorOf(ignoring(cydChat.sendMessage(conversation, QStringLiteral("intruder")))), "(no error)");
    // Marking as an outsider does not throw and changes no row, as the count of read messages
    // shows.
    runTask(cydChat.markMessagesAsRead(conversation));
    EXPECT_EQ(sql(QStringLiteral("select count(*) from public.messages where is_read")), "0");
    EXPECT_EQ(sql(QStringLiteral("select count(*) from public.messages")), "1");
    EXPECT_TRUE(runTask(cydChat.fetchConversations()).isEmpty());

    // After leaving, nothing more is delivered.
    bobChannel->unsubscribe();
    runTask(adaChat.sendMessage(conversation, QStringLiteral("Still there?")));
    idle();
    EXPECT_EQ(bobHeard.size(), 1);

    const QList<ChatMessageModel> history = runTask(bobChat.fetchMessages(conversation));
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].message, "Hello Bob");
    EXPECT_EQ(history[1].message, "Still there?");
}

TEST_F(SocialChat, MarkingReadTouchesOnlyTheOthersUnreadMessages) {
    SocialFeedApiService adaChat(*ada->client), bobChat(*bob->client);
    const QString conversation = runTask(adaChat.getOrCreateConversation(bob->id));
    runTask(adaChat.sendMessage(conversation, QStringLiteral("one")));
    runTask(adaChat.sendMessage(conversation, QStringLiteral("two")));
    runTask(bobChat.sendMessage(conversation, QStringLiteral("three")));

    // Ada marking read touches only Bob's message, "three", and not her own two.
    runTask(adaChat.markMessagesAsRead(conversation));
    EXPECT_EQ(sql(QStringLiteral("select string_agg(message, ',' order by message) from public.messages where is_read")), "three");
    runTask(bobChat.markMessagesAsRead(conversation));
    EXPECT_EQ(sql(QStringLiteral("select count(*) from public.messages where is_read")), "3");

    // Marking is the only change a participant makes to a message.
    const QJsonObject rewrite{{QStringLiteral("message"), QStringLiteral("changed")}};
    // Participants cannot change the text of a message.
    EXPECT_THROW(runTask(bob->client->from(QStringLiteral("messages")).update(rewrite)
                             .eq(QStringLiteral("conversation_id"), conversation).execute()),
                 supa::PostgrestException);
    EXPECT_EQ(sql(QStringLiteral("select count(*) from public.messages where message = 'changed'")), "0");
}

TEST_F(SocialChat, TheListShowsTheNewestMessageAndSendSurvivesARefusedUpdate) {
    SocialFeedApiService adaChat(*ada->client), bobChat(*bob->client);
    const QString withBob = runTask(adaChat.getOrCreateConversation(bob->id));
    const QString withCyd = runTask(adaChat.getOrCreateConversation(cyd->id));
    runTask(bobChat.sendMessage(withBob, QStringLiteral("Hi Ada")));

    QList<ConversationModel> list = runTask(adaChat.fetchConversations());
    ASSERT_EQ(list.size(), 2);
    // The conversation with the newest message comes first. The one with no message comes last and
    // has no time.
    EXPECT_EQ(list[0].id, withBob);
    EXPECT_EQ(list[0].otherUserName, QStringLiteral("Bob Tinker"));
    EXPECT_EQ(list[0].lastMessage, QStringLiteral("Hi Ada"));
    EXPECT_EQ(list[1].id, withCyd);   // never a message: last
    EXPECT_FALSE(list[1].lastMessageAt.has_value());
    // For Bob, the other side of the same conversation is Ada.
    EXPECT_EQ(runTask(bobChat.fetchConversations()).value(0).otherUserName, QStringLiteral("Ada Lovelace"));

    // A member cannot rewrite the conversation's newest message...
    const QJsonObject fake{{QStringLiteral("last_message"), QStringLiteral("fake")}};
    // The result is ignored: what matters is that the stored newest message is unchanged.
    runTask(ignoring(bob->client->from(QStringLiteral("conversations")).update(fake)
                         .eq(QStringLiteral("id"), withBob).execute()));
    EXPECT_EQ(sql(QStringLiteral("select last_message from public.conversations where id = '%1'").arg(withBob)), "Hi Ada");

    // ...and when the conversation update is refused outright, the message
    // is still sent and reported as sent.
    sql(QStringLiteral(
        "create or replace function public.test_refuse_update() returns trigger language plpgsql as $$ "
        "begin if current_user = 'authenticated' then raise exception 'refused for the test'; end if; return null; end $$;"
        "create trigger test_refuse_update before update on public.conversations "
        "for each statement execute function public.test_refuse_update();"));
    base::ConsoleCapture console;
    const ChatMessageModel sent = runTask(adaChat.sendMessage(withBob, QStringLiteral("Sent anyway")));
    sql(QStringLiteral("drop trigger test_refuse_update on public.conversations;"
                       "drop function public.test_refuse_update();"));
    EXPECT_EQ(sent.message, "Sent anyway");
    EXPECT_TRUE(console.contains(QStringLiteral("refused for the test")));
    EXPECT_FALSE(console.contains(QStringLiteral("Error sending message")));
    // last_message still changed even though the client's own update was refused. Because the
    // trigger raises only for the authenticated role, the row was updated under another role.
    EXPECT_EQ(sql(QStringLiteral("select last_message from public.conversations where id = '%1'").arg(withBob)),
              "Sent anyway");
}

TEST_F(SocialChat, AReplyWrittenWithALaggingClockStillBecomesTheNewest) {
    SocialFeedApiService adaChat(*ada->client);
    const QString withBob = runTask(adaChat.getOrCreateConversation(bob->id));
    const QString withCyd = runTask(adaChat.getOrCreateConversation(cyd->id));
    runTask(adaChat.sendMessage(withBob, QStringLiteral("Ready for Saturday?")));
    runTask(adaChat.sendMessage(withCyd, QStringLiteral("Thanks for the parts")));
    // Bob's clock (or zone) is two hours behind: the row is written as his
    // client writes every message, with his local time.
    const QJsonObject reply{{QStringLiteral("conversation_id"), withBob},
                            {QStringLiteral("sender_id"), bob->id},
                            {QStringLiteral("message"), QStringLiteral("Yes, all set")},
                            {QStringLiteral("message_type"), QStringLiteral("text")},
                            {QStringLiteral("is_read"), false},
                            {QStringLiteral("created_at"), base::json::isoText(QDateTime::currentDateTime().addSecs(-7200))}};
    runTask(bob->client->from(QStringLiteral("messages")).insert(reply).execute());

    const QList<ConversationModel> list = runTask(adaChat.fetchConversations());
    ASSERT_EQ(list.size(), 2);
    // The conversation with Bob still comes first, so the list is not ordered by the message's
    // created_at.
    EXPECT_EQ(list[0].id, withBob);
    EXPECT_EQ(list[0].lastMessage, QStringLiteral("Yes, all set"));
    EXPECT_EQ(list[1].lastMessage, QStringLiteral("Thanks for the parts"));
    // The message keeps the time its sender wrote.
    EXPECT_EQ(sql(QStringLiteral("select created_at < localtimestamp - interval '1 hour' from public.messages "
                                 "where message = 'Yes, all set'")),
              "t");

    // A member cannot put a conversation of theirs ahead by an arrival of their own.
    const Member dee = signUp(QStringLiteral("Dee Builder"));
    const QJsonObject forged{{QStringLiteral("user1_id"), ada->id},
                             {QStringLiteral("user2_id"), dee.id},
                             {QStringLiteral("last_message_arrival"), 9000000000000LL}};
    // last_message_arrival is set in the insert itself.
    runTask(ada->client->from(QStringLiteral("conversations")).insert(forged).execute());
    // The forged value does not put the new conversation ahead of the one with Bob.
    EXPECT_EQ(runTask(adaChat.fetchConversations()).value(0).id, withBob);
    // The only row without an arrival is the new one with Dee, which has no messages. The value
    // Ada sent was not kept.
    EXPECT_EQ(sql(QStringLiteral("select count(*) from public.conversations where last_message_arrival is null")), "1");
}

} // namespace
