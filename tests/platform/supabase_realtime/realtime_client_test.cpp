// Realtime channels and live row streams of the backend client against the
// local backend: several clients, each with its own session and websocket,
// writing through REST and hearing each other's changes.
#include "backend/fixture/local_backend.h"

#include "platform/supabase/supabase_client.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;
using supa::ChannelStatus;
using supa::PostgresChangeEvent;
using supa::PostgresChangePayload;
using testing_support::LocalBackend;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// Takes the first 12 of the 32 hex digits of a fresh UUID (Id128 has no braces or dashes). The
// suite's tables are reset only once per suite, so every room name and email gets one of these to
// keep the tests' rows and accounts apart.
QString uniqueSuffix() { return QUuid::createUuid().toString(QUuid::Id128).left(12); }

// Spins the event loop for a while: what has not arrived by then is taken as
// never arriving.
void settle(std::chrono::milliseconds time = 700ms) {
    // The predicate is never true, so waitUntil always runs the whole time and its result is
    // ignored.
    waitUntil([] { return false; }, time);
}

// A signed-in client together with the user id read from its session. Each account owns its
// client, and with it its own session and socket.
struct Account {
    std::unique_ptr<supa::SupabaseClient> client;
    QString id;
};

// Builds a new client for every account or anonymous user, so sessions never share a socket.
// Session persistence is off.
std::unique_ptr<supa::SupabaseClient> makeClient() {
    auto& backend = LocalBackend::instance();
    supa::ClientOptions o;
    o.url = backend.url();
    o.anonKey = backend.anonKey();
    o.persistSession = false;
    auto client = std::make_unique<supa::SupabaseClient>(o);
    // Short reconnect delays let a channel rejoin soon after the server restarts; the restart test
    // allows 20s for that.
    client->realtime().setReconnectDelays({100ms, 300ms, 1000ms});
    client->realtime().setPushTimeout(5000ms);
    return client;
}

// Signs up under a unique address and then inserts a profiles row keyed by the new user id,
// writing as that user.
Account signUp(const QString& name) {
    Account a;
    a.client = makeClient();
    const QString email = name + QLatin1Char('.') + uniqueSuffix() + QStringLiteral("@example.org");
    const supa::AuthResponse r = runTask(a.client->auth().signUp(email, QStringLiteral("Realtime-pass 42!")));
    // Without a session there is no user id, and the client would stay anonymous, so the helper
    // fails loudly instead.
    if (!r.session) throw std::runtime_error("sign-up returned no session");
    a.id = r.session->user.id;
    runTask(a.client->from(QStringLiteral("profiles"))
                .insert(QJsonObject{{QStringLiteral("id"), a.id}, {QStringLiteral("full_name"), name}})
                .execute());
    return a;
}

// What one channel heard.
struct Heard {
    // Every change handed to handler(), in arrival order.
    QList<PostgresChangePayload> changes;
    QList<ChannelStatus> statuses;

    // The lambda captures this, so a Heard must stay at the same address for as long as its
    // channel can call it.
    supa::RealtimeChannel::ChangeHandler handler() {
        return [this](const PostgresChangePayload& c) { changes.append(c); };
    }
    supa::RealtimeChannel::StatusHandler statusHandler() {
        return [this](ChannelStatus s, const QString&) { statuses.append(s); };
    }
    // A rejoin adds another Subscribed entry, so this count tells a single join from a reconnect.
    int subscribedCount() const { return int(statuses.count(ChannelStatus::Subscribed)); }
    QStringList values(const char* column) const {
        QStringList out;
        // Goes through QVariant so that integer columns such as rank come out as text too. A
        // delete has an empty newRecord and gives an empty string here.
        for (const auto& c : changes) out.append(c.newRecord.value(QLatin1String(column)).toVariant().toString());
        return out;
    }
};

