// Throughput and latency of two reads through the local backend (a filtered
// select, and the same with an embedded resource) at 1, 16 and 64 concurrent
// clients, beside the very statements the server runs for them (BEGIN, the
// caller's settings, the query, COMMIT, in one round trip) sent straight
// through libpq from as many connections, in the same run. Then a public
// read and a member's insert at 16 and 64 clients beside pgbench running
// the same statements, pipelined, as the same role with the same settings.
// Then realtime with many signed-in subscribers: how long a burst of inserts
// takes to reach all of them, and one more subscriber's latency meanwhile.
//   local_backend_benchmark [seconds per measurement, default 3]
#include "backend/fixture/local_backend.h"

#include <libpq-fe.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testing_support::LocalBackend;
using Clock = std::chrono::steady_clock;

namespace {

// The same read given two ways: the HTTP path a client sends to the server and the SQL the server
// runs for it, which direct sends itself.
struct Query {
    const char* name;
    std::string path; // what a client asks for
    std::string sql;  // what the server runs for it
};

// Throughput and latency of one measurement; p50 and p99 are in milliseconds, and failures counts
// requests that gave no sample.
struct Figures {
    double perSecond = 0;
    double p50 = 0;
    double p99 = 0;
    long failures = 0;
};

// Merges the per-thread latency lists, sorts them and picks by index. With 1000 samples, p50 is
// all[500] and p99 is all[min(999, 990)], that is all[990]; with a single sample both are all[0].
// With no samples every figure stays zero except failures.
Figures summarise(std::vector<std::vector<double>>& latencies, double seconds, long failures) {
    std::vector<double> all;
    for (auto& l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    Figures f;
    f.failures = failures;
    if (all.empty())
        return f;
    // Only successful requests have samples, so failed ones count in failures but not in the rate.
    f.perSecond = double(all.size()) / seconds;
    f.p50 = all[all.size() / 2];
    f.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    return f;
}

// One keep-alive HTTP/1.1 connection, blocking.
class HttpClient {
public:
    // Connects to the loopback address; a failed connect leaves m_fd at -1, and get then returns
    // 0.
    explicit HttpClient(int port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            m_fd = -1;
        // TCP_NODELAY sends each small request at once instead of letting Nagle's algorithm hold
        // it back, which would add to the measured latency.
        const int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    // Not copyable, so the descriptor has one owner and is closed once.
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The status, with the body in `body`; 0 when the connection failed.
    int get(const std::string& request, std::string* body) {
        // MSG_NOSIGNAL makes a send on a connection the server has closed fail with an error
        // instead of raising SIGPIPE; a short send also counts as a failure.
        if (m_fd < 0 || ::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            return 0;
        std::string in;
        char buffer[65536];
        size_t headEnd = std::string::npos;
        size_t length = 0;
        // Reads until the header end has been found and the Content-Length bytes after it have
        // arrived. For example, with headEnd 100 and length 50, the loop stops once at least 154
        // bytes are buffered.
        while (true) {
            if (headEnd == std::string::npos) {
                headEnd = in.find("\r\n\r\n");
                if (headEnd != std::string::npos) {
                    const size_t at = in.find("Content-Length: ");
                    // The length is read only when a Content-Length header comes before the blank
                    // line; otherwise the body is taken as empty.
                    length = at < headEnd ? std::stoul(in.substr(at + 16)) : 0;
                }
            }
            if (headEnd != std::string::npos && in.size() >= headEnd + 4 + length)
                break;
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            // A closed or failed connection gives 0, which no caller expects as a status, so it
            // counts as a failure.
            if (n <= 0)
                return 0;
            in.append(buffer, size_t(n));
        }
        if (body)
            *body = in.substr(headEnd + 4, length);
        // The status digits start after the 9 characters of "HTTP/1.1 ", and atoi stops at the
        // space that follows them: "HTTP/1.1 201 Created" gives 201.
        return std::atoi(in.c_str() + 9);
    }

private:
    int m_fd = -1;
};

// Each thread owns one connection and its own latency list, so the only shared counter is the
// atomic failures. Every thread stops at the same deadline; a request begun before it may finish
// after it, and the rate still divides by seconds.
Figures throughServer(const std::string& request, int expected, int clients, double seconds, int port) {
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::atomic<long> failures{0};
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            auto client = std::make_unique<HttpClient>(port);
            while (Clock::now() < end) {
                const auto start = Clock::now();
                // Any status other than the expected one is a failure and gives no latency sample.
                if (client->get(request, nullptr) != expected) {
                    ++failures;
                    client = std::make_unique<HttpClient>(port); // the server closed it: a fresh one
                    continue;
                }
                latencies[size_t(i)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
        });
    for (auto& t : threads)
        t.join();
    return summarise(latencies, seconds, failures);
}

// The anon key is both the apikey and the bearer token, so the server runs the read as the
// anonymous role.
Figures throughServer(const Query& query, int clients, double seconds, int port, const std::string& key) {
    const std::string request = "GET " + query.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key +
                                "\r\nAuthorization: Bearer " + key + "\r\n\r\n";
    return throughServer(request, 200, clients, seconds, port);
}

// pgbench running `script` (pipelined, extended protocol) from `clients`
// connections; its transactions per second, or -1 when it failed.
double pgbench(const QString& script, const QStringList& variables, int clients, double seconds,
               const std::string& conninfo) {
    // The temporary directory and the script in it are removed when this function returns, after
    // pgbench has exited.
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("script.sql")));
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    file.write(script.toUtf8());
    file.close();
    // -n skips pgbench's vacuum, -M extended uses the extended query protocol, -c sets the
    // connections, -j its threads (at most 8), -T the duration in whole seconds (at least 1, since
    // 0.5 would truncate to 0), and -f the script.
    QStringList arguments{QStringLiteral("-n"), QStringLiteral("-M"), QStringLiteral("extended"),
                          QStringLiteral("-c"), QString::number(clients),
                          QStringLiteral("-j"), QString::number(std::min(clients, 8)),
                          QStringLiteral("-T"), QString::number(std::max(1, int(seconds))),
                          QStringLiteral("-f"), file.fileName()};
    // Each -D name=value defines a variable that the script reads as :name.
    for (const QString& variable : variables)
        arguments << QStringLiteral("-D") << variable;
    // The connection string goes last, where pgbench takes the database name.
    arguments << QString::fromStdString(conninfo);
    QProcess process;
    process.start(QStringLiteral("/usr/lib/postgresql/15/bin/pgbench"), arguments);
    // The wait allows the run time plus 60 seconds; a timeout or a non-zero exit prints pgbench's
    // stderr and returns -1.
    if (!process.waitForFinished(int(seconds * 1000) + 60000) || process.exitCode() != 0) {
        std::fprintf(stderr, "pgbench failed: %s\n", process.readAllStandardError().constData());
        return -1;
    }
    // The rate is the number after "tps = " in pgbench's output; when it is missing, -1.
    const QRegularExpressionMatch tps =
        QRegularExpression(QStringLiteral("tps = ([0-9.]+)")).match(QString::fromUtf8(process.readAllStandardOutput()));
    return tps.hasMatch() ? tps.captured(1).toDouble() : -1;
}

// The server's opening of a request: the transaction, the caller's role
// and claims, the method and path, the statement timeout.
QString pgbenchScript(const char* begin, const char* statement) {
    // The third argument true makes each set_config local to the transaction, so the settings end
    // at COMMIT as they do for one request; %1 is the BEGIN variant and %2 the statement, and the
    // :name variables come from the -D definitions.
    return QStringLiteral("\\startpipeline\n%1;\n"
                          "SELECT set_config('role', :role, true), set_config('request.jwt.claims', :claims, true), "
                          "set_config('request.method', :method, true), set_config('request.path', :path, true), "
                          "set_config('statement_timeout', :timeout, true);\n"
                          "%2;\nCOMMIT;\n\\endpipeline\n")
        .arg(QLatin1String(begin), QLatin1String(statement));
}

// The JSON of a token's claims, as the server sets them.
std::string claimsOf(const std::string& token) {
    // Returns the decoded middle segment of the token without checking its signature, or an empty
    // string when the token does not have three parts.
    const QList<QByteArray> parts = QByteArray::fromStdString(token).split('.');
    return parts.size() == 3 ? QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding).toStdString()
                             : std::string();
}

// BEGIN, the caller's settings, the query and COMMIT, in one round trip.
bool runDirect(PGconn* conn, const Query& query, const std::string& claims, const std::string& path,
               std::string* result) {
    // Pipeline mode lets all four statements and the sync go out before any result is read, so
    // they take one round trip.
    if (!PQenterPipelineMode(conn))
        return false;
    // The settings fill $1 to $5 in order, with the role fixed to anon. "cat7" is the $1 of the
    // query, the same value the paths give as project_category=eq.cat7.
    const char* settings[] = {"anon", claims.c_str(), "GET", path.c_str(), "10000"};
    const char* value[] = {"cat7"};
    PQsendQueryParams(conn, "BEGIN READ ONLY", 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQsendQueryParams(conn,
                      "SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
                      "set_config('request.method', $3, true), set_config('request.path', $4, true), "
                      "set_config('statement_timeout', $5, true)",
                      5, nullptr, settings, nullptr, nullptr, 0);
    PQsendQueryParams(conn, query.sql.c_str(), 1, nullptr, value, nullptr, nullptr, 0);
    PQsendQueryParams(conn, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0);
    PQpipelineSync(conn);
    bool ok = true;
    // In pipeline mode each statement's results end with a null from PQgetResult; the inner loop
    // reads up to that null, so the next call gets the next statement. When one statement fails,
    // the ones after it are reported as aborted, and ok stays false.
    for (int statement = 0; statement < 4; ++statement) {
        PGresult* r = PQgetResult(conn);
        const ExecStatusType status = PQresultStatus(r);
        ok = ok && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
        // The answer is the first column of the first row of the third statement, the query, and
        // it is taken only while every statement so far has succeeded.
        if (statement == 2 && result && ok)
            *result = PQgetvalue(r, 0, 0);
        PQclear(r);
        while (PGresult* extra = PQgetResult(conn))
            PQclear(extra);
    }
    // This reads the result of the pipeline sync that follows the four statements, before pipeline
    // mode ends.
    PGresult* sync = PQgetResult(conn);
    PQclear(sync);
    PQexitPipelineMode(conn);
    return ok;
}

Figures direct(const Query& query, int clients, double seconds, const std::string& conninfo,
               const std::string& claims) {
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::atomic<long> failures{0};
    // Drops the 8 characters of "/rest/v1" and everything from the question mark: for
    // "/rest/v1/projects?select=..." the question mark is at 17, so the result is substr(8, 9),
    // "/projects".
    const std::string path = query.path.substr(8, query.path.find('?') - 8);
    std::vector<PGconn*> connections;
    // All connections are opened before the deadline is set, so connecting is not timed.
    for (int i = 0; i < clients; ++i)
        connections.push_back(PQconnectdb(conninfo.c_str()));
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            while (Clock::now() < end) {
                const auto start = Clock::now();
                // A failed round trip is counted and the same connection is used again, unlike the
                // HTTP client, which is replaced.
                if (!runDirect(connections[size_t(i)], query, claims, path, nullptr)) {
                    ++failures;
                    continue;
                }
                latencies[size_t(i)].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
        });
    for (auto& t : threads)
        t.join();
    // The connections are closed only after every thread has joined.
    for (PGconn* c : connections)
        PQfinish(c);
    return summarise(latencies, seconds, failures);
}

// Runs the Qt loop until `done` or the timeout; false on timeout. It sleeps
// between events (checking `done` at least every millisecond) rather than
// spinning, so the benchmark does not take a core from the server it measures.
template <typename Pred>
bool spinUntil(Pred done, int timeoutMs) {
    // The running tick posts an event every millisecond, and that is what wakes the blocking
    // processEvents call so done and the timeout are checked again.
    QElapsedTimer timer;
    timer.start();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(1);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A signed-in member's access token, through the server's sign-up.
std::string signUpToken(int port, const std::string& key, int n) {
    // Numbering the email by n gives every call a distinct account. get sends whatever request it
    // is given, a POST here, and any status other than 200, or an answer without access_token,
    // gives an empty string.
    const std::string body = "{\"email\":\"member" + std::to_string(n) + "@bench.example.org\",\"password\":\"bench-pass-1\"}";
    const std::string request = "POST /auth/v1/signup HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key +
                                "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\n\r\n" + body;
    HttpClient client(port);
    std::string answer;
    if (client.get(request, &answer) != 200)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object().value("access_token").toString().toStdString();
}

// changes and joined are atomic, and arrivals has a mutex, because the measured subscriber's
// handler runs on its own thread while this thread reads them.
struct Subscriber {
    QWebSocket socket;
    std::atomic<int> changes = 0;
    std::atomic<bool> joined = false;
    bool keepArrivals = false;
    std::mutex arrivalsMutex;
    std::vector<Clock::time_point> arrivals; // kept only for the measured one

    size_t arrivalCount() {
        std::lock_guard lock(arrivalsMutex);
        return arrivals.size();
    }
    Clock::time_point lastArrival() {
        std::lock_guard lock(arrivalsMutex);
        // back() needs at least one arrival; the caller uses this only after arrivalCount has
        // grown.
        return arrivals.back();
    }
};

// Realtime: `members` signed-in subscribers of post inserts, each with its
// own claims, plus one more whose latency is measured.
void realtimeFanOut(LocalBackend& backend, int port, const std::string& key, int members, int burst) {
    // One token per member plus the measured subscriber at index members. The 8 threads take every
    // eighth index: with 200 members, thread 0 signs up 0, 8, ... 200 (26 accounts) and thread 1
    // signs up 1 to 193 (25 accounts).
    std::vector<std::string> tokens(size_t(members + 1));
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                for (int i = t; i <= members; i += 8)
                    tokens[size_t(i)] = signUpToken(port, key, i);
            });
        for (auto& t : threads)
            t.join();
    }
    // A single failed sign-up ends the realtime part before any socket is opened.
    for (const std::string& token : tokens)
        if (token.empty()) {
            std::printf("realtime: a sign-up failed\n");
            return;
        }
    // The fixed user id inserted in main gets a profile, and every insert below uses that id as
    // user_id.
    backend.sql("insert into public.profiles (id, full_name) values ('44444444-4444-4444-8444-444444444444', 'Bench')");

    // The measured subscriber reads on a thread of its own, as a separate
    // client would: its latency is the server's, not the time this process
    // takes to read the other subscribers' frames first.
    QThread measuredThread;
    measuredThread.start();
    std::vector<std::unique_ptr<Subscriber>> subscribers;
    const QString url = QString::fromStdString("ws://127.0.0.1:" + std::to_string(port) +
                                               "/realtime/v1/websocket?vsn=1.0.0&apikey=" + key);
    for (int i = 0; i <= members; ++i) {
        auto sub = std::make_unique<Subscriber>();
        Subscriber* raw = sub.get();
        // Only the last subscriber, the measured one, records arrival times.
        raw->keepArrivals = i == members;
        QObject::connect(&raw->socket, &QWebSocket::textMessageReceived, [raw](const QString& text) {
            // Both change events and the join reply contain "postgres_changes": an event frame
            // counts as a change, and the reply with the subscription message marks the subscriber
            // joined.
            if (text.contains(QLatin1String("\"postgres_changes\""))) {
                if (text.contains(QLatin1String("\"event\":\"postgres_changes\""))) {
                    ++raw->changes;
                    if (raw->keepArrivals) {
                        const auto now = Clock::now();
                        std::lock_guard lock(raw->arrivalsMutex);
                        raw->arrivals.push_back(now);
                    }
                } else if (text.contains(QLatin1String("Subscribed to PostgreSQL"))) {
                    raw->joined = true;
                }
            }
        });
        // The join asks for INSERTs on public.posts and carries this subscriber's own access
        // token, which the lambda holds by copy, so each subscriber is served with its own claims.
        QObject::connect(&raw->socket, &QWebSocket::connected, [raw, token = tokens[size_t(i)]] {
            const QJsonObject binding{{"event", "INSERT"}, {"schema", "public"}, {"table", "posts"}};
            const QJsonObject join{{"topic", "realtime:feed"},
                                   {"event", "phx_join"},
                                   {"ref", "1"},
                                   {"join_ref", "1"},
                                   {"payload", QJsonObject{{"config", QJsonObject{{"postgres_changes", QJsonArray{binding}}}},
                                                           {"access_token", QString::fromStdString(token)}}}};
            raw->socket.sendTextMessage(QString::fromUtf8(QJsonDocument(join).toJson(QJsonDocument::Compact)));
        });
        if (raw->keepArrivals) {
            // The handlers above were connected without a context object, so they run on the
            // thread that emits. Once the socket lives on measuredThread, open has to be invoked
            // there, and its frames are then handled on that thread.
            raw->socket.moveToThread(&measuredThread);
            QMetaObject::invokeMethod(&raw->socket, [raw, url] { raw->socket.open(QUrl(url)); });
        } else {
            raw->socket.open(QUrl(url));
        }
        subscribers.push_back(std::move(sub));
    }
    // The measured socket comes back to this thread, closed, before its own ends.
    auto stopMeasured = [&] {
        QWebSocket* socket = &subscribers.back()->socket;
        // BlockingQueuedConnection runs the close and the move on measuredThread and waits for
        // them; the move has to happen there because an object can only be pushed to another
        // thread from the thread it lives on, and it must come before quit.
        QMetaObject::invokeMethod(
            socket, [socket] { socket->close(); socket->moveToThread(QCoreApplication::instance()->thread()); },
            Qt::BlockingQueuedConnection);
        measuredThread.quit();
        measuredThread.wait();
    };
    // Every subscriber gets up to 60 seconds to join; on a timeout the measured thread is still
    // stopped before returning.
    if (!spinUntil([&] { return std::all_of(subscribers.begin(), subscribers.end(), [](auto& s) { return s->joined.load(); }); },
                   60000)) {
        std::printf("realtime: not every subscriber joined\n");
        stopMeasured();
        return;
    }
    Subscriber& measured = *subscribers.back();
    // The inserts use an admin connection straight to the database, outside the server.
    PGconn* writer = PQconnectdb(backend.adminConnectionInfo().toUtf8().constData());
    auto insert = [&](int n) {
        const std::string sql = "insert into public.posts (user_id, caption) values "
                                "('44444444-4444-4444-8444-444444444444', 'bench " + std::to_string(n) + "')";
        PQclear(PQexec(writer, sql.c_str()));
    };

    // One insert at a time: commit to arrival at the measured subscriber,
    // after a few that are not timed (the first change of a table the
    // server reads compiles its functions and fills its caches).
    constexpr int kWarmUp = 10;
    constexpr int kTimed = 100;
    // A list of one list, so summarise can compute the percentiles.
    std::vector<std::vector<double>> latency(1);
    for (int n = 0; n < kWarmUp + kTimed; ++n) {
        // The count taken before each insert tells when that insert's change has arrived; a change
        // missing after 10 seconds ends the loop, leaving fewer samples.
        const size_t before = measured.arrivalCount();
        insert(n);
        // Timing starts once PQexec returns, when the insert has committed, and ends at the
        // arrival time the handler recorded on its own thread.
        const auto committed = Clock::now();
        if (!spinUntil([&] { return measured.arrivalCount() > before; }, 10000))
            break;
        if (n >= kWarmUp)
            latency[0].push_back(std::chrono::duration<double, std::milli>(measured.lastArrival() - committed).count());
    }
    // The 1.0 seconds make perSecond meaningless here; only p50 and p99 are printed.
    const Figures single = summarise(latency, 1.0, 0);
    // Everyone has every change before the burst starts.
    spinUntil([&] { return std::all_of(subscribers.begin(), subscribers.end(), [](auto& s) { return s->changes >= kWarmUp + kTimed; }); },
              30000);

    // A burst from another thread (each insert its own transaction), while
    // the loop here takes the frames in.
    for (auto& sub : subscribers)
        sub->changes = 0;
    const auto burstStart = Clock::now();
    // From here only the writer thread uses the writer connection, and it is joined before
    // PQfinish.
    std::thread writerThread([&] {
        for (int n = 0; n < burst; ++n)
            insert(1000 + n);
    });
    const bool all = spinUntil(
        [&] { return std::all_of(subscribers.begin(), subscribers.end(), [&](auto& s) { return s->changes >= burst; }); },
        120000);
    // The burst time runs from before the first insert to the last delivery, or to the timeout, so
    // it includes the time the inserts take.
    const double burstSeconds = std::chrono::duration<double>(Clock::now() - burstStart).count();
    writerThread.join();
    PQfinish(writer);
    stopMeasured();

    std::printf("\nrealtime: %d signed-in subscribers of post inserts (own claims each) + 1 measured\n", members);
    std::printf("%-44s %10s %12s\n", "", "measured", "goal");
    std::printf("%-44s %9.2fs %11s\n",
                all ? "burst of inserts delivered to all" : "burst NOT delivered to all within 120 s", burstSeconds,
                "< 2 s");
    // Per-subscriber delivery rate: a 300-insert burst delivered in 1.5 s gives 200 changes per
    // second.
    std::printf("%-44s %10.1f %12s\n", "changes delivered per second (per subscriber)", burst / burstSeconds, "");
    std::printf("%-44s %8.2fms %12s\n", "single insert to the measured one, p50", single.p50, "");
    std::printf("%-44s %8.2fms %12s\n", "single insert to the measured one, p99", single.p99, "< 20 ms");
    std::printf("(latency over %zu single inserts, after %d untimed ones)\n", latency[0].size(), kWarmUp);
    std::printf("(the design that read each change once per subscriber measured 14.8 s for this burst and a\n"
                " 60 ms latency with 200 subscribers: about 20 changes/s)\n");
    std::fflush(stdout);
}

