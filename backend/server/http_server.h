#pragma once
// A small HTTP/1.1 server over Qt sockets. Connections are accepted on the
// thread that listens and handed out, once, to one of several event loops
// (threads of their own), which then owns the connection to its end. A loop
// only moves bytes: it parses and checks each request head (strictly: CRLF
// lines, no control characters in values, one Content-Length), lets the
// route refuse it from the head alone before any body is read, reads the
// body (into memory, or into a file for routes that stream uploads), and
// hands the request to the route's handler, which answers later, from any
// thread. Slow and idle clients time out, each peer may hold a limited
// number of connections, and a client that goes away cancels the database
// work of its request.

#include "server/pg.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QTcpServer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QTcpSocket;

namespace backend {

struct HttpRequest {
    QByteArray method;
    QString path;                                // percent-decoded, without the query
    QByteArray rawQuery;                         // as sent, after '?'
    QList<QPair<QString, QString>> query;        // decoded pairs in order ('+' is a space)
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased, in order
    QByteArray body;
    QString bodyFile; // routes that stream bodies to disk: the file holding it, which the handler then owns
    qint64 bodySize = 0;
    QString peer;     // the client's address

    QByteArray header(const QByteArray& lowerName) const;
    QList<QByteArray> headerValues(const QByteArray& lowerName) const;
    QString queryValue(const QString& key) const;
    bool hasQuery(const QString& key) const;
};

// An open file (closed with the last reference), so a body is sent from the
// file that was checked even if it is replaced or removed meanwhile.
struct OpenFile {
    explicit OpenFile(int fd) : fd(fd) {}
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd;
};

struct HttpResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // What owns the memory `body` refers to when it is not a copy (a
    // database result whose JSON goes out as it came).
    std::shared_ptr<const void> bodyOwner;
    // A body sent from a file, read as the client takes it (`body` unused).
    std::shared_ptr<OpenFile> file;
    qint64 fileOffset = 0;
    qint64 fileLength = 0;

    void setHeader(const QByteArray& name, const QByteArray& value);
    static HttpResponse json(int status, const QByteArray& body);
};

// Splits and decodes a query string ("a=1&b=x+y") into pairs.
QList<QPair<QString, QString>> parseQueryString(const QByteArray& raw);

class HttpServer : public QObject {
    Q_OBJECT
public:
    // Delivers the answer; may be called from any thread, once.
    using Responder = std::function<void(HttpResponse)>;
    // Runs on a connection's event loop and must not block: it answers through `reply`,
    // typically from a worker. `cancel` fires when the client goes away.
    using Handler = std::function<void(HttpRequest request, std::shared_ptr<PgCancelToken> cancel, Responder reply)>;
    // An answer from the head alone (before any body is read), or nothing.
    using HeadCheck = std::function<std::optional<HttpResponse>(const HttpRequest&)>;
    struct BodyPlan {
        qint64 limit = 0;   // longer bodies get 413
        bool spool = false; // to a file in the spool folder rather than memory
    };

    struct Route {
        QString prefix;
        std::function<BodyPlan(const HttpRequest&)> plan;
        HeadCheck check; // may be empty
        Handler handler;
    };

    struct Limits {
        int headTimeoutMs = 10000; // a started request head must be complete by then
        int idleTimeoutMs = 60000; // a connection with nothing to do, or a stalled body or reader
        int maxPerPeer = 256;      // open connections of one client address
        int maxConnections = 4096; // open connections in all
        QString spoolDir;          // where streamed bodies go
        int loops = 1;             // event loops serving connections
        // Memory held for clients in all: bodies still arriving or being
        // served, and answers the clients have not read yet (more is 503).
        qint64 maxHeldBodies = 64 * 1024 * 1024;
        qint64 maxHeldAnswers = 64 * 1024 * 1024;
    };

    explicit HttpServer(QObject* parent = nullptr);
    ~HttpServer() override;

    void setLimits(Limits limits) { m_limits = std::move(limits); }
    const Limits& limits() const { return m_limits; }

    void route(Route route);
    // Answer for paths no route claims.
    void setFallback(std::function<HttpResponse(const HttpRequest&)> handler) { m_fallback = std::move(handler); }

    // Websocket upgrades on paths starting with `prefix`: `check` may refuse
    // with an answer sent before the handshake; otherwise the socket, with the
    // request's bytes put back unread, goes to `accept`, which owns it then
    // and is called on this object's thread (the socket moved there).
    using UpgradeCheck = std::function<std::optional<HttpResponse>(const HttpRequest&)>;
    using UpgradeAccept = std::function<void(QTcpSocket*)>;
    void routeUpgrade(const QString& prefix, UpgradeCheck check, UpgradeAccept accept);

    // Makes an object for each event loop, called on the loop's thread as it
    // starts (before `listen` returns); the loop owns it and deletes it, on
    // that thread, as it ends. Handlers find theirs through `loopContext`.
    void setLoopSetup(std::function<QObject*()> setup) { m_loopSetup = std::move(setup); }
    // The calling thread's loop object (null off the loops).
    static QObject* loopContext();

    // Starts the event loops (the routes and limits are set by then).
    bool listen(quint16 port);
    // Stops listening and ends the loops with their connections (before
    // what their handlers use goes).
    void close();
    quint16 port() const;

    // Open connections (for tests of the limits).
    int connectionCount() const;

private:
    friend class HttpConnection;
    struct UpgradeRoute {
        QString prefix;
        UpgradeCheck check;
        UpgradeAccept accept;
    };
    struct EventLoop;
    void onIncoming(qintptr descriptor);
    // Open connections, in all and per client address, shared with every
    // socket (which gives its place back from any thread when it goes).
    struct Counts {
        std::mutex mutex;
        QHash<QString, int> perPeer;
        int connections = 0;
        void release(const QString& peerKey);
    };
    // Takes `bytes` of a budget unless that passes `cap`.
    static bool reserve(std::atomic<qint64>& held, qint64 cap, qint64 bytes);
    const Route* findRoute(const QString& path) const;
    const UpgradeRoute* findUpgrade(const QString& path) const;

    std::unique_ptr<QTcpServer> m_server;
    Limits m_limits;
    QList<Route> m_routes;
    std::function<HttpResponse(const HttpRequest&)> m_fallback;
    QList<UpgradeRoute> m_upgrades;
    std::function<QObject*()> m_loopSetup;
    std::vector<std::unique_ptr<EventLoop>> m_loops;
    unsigned m_nextLoop = 0;
    std::shared_ptr<Counts> m_counts = std::make_shared<Counts>();
    std::atomic<qint64> m_heldBodies{0};
    std::atomic<qint64> m_heldAnswers{0};
};

} // namespace backend