// alice and bob are created once for the whole suite and shared by every test. The tests keep out
// of each other's way only through unique room names and channel names.
class Realtime : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto& backend = LocalBackend::instance();
        backend.resetData();
        // A table like the chat's: rows belong to a room; secret rows are
        // readable by their owner only. Published as later migrations do.
        backend.sql(QStringLiteral(
            "create table if not exists public.notes ("
            "  id bigint generated always as identity primary key,"
            "  owner_id uuid not null default auth.uid(),"
            "  room text not null, body text not null, rank int not null default 0,"
            "  secret boolean not null default false);"
            "alter table public.notes enable row level security;"
            "drop policy if exists notes_read on public.notes;"
            "create policy notes_read on public.notes for select to authenticated using (not secret or owner_id = auth.uid());"
            "drop policy if exists notes_write on public.notes;"
            "create policy notes_write on public.notes for all to authenticated using (owner_id = auth.uid()) "
            "  with check (owner_id = auth.uid());"
            "select app_realtime.publish_changes('public.notes');"));
        // Heap-allocated through static pointers because the accounts can only be built after the
        // backend has been reset and the table created. They are freed in TearDownTestSuite.
        alice = new Account(signUp(QStringLiteral("alice")));
        bob = new Account(signUp(QStringLiteral("bob")));
    }
    static void TearDownTestSuite() {
        delete alice;
        delete bob;
    }

    // select().single() returns the inserted row, including the generated id that the tests later
    // use to update or delete it. owner_id takes its default, so the row belongs to the inserting
    // account.
    static QJsonObject insertNote(const Account& a, const QString& room, const QString& body, int rank = 0,
                                  bool secret = false) {
        return runTask(a.client->from(QStringLiteral("notes"))
                           .insert(QJsonObject{{QStringLiteral("room"), room},
                                               {QStringLiteral("body"), body},
                                               {QStringLiteral("rank"), rank},
                                               {QStringLiteral("secret"), secret}})
                           .select()
                           .single());
    }

    // Subscribes and waits for the join.
    static void join(supa::RealtimeChannel& channel, Heard& heard) {
        channel.subscribe(heard.statusHandler());
        // Uses waitUntil's default timeout. On failure the channel's topic is printed.
        ASSERT_TRUE(waitUntil([&] { return heard.subscribedCount() > 0; })) << channel.topic().toStdString();
    }

    static Account* alice;
    static Account* bob;
};

Account* Realtime::alice = nullptr;
Account* Realtime::bob = nullptr;

// Two posts are written, bob's and alice's. Only alice's matches the user_id filter, and it must
// arrive exactly once.
TEST_F(Realtime, InsertReachesAnotherClientOnceAndOnlyThroughItsFilter) {
    // A table of the schema, as the feed uses it: bob follows alice's posts.
    Heard heard;
    auto channel = bob->client->channel(QStringLiteral("posts:") + alice->id);
    channel->onPostgresChanges(PostgresChangeEvent::Insert, "public", "posts", "user_id=eq." + alice->id, heard.handler());
    join(*channel, heard);

    runTask(bob->client->from("posts").insert(QJsonObject{{"user_id", bob->id}, {"caption", "bob's own"}}).execute());
    runTask(alice->client->from("posts").insert(QJsonObject{{"user_id", alice->id}, {"caption", "from alice"}}).execute());

    // First wait for anything to arrive, then let the loop run on, so that a duplicate or a leak
    // through the filter would still show up in the size check.
    ASSERT_TRUE(waitUntil([&] { return !heard.changes.isEmpty(); }));
    settle();
    ASSERT_EQ(heard.changes.size(), 1);
    const PostgresChangePayload& change = heard.changes.first();
    EXPECT_EQ(change.eventType, PostgresChangeEvent::Insert);
    EXPECT_EQ(change.schema, "public");
    EXPECT_EQ(change.table, "posts");
    EXPECT_EQ(change.newRecord.value("caption").toString(), "from alice");
    EXPECT_EQ(change.newRecord.value("user_id").toString(), alice->id);
    // An insert has no previous state.
    EXPECT_TRUE(change.oldRecord.isEmpty());
}

// Three notes: a (room, rank 1), b (room-other, rank 2) and c (odd, rank 3). So eq gives a, neq
// gives b and c, gt.1 gives b and c, and lte.1 gives a. The in-list gives a and c, because odd,
// with its comma, parentheses and quotes, is quoted and has its inner quotes backslash-escaped.
TEST_F(Realtime, FiltersSelectRowsByValueWithQuotedListItems) {
    const QString room = "r-" + uniqueSuffix();
    const QString odd = room + ", (odd) \"room\"";
    struct Case {
        QString filter;
        QStringList expected;  // bodies
    };
    const QList<Case> cases = {
        {"room=eq." + room, {"a"}},
        {"room=neq." + room, {"b", "c"}},
        {"room=in.(" + room + ",\"" + QString(odd).replace("\"", "\\\"") + "\")", {"a", "c"}},
        {"rank=gt.1", {"b", "c"}},
        {"rank=lte.1", {"a"}},
    };
    // Sized up front and never grown afterwards, so each Heard keeps the address its handler
    // captured.
    QList<Heard> heard(cases.size());
    auto channel = bob->client->channel("filters");
    for (qsizetype i = 0; i < cases.size(); ++i)
        channel->onPostgresChanges(PostgresChangeEvent::Insert, "public", "notes", cases[i].filter, heard[i].handler());
    Heard status;
    join(*channel, status);

    insertNote(*alice, room, "a", 1);
    insertNote(*alice, room + "-other", "b", 2);
    insertNote(*alice, odd, "c", 3);
    // neq expects two changes and eq expects one. The remaining cases are given time by the settle
    // that follows.
    ASSERT_TRUE(waitUntil([&] { return heard[1].changes.size() >= 2 && heard[0].changes.size() >= 1; }));
    settle();
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].filter.toStdString());
        EXPECT_EQ(heard[i].values("body"), cases[i].expected);
    }
}

