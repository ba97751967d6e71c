// The chat list, the user search, the chat screen and the Discover tab, as
// a user sees and clicks them, against the local backend with a second
// member on their own client.
#include "features/social_feed/chat/chat_list_screen.h"
#include "features/social_feed/chat/chat_screen.h"
#include "features/social_feed/chat/discover_tab.h"
#include "features/social_feed/chat/message_bubble.h"
#include "features/social_feed/feed_fixture.h"
#include "features/social_feed/slow_proxy.h"
#include "platform/base/console.h"
#include "platform/ui/collapsing_app_bar.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/tap_frame.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace social_testing;
using namespace std::chrono_literals;
using testing_support::click;
using testing_support::runTask;
using testing_support::settle;
using testing_support::visibleTexts;
using testing_support::waitUntil;

namespace {

class Chat : public FeedTest {
protected:
    // The proxy is built before FeedTest::SetUp because backendUrl() dereferences it, so any call
    // to it during the base setup needs it in place. Cyd is signed up after the base setup, on a
    // client of his own, as the second participant of every chat here.
    void SetUp() override {
        proxy = std::make_unique<SlowProxy>(QUrl(backend().url()));
        FeedTest::SetUp();
        cyd = std::make_unique<Member>(signUp(QStringLiteral("Cyd Maker")));
    }
    // Screens go first, so chat windows and whatever they hold are destroyed before the base
    // teardown runs. The proxy goes last because backendUrl() still reads it until then.
    void TearDown() override {
        screens.clear();
        FeedTest::TearDown();
        proxy.reset();
    }
    // Sends the shared client's traffic through the proxy, so a test can hold a chosen request and
    // let it go later.
    QString backendUrl() override { return proxy->url(); }

