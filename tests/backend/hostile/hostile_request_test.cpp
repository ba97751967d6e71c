// Requests meant to bring the local backend down: deep trees, endless
// queries, bodies without credentials, slow and idle clients, header
// injection and smuggling, sign-in floods, oversized websocket messages.
// Each one must get a 4xx (or a time-out answer) while the server stays up,
// its memory stays bounded and a normal request is answered within a second.
// The server runs with short limits here, so every case ends in seconds.
#include "backend/fixture/local_backend.h"
#include "backend/server/http_client.h"
#include "backend/server/test_data.h"
#include "support/run_task.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QTcpSocket>
#include <QThread>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace testing_support;
using namespace std::chrono_literals;

namespace {

constexpr int kPerPeer = 40;

qint64 serverRssMiB() {
    QFile status(QStringLiteral("/proc/%1/status").arg(LocalBackend::instance().serverPid()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() / 1024;
    return -1;
}

// A plain request answered within a second, while whatever else goes on.
void expectResponsive(const char* during) {
    QElapsedTimer timer;
    timer.start();
    const HttpReply reply = httpCall("GET", "/rest/v1/posts?select=post_id&limit=1");
    EXPECT_EQ(reply.status, 200) << during;
    EXPECT_LT(timer.elapsed(), 1000) << during;
}

// A connection that writes raw bytes and reads what comes back.
struct Raw {
    QTcpSocket socket;
    QByteArray received;

    // From `from`, when given (any address of the loopback network).
    explicit Raw(const QHostAddress& from = {}) {
        const QUrl url(LocalBackend::instance().url());
        if (!from.isNull())
            socket.bind(from);
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(url.port()));
        socket.waitForConnected(5000);
    }
    bool send(const QByteArray& bytes) {
        socket.write(bytes);
        return socket.waitForBytesWritten(5000) || socket.bytesToWrite() == 0;
    }
    // Reads until a whole head is there, the peer closes or `ms` pass.
    QByteArray head(int ms = 5000) {
        QElapsedTimer timer;
        timer.start();
        while (!received.contains("\r\n\r\n") && timer.elapsed() < ms) {
            if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
                break;
            socket.waitForReadyRead(50);
            received += socket.readAll();
        }
        return received;
    }
    int status(int ms = 5000) { return head(ms).split(' ').value(1).toInt(); }
    // True once the server has closed the connection (within `ms`).
    bool closedWithin(int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            if (socket.state() != QAbstractSocket::ConnectedState)
                return true;
            socket.waitForReadyRead(50);
            received += socket.readAll();
        }
        return socket.state() != QAbstractSocket::ConnectedState;
    }
};

QByteArray request(const QByteArray& method, const QByteArray& target, const QList<QByteArray>& headers,
                   bool withKey = true) {
    QByteArray out = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (withKey)
        out += "apikey: " + LocalBackend::instance().anonKey().toUtf8() + "\r\n";
    for (const QByteArray& h : headers)
        out += h + "\r\n";
    return out + "\r\n";
}

class HostileRequests : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        LocalBackend::instance().restartServer({"--head-timeout", "1", "--idle-timeout", "2", "--statement-timeout", "2",
                                                "--max-connections-per-peer", QString::number(kPerPeer),
                                                "--password-cost", "13", "--sign-in-rate-limit", "30"});
        data = new TestData(seedTestData());
        startRss = serverRssMiB();
    }
    static void TearDownTestSuite() {
        // Whatever the cases did, the server grew by a bounded amount.
        EXPECT_LT(serverRssMiB() - startRss, 100);
        delete data;
        data = nullptr;
        LocalBackend::instance().restartServer();
    }
    static TestData* data;
    static qint64 startRss;
};
TestData* HostileRequests::data = nullptr;
qint64 HostileRequests::startRss = 0;

TEST_F(HostileRequests, DeepTreesAreRefusedNotFollowed) {
    // As sent byte for byte: a tree that fills the head (12,825 groups in 58 KB).
    QByteArray deepOr = "a.eq.1";
    for (int i = 0; i < 12825; ++i)
        deepOr = "or(" + deepOr + ")";
    QByteArray deepSelect = "id";
    for (int i = 0; i < 10000; ++i)
        deepSelect = "p(" + deepSelect + ")";
    QByteArray alternating = "id";
    for (int i = 0; i < 40; ++i)
        alternating = (i % 2 ? "courses(" : "topics(") + alternating + ")";
    const struct {
        const char* what;
        QByteArray target;
    } cases[] = {
        {"nested or groups", "/rest/v1/projects?or=(" + deepOr + ")"},
        {"nested embeds", "/rest/v1/project_donors?select=" + deepSelect},
        {"alternating embeds", "/rest/v1/courses?select=" + alternating},
    };
    for (const auto& c : cases) {
        Raw raw;
        raw.send(request("GET", c.target, {"Authorization: Bearer " + data->ada.accessToken.toUtf8()}));
        EXPECT_EQ(raw.status(), 400) << c.what;
        EXPECT_TRUE(raw.received.contains("\"PGRST100\"")) << c.what << raw.received.left(300).constData();
        expectResponsive(c.what);
    }
}

