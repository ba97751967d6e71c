// Realtime across a database restart, and in the serialiser the official
// client speaks by default (vsn 2.0.0: JSON arrays).
#include "backend/fixture/local_backend.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QThread>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

using testing_support::LocalBackend;
using testing_support::waitUntil;
using namespace std::chrono_literals;

namespace {

// Frames is a websocket to the realtime endpoint that appends every text frame to texts in arrival
// order. The tests index texts by position: frame 0 is the join reply, frame 1 is the system
// frame, and changes start at index 2.
struct Frames {
    QWebSocket socket;
    QStringList texts;

    // Builds the websocket URL by swapping the http scheme of the backend URL for ws. vsn picks
    // the serialiser: "1.0.0" frames are JSON objects and "2.0.0" frames are five-element JSON
    // arrays, as the tests below check. The constructor throws if the socket never reaches the
    // connected state, so no test runs on a closed socket.
    explicit Frames(const QString& vsn) {
        QString url = LocalBackend::instance().url();
        url.replace(QLatin1String("http://"), QLatin1String("ws://"));
        // The handler is connected before open(), so every frame is recorded from the first one
        // on.
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& f) { texts.append(f); });
        socket.open(QUrl(url + "/realtime/v1/websocket?apikey=" + LocalBackend::instance().anonKey() + "&vsn=" + vsn));
        if (!waitUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; }))
            throw std::runtime_error("websocket did not connect");
    }
    void send(const QByteArray& text) { socket.sendTextMessage(QString::fromUtf8(text)); }
    // count is the total number of frames received, not the number of new ones. When the wait
    // times out, the frames received so far are still returned. Callers therefore compare sizes or
    // use value(i), which yields an empty string for an index that has not arrived.
    QStringList waitFor(qsizetype count, std::chrono::milliseconds timeout = 10s) {
        waitUntil([&] { return texts.size() >= count; }, timeout);
        return texts;
    }
};

// Both inserts use the same fixed id, and every post below uses it as user_id. This must run after
// resetData and before any addPost.
void addAuthor() {
    LocalBackend::instance().sql(
        "insert into auth.users (id, email, encrypted_password) values "
        "('11111111-1111-4111-8111-111111111111', 'w@example.org', 'x');"
        "insert into public.profiles (id, full_name) values ('11111111-1111-4111-8111-111111111111', 'W')");
}

// The caption identifies the row in change events. For example, n = 3 gives "post 3".
void addPost(int n) {
    LocalBackend::instance().sql(QStringLiteral("insert into public.posts (user_id, caption) values "
                                                "('11111111-1111-4111-8111-111111111111', 'post %1')")
                                     .arg(n));
}

// Checks that rows committed before and after a database restart all reach one open channel, each
// exactly once.
TEST(RealtimeRestart, EveryRowCommittedAroundADatabaseRestartArrivesOnce) {
    auto& backend = LocalBackend::instance();
    backend.resetData();
    addAuthor();
    Frames ws("1.0.0");
    // A vsn 1.0.0 join for INSERT changes on public.posts, using the service role key as the
    // access token.
    const QJsonObject join{{"topic", "realtime:feed"},
                           {"event", "phx_join"},
                           {"ref", "1"},
                           {"payload", QJsonObject{{"config", QJsonObject{{"postgres_changes",
                                                                            QJsonArray{QJsonObject{{"event", "INSERT"},
                                                                                                   {"schema", "public"},
                                                                                                   {"table", "posts"}}}}}},
                                                   {"access_token", backend.serviceRoleKey()}}}};
    ws.send(QJsonDocument(join).toJson(QJsonDocument::Compact));
    // value(1) is the system frame that follows the join reply. It stays empty if fewer than two
    // frames arrived, so the assertion fails instead of crashing.
    ASSERT_TRUE(ws.waitFor(2).value(1).contains("Subscribed to PostgreSQL"));

    // Posts 0 to 2 are committed before the restart and posts 3 to 9 after it. Delivery has to
    // span the restart without losing or repeating a row.
    for (int n = 0; n < 3; ++n)
        addPost(n);
    backend.restartDatabase();
    // The first request after the restart is served, not refused.
    QNetworkAccessManager manager;
    QNetworkRequest read(QUrl(backend.url() + "/rest/v1/posts?select=post_id"));
    read.setRawHeader("apikey", backend.anonKey().toUtf8());
    // Before more rows are written, a plain REST read is made right after the restart. It must get
    // status 200.
    QNetworkReply* reply = manager.get(read);
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    delete reply;
    // These seven inserts follow the restart and the REST read, bringing the total to ten posts.
    for (int n = 3; n < 10; ++n)
        addPost(n);

    // Every row, each once, with the channel still open.
    ws.waitFor(2 + 10, 15s);
    QThread::msleep(500); // nothing more may come
    // Captions are sorted because the order across the restart is not asserted. With single-digit
    // n, lexicographic order "post 0" to "post 9" matches the expected list. A lost row or a
    // repeated row changes the size, so the comparison fails either way.
    QStringList captions;
    for (const QString& text : ws.texts.mid(2))
        captions.append(QJsonDocument::fromJson(text.toUtf8())["payload"]["data"]["record"]["caption"].toString());
    captions.sort();
    QStringList expected;
    for (int n = 0; n < 10; ++n)
        expected.append(QStringLiteral("post %1").arg(n));
    EXPECT_EQ(captions, expected);
}