    // Cyd's client asks for the conversation with the signed-in member and waits for its id, so a
    // chat opened afterwards finds that conversation already there.
    QString conversationWithCyd() { return runTask(SocialFeedApiService(*cyd->client).getOrCreateConversation(me)); }
    // Sends as Cyd, so the message comes from the other participant and counts as one the screen
    // may mark read.
    ChatMessageModel cydSays(const QString& conversation, const QString& text) {
        return runTask(SocialFeedApiService(*cyd->client).sendMessage(conversation, text));
    }
    // Back from a chat opened as a window: it is deleted, as the event loop
    // would do once the click that closed it has been handled.
    static void leave(ChatScreen* chat) {
        // sendPostedEvents with DeferredDelete runs the pending deleteLater at once, so a later
        // scan of the top-level widgets no longer finds this chat.
        chat->leave();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Opens the chat on the shared client, the signed-in member. The fixture keeps ownership in
    // `screens`, so the returned pointer stays valid until `screens` is cleared or TearDown runs.
    ChatScreen* openChat(const QString& id) {
        ConversationModel c;
        c.id = id;
        c.otherUserName = QStringLiteral("Cyd Maker");
        auto* screen = new ChatScreen(c);
        screens.emplace_back(screen);
        screen->resize(480, 800);
        screen->show();
        return screen;
    }
    // The conversation as Cyd's own instance shows it (Cyd's client).
    std::unique_ptr<ChatScreen> openAsCyd(const QString& id) {
        ConversationModel withBlue;
        withBlue.id = id;
        withBlue.otherUserName = QStringLiteral("Blue River");
        // Unlike openChat, the screen gets a service built on Cyd's client, so both sides of one
        // conversation run in this process. The caller owns the returned screen.
        auto screen = std::make_unique<ChatScreen>(withBlue, SocialFeedApiService(*cyd->client));
        screen->resize(480, 800);
        screen->show();
        return screen;
    }
    // The message texts in the order the screen's model holds them. This is what the order checks
    // compare.
    static QStringList texts(const ChatScreen* s) {
        QStringList out;
        for (const ChatMessageModel& m : s->messages()) out << m.message;
        return out;
    }
    // Text currently shown in the message bar that serves this widget. Errors from sends and
    // searches appear here.
    QString bar(QWidget* w) const { return ui::MessageBarHost::of(w)->currentText(); }

    // Created anew for each test in SetUp. It has to outlive every screen, because those screens
    // talk through it.
    std::unique_ptr<SlowProxy> proxy;
    std::unique_ptr<Member> cyd;
    // Holds the screens opened with openChat. Clearing it closes them, which the first test does
    // on purpose to check that nothing arrives after a chat is closed.
    std::vector<std::unique_ptr<QWidget>> screens;
};

TEST_F(Chat, TheOthersMessageArrivesOnceAndOnlyTheirsAreMarkedRead) {
    const QString id = conversationWithCyd();
    cydSays(id, QStringLiteral("Earlier"));
    ChatScreen* chat = openChat(id);
    // The first load must bring exactly Cyd's one earlier message. Opening a chat that has an
    // unread message from the other side sends one mark request.
    ASSERT_TRUE(waitUntil([&] { return !chat->isLoading() && chat->messages().size() == 1; }));
    EXPECT_EQ(chat->markRequests(), 1);
    // Wait for the subscription before the next message.
    idle(1200ms);
    cydSays(id, QStringLiteral("Hello Blue"));
    ASSERT_TRUE(waitUntil([&] { return chat->messages().size() == 2; }));
    idle();
    EXPECT_EQ(texts(chat), QStringList({"Earlier", "Hello Blue"}));
    // Each incoming message from the other side sends one more mark request: the opening mark plus
    // this one makes 2.
    EXPECT_EQ(chat->markRequests(), 2);
    // Both of Cyd's messages end up read in the database, and not only on the screen.
    EXPECT_TRUE(waitUntil([&] { return backend().sql("select count(*) from public.messages where is_read") == "2"; }));

    // Spaces on both sides of the text show that the send trims it: the message that arrives is
    // "Hi Cyd!".
    chat->messageField()->setPlainText(QStringLiteral("  Hi Cyd!  "));
    click(chat->findChild<QToolButton*>(QStringLiteral("sendButton")));
    ASSERT_TRUE(waitUntil([&] { return chat->messages().size() == 3; }));
    idle();
    EXPECT_EQ(texts(chat).last(), "Hi Cyd!");
    EXPECT_EQ(chat->markRequests(), 2);   // one's own message marks nothing
    EXPECT_TRUE(chat->messageField()->toPlainText().isEmpty());
    const auto bubbles = chat->findChildren<MessageBubble*>();
    // One bubble per message. The reply the screen sent itself is not drawn twice.
    ASSERT_EQ(bubbles.size(), 3);

    // After closing, nothing reaches the screen.
    screens.clear();
    // The capture records console output from here on. The bell line would appear only if a closed
    // screen still handled the insert.
    base::ConsoleCapture console;
    cydSays(id, QStringLiteral("Gone?"));
    idle();
    EXPECT_FALSE(console.contains(QStringLiteral("🔔 New message received")));
}

TEST_F(Chat, AMessageArrivingDuringTheFirstLoadIsKeptInOrder) {
    const QString id = conversationWithCyd();
    cydSays(id, QStringLiteral("first"));
    // Holds the history query: the request must match both the messages path and the order
    // parameter. The first load then stays pending.
    proxy->hold({QByteArrayLiteral("/rest/v1/messages?"), QByteArrayLiteral("order=created_at")});
    ChatScreen* chat = openChat(id);
    ASSERT_TRUE(waitUntil([&] { return proxy->held() == 1; }));
    idle(1200ms);   // the subscription joins meanwhile
    cydSays(id, QStringLiteral("second"));
    // While the history is held back, the live message is already on screen, on its own.
    ASSERT_TRUE(waitUntil([&] { return chat->messages().size() == 1; }));
    EXPECT_EQ(texts(chat), QStringList({"second"}));
    proxy->release();
    ASSERT_TRUE(waitUntil([&] { return !chat->isLoading(); }));
    idle();
    // Once the history arrives, it goes in before the live message, and "second" is not repeated.
    EXPECT_EQ(texts(chat), QStringList({"first", "second"}));
}

TEST_F(Chat, AFailedSendShowsTheErrorAndGivesTheTextBack) {
    const QString id = conversationWithCyd();
    ChatScreen* chat = openChat(id);
    ASSERT_TRUE(waitUntil([&] { return !chat->isLoading(); }));
    EXPECT_TRUE(visibleTexts(chat).contains("No messages yet"));
    chat->messageField()->setPlainText(QStringLiteral("   "));
    // The send is called directly and awaited, so its effect can be checked as soon as it is done.
    runTask(chat->_sendMessage());
    EXPECT_EQ(chat->messageField()->toPlainText(), "   ");   // nothing to send: kept
    // Without insert rights for the authenticated role, the server refuses the message. The grant
    // is restored right after the send, so later tests insert as usual.
    backend().sql(QStringLiteral("revoke insert on public.messages from authenticated"));
    chat->messageField()->setPlainText(QStringLiteral("Will this fail?"));
    runTask(chat->_sendMessage());
    backend().sql(QStringLiteral("grant insert on public.messages to authenticated"));
    EXPECT_TRUE(bar(chat).startsWith("Failed to send message: ")) << bar(chat).toStdString();
    EXPECT_EQ(chat->messageField()->toPlainText(), "Will this fail?");
    // A failure still ends the sending state, so the user can try again.
    EXPECT_FALSE(chat->isSending());
}

// Types `text` into the chat's field and presses Enter, as fast as a user.
void typeAndEnter(ChatScreen* chat, const QString& text) {
    // Nothing here waits for the send. Callers wait on the proxy or on the screen's state.
    QTest::keyClicks(chat->messageField(), text);
    QTest::keyClick(chat->messageField(), Qt::Key_Return);
}

// Every message exactly once on each screen, in the same order there, and
// each sender's in the order they were sent.
void expectSameConversation(const ChatScreen* a, const ChatScreen* b, const QStringList& fromA, const QStringList& fromB) {
    QStringList onA, onB, seenA, seenB;
    for (const ChatMessageModel& m : a->messages()) onA << m.message;
    for (const ChatMessageModel& m : b->messages()) onB << m.message;
    EXPECT_EQ(onA, onB);
    EXPECT_EQ(onA.size(), fromA.size() + fromB.size());
    // Sorts each shown text into the list of the sender who wrote it. This only works when no text
    // was sent by both members.
    for (const QString& t : onA) (fromA.contains(t) ? seenA : seenB) << t;
    EXPECT_EQ(seenA, fromA);
    EXPECT_EQ(seenB, fromB);
}

TEST_F(Chat, MessagesStoredOutsideAJoinedChannelStillShowOnceOnBothScreens) {
    const QString id = conversationWithCyd();
    // Sent before the channel has joined (its socket's handshake held back):
    // no insert event ever comes for it.
    proxy->hold({QByteArrayLiteral("/realtime/v1/websocket")});
    ChatScreen* mine = openChat(id);
    // The chat has loaded, but the realtime socket is stuck in its handshake, so the channel
    // cannot join.
    ASSERT_TRUE(waitUntil([&] { return !mine->isLoading() && proxy->held() == 1; }));
    typeAndEnter(mine, QStringLiteral("Right away"));
    // The sender's own screen shows the message without any realtime event.
    ASSERT_TRUE(waitUntil([&] { return texts(mine) == QStringList({"Right away"}); })) << texts(mine).join('|').toStdString();
    proxy->release();
    auto theirs = openAsCyd(id);
    // Cyd's screen opens after the release and finds the message through its first load.
    ASSERT_TRUE(waitUntil([&] { return texts(theirs.get()) == QStringList({"Right away"}); }));

    // Sent while both sockets are down or rejoining after a restart.
    idle(1500ms);
    cydSays(id, QStringLiteral("Before the restart"));
    backend().restartServer();
    cydSays(id, QStringLiteral("While rejoining"));
    const QStringList all{"Right away", "Before the restart", "While rejoining"};
    // A longer wait: the sockets have to reconnect after the restart before the missed messages
    // can show.
    ASSERT_TRUE(waitUntil([&] { return texts(mine) == all && texts(theirs.get()) == all; }, 30s))
        << texts(mine).join('|').toStdString() << " / " << texts(theirs.get()).join('|').toStdString();
    idle();
    EXPECT_EQ(texts(mine), all);
    EXPECT_EQ(texts(theirs.get()), all);
    // Three bubbles: catching up after the rejoin drew no copies.
    EXPECT_EQ(mine->findChildren<MessageBubble*>().size(), 3);
}

TEST_F(Chat, TextsEnteredBackToBackGoOutOneByOneInOrder) {
    const QString id = conversationWithCyd();
    ChatScreen* chat = openChat(id);
    ASSERT_TRUE(waitUntil([&] { return !chat->isLoading(); }));
    // Held, so every later Enter comes while the first is still sending.
    proxy->hold({QByteArrayLiteral("POST /rest/v1/messages")});
    // The first POST is held, so "A4" and "A5" are entered while "A3" is still being sent.
    typeAndEnter(chat, QStringLiteral("A3"));
    ASSERT_TRUE(waitUntil([&] { return proxy->held() == 1; }));
    typeAndEnter(chat, QStringLiteral("A4"));
    typeAndEnter(chat, QStringLiteral("A5"));
    // The field empties on every Enter, even while earlier texts are still waiting to go out.
    EXPECT_TRUE(chat->messageField()->toPlainText().isEmpty());
    EXPECT_TRUE(chat->isSending());
    proxy->release();
    const QStringList sent{"A3", "A4", "A5"};
    ASSERT_TRUE(waitUntil([&] { return texts(chat) == sent && !chat->isSending(); })) << texts(chat).join('|').toStdString();
    // The server stored them in typed order, going by created_at.
    EXPECT_EQ(backend().sql(QStringLiteral("select string_agg(message, ',' order by created_at) from public.messages")),
              "A3,A4,A5");
    EXPECT_TRUE(chat->messageField()->toPlainText().isEmpty());

    // A refused send gives back its text and the ones waiting behind it, in order.
    backend().sql(QStringLiteral("revoke insert on public.messages from authenticated"));
    proxy->hold({QByteArrayLiteral("POST /rest/v1/messages")});
    typeAndEnter(chat, QStringLiteral("B1"));
    ASSERT_TRUE(waitUntil([&] { return proxy->held() == 1; }));
    typeAndEnter(chat, QStringLiteral("B2"));
    // "B3" is only typed, never sent. It stays in the field behind the texts that come back.
    QTest::keyClicks(chat->messageField(), QStringLiteral("B3"));
    proxy->release();
    ASSERT_TRUE(waitUntil([&] { return !chat->isSending(); }));
    backend().sql(QStringLiteral("grant insert on public.messages to authenticated"));
    EXPECT_TRUE(bar(chat).startsWith("Failed to send message: ")) << bar(chat).toStdString();
    // The texts that could not be sent go back in front of what is still in the field, joined by
    // newlines. "B1" and "B2" before "B3" give "B1\nB2\nB3".
    EXPECT_EQ(chat->messageField()->toPlainText(), "B1\nB2\nB3");
    // No refused text appears as a message.
    EXPECT_EQ(texts(chat), sent);
}

TEST_F(Chat, TwoMembersInBurstsAcrossTwoServerRestarts) {
    // Shortens the shared client's reconnect delays so its socket comes back soon after each
    // restart. Cyd's client keeps its own settings.
    SupabaseManager::instance().client().realtime().setReconnectDelays({100ms, 300ms, 1000ms});
    const QString id = conversationWithCyd();
    ChatScreen* mine = openChat(id);
    auto theirs = openAsCyd(id);
    ASSERT_TRUE(waitUntil([&] { return !mine->isLoading() && !theirs->isLoading(); }));

    QStringList fromBlue, fromCyd;
    // Ten bursts of five messages per member make 50 each and 100 in all. The server restarts
    // before burst 3 and before burst 7.
    for (int burst = 0; burst < 10; ++burst) {
        if (burst == 3 || burst == 7) backend().restartServer();
        for (int n = 1; n <= 5; ++n) {
            // Numbers run 1 to 50 with no repeats. For example, burst 3 and n 2 give "blue 17".
            // Texts stay unique, as expectSameConversation requires.
            fromBlue << QStringLiteral("blue %1").arg(burst * 5 + n);
            fromCyd << QStringLiteral("cyd %1").arg(burst * 5 + n);
            typeAndEnter(mine, fromBlue.last());
            typeAndEnter(theirs.get(), fromCyd.last());
        }
        // Each burst must drain both send queues before the next one starts, or the restart would
        // come in the middle of sends.
        ASSERT_TRUE(waitUntil([&] { return !mine->isSending() && !theirs->isSending(); }, 30s)) << "burst " << burst;
    }
    ASSERT_TRUE(waitUntil([&] { return mine->messages().size() == 100 && theirs->messages().size() == 100; }, 60s))
        << mine->messages().size() << " / " << theirs->messages().size();
    idle();
    expectSameConversation(mine, theirs.get(), fromBlue, fromCyd);
    EXPECT_EQ(backend().sql(QStringLiteral("select count(*) from public.messages")), "100");
    EXPECT_TRUE(mine->messageField()->toPlainText().isEmpty());
    EXPECT_TRUE(theirs->messageField()->toPlainText().isEmpty());
}

TEST_F(Chat, BubblesAvatarsAndTimes) {
    // Hours without a leading zero and minutes with two digits: 9:05 gives "9:05", and 14:30 gives
    // "14:30".
    EXPECT_EQ(MessageBubble::_formatTime(QDateTime(QDate(2025, 1, 1), QTime(9, 5), Qt::LocalTime)), "9:05");
    EXPECT_EQ(MessageBubble::_formatTime(QDateTime(QDate(2025, 1, 1), QTime(14, 30), Qt::LocalTime)), "14:30");
    const QString id = conversationWithCyd();
    for (const char* text : {"one", "two", "three"}) cydSays(id, QString::fromUtf8(text));
    ChatScreen* chat = openChat(id);
    ASSERT_TRUE(waitUntil([&] { return chat->messages().size() == 3; }));
    settle();
    const auto bubbles = chat->findChildren<MessageBubble*>();
    ASSERT_EQ(bubbles.size(), 3);
    QList<bool> avatars;
    for (auto* b : bubbles) avatars << b->showsAvatar();
    // Of three messages in a row from the same sender, only the last shows the avatar. The
    // expected list assumes findChildren returns the bubbles in message order.
    EXPECT_EQ(avatars, QList<bool>({false, false, true}));
    for (auto* b : bubbles) EXPECT_FALSE(b->isMe());
}

TEST_F(Chat, TheListOpensExistingChatsAndStartsNewOnes) {
    const QString existing = conversationWithCyd();
    cydSays(existing, QStringLiteral("Are you coming?"));
    Member dee = signUp(QStringLiteral("Dee Builder"));
    ChatListScreen list;
    list.resize(480, 800);
    list.show();
    // The list loads the one conversation that already exists, with its newest message shown as
    // the preview.
    ASSERT_TRUE(waitUntil([&] { return !list.isLoading() && list.conversations().size() == 1; }));
    EXPECT_TRUE(visibleTexts(&list).contains("Cyd Maker"));
    EXPECT_TRUE(visibleTexts(&list).contains("Are you coming?"));

    // Picking Cyd in the search opens the same conversation.
    auto run = [&]() -> QCoro::Task<void> { co_await list._startNewChat(cyd->id, QStringLiteral("Cyd Maker"), std::nullopt); };
    auto started = run();
    ChatScreen* chat = nullptr;
    // The chat opens as a top-level window, so the test finds it among the visible top-level
    // widgets.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<ChatScreen*>(w); c && c->isVisible()) chat = c;
        return chat != nullptr;
    }));
    // Picking a member who already shares a conversation opens that conversation. The check that
    // follows confirms that no second row was created.
    EXPECT_EQ(chat->conversation().id, existing);
    leave(chat);
    ASSERT_TRUE(waitUntil([&] { return started.isReady(); }));
    EXPECT_EQ(backend().sql("select count(*) from public.conversations"), "1");

    // A new person: a new conversation, and the list has it after the chat closes.
    auto runNew = [&]() -> QCoro::Task<void> { co_await list._startNewChat(dee.id, QStringLiteral("Dee Builder"), std::nullopt); };
    auto startedNew = runNew();
    chat = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<ChatScreen*>(w); c && c->isVisible() && c->conversation().otherUserName == "Dee Builder")
                chat = c;
        return chat != nullptr;
    }));
    leave(chat);
    // Once the chat with Dee closes, the list reloads and shows both conversations.
    ASSERT_TRUE(waitUntil([&] { return list.conversations().size() == 2; }));

    // Signed out, starting a chat tells why.
    signOut();
    auto runOut = [&]() -> QCoro::Task<void> { co_await list._startNewChat(dee.id, QStringLiteral("Dee Builder"), std::nullopt); };
    auto startedOut = runOut();
    ASSERT_TRUE(waitUntil([&] { return startedOut.isReady(); }));
    // The failure text carries the service's exception message after the screen's own prefix.
    EXPECT_EQ(bar(&list), "Failed to start chat: Exception: User not authenticated");
}