TEST_F(HostileRequests, LongQueriesEndAtTheStatementTimeoutOrWhenTheClientLeaves) {
    auto& backend = LocalBackend::instance();
    backend.sql("create or replace function public.hostile_sleep() returns int language sql as "
                "'select 1 from pg_sleep(30)'");
    auto sleeping = [&] {
        return backend.sql("select count(*) from pg_stat_activity where query like '%hostile_sleep%' "
                           "and state = 'active' and pid <> pg_backend_pid()")
            .toInt();
    };

    // Too long: the hosted service's timeout error, after the 2 s limit.
    auto slow = std::async(std::launch::async, [] {
        QElapsedTimer timer;
        timer.start();
        const HttpReply reply = httpCall("POST", "/rest/v1/rpc/hostile_sleep", "{}");
        return std::make_pair(reply, timer.elapsed());
    });
    QThread::msleep(300);
    expectResponsive("a statement that runs long");
    const auto [reply, elapsed] = slow.get();
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(reply.code(), "57014");
    EXPECT_LT(elapsed, 5000);

    // A client that leaves takes its query with it, long before the limit.
    {
        Raw raw;
        raw.send(request("POST", "/rest/v1/rpc/hostile_sleep", {"Content-Type: application/json", "Content-Length: 2"}) +
                 "{}");
        EXPECT_TRUE(waitUntil([&] { return sleeping() == 1; }, 1500ms));
        raw.socket.abort();
    }
    EXPECT_TRUE(waitUntil([&] { return sleeping() == 0; }, 1000ms));
    // Its transaction is rolled back too, so the connection serves the next.
    EXPECT_TRUE(waitUntil(
        [&] {
            return backend.sql("select count(*) from pg_stat_activity where state like 'idle in transaction%'") ==
                   "0";
        },
        1000ms));
    backend.sql("drop function public.hostile_sleep()");
}

TEST_F(HostileRequests, BodiesWaitForCredentialsAndLimits) {
    const qint64 before = serverRssMiB();
    const QByteArray huge = "Content-Length: " + QByteArray::number(190LL * 1024 * 1024);
    struct Case {
        const char* what;
        QByteArray head;
        int status;
    } cases[] = {
        {"upload without a token", request("POST", "/storage/v1/object/images/x.png", {"Content-Type: image/png", huge}, false), 400},
        {"upload with a forged token",
         request("POST", "/storage/v1/object/images/x.png",
                 {"Content-Type: image/png", "Authorization: Bearer abc.def.ghi", huge}),
         400},
        {"upload over the limit",
         request("POST", "/storage/v1/object/images/" + data->ada.id.toUtf8() + "/x.png",
                 {"Content-Type: image/png", "Authorization: Bearer " + data->ada.accessToken.toUtf8(),
                  "Content-Length: " + QByteArray::number(300LL * 1024 * 1024)}),
         413},
        {"REST body with a bad token", request("POST", "/rest/v1/posts", {"Authorization: Bearer nope", huge}), 401},
        {"REST body without a key", request("POST", "/rest/v1/posts", {huge}, false), 401},
        {"a length of 2^62", request("POST", "/rest/v1/posts", {"Content-Length: 4611686018427387904"}), 413},
    };
    // Four at once, each refused from its head alone.
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<Raw>> clients;
        for (int i = 0; i < 4; ++i) {
            clients.push_back(std::make_unique<Raw>());
            clients.back()->send(c.head);
        }
        for (auto& client : clients) {
            EXPECT_EQ(client->status(), c.status) << c.what << ": " << client->received.left(200).constData();
            // Whatever body follows is not wanted: the connection ends.
            client->send(QByteArray(1024 * 1024, 'x'));
            EXPECT_TRUE(client->closedWithin(3000)) << c.what;
        }
        expectResponsive(c.what);
    }
    EXPECT_LT(serverRssMiB() - before, 40);
    EXPECT_EQ(LocalBackend::instance().sql("select count(*) from storage.objects"), "0");
}