// More changes than one read takes in a page: all are delivered, each once.
TEST(RealtimeRestart, ChangesBeyondAPageArriveOnce) {
    auto& backend = LocalBackend::instance();
    backend.resetData();
    addAuthor();
    Frames ws("1.0.0");
    ws.send(QJsonDocument(QJsonObject{{"topic", "realtime:feed"},
                                      {"event", "phx_join"},
                                      {"ref", "1"},
                                      {"payload", QJsonObject{{"config", QJsonObject{{"postgres_changes",
                                                                                       QJsonArray{QJsonObject{
                                                                                           {"event", "INSERT"},
                                                                                           {"schema", "public"},
                                                                                           {"table", "posts"}}}}}},
                                                              {"access_token", backend.serviceRoleKey()}}}})
                .toJson(QJsonDocument::Compact));
    ASSERT_TRUE(ws.waitFor(2).value(1).contains("Subscribed to PostgreSQL"));

    // A single statement inserts all rows, captioned "post 1" to "post 1234" by generate_series.
    constexpr int kRows = 1234; // one transaction: one read finds them all
    backend.sql(QStringLiteral("insert into public.posts (user_id, caption) select "
                               "'11111111-1111-4111-8111-111111111111', 'post ' || i from generate_series(1, %1) i")
                    .arg(kRows));
    // The total to wait for is 2 setup frames plus one frame per row, with a longer timeout
    // because there are many frames.
    ws.waitFor(2 + kRows, 30s);
    QThread::msleep(500); // nothing more may come
    // The set drops repeats. A frame count equal to kRows, together with kRows distinct captions,
    // shows that every row arrived exactly once.
    QSet<QString> captions;
    for (const QString& text : ws.texts.mid(2))
        captions.insert(QJsonDocument::fromJson(text.toUtf8())["payload"]["data"]["record"]["caption"].toString());
    EXPECT_EQ(ws.texts.size() - 2, kRows);
    EXPECT_EQ(captions.size(), kRows);
}

