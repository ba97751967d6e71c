// Bad input never crashes the server or ends in a 500: each malformed request
// gets the REST error shape with a 4xx status.

#include "test_data.h"

#include "server/http_server.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace testing_support;

namespace {

class RobustnessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { data = new TestData(seedTestData()); }
    static void TearDownTestSuite() {
        delete data;
        data = nullptr;
    }
    static TestData* data;
};
TestData* RobustnessTest::data = nullptr;

TEST_F(RobustnessTest, BadRequestsGetRestErrors) {
    struct Case {
        QByteArray method;
        QString path;
        QByteArray body;
        int status;
        QString code;
    } cases[] = {
        {"POST", "projects", "{\"project_name\": ", 400, "PGRST102"},
        {"POST", "projects", "[1, 2]", 400, "PGRST102"},
        {"PATCH", "projects?id=eq.x", "not json", 400, "PGRST102"},
        {"POST", "projects", R"({"no_such_column": 1})", 400, "PGRST204"},
        {"PATCH", "projects?project_name=eq.x", R"({"no_such_column": 1})", 400, "PGRST204"},
        {"GET", "projects?select=no_such_column", {}, 400, "42703"},
        {"GET", "projects?no_such_column=eq.1", {}, 400, "42703"},
        {"GET", "projects?project_name=nope.1", {}, 400, "PGRST100"},
        {"GET", "projects?project_name=eq", {}, 400, "PGRST100"},
        {"GET", "projects?project_name=in.(a,b", {}, 400, "PGRST100"},
        {"GET", "projects?project_name=is.maybe", {}, 400, "PGRST100"},
        {"GET", "projects?or=(project_name.eq.a", {}, 400, "PGRST100"},
        {"GET", "projects?or=project_name.eq.a", {}, 400, "PGRST100"},
        {"GET", "projects?order=project_name.sideways", {}, 400, "PGRST100"},
        {"GET", "projects?limit=ten", {}, 400, "PGRST100"},
        {"GET", "projects?select=project_name,(", {}, 400, "PGRST100"},
        {"GET", "projects?select=id::int;drop", {}, 400, "PGRST100"},
        {"GET", "projects?id=eq.not-a-uuid", {}, 400, "22P02"},
        {"GET", "projects?select=id,nothing(id)", {}, 400, "PGRST200"},
        {"GET", "projects?select=id&nothing.id=eq.1", {}, 400, "PGRST108"},
        {"GET", "no_such_table", {}, 404, "PGRST205"},
        {"GET", "projects%3Bdrop%20table%20projects", {}, 404, "PGRST205"},
        {"PUT", "projects?id=eq.1", "{}", 405, "PGRST117"},
        {"POST", "rpc/nothing_here", "{]", 400, "PGRST102"},
    };
    for (const Case& c : cases) {
        const HttpReply reply = httpCall(c.method, "/rest/v1/" + c.path, c.body, bearer(data->ada.accessToken));
        EXPECT_EQ(reply.status, c.status) << c.method.constData() << " " << c.path.toStdString() << " " << reply.body.constData();
        EXPECT_EQ(reply.code(), c.code) << c.path.toStdString();
        const QJsonObject body = reply.json().toObject();
        EXPECT_TRUE(body.contains("message") && body.contains("details") && body.contains("hint")) << reply.body.constData();
    }
    EXPECT_EQ(LocalBackend::instance().sql("select count(*) from projects"), "5");
}

TEST_F(RobustnessTest, TokensAreChecked) {
    const HttpReply garbage = httpCall("GET", "/rest/v1/projects", {}, bearer("abc.def"));
    EXPECT_EQ(garbage.status, 401);
    EXPECT_EQ(garbage.code(), "PGRST301");
    QString forged = data->ada.accessToken;
    forged.chop(3);
    forged += "AAA";
    EXPECT_EQ(httpCall("GET", "/rest/v1/projects", {}, bearer(forged)).code(), "PGRST301");
}

TEST_F(RobustnessTest, OversizedBodiesAreRefused) {
    const QByteArray huge = "[" + QByteArray(11 * 1024 * 1024, ' ') + "]";
    const HttpReply reply = httpCall("POST", "/rest/v1/projects", huge, bearer(data->ada.accessToken));
    EXPECT_EQ(reply.status, 413);
    EXPECT_EQ(httpCall("GET", "/rest/v1/projects?select=id").status, 200);
}