class PeopleSearch : public FeedTest {
protected:
    void SetUp() override {
        FeedTest::SetUp();
        // Names with the characters a filter or a pattern could take for its own.
        backend().sql(QStringLiteral(
            "insert into auth.users (id, email, encrypted_password) "
            "select gen_random_uuid(), 'p' || n || '@example.org', 'x' from generate_series(1, 70) n;"
            "insert into public.profiles (id, full_name, created_at) "
            "select id, case split_part(email, '@', 1) "
            "  when 'p1' then '100% Maker' when 'p2' then '100X Maker' when 'p3' then 'under_score' "
            "  when 'p4' then 'underXscore' when 'p5' then 'back\\slash' when 'p6' then 'O''Neil \"Q\"' "
            "  when 'p7' then 'Comma, Person' when 'p8' then 'Paren (Test)' when 'p9' then null "
            "  else 'Member ' || split_part(split_part(email, '@', 1), 'p', 2) end, "
            "  now() - (split_part(split_part(email, '@', 1), 'p', 2)::int * interval '1 minute') "
            "from auth.users where email like 'p%@example.org';"
            "insert into public.user_profiles (user_id, bio) select id, 'Bio of ' || full_name "
            "from public.profiles where full_name = 'Member 10';"));
    }
    // The names are sorted, so results compare without regard to the order in which they were
    // returned.
    static QStringList names(const QList<QJsonObject>& rows) {
        QStringList out;
        for (const QJsonObject& r : rows) out << r.value("full_name").toString();
        out.sort();
        return out;
    }
};