// The ratio is the server's rate over pgbench's; it is 0 when pgbench failed and returned -1.
void printSideBySide(const char* name, int clients, const Figures& server, double reference) {
    std::printf("%-22s %4d  server %10.0f req/s  p50 %6.2f ms  p99 %6.2f ms | pgbench %10.0f tps | ratio %.2f\n", name,
                clients, server.perSecond, server.p50, server.p99, reference,
                reference > 0 ? server.perSecond / reference : 0.0);
    if (server.failures)
        std::printf("  failures: server %ld\n", server.failures);
    std::fflush(stdout);
}

// A public read and a member's insert, through the server and through
// pgbench running the server's statements for them.
void benchAgainstPgbench(LocalBackend& backend, int port, const std::string& key, const std::string& anonClaims,
                         const std::string& conninfo, double seconds) {
    // Fifty courses to read, with analyze so the planner has statistics before timing.
    backend.sql("insert into public.courses (title, description) "
                "select 'Course ' || i, 'About course ' || i from generate_series(1, 50) i; analyze");
    // A member, signed up through the server.
    HttpClient client(port);
    std::string answer;
    const std::string signUp = R"({"email":"bench-member@example.org","password":"bench-password-1"})";
    client.get("POST /auth/v1/signup HTTP/1.1\r\nHost: x\r\napikey: " + key +
                   "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(signUp.size()) +
                   "\r\n\r\n" + signUp,
               &answer);
    const QJsonObject session = QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object();
    const std::string token = session.value("access_token").toString().toStdString();
    const std::string userId = session.value("user").toObject().value("id").toString().toStdString();
    if (token.empty() || userId.empty()) {
        std::fprintf(stderr, "sign-up failed: %s\n", answer.c_str());
        return;
    }
    // A profile row for the new member; on conflict do nothing lets the insert pass when the row
    // already exists.
    backend.sql(QString::fromStdString("insert into public.profiles (id) values ('" + userId + "') on conflict do nothing"));

    // The read has no Authorization header, so it runs as anon, matching role=anon in the pgbench
    // variables.
    const std::string read = "GET /rest/v1/courses?select=*&limit=10 HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key +
                             "\r\n\r\n";
    // pgbench passes the body inside brackets, because json_populate_recordset takes a JSON array
    // of records.
    const std::string story = R"({"caption":"Bench","media_url":"https://example.org/s.png","user_id":")" + userId + "\"}";
    const std::string write = "POST /rest/v1/stories HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key +
                              "\r\nAuthorization: Bearer " + token +
                              "\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(story.size()) + "\r\n\r\n" + story;
    const QString readScript = pgbenchScript(
        "BEGIN READ ONLY", "SELECT coalesce(json_agg(pgrst_1), '[]')::text, count(*) FROM (SELECT \"courses\".* FROM "
                           "public.\"courses\" AS \"courses\" WHERE TRUE LIMIT 10) pgrst_1");
    const QString writeScript = pgbenchScript(
        "BEGIN", "INSERT INTO public.\"stories\" AS \"stories\" (\"caption\", \"media_url\", \"user_id\") SELECT "
                 "\"caption\", \"media_url\", \"user_id\" FROM json_populate_recordset(NULL::public.\"stories\", :body::json)");
    const QString timeout = QStringLiteral("timeout=10000");
    const QStringList readVariables{QStringLiteral("role=anon"), "claims=" + QString::fromStdString(anonClaims),
                                    QStringLiteral("method=GET"), QStringLiteral("path=/courses"), timeout};
    // The member's claims are decoded from the same token the server receives, so both paths run
    // with the same settings.
    const QStringList writeVariables{QStringLiteral("role=authenticated"),
                                     "claims=" + QString::fromStdString(claimsOf(token)), QStringLiteral("method=POST"),
                                     QStringLiteral("path=/stories"), timeout,
                                     "body=[" + QString::fromStdString(story) + "]"};

    // Both paths work before they are timed.
    if (client.get(read, nullptr) != 200 || client.get(write, nullptr) != 201 ||
        pgbench(readScript, readVariables, 1, 1, conninfo) <= 0 ||
        pgbench(writeScript, writeVariables, 1, 1, conninfo) <= 0) {
        std::fprintf(stderr, "the read or the write failed before timing\n");
        return;
    }
    std::printf("\nbeside pgbench (same statements, role and settings, pipelined)\n");
    // For each client count the server runs first and pgbench after it, never both at once.
    for (int clients : {16, 64}) {
        const Figures server = throughServer(read, 200, clients, seconds, port);
        printSideBySide("GET courses (public)", clients, server, pgbench(readScript, readVariables, clients, seconds, conninfo));
    }
    for (int clients : {16, 64}) {
        const Figures server = throughServer(write, 201, clients, seconds, port);
        printSideBySide("POST stories (member)", clients, server,
                        pgbench(writeScript, writeVariables, clients, seconds, conninfo));
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The optional argument is the number of seconds per measurement; with none, 3.
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    auto& backend = LocalBackend::instance();
    // 2,000 public projects in 20 categories, two donations each.
    backend.sql("insert into auth.users (id, email, encrypted_password) values "
                "('44444444-4444-4444-8444-444444444444', 'bench@example.org', 'x');"
                "insert into public.projects (project_name, project_description, project_category, difficulty_level, "
                "is_public, funding_goal, creator_id, created_at) "
                "select 'Project ' || i, 'About ' || i, 'cat' || (i % 20), 'Beginner', true, i, "
                "'44444444-4444-4444-8444-444444444444', now() - i * interval '1 hour' from generate_series(1, 2000) i;"
                "insert into public.project_donors (project_id, donor_id, donation_amount) "
                "select id, '44444444-4444-4444-8444-444444444444', 10 from public.projects, generate_series(1, 2);"
                "analyze");

    // The statements are those the server builds for these paths.
    const std::vector<Query> queries = {
        {"filtered select",
         "/rest/v1/projects?select=id,project_name,funding_goal&project_category=eq.cat7&order=created_at.desc&limit=20",
         "SELECT coalesce(json_agg(pgrst_1), '[]')::text, count(*) FROM (SELECT \"projects\".\"id\" AS \"id\", "
         "\"projects\".\"project_name\" AS \"project_name\", \"projects\".\"funding_goal\" AS \"funding_goal\" FROM "
         "public.\"projects\" AS \"projects\" WHERE (\"projects\".\"project_category\" = $1) ORDER BY "
         "\"projects\".\"created_at\" DESC LIMIT 20) pgrst_1"},
        {"select with an embed",
         "/rest/v1/projects?select=id,project_name,project_donors(donation_amount)&project_category=eq.cat7&order=created_at.desc&limit=20",
         "SELECT coalesce(json_agg(pgrst_3), '[]')::text, count(*) FROM (SELECT \"projects\".\"id\" AS \"id\", "
         "\"projects\".\"project_name\" AS \"project_name\", (SELECT coalesce(json_agg(pgrst_2), '[]') FROM (SELECT "
         "\"project_donors_1\".\"donation_amount\" AS \"donation_amount\" FROM public.\"project_donors\" AS "
         "\"project_donors_1\" WHERE \"project_donors_1\".\"project_id\" = \"projects\".\"id\" AND TRUE) pgrst_2) AS "
         "\"project_donors\" FROM public.\"projects\" AS \"projects\" WHERE (\"projects\".\"project_category\" = $1) "
         "ORDER BY \"projects\".\"created_at\" DESC LIMIT 20) pgrst_3"},
    };
    // The direct path sets these anon claims as they stand; the check below requires its answer to
    // equal the server's.
    const std::string key = backend.anonKey().toStdString();
    const std::string claims = R"({"exp":4102444800,"iat":1735689600,"iss":"supabase","ref":"local","role":"anon"})";
    const std::string conninfo = backend.databaseConninfo().toStdString();
    // The port of the local backend's URL, where every HTTP and websocket client here connects.
    const int port = QUrl(backend.url()).port();

    // Both ways give the same answer, or the comparison means nothing.
    for (const Query& query : queries) {
        HttpClient client(port);
        std::string viaServer;
        // Only the answer's body is kept; it is compared with the first column that libpq returns
        // for the same query.
        client.get("GET " + query.path + " HTTP/1.1\r\nHost: x\r\napikey: " + key + "\r\n\r\n", &viaServer);
        PGconn* conn = PQconnectdb(conninfo.c_str());
        std::string viaLibpq;
        runDirect(conn, query, claims, "/projects", &viaLibpq);
        PQfinish(conn);
        // Equal answers shorter than 100 bytes, such as an empty list from both sides, also stop
        // the run, since they would mean the filter matched nothing.
        if (viaServer != viaLibpq || viaServer.size() < 100) {
            std::fprintf(stderr, "%s: the server and libpq disagree\n%s\n%s\n", query.name, viaServer.c_str(),
                         viaLibpq.c_str());
            return 1;
        }
    }

    // Warm up: every worker and connection in use once.
    for (const Query& query : queries) {
        // One second at 64 clients on each path; these figures are discarded.
        throughServer(query, 64, 1.0, port, key);
        direct(query, 64, 1.0, conninfo, claims);
    }
    std::printf("%-22s %4s  %-8s %10s %9s %9s  %s\n", "query", "conc", "via", "req/s", "p50 ms", "p99 ms",
                "server/libpq");
    for (const Query& query : queries) {
        // At each client count the server and libpq run one after the other; the last column is
        // the server's rate over libpq's, or 0 when libpq completed nothing.
        for (int clients : {1, 16, 64}) {
            const Figures server = throughServer(query, clients, seconds, port, key);
            const Figures libpq = direct(query, clients, seconds, conninfo, claims);
            std::printf("%-22s %4d  %-8s %10.0f %9.2f %9.2f\n", query.name, clients, "server", server.perSecond,
                        server.p50, server.p99);
            std::printf("%-22s %4d  %-8s %10.0f %9.2f %9.2f  %.2f\n", query.name, clients, "libpq", libpq.perSecond,
                        libpq.p50, libpq.p99, libpq.perSecond > 0 ? server.perSecond / libpq.perSecond : 0.0);
            if (server.failures || libpq.failures)
                std::printf("  failures: server %ld, libpq %ld\n", server.failures, libpq.failures);
            std::fflush(stdout);
        }
    }
    benchAgainstPgbench(backend, port, key, claims, conninfo, seconds);
    // Two hundred signed-in subscribers plus the measured one, and a burst of 300 inserts.
    realtimeFanOut(backend, port, key, 200, 300);
    return 0;
}