// A client still sending a body that was refused from its head reads the
// answer once it has sent the body: the server keeps reading while the body
// comes, for as long as that takes, and never resets the connection under it
// (a reset throws away the answer the client has not read yet).
TEST_F(RobustnessTest, ARefusedBodyThatKeepsComingIsReadNotCutOff) {
    const QUrl url(LocalBackend::instance().url());
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(url.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const QByteArray head = "POST /rest/v1/projects HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
                            LocalBackend::instance().anonKey().toUtf8() + "\r\nAuthorization: Bearer " +
                            data->ada.accessToken.toUtf8() +
                            "\r\nContent-Type: application/json\r\nContent-Length: 11534336\r\n\r\n";
    ASSERT_EQ(::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL), head.size());
    // A slow sender: the body keeps coming for longer than the server waits
    // after a client's last bytes.
    const QByteArray chunk(64 * 1024, ' ');
    QElapsedTimer clock;
    clock.start();
    ssize_t sent = chunk.size();
    while (clock.elapsed() < 3500 && sent == chunk.size()) {
        sent = ::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL);
        QThread::msleep(250);
    }
    EXPECT_EQ(sent, chunk.size()) << "cut off after " << clock.elapsed() << " ms: " << std::strerror(errno);
    QByteArray answer;
    char buffer[4096];
    pollfd ready{fd, POLLIN, 0};
    while (::poll(&ready, 1, 5000) > 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        answer.append(buffer, n);
    }
    ::close(fd);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 413")) << answer.left(80).constData();
}

TEST_F(RobustnessTest, MalformedHttpLeavesTheServerServing) {
    const QUrl url(LocalBackend::instance().url());
    for (const QByteArray& junk : {QByteArray("\x00\x01\x02garbage\r\n\r\n", 15), QByteArray("GET /rest/v1/projects\r\n\r\n"),
                                   QByteArray("POST /rest/v1/projects HTTP/1.1\r\nContent-Length: -5\r\n\r\n"),
                                   QByteArray("GET / HTTP/1.1\r\n") + QByteArray(70000, 'x') + "\r\n\r\n"}) {
        QTcpSocket socket;
        socket.connectToHost(url.host(), quint16(url.port()));
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(junk);
        socket.waitForBytesWritten(5000);
        socket.waitForReadyRead(5000);
        const QByteArray answer = socket.readAll();
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 4")) << answer.left(60).constData();
    }
    EXPECT_EQ(httpCall("GET", "/rest/v1/projects?select=id").status, 200);
}

} // namespace

namespace {

// A server that ends under a test (a crash, a signal) is reported with how
// it ended and what it printed, and a restart brings it back.
TEST(ServerExit, AnEndedServerIsReportedWithItsExitStatusAndLog) {
    auto& backend = LocalBackend::instance();
    EXPECT_FALSE(backend.reportIfServerGone()) << "a running server is not reported";
    ASSERT_EQ(::kill(pid_t(backend.serverPid()), SIGKILL), 0);
    ::testing::internal::CaptureStderr();
    const bool reported = waitUntil([&] { return backend.reportIfServerGone(); });
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reported);
    EXPECT_NE(printed.find("ended by itself: signal 9"), std::string::npos) << printed;
    EXPECT_NE(printed.find("SUPABASE_URL=" + backend.url().toStdString()), std::string::npos) << printed;

    backend.restartServer();
    EXPECT_FALSE(backend.reportIfServerGone());
    EXPECT_EQ(httpCall("GET", "/rest/v1/posts?select=post_id").status, 200);
}

// SIGPIPE, raised by a write to a socket or pipe whose reader has gone,
// never ends the server, not even before it has answered anyone (Qt's
// sockets ignore the signal only from their first write on).
TEST(ServerExit, ABrokenPipeNeverEndsTheServer) {
    auto& backend = LocalBackend::instance();
    backend.restartServer();
    ASSERT_EQ(::kill(pid_t(backend.serverPid()), SIGPIPE), 0);
    EXPECT_FALSE(waitUntil([&] { return backend.reportIfServerGone(); }, std::chrono::milliseconds(500)));
    EXPECT_EQ(httpCall("GET", "/rest/v1/projects?select=id").status, 200);
}