TEST_F(PeopleSearch, DiscoverTitleBarCollapsesWithTheListAndFloatsBack) {
    DiscoverTabContent discover;
    discover.resize(480, 700);
    discover.show();
    ASSERT_TRUE(waitUntil([&] { return !discover.isLoading(); }));
    // The 50 "Member" results make the list tall enough to scroll further than 700 px.
    runTask(discover._searchUsers(QStringLiteral("Member")));
    settle();
    auto* bar = discover.findChild<ui::CollapsingAppBar*>(QStringLiteral("discoverAppBar"));
    ASSERT_NE(bar, nullptr);
    auto* title = bar->findChild<QLabel*>(QStringLiteral("discoverTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Discover People");
    // The bar starts expanded at 104 px with the large title.
    EXPECT_EQ(bar->height(), 104);
    const int largeTitle = title->font().pixelSize();
    QScrollBar* scroll = discover.findChild<QScrollArea*>()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 700);
    scroll->setValue(700);
    // Scrolled 700 px down, the bar is pinned at its collapsed height of 56 px.
    EXPECT_EQ(bar->height(), 56) << "pinned: the bar stays, collapsed";
    EXPECT_LT(title->font().pixelSize(), largeTitle);
    EXPECT_TRUE(bar->rect().contains(title->geometry())) << "the title stays inside the bar";
    scroll->setValue(670);
    // Scrolling back up by 30 px brings the bar back by the same 30 px: 56 + 30 = 86.
    EXPECT_EQ(bar->height(), 86) << "floating: it comes back as soon as the list goes up";
}