TEST(RealtimeWireV2, ArraysCarryJoinReplyChangesAndLeave) {
    auto& backend = LocalBackend::instance();
    backend.resetData();
    addAuthor();
    // vsn 2.0.0 makes every frame in both directions a JSON array.
    Frames ws("2.0.0");
    // The join payload is written as raw JSON in the shape the client sends, including the
    // broadcast, presence and private settings. The token is spliced in as a quoted string.
    const QByteArray config =
        R"({"config":{"broadcast":{"ack":false,"self":false},"presence":{"key":""},)"
        R"("postgres_changes":[{"event":"*","schema":"public","table":"posts"}],"private":false},"access_token":")" +
        backend.serviceRoleKey().toUtf8() + "\"}";
    // A vsn 2.0.0 frame is [join_ref, ref, topic, event, payload]. Here the join ref and the ref
    // are both "1".
    ws.send(R"(["1","1","realtime:feed","phx_join",)" + config + "]");
    const QStringList joined = ws.waitFor(2);
    const QJsonArray reply = QJsonDocument::fromJson(joined.value(0).toUtf8()).array();
    ASSERT_EQ(reply.size(), 5);
    EXPECT_EQ(reply[0].toString(), "1");
    EXPECT_EQ(reply[1].toString(), "1");
    EXPECT_EQ(reply[2].toString(), "realtime:feed");
    EXPECT_EQ(reply[3].toString(), "phx_reply");
    EXPECT_EQ(reply[4]["status"].toString(), "ok");
    // The echoed binding carries a numeric id. Every change frame below must name this id in
    // payload.ids.
    const QJsonObject echoed = reply[4]["response"]["postgres_changes"][0].toObject();
    EXPECT_EQ(echoed.value("table").toString(), "posts");
    EXPECT_TRUE(echoed.value("id").isDouble());
    // The second frame is the system frame. Its event and payload sit at array positions 3 and 4.
    const QJsonArray system = QJsonDocument::fromJson(joined.value(1).toUtf8()).array();
    EXPECT_EQ(system[3].toString(), "system");
    EXPECT_EQ(system[4]["status"].toString(), "ok");

    // A heartbeat has a null join ref and topic "phoenix". The reply is compared as an exact
    // string, so key order and spacing count.
    ws.send(R"([null,"2","phoenix","heartbeat",{}])");
    EXPECT_EQ(ws.waitFor(3).value(2), R"([null,"2","phoenix","phx_reply",{"status":"ok","response":{}}])");

    // Each change read before the next one (a row is read as it is when its
    // change is handed out).
    addPost(1);
    // This wait returns once there are 4 frames: join reply, system frame, heartbeat reply and the
    // insert. The update that follows is issued only after that.
    ws.waitFor(4);
    backend.sql("update public.posts set caption = 'edited'");
    ws.waitFor(5);
    backend.sql("delete from public.posts");
    // Frames 3, 4 and 5 are the three changes.
    const QStringList changes = ws.waitFor(6).mid(3);
    ASSERT_EQ(changes.size(), 3);
    QStringList types;
    for (const QString& text : changes) {
        const QJsonArray frame = QJsonDocument::fromJson(text.toUtf8()).array();
        // A pushed change carries the channel's join ref and a null ref.
        EXPECT_EQ(frame[0].toString(), "1");
        EXPECT_TRUE(frame[1].isNull());
        EXPECT_EQ(frame[3].toString(), "postgres_changes");
        EXPECT_EQ(frame[4]["ids"][0].toDouble(), echoed.value("id").toDouble());
        types.append(frame[4]["data"]["type"].toString());
    }
    EXPECT_EQ(types, (QStringList{"INSERT", "UPDATE", "DELETE"}));
    // changes[1] is the UPDATE, and its record must show the new caption.
    const QJsonValue updated = QJsonDocument::fromJson(changes[1].toUtf8()).array().at(4);
    EXPECT_EQ(updated["data"]["record"]["caption"].toString(), "edited");

    // A leave with ref "3". It is answered first by a reply carrying ref "3", then by phx_close
    // carrying the join ref "1" in both ref positions.
    ws.send(R"(["1","3","realtime:feed","phx_leave",{}])");
    // After 6 frames, the reply and the close make 8 in total.
    const QStringList left = ws.waitFor(8).mid(6);
    EXPECT_EQ(left.value(0), R"(["1","3","realtime:feed","phx_reply",{"status":"ok","response":{}}])");
    EXPECT_EQ(left.value(1), R"(["1","1","realtime:feed","phx_close",{}])");
}