// alice, as the owner, sees every event. bob sees only non-secret states, and the anonymous client
// sees nothing.
TEST_F(Realtime, SubscriberNeverReceivesRowsItsPoliciesHide) {
    const QString room = "p-" + uniqueSuffix();
    Heard bobHeard, aliceHeard, anonHeard;
    auto bobChannel = bob->client->channel("policies-bob");
    bobChannel->onPostgresChanges(PostgresChangeEvent::All, "public", "notes", "room=eq." + room, bobHeard.handler());
    join(*bobChannel, bobHeard);
    auto aliceChannel = alice->client->channel("policies-alice");
    aliceChannel->onPostgresChanges(PostgresChangeEvent::All, "public", "notes", "room=eq." + room, aliceHeard.handler());
    join(*aliceChannel, aliceHeard);
    // Signed out: the anonymous role, for which no policy admits a note.
    auto anonymous = makeClient();
    auto anonChannel = anonymous->channel("policies-anon");
    anonChannel->onPostgresChanges(PostgresChangeEvent::All, "public", "notes", "room=eq." + room, anonHeard.handler());
    join(*anonChannel, anonHeard);

    const QJsonObject hidden = insertNote(*alice, room, "alice only", 0, true);
    insertNote(*alice, room, "for everyone");
    // Turning a visible row secret: bob must not see the new state either.
    const QJsonObject turned = insertNote(*alice, room, "soon secret");
    // Waiting here makes sure bob already has the "soon secret" insert before the update hides the
    // row.
    ASSERT_TRUE(waitUntil([&] { return bobHeard.changes.size() >= 2; }));
    runTask(alice->client->from("notes").update(QJsonObject{{"secret", true}, {"body", "now secret"}})
                .eq("id", turned.value("id").toInteger()).execute());
    runTask(alice->client->from("notes").update(QJsonObject{{"body", "still secret"}})
                .eq("id", hidden.value("id").toInteger()).execute());

    // alice's five events are three inserts and two updates.
    ASSERT_TRUE(waitUntil([&] { return aliceHeard.changes.size() >= 5; }));
    ASSERT_TRUE(waitUntil([&] { return bobHeard.changes.size() >= 2; }));
    settle();
    EXPECT_EQ(aliceHeard.values("body"),
              (QStringList{"alice only", "for everyone", "soon secret", "now secret", "still secret"}));
    // bob misses the secret insert, the update that turned "soon secret" secret, and the update of
    // the already hidden row.
    EXPECT_EQ(bobHeard.values("body"), (QStringList{"for everyone", "soon secret"}));
    EXPECT_TRUE(anonHeard.changes.isEmpty());

    // A delete cannot be checked against the policies: it reaches every
    // subscriber of the table, carrying the primary key and nothing else.
    bobHeard.changes.clear();
    runTask(alice->client->from("notes").del().eq("id", hidden.value("id").toInteger()).execute());
    ASSERT_TRUE(waitUntil([&] { return !bobHeard.changes.isEmpty(); }));
    EXPECT_EQ(bobHeard.changes.first().eventType, PostgresChangeEvent::Delete);
    // The whole old record is compared, so any column beyond id would fail the check.
    EXPECT_EQ(bobHeard.changes.first().oldRecord, (QJsonObject{{"id", hidden.value("id")}}));
    EXPECT_TRUE(bobHeard.changes.first().newRecord.isEmpty());
}