TEST_F(PeopleSearch, HostileTextsMatchLiterally) {
    UserSearchDialog dialog({});
    DiscoverTabContent discover;
    ASSERT_TRUE(waitUntil([&] { return !discover.isLoading(); }));
    struct Case {
        const char* text;
        QStringList expected;
    };
    // Each text must match only names that contain it literally. "%" finds "100% Maker" but not
    // "100X Maker", and "_" finds "under_score" but not "underXscore".
    const Case cases[] = {
        {"%", {"100% Maker"}},
        {"_", {"under_score"}},
        {"\\", {"back\\slash"}},
        {"'", {"O'Neil \"Q\""}},
        {"\"Q\"", {"O'Neil \"Q\""}},
        {",", {"Comma, Person"}},
        {"(Test)", {"Paren (Test)"}},
        {"blue river", {}},   // oneself: never listed
    };
    // The same text goes through both the dialog's search and the Discover search, and each must
    // give the same names.
    for (const Case& c : cases) {
        runTask(dialog._searchUsers(QString::fromUtf8(c.text)));
        EXPECT_EQ(names(dialog.results()), c.expected) << c.text;
        runTask(discover._searchUsers(QString::fromUtf8(c.text)));
        EXPECT_EQ(names(discover.users()), c.expected) << c.text;
    }
    runTask(dialog._searchUsers(QStringLiteral("Member")));
    // 61 profiles are named "Member" (p10 to p70). The dialog caps its results at 20 and Discover
    // at 50.
    EXPECT_EQ(dialog.results().size(), 20);
    runTask(discover._searchUsers(QStringLiteral("Member")));
    EXPECT_EQ(discover.users().size(), 50);
    // Search results carry no bio field, unlike the default list.
    for (const QJsonObject& u : discover.users()) EXPECT_FALSE(u.contains("bio"));
    // Setting the field's text starts a search. A text of spaces only leaves no results.
    dialog.field()->setText(QStringLiteral("   "));
    ASSERT_TRUE(waitUntil([&] { return !dialog.isSearching(); }));
    EXPECT_TRUE(dialog.results().isEmpty());
    EXPECT_TRUE(visibleTexts(&dialog).contains("No users found") || dialog.findChild<QLabel*>("searchMessage")->text() == "No users found");
}

