// The realtime endpoint of the local backend as a raw websocket client sees
// it: the frames of the Phoenix protocol (vsn 1.0.0) that a client relies on,
// and the refusals before the handshake.
#include "backend/fixture/local_backend.h"
#include "backend/server/test_data.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <QWebSocket>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <tuple>
#include <vector>

using testing_support::LocalBackend;
using testing_support::waitUntil;
using testing_support::bearer;
using testing_support::httpCall;

namespace {

// Turns the backend's http URL into the ws URL of the realtime endpoint and appends the given
// query string, which must start with '?'.
QString wsUrl(const QString& query) {
    QString url = LocalBackend::instance().url();
    url.replace(QLatin1String("http://"), QLatin1String("ws://"));
    return url + QStringLiteral("/realtime/v1/websocket") + query;
}

// A websocket that records every text frame.
struct Socket {
    QWebSocket socket;
    QStringList frames;

    // By default the socket connects with the anon key and vsn 1.0.0. followPosts and some tests
    // pass the service role key instead.
    explicit Socket(const QString& query = QStringLiteral("?apikey=%1&vsn=1.0.0").arg(LocalBackend::instance().anonKey())) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& f) { frames.append(f); });
        socket.open(QUrl(wsUrl(query)));
        if (!waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; }))
            throw std::runtime_error("websocket did not connect");
    }
    void send(const QJsonObject& frame) {
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    }
    // Waits for the next `count` frames after those already taken.
    QStringList next(int count) {
        const qsizetype from = taken;
        waitUntil([&] { return frames.size() >= from + count; });
        taken = std::min<qsizetype>(frames.size(), from + count);
        return frames.mid(from, taken - from);
    }
    // Index of the first frame that next() has not yet returned. Tests compare it with
    // frames.size() to show that no extra frame arrived.
    qsizetype taken = 0;
};