// One insert statement writes rows 1 and 2 together. The leaving channel's handler unsubscribes on
// row 1, while a second channel on the same client keeps listening.
TEST_F(Realtime, LeavingStopsEveryDeliveryEvenOfChangesAlreadyReceived) {
    const QString room = "l-" + uniqueSuffix();
    Heard left, kept;
    auto leaving = bob->client->channel("leaving");
    // The handler leaves on the first change; the second one of the same
    // statement has then arrived already and must not be handed over.
    leaving->onPostgresChanges(PostgresChangeEvent::Insert, "public", "notes", "room=eq." + room,
                               [&](const PostgresChangePayload& c) {
                                   left.changes.append(c);
                                   leaving->unsubscribe();
                               });
    join(*leaving, left);
    auto staying = bob->client->channel("staying");
    staying->onPostgresChanges(PostgresChangeEvent::Insert, "public", "notes", "room=eq." + room, kept.handler());
    join(*staying, kept);

    runTask(alice->client->from("notes")
                .insert(QJsonArray{QJsonObject{{"room", room}, {"body", "1"}}, QJsonObject{{"room", room}, {"body", "2"}}})
                .execute());
    // kept having both rows shows that row 2 reached the client, so its absence from left is due
    // to the unsubscribe and not to timing.
    ASSERT_TRUE(waitUntil([&] { return kept.changes.size() >= 2; }));
    // A change from a later statement must not reach the left channel either.
    insertNote(*alice, room, "3");
    ASSERT_TRUE(waitUntil([&] { return kept.changes.size() >= 3; }));
    settle();
    EXPECT_EQ(left.values("body"), QStringList{"1"});
    // The unsubscribe is also reported through the status handler that was passed to join.
    EXPECT_TRUE(left.statuses.contains(ChannelStatus::Closed));
    // The other channel on the same socket goes on.
    EXPECT_EQ(kept.values("body"), (QStringList{"1", "2", "3"}));

    // Dropping a channel leaves it as well.
    staying.reset();
    // kept is still alive, but its channel is gone, so its count stays at 3.
    insertNote(*alice, room, "4");
    settle();
    EXPECT_EQ(kept.changes.size(), 3);
}

TEST_F(Realtime, NewAccessTokenReachesJoinedChannels) {
    // Joined while signed out, the channel sees nothing of the notes (they
    // are for signed-in users); once signed in, the new token is pushed to
    // the joined channel and the rows come through.
    const QString room = "t-" + uniqueSuffix();
    // A separate client, never signed in, so its channel joins with no user token.
    auto client = makeClient();
    // Frequent heartbeats: a reply that went unmatched would drop the socket
    // and show as a second join.
    client->realtime().setHeartbeatInterval(100ms);
    Heard heard;
    auto channel = client->channel("token");
    channel->onPostgresChanges(PostgresChangeEvent::Insert, "public", "notes", "room=eq." + room, heard.handler());
    join(*channel, heard);
    insertNote(*alice, room, "before");
    settle();
    // "before" fails the authenticated read policy for the anonymous role, so nothing arrives.
    EXPECT_TRUE(heard.changes.isEmpty());

    const QString email = "carol." + uniqueSuffix() + "@example.org";
    // Signing up on this same client's auth gives it a session, whose token should reach the
    // channel that is already joined.
    runTask(client->auth().signUp(email, QStringLiteral("Realtime-pass 42!")));
    ASSERT_TRUE(client->auth().currentSession().has_value());
    // Gives the token push time to land before the next insert.
    settle(300ms);
    insertNote(*alice, room, "after");
    ASSERT_TRUE(waitUntil([&] { return !heard.changes.isEmpty(); }));
    EXPECT_EQ(heard.values("body"), QStringList{"after"});
    // A single Subscribed means the token arrived on the existing join, not through a reconnect
    // and rejoin.
    EXPECT_EQ(heard.subscribedCount(), 1);
    EXPECT_TRUE(client->realtime().isConnected());
}

TEST_F(Realtime, ChannelsRejoinAfterServerRestart) {
    const QString room = "s-" + uniqueSuffix();
    Heard heard;
    auto channel = bob->client->channel("restart");
    channel->onPostgresChanges(PostgresChangeEvent::Insert, "public", "notes", "room=eq." + room, heard.handler());
    join(*channel, heard);

    // The restart drops the websocket. The client then reconnects with the delays set in
    // makeClient and rejoins the channel.
    LocalBackend::instance().restartServer();
    // The second Subscribed is the rejoin. An error status is expected in between, while the
    // socket is down.
    ASSERT_TRUE(waitUntil([&] { return heard.subscribedCount() >= 2; }, 20s));
    EXPECT_TRUE(heard.statuses.contains(ChannelStatus::ChannelError));
    EXPECT_TRUE(bob->client->realtime().isConnected());

    // Rejoined with bob's token: rows for signed-in users come through.
    insertNote(*alice, room, "after restart");
    ASSERT_TRUE(waitUntil([&] { return !heard.changes.isEmpty(); }));
    settle();
    EXPECT_EQ(heard.values("body"), QStringList{"after restart"});
}

// --- live row stream --------------------------------------------------------

QStringList bodies(const QList<QJsonObject>& rows) {
    QStringList out;
    for (const QJsonObject& row : rows) out.append(row.value("body").toString());
    return out;
}