TEST_F(PeopleSearch, DefaultListNewestFiftyWithBiosAndNeverOneself) {
    DiscoverTabContent discover;
    discover.resize(480, 900);
    discover.show();
    ASSERT_TRUE(waitUntil([&] { return !discover.isLoading() && !discover.users().isEmpty(); }));
    EXPECT_EQ(discover.users().size(), 50);
    // "100% Maker" comes first because p1 is the newest profile, created one minute ago.
    EXPECT_EQ(discover.users().first().value("full_name").toString(), "100% Maker");   // made last
    bool sawBio = false;
    for (const QJsonObject& u : discover.users()) {
        EXPECT_NE(u.value("id").toString(), me);
        // Every entry has a bio field, even when the user has no bio row.
        EXPECT_TRUE(u.contains("bio"));
        if (u.value("full_name").toString() == "Member 10") {
            EXPECT_EQ(u.value("bio").toString(), "Bio of Member 10");
            sawBio = true;
        }
    }
    EXPECT_TRUE(sawBio);
    // Following only shows a notice naming the person for now.
    discover._followUser(QStringLiteral("Member 70"));
    EXPECT_EQ(ui::MessageBarHost::of(&discover)->currentText(), "Follow feature coming soon for Member 70!");
}

TEST_F(PeopleSearch, TheClearIconClearsTheSearchAndGoes) {
    DiscoverTabContent discover;
    discover.resize(480, 900);
    discover.show();
    ASSERT_TRUE(waitUntil([&] { return !discover.isLoading() && discover.users().size() == 50; }));
    auto* field = discover.findChild<QLineEdit*>(QStringLiteral("discoverSearch"));
    QAction* clear = nullptr;
    // The Clear action is found among the field's actions by its tooltip.
    for (QAction* a : field->actions())
        if (a->toolTip() == "Clear") clear = a;
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isVisible());
    field->setText(QStringLiteral("Comma"));
    ASSERT_TRUE(waitUntil([&] { return discover.users().size() == 1; }));
    EXPECT_TRUE(clear->isVisible());
    QToolButton* icon = nullptr;
    // The line edit draws the action as a tool button. The button is found by its default action,
    // so the test can click it the way a user would.
    for (QToolButton* b : field->findChildren<QToolButton*>())
        if (b->defaultAction() == clear) icon = b;
    ASSERT_NE(icon, nullptr);
    click(icon);
    // Clearing empties the field and reloads the default list of 50.
    ASSERT_TRUE(waitUntil([&] { return !discover.isLoading() && discover.users().size() == 50; }));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(clear->isVisible());
    settle();
    // settle lets the layout catch up before the icon's own visibility is checked.
    EXPECT_FALSE(icon->isVisible());
}