// A restart takes the server's port again. A port from the range the kernel
// hands to outgoing connections could meanwhile be held by a connection of
// any program running alongside; the fixture's ports lie below it.
TEST(ServerExit, ServerPortsLieOutsideTheRangeOfOutgoingConnections) {
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    ASSERT_TRUE(range.open(QIODevice::ReadOnly));
    const QList<QByteArray> bounds = range.readAll().simplified().split(' ');
    ASSERT_EQ(bounds.size(), 2);
    auto& backend = LocalBackend::instance();
    const QString pesapalPort = backend.pesapalUrl().section(QLatin1Char(':'), -1).section(QLatin1Char('/'), 0, 0);
    for (const int port : {QUrl(backend.url()).port(), pesapalPort.toInt()}) {
        EXPECT_GT(port, 0);
        EXPECT_TRUE(port < bounds[0].toInt() || port > bounds[1].toInt()) << port;
    }
}

} // namespace

// A socket handed over at a websocket upgrade may outlive the server that
// accepted it; when it finally goes, giving its place back must not reach
// into the server that is gone (AddressSanitizer shows it when it does).
TEST(ServerShutdown, AHandedOverSocketMayOutliveTheServer) {
    QTcpSocket* kept = nullptr;
    auto server = std::make_unique<backend::HttpServer>();
    server->routeUpgrade(
        QStringLiteral("/socket"), [](const backend::HttpRequest&) { return std::nullopt; },
        [&kept](QTcpSocket* socket) { kept = socket; });
    ASSERT_TRUE(server->listen(0));
    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), server->port());
    ASSERT_TRUE(client.waitForConnected(5000));
    client.write("GET /socket HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    ASSERT_TRUE(client.waitForBytesWritten(5000));
    QElapsedTimer timer;
    timer.start();
    while (!kept && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_NE(kept, nullptr);
    server.reset();
    delete kept;
}

// Reading the catalogue again (a request named a table the server did not
// know) must not hold up the other clients of the event loop that reads it:
// here the only loop, while the read waits on a lock.
TEST(ServerLoops, OtherRequestsAreAnsweredWhileTheCatalogueIsRead) {
    auto& backend = LocalBackend::instance();
    backend.restartServer({"--threads", "1", "--pool-size", "2"});
    backend.sql("create or replace function public.test_pause(seconds float) returns void "
                "language sql as $$ select pg_sleep(seconds) $$");
    QNetworkAccessManager manager;
    auto send = [&](const QString& path) {
        QNetworkRequest request(QUrl(backend.url() + "/rest/v1/" + path));
        request.setRawHeader("apikey", backend.anonKey().toUtf8());
        return manager.get(request);
    };
    auto waitFor = [](QNetworkReply* reply, int ms) {
        QElapsedTimer timer;
        timer.start();
        while (!reply->isFinished() && timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return reply->isFinished();
    };
    auto status = [](QNetworkReply* reply) {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    // Both database connections of the loop have read courses once (one
    // is held by the pause while the other answers).
    QNetworkReply* pause = send("rpc/test_pause?seconds=1");
    QElapsedTimer started;
    started.start();
    while (started.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QNetworkReply* warm = send("courses?select=id&limit=1");
    ASSERT_TRUE(waitFor(warm, 10000));
    ASSERT_TRUE(waitFor(pause, 10000));
    ASSERT_EQ(status(pause), 204) << pause->readAll().constData();
    ASSERT_EQ(status(warm), 200) << warm->readAll().constData();

    // The catalogue's constraints are locked: a reload waits on them.
    PGconn* locker = PQconnectdb(backend.adminConnectionInfo().toUtf8().constData());
    ASSERT_EQ(PQstatus(locker), CONNECTION_OK);
    PQclear(PQexec(locker, "begin; lock table pg_catalog.pg_constraint in access exclusive mode"));
    QNetworkReply* unknown = send("no_such_table_yet?select=*");
    started.restart();
    while (started.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QNetworkReply* other = send("courses?select=id&limit=1");
    const bool answered = waitFor(other, 5000);
    const bool reloadWaited = !unknown->isFinished();
    PQclear(PQexec(locker, "commit"));
    PQfinish(locker);
    EXPECT_TRUE(answered) << "a request waited for another's catalogue read";
    EXPECT_TRUE(reloadWaited) << "the catalogue read did not wait on the lock";
    if (answered)
        EXPECT_EQ(status(other), 200) << other->readAll().constData();
    ASSERT_TRUE(waitFor(unknown, 10000));
    EXPECT_EQ(status(unknown), 404);
    EXPECT_EQ(QJsonDocument::fromJson(unknown->readAll()).object().value("code").toString(), "PGRST205");
    backend.sql("drop function public.test_pause(float)");
    backend.restartServer();
}