TEST_F(HostileRequests, AcceptedUploadsGoToDiskNotMemory) {
    const qint64 before = serverRssMiB();
    const QByteArray body(32 * 1024 * 1024, 'u');
    const QString path = "/storage/v1/object/images/" + data->ada.id + "/big.png";
    const HttpReply stored = httpCall("POST", path, body,
                                      bearer(data->ada.accessToken, {{"Content-Type", "image/png"}}));
    ASSERT_EQ(stored.status, 200) << stored.body.constData();
    const HttpReply fetched = httpCall("GET", "/storage/v1/object/public/images/" + data->ada.id + "/big.png", {}, {}, false);
    EXPECT_EQ(fetched.body.size(), body.size());
    EXPECT_LT(serverRssMiB() - before, 16);
}

TEST_F(HostileRequests, SlowAndIdleClientsTimeOut) {
    Raw idle;
    Raw slowHead;
    slowHead.send("GET /rest/v1/posts HTTP/1.1\r\nHost: x\r\n");
    Raw stalledBody;
    stalledBody.send(request("POST", "/rest/v1/posts", {"Content-Length: 100", "Authorization: Bearer " +
                                                                                   data->ada.accessToken.toUtf8()}) +
                     "0123456789");
    EXPECT_EQ(slowHead.status(3000), 408);
    EXPECT_EQ(stalledBody.status(4000), 408);
    EXPECT_TRUE(idle.closedWithin(4000));
    EXPECT_TRUE(idle.received.isEmpty());

    // One address holds a bounded number of connections; the rest are turned
    // away. The loopback network is one machine, whichever of its addresses
    // a client takes.
    std::vector<std::unique_ptr<Raw>> crowd;
    for (int i = 0; i < kPerPeer + 5; ++i)
        crowd.push_back(std::make_unique<Raw>(QHostAddress(QStringLiteral("127.0.0.%1").arg(1 + i % 8))));
    int refused = 0;
    for (auto& raw : crowd)
        refused += raw->status(50) == 429;
    EXPECT_GE(refused, 5);
    crowd.clear();
    EXPECT_TRUE(waitUntil([] { return httpCall("GET", "/rest/v1/posts?select=post_id").status == 200; }, 3000ms));
}

TEST_F(HostileRequests, HeadersCannotInjectOrSmuggle) {
    const QByteArray token = "Authorization: Bearer " + data->ada.accessToken.toUtf8();
    const QByteArray upload = "/storage/v1/object/images/" + data->ada.id.toUtf8() + "/evil.png";
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"a bare CR in a header value",
         request("POST", upload, {"Content-Type: image/png\rSet-Cookie: stolen=1", token, "Content-Length: 1"}) + "x"},
        {"a bare LF ending a line", "GET /rest/v1/posts HTTP/1.1\nHost: x\r\n\r\n"},
        {"a folded header line", request("GET", "/rest/v1/posts", {"X-A: 1", " folded"})},
        {"two different lengths", request("POST", "/rest/v1/posts", {token, "Content-Length: 1", "Content-Length: 2"}) + "xx"},
        {"a signed length", request("POST", "/rest/v1/posts", {token, "Content-Length: +1"}) + "x"},
        {"a negative length", request("POST", "/rest/v1/posts", {token, "Content-Length: -1"})},
        {"an upgrade without a key",
         request("GET", "/realtime/v1/websocket?apikey=" + LocalBackend::instance().anonKey().toUtf8() + "&vsn=1.0.0",
                 {"Upgrade: websocket", "Connection: Upgrade", "Sec-WebSocket-Version: 13"}, false)},
    };
    for (const auto& c : cases) {
        Raw raw;
        raw.send(c.bytes);
        EXPECT_EQ(raw.status(), 400) << c.what << ": " << raw.received.left(200).constData();
        EXPECT_FALSE(raw.received.toLower().contains("set-cookie")) << c.what;
    }
    EXPECT_EQ(LocalBackend::instance().sql("select count(*) from storage.objects where name like '%evil%'"), "0");
    expectResponsive("malformed heads");
}