TEST_F(PeopleSearch, AStaleAnswerNeverReplacesANewerOne) {
    SlowProxy proxy{QUrl(backend().url())};
    // A second process-wide client is not possible: hold the older query's
    // answer through a proxied client of the same member instead.
    SupabaseManager::resetForTests();
    // Sets up the process-wide client again, pointed at the proxy. From here on, every request of
    // the dialog passes through it.
    runTask(SupabaseManager::instance().initializeForTests(proxy.url(), backend().anonKey()));
    // A fresh member is signed up on the new client, and `me` now names that member.
    me = signUpShared(QStringLiteral("Eve Watcher"));
    UserSearchDialog dialog({});
    // Holds only the profiles request whose URL contains "Comma". The later "Paren" query is not
    // held.
    proxy.hold({QByteArrayLiteral("/rest/v1/profiles?"), QByteArrayLiteral("Comma")});
    // The task is kept but not awaited, so its answer arrives only after the proxy releases it.
    auto slow = dialog._searchUsers(QStringLiteral("Comma"));
    ASSERT_TRUE(waitUntil([&] { return proxy.held() == 1; }));
    runTask(dialog._searchUsers(QStringLiteral("Paren")));
    EXPECT_EQ(names(dialog.results()), QStringList({"Paren (Test)"}));
    proxy.release();
    ASSERT_TRUE(waitUntil([&] { return slow.isReady(); }));
    // The older answer arrives after the newer one and must not replace the results it already
    // shows.
    EXPECT_EQ(names(dialog.results()), QStringList({"Paren (Test)"}));
}

} // namespace