// Ordered by rank, descending, with at most 2 rows. first has rank 1; second, with rank 5, gives
// [second, first]; third, with rank 3, gives [second, third] and drops first. When second sinks to
// rank 0, the order is third 3, first 1, second 0, so the list is [third, first]. Deleting third
// leaves [first, second sunk].
TEST_F(Realtime, RowStreamKeepsTheOrderedLimitedListThroughInsertUpdateAndDelete) {
    const QString room = "m-" + uniqueSuffix();
    const QJsonObject first = insertNote(*alice, room, "first", 1);
    // Same table, other room: a row the eq filter must keep out of every list.
    insertNote(*alice, room + "-x", "elsewhere", 99);

    QList<QStringList> lists;
    QStringList errors;
    auto stream = bob->client->from("notes").stream({"id"}).eq("room", room).order("rank", supa::Desc).limit(2).listen();
    QObject::connect(stream.get(), &supa::RowStream::rowsChanged,
                     [&](const QList<QJsonObject>& rows) { lists.append(bodies(rows)); });
    QObject::connect(stream.get(), &supa::RowStream::failed, [&](const QString& e) { errors.append(e); });

    // The first emission comes from the initial select, so only "first" is in it.
    ASSERT_TRUE(waitUntil([&] { return !lists.isEmpty(); }));
    EXPECT_EQ(lists.first(), QStringList{"first"});
    // Only the latest list must match. Intermediate lists emitted on the way to it are allowed.
    auto expectList = [&](const QStringList& expected) {
        EXPECT_TRUE(waitUntil([&] { return !lists.isEmpty() && lists.last() == expected; }))
            << "last list: " << lists.last().join(",").toStdString();
    };
    // Let the channel join before changing rows (the stream re-reads then).
    ASSERT_TRUE(waitUntil([&] { return stream->rows().size() == 1; }));
    // Extra time so the channel has joined before rows change, and the stream's re-read on join
    // doesn't race the next insert.
    settle(300ms);

    const QJsonObject second = insertNote(*alice, room, "second", 5);
    expectList({"second", "first"});
    const QJsonObject third = insertNote(*alice, room, "third", 3);
    expectList({"second", "third"});
    // Moving the top row below the cut brings back the row under it.
    runTask(alice->client->from("notes").update(QJsonObject{{"rank", 0}, {"body", "second, sunk"}})
                .eq("id", second.value("id").toInteger()).execute());
    expectList({"third", "first"});
    // Deleting a row of the list brings up the next one.
    runTask(alice->client->from("notes").del().eq("id", third.value("id").toInteger()).execute());
    expectList({"first", "second, sunk"});
    runTask(alice->client->from("notes").update(QJsonObject{{"body", "first, edited"}})
                .eq("id", first.value("id").toInteger()).execute());
    expectList({"first, edited", "second, sunk"});
    // Rows of another room never show.
    insertNote(*alice, room + "-x", "elsewhere again", 100);
    settle();
    EXPECT_EQ(lists.last(), (QStringList{"first, edited", "second, sunk"}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();

    // Cancelled: nothing more.
    stream->cancel();
    // Everything delivered up to the cancel. The late insert, with rank 50, would otherwise lead a
    // new list.
    const qsizetype delivered = lists.size();
    insertNote(*alice, room, "late", 50);
    settle();
    EXPECT_EQ(lists.size(), delivered);
}

// A filter no row matches still emits once, with an empty list. A select on a missing table makes
// the stream cancel itself and report the error through failed.
TEST_F(Realtime, RowStreamStartsWithAnEmptyListAndFailsWhenTheFirstSelectFails) {
    QList<QList<QJsonObject>> lists;
    auto empty = bob->client->from("notes").stream({"id"}).eq("room", "nobody-" + uniqueSuffix()).listen();
    QObject::connect(empty.get(), &supa::RowStream::rowsChanged, [&](const QList<QJsonObject>& rows) { lists.append(rows); });
    ASSERT_TRUE(waitUntil([&] { return !lists.isEmpty(); }));
    EXPECT_TRUE(lists.first().isEmpty());

    QStringList errors;
    auto broken = bob->client->from("no_such_table").stream({"id"}).listen();
    QObject::connect(broken.get(), &supa::RowStream::failed, [&](const QString& e) { errors.append(e); });
    // Waiting on isCancelled rather than on the error list shows the stream stops by itself after
    // the failed first select.
    ASSERT_TRUE(waitUntil([&] { return broken->isCancelled(); }));
    EXPECT_FALSE(errors.isEmpty());
}

} // namespace