// One change goes to many clients as bytes encoded once per distinct frame:
// each client still gets its own serialisation, topic and join ref, and
// messages of every length class (under 126 bytes, up to 64 KiB, beyond)
// arrive whole.
TEST(RealtimeWireV2, OneChangeIsFramedForEachClientsSerialiserTopicAndJoinRef) {
    auto& backend = LocalBackend::instance();
    backend.resetData();
    addAuthor();
    // Frames is held through unique_ptr because a QWebSocket cannot be moved, while the vector
    // moves Client values when it grows.
    struct Client {
        QString vsn;
        QString topic;
        QString joinRef;
        std::unique_ptr<Frames> frames;
    };
    std::vector<Client> clients;
    // Four subscribers to the same inserts: two on one topic with different join refs, one on
    // another topic, and one on vsn 1.0.0. Each must receive frames built for its own combination
    // of these.
    for (const auto& [vsn, topic, joinRef] : {std::tuple{"2.0.0", "realtime:feed", "1"}, {"2.0.0", "realtime:feed", "7"},
                                              {"2.0.0", "realtime:other", "1"}, {"1.0.0", "realtime:feed", "1"}}) {
        Client client{vsn, topic, joinRef, std::make_unique<Frames>(vsn)};
        const QJsonObject payload{
            {"config", QJsonObject{{"postgres_changes", QJsonArray{QJsonObject{
                                                            {"event", "INSERT"}, {"schema", "public"}, {"table", "posts"}}}}}},
            {"access_token", backend.serviceRoleKey()}};
        // The join is built in the shape the client's serialiser expects: an array for vsn 2.0.0,
        // an object otherwise.
        const QJsonValue frame =
            client.vsn == "2.0.0"
                ? QJsonValue(QJsonArray{client.joinRef, client.joinRef, client.topic, "phx_join", payload})
                : QJsonValue(QJsonObject{{"topic", client.topic}, {"event", "phx_join"}, {"ref", client.joinRef},
                                         {"payload", payload}});
        client.frames->send(frame.isArray() ? QJsonDocument(frame.toArray()).toJson(QJsonDocument::Compact)
                                            : QJsonDocument(frame.toObject()).toJson(QJsonDocument::Compact));
        // The topic is streamed into the failure message so a failed join names its client.
        ASSERT_TRUE(client.frames->waitFor(2).value(1).contains("Subscribed to PostgreSQL")) << client.topic.toStdString();
        clients.push_back(std::move(client));
    }

    // Captions of 5, 1000 and 70000 'x' characters. The last one alone exceeds 65535 bytes, so its
    // frame is in the largest websocket length class.
    const QList<qsizetype> lengths{5, 1000, 70000};
    for (qsizetype length : lengths)
        backend.sql(QStringLiteral("insert into public.posts (user_id, caption) values "
                                   "('11111111-1111-4111-8111-111111111111', repeat('x', %1))")
                        .arg(length));
    for (Client& client : clients) {
        // Each client waits for 2 setup frames plus one change per length, which is 5 frames.
        const QStringList changes = client.frames->waitFor(2 + lengths.size()).mid(2);
        ASSERT_EQ(changes.size(), lengths.size()) << client.vsn.toStdString() << ' ' << client.joinRef.toStdString();
        for (qsizetype i = 0; i < changes.size(); ++i) {
            const QJsonDocument frame = QJsonDocument::fromJson(changes[i].toUtf8());
            QJsonValue payload;
            if (client.vsn == "2.0.0") {
                const QJsonArray parts = frame.array();
                // Only the first 200 characters go into the diagnostic, because a frame can hold a
                // 70000-character caption.
                ASSERT_EQ(parts.size(), 5) << changes[i].left(200).toStdString();
                EXPECT_EQ(parts[0].toString(), client.joinRef);
                EXPECT_TRUE(parts[1].isNull());
                EXPECT_EQ(parts[2].toString(), client.topic);
                EXPECT_EQ(parts[3].toString(), "postgres_changes");
                payload = parts[4];
            } else {
                EXPECT_EQ(frame["topic"].toString(), client.topic);
                EXPECT_EQ(frame["event"].toString(), "postgres_changes");
                // A vsn 1.0.0 change frame carries no join_ref key, even though the join frame
                // sent one.
                EXPECT_FALSE(frame.object().contains("join_ref"));
                payload = frame["payload"];
            }
            // QString(n, 'x') builds the expected caption. For example, length 5 gives "xxxxx".
            EXPECT_EQ(payload["data"]["record"]["caption"].toString(), QString(lengths[i], QLatin1Char('x')))
                << client.vsn.toStdString() << ' ' << client.topic.toStdString() << ' ' << lengths[i];
        }
    }
}

} // namespace