// Text that is invalid JSON, or not a JSON object, yields an empty object. Lookups on it then give
// undefined values, so the checks fail without a crash.
QJsonObject object(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

// The join frame sets join_ref equal to ref. A null token leaves access_token out. Passing
// QString() therefore sends no token, while an empty but non-null string would send one.
QJsonObject joinFrame(const QString& topic, const QString& ref, const QJsonArray& changes, const QString& token) {
    QJsonObject config{{"postgres_changes", changes}};
    QJsonObject payload{{"config", config}};
    if (!token.isNull()) payload.insert("access_token", token);
    return QJsonObject{{"topic", topic}, {"event", "phx_join"}, {"ref", ref}, {"join_ref", ref}, {"payload", payload}};
}

// An empty filter is left out of the binding, so the server sees an unfiltered binding.
QJsonObject binding(const QString& event, const QString& table, const QString& filter = {}) {
    QJsonObject b{{"event", event}, {"schema", "public"}, {"table", table}};
    if (!filter.isEmpty()) b.insert("filter", filter);
    return b;
}

// Uses a raw TCP socket so the HTTP status and body of a refused upgrade can be read directly.
TEST(RealtimeWire, RefusesBeforeTheHandshakeWithoutAValidKey) {
    struct Case {
        const char* query;
        const char* bodyFragment;
    };
    const Case cases[] = {
        {"?vsn=1.0.0", "No API key found in request"},
        {"?apikey=not-a-key&vsn=1.0.0", "Invalid API key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        QTcpSocket tcp;
        const QUrl url(LocalBackend::instance().url());
        // Connects to the host and port of the backend URL.
        tcp.connectToHost(url.host(), quint16(url.port()));
        ASSERT_TRUE(tcp.waitForConnected(5000));
        // A hand-written upgrade request with a fixed Sec-WebSocket-Key. The query string is the
        // only part that varies between cases.
        tcp.write("GET /realtime/v1/websocket" + QByteArray(c.query) +
                  " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        QByteArray answer;
        // Reads are accumulated until the header end and a closing brace have both arrived. The
        // brace means the JSON error body has at least started, so the body fragment can be
        // searched.
        waitUntil([&] {
            answer += tcp.readAll();
            return answer.contains("\r\n\r\n") && answer.contains("}");
        });
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 401")) << answer.constData();
        EXPECT_TRUE(answer.contains(c.bodyFragment)) << answer.constData();
    }
}

TEST(RealtimeWire, HeartbeatJoinLeaveAndErrorsHaveTheServiceShape) {
    LocalBackend::instance().resetData();
    Socket ws;

    // The heartbeat reply is compared as an exact string, including key order.
    ws.send({{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", QJsonObject()}, {"ref", "1"}});
    EXPECT_EQ(ws.next(1).value(0),
              R"({"topic":"phoenix","event":"phx_reply","payload":{"status":"ok","response":{}},"ref":"1"})");

    // Bindings come back as sent, with an integer id; no join_ref key.
    ws.send(joinFrame("realtime:room", "2",
                      {binding("INSERT", "posts"), binding("*", "profiles", "id=eq.7f1c3e52-0000-4000-8000-000000000000")},
                      LocalBackend::instance().anonKey()));
    // A join is answered by two frames: the phx_reply, then a system frame.
    const QStringList joined = ws.next(2);
    const QJsonObject reply = object(joined.value(0));
    EXPECT_EQ(reply.value("topic").toString(), "realtime:room");
    EXPECT_EQ(reply.value("event").toString(), "phx_reply");
    EXPECT_EQ(reply.value("ref").toString(), "2");
    // The join sent a join_ref, but the reply does not echo one.
    EXPECT_FALSE(reply.contains("join_ref"));
    EXPECT_EQ(reply.value("payload")["status"].toString(), "ok");
    const QJsonArray echoed = reply.value("payload")["response"]["postgres_changes"].toArray();
    ASSERT_EQ(echoed.size(), 2);
    // Each echoed binding gets a numeric id, and the two ids differ. The first binding was sent
    // without a filter and comes back without one.
    EXPECT_TRUE(echoed[0]["id"].isDouble());
    EXPECT_FALSE(echoed[0].toObject().contains("filter"));
    EXPECT_EQ(echoed[0]["event"].toString(), "INSERT");
    EXPECT_EQ(echoed[1]["filter"].toString(), "id=eq.7f1c3e52-0000-4000-8000-000000000000");
    EXPECT_NE(echoed[0]["id"].toDouble(), echoed[1]["id"].toDouble());
    // The system frame names the channel as the topic without its "realtime:" prefix and has a
    // null ref.
    EXPECT_EQ(joined.value(1),
              R"({"topic":"realtime:room","event":"system","payload":{"channel":"room","extension":"postgres_changes",)"
              R"("message":"Subscribed to PostgreSQL","status":"ok"},"ref":null})");

    // A table that publishes no changes, or a filter value of the wrong type:
    // the join stands, the system frame says what is wrong.
    struct BadBinding {
        const char* topic;
        QJsonObject spec;
        const char* fragment;
    };
    // Each bad binding is joined on its own topic without a token. Every one must still get an ok
    // reply, with a system frame whose message contains the given fragment.
    const BadBinding bad[] = {
        {"realtime:nowhere", binding("*", "no_such_table"), "Unable to subscribe"},
        {"realtime:badfilter", binding("*", "posts", "post_id=eq.not-a-uuid"), "Error parsing `filter` params"},
        {"realtime:badop", binding("*", "posts", "post_id=like.x"), "Error parsing `filter` params"},
        {"realtime:badcolumn", binding("*", "posts", "nope=eq.1"), "Error parsing `filter` params"},
    };
    // Refs run 11 to 14, so "realtime:nowhere" is joined with ref 11. The leave at the end uses
    // that value as its join_ref.
    int ref = 10;
    for (const BadBinding& b : bad) {
        SCOPED_TRACE(b.topic);
        ws.send(joinFrame(b.topic, QString::number(++ref), {b.spec}, QString()));
        const QStringList frames = ws.next(2);
        // The join reply still reports ok even though the binding is bad.
        EXPECT_EQ(object(frames.value(0)).value("payload")["status"].toString(), "ok");
        const QJsonObject system = object(frames.value(1)).value("payload").toObject();
        EXPECT_EQ(system.value("status").toString(), "error");
        EXPECT_TRUE(system.value("message").toString().contains(b.fragment)) << frames.value(1).toStdString();
    }

    // Not joined: refused.
    ws.send({{"topic", "realtime:other"}, {"event", "phx_leave"}, {"payload", QJsonObject()}, {"ref", "30"}});
    // A leave on a topic that was never joined gets an error reply whose reason is "unmatched
    // topic".
    EXPECT_EQ(ws.next(1).value(0),
              R"({"topic":"realtime:other","event":"phx_reply","payload":{"status":"error","response":{"reason":"unmatched topic"}},"ref":"30"})");

    // A token that is not ours: the join fails.
    ws.send(joinFrame("realtime:forged", "31", {binding("*", "posts")}, "eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoic2VydmljZV9yb2xlIn0.x"));
    // A join with a token the backend did not issue gets an error reply with a non-empty reason
    // and no system frame, so only one frame is taken.
    const QJsonObject forged = object(ws.next(1).value(0));
    EXPECT_EQ(forged.value("payload")["status"].toString(), "error");
    EXPECT_FALSE(forged.value("payload")["response"]["reason"].toString().isEmpty());

    // A bad access token on a joined channel closes it.
    ws.send({{"topic", "realtime:room"}, {"event", "access_token"}, {"payload", QJsonObject{{"access_token", "garbage"}}},
             {"ref", "32"}, {"join_ref", "2"}});
    // An unusable access_token on the joined "realtime:room" brings a system error frame, then
    // phx_close. The close's ref is the join's ref "2", not the message's ref "32".
    const QStringList closed = ws.next(2);
    EXPECT_EQ(object(closed.value(0)).value("event").toString(), "system");
    EXPECT_EQ(object(closed.value(0)).value("payload")["status"].toString(), "error");
    EXPECT_EQ(closed.value(1), R"({"topic":"realtime:room","event":"phx_close","payload":{},"ref":"2"})");

    // Leave: ok, then phx_close with the join's ref.
    ws.send({{"topic", "realtime:nowhere"}, {"event", "phx_leave"}, {"payload", QJsonObject()}, {"ref", "40"},
             {"join_ref", "11"}});
    // The phx_close after the leave reply carries ref "11", the join ref of "realtime:nowhere".
    const QStringList left = ws.next(2);
    EXPECT_EQ(left.value(0), R"({"topic":"realtime:nowhere","event":"phx_reply","payload":{"status":"ok","response":{}},"ref":"40"})");
    EXPECT_EQ(left.value(1), R"({"topic":"realtime:nowhere","event":"phx_close","payload":{},"ref":"11"})");
}

// A fresh database with the author of the posts a test writes, and a
// service-role socket that follows every change of posts.
std::unique_ptr<Socket> followPosts() {
    auto& backend = LocalBackend::instance();
    backend.resetData();
    // Inserts the fixed author that every post below references.
    backend.sql("insert into auth.users (id, email, encrypted_password) values "
                "('11111111-1111-4111-8111-111111111111', 'w@example.org', 'x');"
                "insert into public.profiles (id, full_name) values ('11111111-1111-4111-8111-111111111111', 'W')");
    // The socket connects with the service role key, and the join uses the same key as its token,
    // for every event on posts.
    auto ws = std::make_unique<Socket>(QStringLiteral("?apikey=%1&vsn=1.0.0").arg(backend.serviceRoleKey()));
    ws->send(joinFrame("realtime:feed", "1", {binding("*", "posts")}, backend.serviceRoleKey()));
    // next(2) returns fewer than two frames only after a timeout, which is reported by throwing.
    if (ws->next(2).size() != 2)
        throw std::runtime_error("the posts feed was not joined");
    return ws;
}

TEST(RealtimeWire, ChangeEventCarriesTheRowAsTheSubscriberReadsIt) {
    auto& backend = LocalBackend::instance();
    const std::unique_ptr<Socket> feed = followPosts();
    Socket& ws = *feed;

    // The post id is fixed so the old_record of the later update and delete can be compared
    // exactly.
    backend.sql("insert into public.posts (post_id, user_id, caption, image_url) values "
                "('22222222-2222-4222-8222-222222222222', '11111111-1111-4111-8111-111111111111', 'hello', 'https://e/1.png')");
    const QJsonObject insert = object(ws.next(1).value(0));
    EXPECT_EQ(insert.value("event").toString(), "postgres_changes");
    // A pushed change has a null ref. Its payload.ids names each matching binding, here the single
    // one.
    EXPECT_TRUE(insert.value("ref").isNull());
    const QJsonObject data = insert.value("payload")["data"].toObject();
    EXPECT_EQ(insert.value("payload")["ids"].toArray().size(), 1);
    EXPECT_EQ(data.value("type").toString(), "INSERT");
    EXPECT_EQ(data.value("schema").toString(), "public");
    EXPECT_EQ(data.value("table").toString(), "posts");
    // The commit timestamp must be UTC in ISO form with exactly three fraction digits.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$")
                    .match(data.value("commit_timestamp").toString())
                    .hasMatch());
    EXPECT_EQ(data.value("record")["caption"].toString(), "hello");
    EXPECT_EQ(data.value("record")["image_url"].toString(), "https://e/1.png");
    // An INSERT carries record but no old_record.
    EXPECT_FALSE(data.contains("old_record"));
    const QJsonArray columns = data.value("columns").toArray();
    ASSERT_FALSE(columns.isEmpty());
    // columns lists name and type for each readable column, with post_id first.
    EXPECT_EQ(columns[0].toObject(), (QJsonObject{{"name", "post_id"}, {"type", "uuid"}}));
    EXPECT_TRUE(data.value("errors").isNull());

    backend.sql("update public.posts set caption = 'changed' where post_id = '22222222-2222-4222-8222-222222222222'");
    const QJsonObject update = object(ws.next(1).value(0)).value("payload")["data"].toObject();
    EXPECT_EQ(update.value("type").toString(), "UPDATE");
    EXPECT_EQ(update.value("record")["caption"].toString(), "changed");
    // For UPDATE, old_record holds only post_id, not the old caption.
    EXPECT_EQ(update.value("old_record").toObject(), (QJsonObject{{"post_id", "22222222-2222-4222-8222-222222222222"}}));

    backend.sql("delete from public.posts");
    const QJsonObject removed = object(ws.next(1).value(0)).value("payload")["data"].toObject();
    EXPECT_EQ(removed.value("type").toString(), "DELETE");
    // A DELETE has no record, only old_record with post_id.
    EXPECT_FALSE(removed.contains("record"));
    EXPECT_EQ(removed.value("old_record").toObject(), (QJsonObject{{"post_id", "22222222-2222-4222-8222-222222222222"}}));
}

// A client reads what it missed once its join is answered and counts on an
// event for everything later. So the answer waits until the channel gets
// changes: here the check of the binding's filter waits on a lock.
TEST(RealtimeWire, AJoinIsAnsweredOnlyOnceItsChangesAreSent) {
    auto& backend = LocalBackend::instance();
    backend.resetData();
    backend.sql("insert into auth.users (id, email, encrypted_password) values "
                "('11111111-1111-4111-8111-111111111111', 'w@example.org', 'x');"
                "insert into public.profiles (id, full_name) values ('11111111-1111-4111-8111-111111111111', 'W')");
    // A separate libpq connection holds an exclusive lock on posts. Both statements run in one
    // PQexec, so the transaction stays open and the lock is held until the commit below.
    PGconn* locker = PQconnectdb(backend.adminConnectionInfo().toUtf8().constData());
    ASSERT_EQ(PQstatus(locker), CONNECTION_OK);
    // PQclear frees the result, which is not otherwise inspected.
    PQclear(PQexec(locker, "begin; lock table public.posts in access exclusive mode"));
    Socket ws(QStringLiteral("?apikey=%1&vsn=1.0.0").arg(backend.serviceRoleKey()));
    // The filtered binding needs its filter checked against posts, which the lock blocks. So the
    // join cannot be answered while the lock is held.
    ws.send(joinFrame("realtime:held", "1", {binding("INSERT", "posts", "user_id=eq.11111111-1111-4111-8111-111111111111")},
                      backend.serviceRoleKey()));
    QElapsedTimer waited;
    waited.start();
    // Events are pumped for 500 ms so any frame the server sends is recorded in frames. A plain
    // sleep would not let the socket deliver.
    while (waited.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Takes a copy before the lock is released, so it shows only what arrived while the lock was
    // held.
    const QStringList early = ws.frames;
    // Committing releases the lock, which lets the join finish.
    PQclear(PQexec(locker, "commit"));
    PQfinish(locker);
    EXPECT_TRUE(early.isEmpty()) << early.join('\n').toStdString();

    const QStringList joined = ws.next(2);
    ASSERT_EQ(joined.size(), 2);
    EXPECT_EQ(object(joined[0]).value("event").toString(), "phx_reply");
    EXPECT_TRUE(joined[1].contains("Subscribed to PostgreSQL")) << joined[1].toStdString();
    // An insert made right after the join is answered must arrive, which shows the binding was
    // live by the time of the reply.
    backend.sql("insert into public.posts (post_id, user_id, caption, image_url) values "
                "('22222222-2222-4222-8222-222222222222', '11111111-1111-4111-8111-111111111111', 'right after', 'https://e/1.png')");
    const QJsonObject insert = object(ws.next(1).value(0));
    EXPECT_EQ(insert.value("payload")["data"]["record"]["caption"].toString(), "right after");
}

// Counter procedures any member may call write nothing when the count is
// right: no row update, so no event for the post's subscribers.
TEST(RealtimeWire, CounterCallsThatChangeNothingWriteNothing) {
    auto& backend = LocalBackend::instance();
    const std::unique_ptr<Socket> feed = followPosts();
    Socket& ws = *feed;
    // The post is inserted with a fixed id so the counter calls and SQL below can name it.
    const QString post = QStringLiteral("22222222-2222-4222-8222-222222222222");
    backend.sql("insert into public.posts (post_id, user_id, caption) values ('" + post +
                "', '11111111-1111-4111-8111-111111111111', 'hello')");
    ASSERT_EQ(object(ws.next(1).value(0)).value("payload")["data"]["type"].toString(), "INSERT");
    // A signed-up member with a profile but no like or comment on the post.
    const testing_support::TestUser outsider = testing_support::signUp("outsider@example.org", "Out");
    backend.sql("insert into public.profiles (id, full_name) values ('" + outsider.id + "', 'Out')");
    // xmin changes whenever Postgres writes a new version of the row. Equal text before and after
    // shows the row was not updated.
    const QString version = "select xmin::text from public.posts where post_id = '" + post + "'";

    // 50 calls by someone with no stake in the post, then one real change
    // as a marker: it must be the next event.
    auto callCounters = [&](int times) {
        // Every call targets the same post with the same JSON body.
        const QByteArray body = "{\"post_id\": \"" + post.toUtf8() + "\"}";
        for (int i = 0; i < times; ++i) {
            // Cycles through three procedures. For 50 calls, i % 3 gives 17 increment_likes_count,
            // 17 decrement_likes_count and 16 increment_comments_count.
            const char* procedure = i % 3 == 0 ? "increment_likes_count"
                                    : i % 3 == 1 ? "decrement_likes_count"
                                                 : "increment_comments_count";
            const auto reply = httpCall("POST", QStringLiteral("/rest/v1/rpc/") + procedure, body,
                                        bearer(outsider.accessToken));
            // A fatal assertion here returns only from the lambda, and the test still fails.
            ASSERT_EQ(reply.status, 204) << procedure << ": " << reply.body.constData();
        }
    };
    const QString before = backend.sql(version);
    callCounters(50);
    EXPECT_EQ(backend.sql(version), before) << "the post was rewritten";
    // An update to the caption follows the counter calls. The next event must be that update, so
    // any event caused by a counter call would show up first.
    backend.sql("update public.posts set caption = 'marker' where post_id = '" + post + "'");
    QJsonObject next = object(ws.next(1).value(0)).value("payload")["data"].toObject();
    EXPECT_EQ(next.value("record")["caption"].toString(), "marker") << "an event came before the marker";

    // A real like still moves the count, and a count out of step is mended.
    const auto liked = httpCall("POST", "/rest/v1/post_likes", "{\"post_id\": \"" + post.toUtf8() + "\", \"user_id\": \"" +
                                    outsider.id.toUtf8() + "\"}", bearer(outsider.accessToken));
    // Inserting a real like moves the count to 1, and the next event carries that count.
    ASSERT_EQ(liked.status, 201) << liked.body.constData();
    next = object(ws.next(1).value(0)).value("payload")["data"].toObject();
    EXPECT_EQ(next.value("record")["likes_count"].toInt(), 1);
    // With the count already right, these calls must again cause no event.
    callCounters(50);
    // The trigger is disabled so likes_count can be set to 7 without being corrected. It is
    // enabled again in the same call.
    backend.sql("alter table public.posts disable trigger posts_keep_likes_count;"
                "update public.posts set likes_count = 7 where post_id = '" + post + "';"
                "alter table public.posts enable trigger posts_keep_likes_count");
    next = object(ws.next(1).value(0)).value("payload")["data"].toObject();
    EXPECT_EQ(next.value("record")["likes_count"].toInt(), 7) << "an event came before the forced count";
    // One call with i = 0, which is increment_likes_count. It must bring the wrong count of 7 back
    // to the one real like.
    callCounters(1);
    next = object(ws.next(1).value(0)).value("payload")["data"].toObject();
    EXPECT_EQ(next.value("record")["likes_count"].toInt(), 1) << "the recount mends a wrong count";
}

// A creator who already passed the monetization check, with unchanged
// totals, gets no rewrite of their row from checking again.
TEST(RealtimeWire, RepeatedMonetizationCheckWritesNothing) {
    auto& backend = LocalBackend::instance();
    backend.resetData();
    const testing_support::TestUser creator = testing_support::signUp("creator@example.org", "Cre");
    // Three courses by the creator, with analytics rows for the first of them only.
    backend.sql("insert into public.courses (id, title, created_by) values "
                "('00000000-0000-4000-8000-0000000000c1', 'A', '" + creator.id + "'), "
                "('00000000-0000-4000-8000-0000000000c2', 'B', '" + creator.id + "'), "
                "('00000000-0000-4000-8000-0000000000c3', 'C', '" + creator.id + "');"
                "insert into public.course_analytics (course_id, user_id, total_views, total_watch_time_minutes) "
                "values ('00000000-0000-4000-8000-0000000000c1', '" + creator.id + "', 20000, 70000)");
    auto check = [&] {
        const auto reply = httpCall("POST", "/rest/v1/rpc/check_and_enable_monetization", "{}", bearer(creator.accessToken));
        // Each check must answer true.
        EXPECT_EQ(reply.body, "true");
    };
    // Pairs xmin with the enable time, so a rewrite of the row or a new enable time both change
    // the text.
    const QString version = "select xmin::text || ' ' || monetization_enabled_at::text from public.creator_monetization";
    check();
    const QString first = backend.sql(version);
    ASSERT_FALSE(first.isEmpty());
    check();
    check();
    // Two further checks with the same totals leave the row version untouched.
    EXPECT_EQ(backend.sql(version), first);
    // Changing the totals makes the next check write the row again.
    backend.sql("update public.course_analytics set total_views = 30000");
    check();
    EXPECT_NE(backend.sql(version), first) << "new totals are still recorded";
}

// Changes committed together reach many subscribers with their own claims
// and filters: each gets exactly the rows their row security lets them read
// and their filter passes, in commit order, and nobody gets another's.
TEST(RealtimeWire, ABurstReachesEachSubscriberAsTheirOwnClaimsAndFiltersAllow) {
    auto& backend = LocalBackend::instance();
    backend.resetData();
    const testing_support::TestUser a = testing_support::signUp("a.rt@example.org", "A");
    const testing_support::TestUser b = testing_support::signUp("b.rt@example.org", "B");
    const testing_support::TestUser c = testing_support::signUp("c.rt@example.org", "C");
    // Ids of two conversations: ab between A and B, and ac between A and C.
    const QString ab = QStringLiteral("aaaaaaaa-0000-4000-8000-0000000000ab");
    const QString ac = QStringLiteral("aaaaaaaa-0000-4000-8000-0000000000ac");
    backend.sql(QStringLiteral("insert into public.profiles (id, full_name) values ('%1', 'A'), ('%2', 'B'), ('%3', 'C');"
                               "insert into public.conversations (id, user1_id, user2_id) values "
                               "('%4', '%1', '%2'), ('%5', '%1', '%3')")
                    .arg(a.id, b.id, c.id, ab, ac));

    struct Subscriber {
        const testing_support::TestUser* user;
        QString filter;
        QStringList expected;
        std::unique_ptr<Socket> ws;
    };
    std::vector<Subscriber> subscribers;
    // Expectations by reader. A takes part in both conversations and sees all five messages. B
    // sees only the ab rows, even with a filter that also lists ac. C is filtered to ac. A with
    // neq.ab2 sees every row but ab2.
    subscribers.push_back({&a, {}, {"ab1", "ac1", "ab2", "ac2", "ab3"}, nullptr});
    subscribers.push_back({&b, {}, {"ab1", "ab2", "ab3"}, nullptr});
    subscribers.push_back({&b, "conversation_id=in.(" + ac + "," + ab + ")", {"ab1", "ab2", "ab3"}, nullptr});
    subscribers.push_back({&c, "conversation_id=eq." + ac, {"ac1", "ac2"}, nullptr});
    subscribers.push_back({&a, "message=neq.ab2", {"ab1", "ac1", "ac2", "ab3"}, nullptr});
    for (Subscriber& sub : subscribers) {
        sub.ws = std::make_unique<Socket>();
        // Each socket connects with the default anon key but joins with its user's access token,
        // which decides what it may read.
        sub.ws->send(joinFrame("realtime:chat", "1", {binding("INSERT", "messages", sub.filter)}, sub.user->accessToken));
        const QStringList joined = sub.ws->next(2);
        ASSERT_TRUE(joined.value(1).contains("Subscribed to PostgreSQL")) << joined.join('\n').toStdString();
    }

    // Five inserts committed together: read and authorised in one go.
    QStringList inserts;
    // The five inserts alternate between ab and ac.
    for (const auto& [conversation, sender, text] :
         {std::tuple{ab, a.id, "ab1"}, std::tuple{ac, c.id, "ac1"}, std::tuple{ab, b.id, "ab2"},
          std::tuple{ac, a.id, "ac2"}, std::tuple{ab, a.id, "ab3"}})
        inserts << QStringLiteral("insert into public.messages (conversation_id, sender_id, message) values ('%1', '%2', '%3');")
                       .arg(conversation, sender, QString::fromLatin1(text));
    // All inserts are sent in one sql call.
    backend.sql(inserts.join(QString()));

    for (Subscriber& sub : subscribers) {
        QStringList received;
        // next waits for exactly the expected number of frames. The order of received messages is
        // compared, not only their set.
        for (const QString& frame : sub.ws->next(int(sub.expected.size())))
            received << object(frame).value("payload")["data"]["record"]["message"].toString();
        EXPECT_EQ(received, sub.expected) << sub.filter.toStdString();
    }
    // Nothing more arrives for anyone: a last message only A and B may read,
    // then what each got next.
    backend.sql(QStringLiteral("insert into public.messages (conversation_id, sender_id, message) values ('%1', '%2', 'end')")
                    .arg(ab, a.id));
    for (Subscriber& sub : subscribers) {
        const bool reads = sub.user != &c;
        // For C, next(0) returns at once with an empty list.
        const QStringList next = sub.ws->next(reads ? 1 : 0);
        if (reads)
            EXPECT_EQ(object(next.value(0)).value("payload")["data"]["record"]["message"].toString(), "end");
    }
    // After each reader took its last expected frame, no frame may remain beyond the cursor.
    for (Subscriber& sub : subscribers)
        EXPECT_EQ(sub.ws->frames.size(), sub.ws->taken) << "an extra frame for " << sub.filter.toStdString();
}

// Whether a table's rows depend on the reader's claims, for policies of each
// shape: only policies made of the row's columns, constants and built-in
// immutable functions let one read serve every subscriber of a role.
TEST(RealtimeAudience, ClaimsMatterUnlessTheReadPoliciesLookOnlyAtTheRow) {
    auto& backend = LocalBackend::instance();
    // The probe table is granted to three roles. rt_probe_owner is declared immutable, yet its
    // body reads auth.uid().
    backend.sql("drop table if exists public.rt_probe;"
                "create table public.rt_probe (id integer primary key, owner uuid, is_public boolean, caption text);"
                "grant select on public.rt_probe to anon, authenticated, service_role;"
                "create or replace function public.rt_probe_owner(u uuid) returns boolean language sql immutable "
                "as $$ select u = auth.uid() $$");
    struct Case {
        const char* policy; // the using clause of the one read policy; null: row security off
        const char* role;
        bool claimsMatter;
    };
    // The cases come in groups. Policies made only of the row's columns, constants and built-in
    // immutable functions expect false. Policies that read auth.uid(), settings, current_user,
    // another table or a user-defined function expect true. service_role expects false, and an
    // unknown role expects true.
    const Case cases[] = {
        {nullptr, "authenticated", false},
        {"true", "authenticated", false},
        {"is_public", "anon", false},
        {"lower(caption) = 'x' and id > 3 and owner is not null", "authenticated", false},
        {"caption = any (array['a', 'b'])", "authenticated", false},
        {"owner = auth.uid()", "authenticated", true},
        {"is_public or owner = auth.uid()", "authenticated", true},
        {"current_setting('request.jwt.claims', true) like '%x%'", "authenticated", true},
        {"current_user = 'authenticated'", "authenticated", true},
        {"exists (select 1 from public.profiles p where p.id = owner)", "authenticated", true},
        {"public.rt_probe_owner(owner)", "authenticated", true}, // our own function, whatever it claims to be
        {"owner = auth.uid()", "service_role", false},            // bypasses row security
        {"owner = auth.uid()", "no_such_role", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy ? c.policy : "row security off");
        // Each case starts by dropping the single read policy, then turns row security on, or off
        // when there is no policy.
        backend.sql(QStringLiteral("drop policy if exists rt_probe_read on public.rt_probe;"
                                   "alter table public.rt_probe %1 row level security")
                        .arg(c.policy ? "enable" : "disable"));
        if (c.policy)
            backend.sql(QStringLiteral("create policy rt_probe_read on public.rt_probe for select using (%1)")
                            .arg(QString::fromUtf8(c.policy)));
        // claims_matter returns a boolean, compared through its text form "true" or "false".
        EXPECT_EQ(backend.sql(QStringLiteral("select app_realtime.claims_matter('public.rt_probe', '%1')::text")
                                  .arg(QString::fromUtf8(c.role))),
                  c.claimsMatter ? "true" : "false")
            << c.role;
    }
    // Policies for writing never decide what is read.
    backend.sql("drop policy rt_probe_read on public.rt_probe;"
                "create policy rt_probe_read on public.rt_probe for select using (true);"
                "create policy rt_probe_write on public.rt_probe for update using (owner = auth.uid())");
    // With an always-true read policy and an update policy that uses auth.uid(), the result must
    // still be false.
    EXPECT_EQ(backend.sql("select app_realtime.claims_matter('public.rt_probe', 'authenticated')::text"), "false");
    // Drops the probe table and its function so later runs start again from create.
    backend.sql("drop table public.rt_probe; drop function public.rt_probe_owner(uuid)");
}

// Many signed-in subscribers of a table every member may read: the
// database reads the changes once for all of them, as it does for one, and
// each subscriber still gets what their role and filter let through.
TEST(RealtimeAudience, ReadsForManySubscribersCostWhatTheyCostForOne) {
    auto& backend = LocalBackend::instance();
    backend.resetData();
    // pg_stat_statements counts how often the statement reading posts runs.
    backend.sql("create extension if not exists pg_stat_statements");
    backend.sql("insert into auth.users (id, email, encrypted_password) values "
                "('11111111-1111-4111-8111-111111111111', 'w@example.org', 'x');"
                "insert into public.profiles (id, full_name) values ('11111111-1111-4111-8111-111111111111', 'W')");
    struct Subscriber {
        std::unique_ptr<Socket> ws;
        QStringList expected; // captions, in order
    };
    std::vector<Subscriber> subscribers;
    // Each subscriber connects with the default anon key and joins with the given token and
    // filter. expected is the full list of captions it should get over the whole test, in order.
    auto subscribe = [&](const QString& token, const QString& filter, QStringList expected) {
        Subscriber sub{std::make_unique<Socket>(), std::move(expected)};
        sub.ws->send(joinFrame("realtime:feed", "1", {binding("INSERT", "posts", filter)}, token));
        const QStringList joined = sub.ws->next(2);
        EXPECT_TRUE(joined.value(1).contains("Subscribed to PostgreSQL")) << joined.join('\n').toStdString();
        subscribers.push_back(std::move(sub));
    };
    // How often the database read rows of posts for `captions`, committed
    // together, once every subscriber has what it expects.
    auto readsFor = [&](const QStringList& captions) {
        // Resets the statistics so that only reads for this batch are counted.
        backend.sql("select pg_stat_statements_reset()");
        QStringList values;
        for (const QString& caption : captions)
            values << "('11111111-1111-4111-8111-111111111111', '" + caption + "')";
        // A single multi-row insert.
        backend.sql("insert into public.posts (user_id, caption) values " + values.join(", "));
        // Narrows each subscriber's expected captions to those in this batch, keeping their order.
        // For example, a1, a2, b1, b2, b3 becomes a1, a2 for the batch a1, a2.
        for (Subscriber& sub : subscribers) {
            QStringList expected;
            for (const QString& caption : sub.expected)
                if (captions.contains(caption))
                    expected << caption;
            QStringList received;
            for (const QString& frame : sub.ws->next(int(expected.size())))
                received << object(frame).value("payload")["data"]["record"]["caption"].toString();
            EXPECT_EQ(received, expected);
        }
        // Sums the calls of nested statements whose text contains the posts join, which is the
        // read being counted.
        return backend.sql("select coalesce(sum(calls), 0) from pg_stat_statements "
                           "where not toplevel and query like '%join public.posts t on%'").toInt();
    };

    // One member, and an anonymous subscriber whose role may read no post.
    const testing_support::TestUser first = testing_support::signUp("rt0@example.org", "R0");
    // One member and one anonymous subscriber. The anonymous one expects nothing, so the anon role
    // reads no post.
    subscribe(first.accessToken, {}, {"a1", "a2", "b1", "b2", "b3"});
    subscribe(backend.anonKey(), {}, {});
    // The baseline: the read count for one member and one anonymous subscriber.
    const int forOne = readsFor({"a1", "a2"});
    EXPECT_GT(forOne, 0);

    // Thirty more members, each with their own claims, some with a filter.
    for (int i = 1; i <= 30; ++i) {
        // Users 10, 20 and 30 are filtered to caption b2. The other 27 expect every b caption.
        const testing_support::TestUser user =
            testing_support::signUp(QStringLiteral("rt%1@example.org").arg(i), QStringLiteral("R%1").arg(i));
        if (i % 10 == 0)
            subscribe(user.accessToken, "caption=eq.b2", {"b2"});
        else
            subscribe(user.accessToken, {}, {"b1", "b2", "b3"});
    }
    // After adding 30 more members, the batch must cost the same number of reads as the baseline.
    EXPECT_EQ(readsFor({"b1", "b2", "b3"}), forOne) << "the reads grew with the subscribers";

    // Nothing more arrived for anyone.
    backend.sql("insert into public.posts (user_id, caption) values ('11111111-1111-4111-8111-111111111111', 'b2')");
    // One more b2 post. The first member, the 27 unfiltered members and the 3 filtered ones each
    // take one frame; the anonymous subscriber takes none.
    for (Subscriber& sub : subscribers)
        if (sub.expected.contains("b2"))
            sub.ws->next(1);
    for (Subscriber& sub : subscribers)
        EXPECT_EQ(sub.ws->frames.size(), sub.ws->taken) << "an extra frame";
}

// A delete goes to the subscribers of every role that may select columns of
// its table, with that role's columns, which are looked up for all the roles
// in one statement.
TEST(RealtimeAudience, ADeleteLooksUpTheColumnsOfAllItsRolesAtOnce) {
    auto& backend = LocalBackend::instance();
    backend.resetData();
    backend.sql("create extension if not exists pg_stat_statements");
    backend.sql("insert into auth.users (id, email, encrypted_password) values "
                "('11111111-1111-4111-8111-111111111111', 'w@example.org', 'x');"
                "insert into public.profiles (id, full_name) values ('11111111-1111-4111-8111-111111111111', 'W');"
                "insert into public.posts (post_id, user_id, caption) values "
                "('22222222-2222-4222-8222-222222222222', '11111111-1111-4111-8111-111111111111', 'gone')");
    // A member who is only signed up, with no profile of their own.
    const testing_support::TestUser member = testing_support::signUp("rtd@example.org", "D");
    std::vector<std::unique_ptr<Socket>> sockets;
    // Three subscribers of deletes on posts, one under each token: a member, the service role and
    // anon.
    for (const QString& token : {member.accessToken, backend.serviceRoleKey(), backend.anonKey()}) {
        auto ws = std::make_unique<Socket>();
        ws->send(joinFrame("realtime:feed", "1", {binding("DELETE", "posts")}, token));
        ASSERT_TRUE(ws->next(2).value(1).contains("Subscribed to PostgreSQL"));
        sockets.push_back(std::move(ws));
    }
    // The statistics are reset after the joins so that only work caused by the delete is counted.
    backend.sql("select pg_stat_statements_reset()");
    backend.sql("delete from public.posts");
    for (const auto& ws : sockets) {
        // Each role's subscriber must get the delete with post_id in old_record and a non-empty
        // column list.
        const QJsonObject data = object(ws->next(1).value(0)).value("payload")["data"].toObject();
        EXPECT_EQ(data.value("type").toString(), "DELETE");
        EXPECT_EQ(data.value("old_record").toObject(), (QJsonObject{{"post_id", "22222222-2222-4222-8222-222222222222"}}));
        EXPECT_FALSE(data.value("columns").toArray().isEmpty());
    }
    // The column lookup for all roles must run exactly once, as a top-level statement.
    EXPECT_EQ(backend.sql("select coalesce(sum(calls), 0) from pg_stat_statements "
                          "where toplevel and query like '%app_realtime.read_shapes%'").toInt(), 1);
}

// Grants and policies changed between two changes apply to the second: the
// columns a role may read, and a policy that starts to depend on the claims.
TEST(RealtimeAudience, ChangedGrantsAndPoliciesApplyToTheNextChange) {
    auto& backend = LocalBackend::instance();
    backend.resetData();
    const testing_support::TestUser author = testing_support::signUp("rt.author@example.org", "Au");
    const testing_support::TestUser reader = testing_support::signUp("rt.reader@example.org", "Re");
    backend.sql("insert into public.profiles (id, full_name) values ('" + author.id + "', 'Au')");
    Socket byAuthor;
    Socket byReader;
    // Author and reader each join for inserts on posts with their own token.
    for (auto [ws, token] : {std::pair{&byAuthor, author.accessToken}, std::pair{&byReader, reader.accessToken}}) {
        ws->send(joinFrame("realtime:feed", "1", {binding("INSERT", "posts")}, token));
        ASSERT_TRUE(ws->next(2).value(1).contains("Subscribed to PostgreSQL"));
    }
    auto post = [&](const QString& caption) {
        backend.sql("insert into public.posts (user_id, caption) values ('" + author.id + "', '" + caption + "')");
    };
    // Extracts payload.data.record from a vsn 1.0.0 change frame.
    auto record = [](const QString& frame) { return object(frame).value("payload")["data"]["record"].toObject(); };

    post("one");
    EXPECT_EQ(record(byAuthor.next(1).value(0)).value("caption").toString(), "one");
    EXPECT_EQ(record(byReader.next(1).value(0)).value("caption").toString(), "one");

    // Narrows authenticated to the post_id and user_id columns, and narrows the read policy to the
    // reader's own posts, in one sql call.
    backend.sql("revoke select on public.posts from authenticated;"
                "grant select (post_id, user_id) on public.posts to authenticated;"
                "alter policy posts_read on public.posts using (user_id = auth.uid())");
    // Only the author may read post two, and only its two granted columns. QJsonObject keys come
    // out sorted, so they are compared as post_id, user_id.
    post("two");
    const QString second = byAuthor.next(1).value(0);
    EXPECT_EQ(record(second).keys(), (QStringList{"post_id", "user_id"}));
    EXPECT_EQ(object(second).value("payload")["data"]["columns"].toArray().size(), 2);

    // Restores the full grant and an always-true policy.
    backend.sql("grant select on public.posts to authenticated;"
                "alter policy posts_read on public.posts using (true)");
    post("three");
    EXPECT_EQ(record(byAuthor.next(1).value(0)).value("caption").toString(), "three");
    // The reader's next frame must be post three. If post two had reached the reader, it would be
    // taken here instead.
    EXPECT_EQ(record(byReader.next(1).value(0)).value("caption").toString(), "three")
        << "the reader got the author's own post two";
}

} // namespace