TEST_F(HostileRequests, SignInsAreLimitedPerAddressAndNeverStallReads) {
    const QByteArray wrong = R"({"email":"ada@example.org","password":"wrong-password"})";
    std::vector<std::future<int>> attempts;
    for (int i = 0; i < 36; ++i)
        attempts.push_back(std::async(std::launch::async, [&] {
            QNetworkAccessManager manager;
            QNetworkRequest r(QUrl(LocalBackend::instance().url() + "/auth/v1/token?grant_type=password"));
            r.setRawHeader("apikey", LocalBackend::instance().anonKey().toUtf8());
            r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
            QNetworkReply* reply = manager.post(r, wrong);
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            delete reply;
            return status;
        }));
    QThread::msleep(200);
    expectResponsive("three dozen sign-ins at once");
    int refused = 0, limited = 0;
    for (auto& a : attempts) {
        const int status = a.get();
        refused += status == 400;
        limited += status == 429;
    }
    // A bucket of thirty, less the fixture's sign-ups, refilling at one in ten seconds.
    EXPECT_GE(refused, 25);
    EXPECT_GE(limited, 3);
    EXPECT_EQ(refused + limited, 36);
}

// Realtime sockets give their connection slot back however they end, so
// reconnecting clients of one address are never locked out.
TEST_F(HostileRequests, EndedRealtimeSessionsFreeTheirSlot) {
    QString url = LocalBackend::instance().url();
    url.replace(QLatin1String("http://"), QLatin1String("ws://"));
    url += "/realtime/v1/websocket?vsn=1.0.0&apikey=" + LocalBackend::instance().anonKey();
    for (int i = 0; i < 1000; ++i) {
        QWebSocket ws;
        ws.open(QUrl(url));
        ASSERT_TRUE(waitUntil([&] { return ws.state() == QAbstractSocket::ConnectedState; }, 5000ms)) << "session " << i;
        ws.close();
        ASSERT_TRUE(waitUntil([&] { return ws.state() == QAbstractSocket::UnconnectedState; }, 5000ms)) << "session " << i;
    }
    for (int i = 0; i < 200; ++i) {
        Raw raw;
        raw.send(request("GET", "/realtime/v1/websocket?vsn=1.0.0&apikey=" + LocalBackend::instance().anonKey().toUtf8(),
                         {"Upgrade: websocket", "Connection: Upgrade", "Sec-WebSocket-Version: 13",
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=="},
                         false));
        ASSERT_EQ(raw.status(), 101) << "dropped session " << i;
        raw.socket.abort();
    }
    EXPECT_TRUE(waitUntil([] { return httpCall("GET", "/rest/v1/posts?select=post_id&limit=1").status == 200; }, 3000ms));
}

TEST_F(HostileRequests, RealtimeBoundsMessagesAndChannels) {
    QString url = LocalBackend::instance().url();
    url.replace(QLatin1String("http://"), QLatin1String("ws://"));
    url += "/realtime/v1/websocket?vsn=1.0.0&apikey=" + LocalBackend::instance().anonKey();

    // One socket, a hundred channels, and no more.
    QWebSocket ws;
    QStringList frames;
    QObject::connect(&ws, &QWebSocket::textMessageReceived, [&](const QString& f) { frames.append(f); });
    ws.open(QUrl(url));
    ASSERT_TRUE(waitUntil([&] { return ws.state() == QAbstractSocket::ConnectedState; }));
    for (int i = 0; i <= 100; ++i)
        ws.sendTextMessage(QStringLiteral(R"({"topic":"realtime:c%1","event":"phx_join","ref":"%1","payload":{}})").arg(i));
    ASSERT_TRUE(waitUntil([&] { return frames.size() >= 101; }));
    EXPECT_TRUE(frames.last().contains("ChannelRateLimitReached")) << frames.last().toStdString();
    EXPECT_EQ(frames.filter("\"status\":\"ok\"").size(), 100);

    // A 400 MiB message is refused as soon as its header says so.
    const qint64 before = serverRssMiB();
    QTcpSocket tcp;
    const QUrl http(LocalBackend::instance().url());
    tcp.connectToHost(QStringLiteral("127.0.0.1"), quint16(http.port()));
    ASSERT_TRUE(tcp.waitForConnected(5000));
    tcp.write(request("GET", "/realtime/v1/websocket?vsn=1.0.0&apikey=" + LocalBackend::instance().anonKey().toUtf8(),
                      {"Upgrade: websocket", "Connection: Upgrade", "Sec-WebSocket-Version: 13",
                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ=="},
                      false));
    ASSERT_TRUE(waitUntil([&] { tcp.waitForReadyRead(20); return tcp.peek(4096).contains("\r\n\r\n"); }, 5000ms));
    ASSERT_TRUE(tcp.readAll().startsWith("HTTP/1.1 101"));
    QByteArray frame("\x81\xff", 2); // text, final, masked, 64-bit length
    const quint64 length = 400ULL * 1024 * 1024;
    for (int i = 7; i >= 0; --i)
        frame += char((length >> (8 * i)) & 0xff);
    frame += QByteArray("\x01\x02\x03\x04", 4);
    tcp.write(frame + QByteArray(2 * 1024 * 1024, 'a'));
    EXPECT_TRUE(waitUntil([&] {
        tcp.waitForReadyRead(20);
        tcp.readAll();
        return tcp.state() != QAbstractSocket::ConnectedState;
    }, 5000ms));
    EXPECT_LT(serverRssMiB() - before, 20);
    expectResponsive("an oversized websocket message");
}

// Clients that send large bodies and never finish them, and clients that ask
// for large answers and never read them, hold a bounded amount of the
// server's memory between them.
TEST(SlowClients, HoldBoundedMemory) {
    auto& backend = LocalBackend::instance();
    backend.restartServer({"--idle-timeout", "30", "--statement-timeout", "60"});
    const qint64 start = serverRssMiB();
    const quint16 port = quint16(QUrl(backend.url()).port());
    auto connectRaw = [port] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        return fd;
    };
    // 60 send all but the end of a 9.9 MiB body, as fast as the server takes it.
    const qint64 length = 9900 * 1024;
    const qint64 sent = length - 1024;
    const QByteArray head = request("POST", "/rest/v1/posts",
                                    {"Content-Type: application/json", "Content-Length: " + QByteArray::number(length)});
    const QByteArray chunk(256 * 1024, ' ');
    std::vector<int> senders;
    std::vector<qint64> progress;
    for (int i = 0; i < 60; ++i) {
        senders.push_back(connectRaw());
        ::send(senders.back(), head.constData(), size_t(head.size()), MSG_NOSIGNAL);
        progress.push_back(0);
    }
    QElapsedTimer timer;
    timer.start();
    for (bool busy = true; busy && timer.elapsed() < 20000;) {
        busy = false;
        for (size_t i = 0; i < senders.size(); ++i) {
            if (progress[i] < 0 || progress[i] >= sent)
                continue;
            const ssize_t n = ::send(senders[i], chunk.constData(), size_t(std::min<qint64>(chunk.size(), sent - progress[i])),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                progress[i] += n;
                busy = true;
            } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                progress[i] = -1; // refused and closed
            } else {
                busy = busy || progress[i] < sent;
            }
        }
        if (busy)
            QThread::msleep(1);
        // Stop once nothing moves any more: the rest is held back by the server.
        if (timer.elapsed() > 5000)
            break;
    }
    // Meanwhile 40 more ask for a 9 MiB answer each and never read it.
    backend.sql("create or replace function public.hostile_big_answer() returns text language sql stable "
                "as $$ select repeat('x', 9 * 1024 * 1024) $$");
    const QByteArray ask = request("GET", "/rest/v1/rpc/hostile_big_answer", {});
    std::vector<int> readers;
    for (int i = 0; i < 40; ++i) {
        readers.push_back(connectRaw());
        ::send(readers.back(), ask.constData(), size_t(ask.size()), MSG_NOSIGNAL);
    }
    // Each reads the start of its answer only: past the server's budget for
    // unread answers, the rest are told to come back later.
    // The 40 answers are made side by side, 360 MiB in all: on a machine
    // busy with other work the first can take well over 20 s to start.
    int refused = 0;
    QElapsedTimer waiting;
    waiting.start();
    for (int fd : readers) {
        pollfd ready{fd, POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, int(std::max<qint64>(0, 90000 - waiting.elapsed()))), 1);
        char start[16] = {};
        ASSERT_EQ(::recv(fd, start, sizeof start - 1, 0), ssize_t(sizeof start - 1));
        const QByteArray status = QByteArray(start).mid(9, 3);
        char more[400] = {};
        if (status != "200" && status != "503")
            ::recv(fd, more, sizeof more - 1, 0);
        EXPECT_TRUE(status == "200" || status == "503") << start << more;
        refused += status == "503";
    }
    EXPECT_GT(refused, 0);
    EXPECT_EQ(httpCall("GET", "/rest/v1/posts?select=post_id&limit=1").status, 200);
    EXPECT_LT(serverRssMiB() - start, 200);
    for (int fd : senders)
        ::close(fd);
    for (int fd : readers)
        ::close(fd);
    backend.sql("drop function public.hostile_big_answer()");
    backend.restartServer();
}

} // namespace
