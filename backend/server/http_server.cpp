#include "server/http_server.h"

#include "server/crypto.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace backend {

namespace {

constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
constexpr qint64 kSocketReadBuffer = 256 * 1024;
constexpr qint64 kFileChunk = 256 * 1024;
constexpr qint64 kWriteBacklog = 1024 * 1024;
// A refused body up to this size is read and dropped, so the connection can
// go on; a larger one is not read: the answer goes out and the connection
// closes (after a short linger, so the client sees the answer).
constexpr qint64 kDrainLimit = 1024 * 1024;
// The linger ends this long after the client last sent something; a client
// still sending what was refused reads the answer once it has sent it, and
// a close before that would reset the connection and lose the answer. No
// linger lasts longer than the second bound.
constexpr int kLingerMs = 2000;
constexpr int kLingerLimitMs = 30000;
// Bodies and answers up to this size are always taken; larger ones share the
// server's budgets for memory held on behalf of clients.
constexpr qint64 kSmallTransfer = 64 * 1024;

// The loopback network is one machine, so one client for the per-address limits.
QString peerKeyOf(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4 && (v4 >> 24) == 127)
        return QStringLiteral("127.0.0.0/8");
    return address.toString();
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

QString decodeComponent(QByteArray part) {
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(const QByteArray& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

// Field values may hold visible characters, spaces and tabs, nothing else
// below 0x20 (so no CR or LF that could start another header) and no DEL.
bool isCleanValue(const QByteArray& value) {
    for (char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7f)
            return false;
    }
    return true;
}

HttpResponse plainError(int status, const QByteArray& message) {
    return HttpResponse::json(status, R"({"message":")" + message + "\"}");
}

// Hands each accepted descriptor to the server rather than queueing a socket.
class Acceptor : public QTcpServer {
public:
    explicit Acceptor(std::function<void(qintptr)> onIncoming) : m_onIncoming(std::move(onIncoming)) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_onIncoming(descriptor); }

private:
    std::function<void(qintptr)> m_onIncoming;
};

// Gives a connection's place back when the socket goes. A child object and
// not a handler of the socket's `destroyed`: whoever takes the socket over
// (the websocket server does) may drop every connection made to its signals.
class ConnectionSlot : public QObject {
public:
    ConnectionSlot(QObject* socket, std::function<void()> release) : QObject(socket), m_release(std::move(release)) {}
    ~ConnectionSlot() override { m_release(); }

private:
    std::function<void()> m_release;
};

// A connection's one time limit, set anew at every step of every request.
// Setting it later (which is what a busy connection does) costs a clock
// read, not a timer: the timer, when it fires before the limit that has
// moved meanwhile, is set again for what is left.
class TimeLimit {
public:
    explicit TimeLimit(std::function<void()> onExpired) : m_onExpired(std::move(onExpired)) {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { onTimer(); });
    }

    void start(int ms) {
        const Clock::time_point due = Clock::now() + std::chrono::milliseconds(ms);
        m_due = due;
        m_running = true;
        if (!m_timer.isActive() || m_timerDue > due) {
            m_timer.start(ms);
            m_timerDue = due;
        }
    }

    // The timer may still fire, and then does nothing.
    void stop() { m_running = false; }

private:
    using Clock = std::chrono::steady_clock;

    void onTimer() {
        if (!m_running)
            return;
        const Clock::time_point now = Clock::now();
        if (now < m_due) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_due - now);
            m_timer.start(int(left.count()));
            m_timerDue = m_due;
            return;
        }
        m_running = false;
        m_onExpired();
    }

    std::function<void()> m_onExpired;
    QTimer m_timer;
    Clock::time_point m_due;
    Clock::time_point m_timerDue;
    bool m_running = false;
};

} // namespace

// One client connection: collects a request, answers it, and keeps the
// connection for the next one unless told not to.
class HttpConnection : public QObject {
public:
    HttpConnection(QTcpSocket* socket, HttpServer* server, QObject* loop, QString peer)
        : QObject(socket), m_socket(socket), m_server(server), m_loop(loop), m_peer(std::move(peer)) {
        m_socket->setReadBufferSize(kSocketReadBuffer);
        connect(socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { onBytesWritten(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { onDisconnected(); });
        waitForRequest();
    }

    ~HttpConnection() override {
        releaseBody();
        releaseAnswer();
        dropSpool();
        if (m_cancel)
            m_cancel->cancel();
    }

private:
    enum class State { Head, Body, Draining, Handling, Writing, Lingering, Closed };

    const HttpServer::Limits& limits() const { return m_server->m_limits; }

    // --- reading --------------------------------------------------------

    void waitForRequest() {
        m_state = State::Head;
        m_headStarted = false;
        m_request = HttpRequest();
        m_contentLength = 0;
        m_received = 0;
        m_timer.start(limits().idleTimeoutMs);
        process();
    }

    void onReadyRead() {
        if (m_state == State::Lingering) {
            m_socket->readAll(); // dropped
            if (m_lingerClock.elapsed() < kLingerLimitMs - kLingerMs)
                m_timer.start(kLingerMs);
            return;
        }
        if (m_state == State::Draining) {
            drainThenRefuse();
            return;
        }
        if (m_state != State::Head && m_state != State::Body)
            return; // read later; the socket's bounded buffer holds the rest back
        process();
    }

    void process() {
        // Pull from the socket only what this request may still need.
        if (m_state == State::Head) {
            if (m_buffer.size() <= kMaxHeaderBytes)
                m_buffer += m_socket->read(kMaxHeaderBytes + 4 - m_buffer.size());
            if (m_buffer.isEmpty())
                return;
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (!m_headStarted) {
                m_headStarted = true;
                // (A head that came whole needs no limit of its own.)
                if (end < 0)
                    m_timer.start(limits().headTimeoutMs);
            }
            if (end < 0 || end > kMaxHeaderBytes) {
                if (end > kMaxHeaderBytes || m_buffer.size() > kMaxHeaderBytes)
                    refuse(plainError(431, "request headers too large"));
                return;
            }
            const QByteArray head = m_buffer.left(end);
            m_rawHead = m_buffer.left(end + 4);
            m_buffer.remove(0, end + 4);
            onHead(head);
            return;
        }
        if (m_state == State::Body)
            readBody();
    }

    void onHead(const QByteArray& head) {
        if (const auto refusal = parseHead(head)) {
            refuse(*refusal);
            return;
        }
        m_request.peer = m_peer;
        // Websocket upgrades leave this connection once checked.
        if (m_request.header("upgrade").toLower() == "websocket") {
            if (const HttpServer::UpgradeRoute* upgrade = m_server->findUpgrade(m_request.path)) {
                handOver(*upgrade);
                return;
            }
        }
        m_route = m_server->findRoute(m_request.path);
        // Credentials first, then the size: nothing of the body is read before both pass.
        if (m_route && m_route->check) {
            std::optional<HttpResponse> refusal;
            try {
                refusal = m_route->check(m_request);
            } catch (...) {
                refusal = plainError(500, "Unexpected server failure");
            }
            if (refusal) {
                refuse(*refusal);
                return;
            }
        }
        HttpServer::BodyPlan plan{1024 * 1024, false};
        if (m_route && m_route->plan)
            plan = m_route->plan(m_request);
        if (m_contentLength > plan.limit) {
            refuse(plainError(413, "Payload Too Large"));
            return;
        }
        if (plan.spool && m_contentLength > 0 && !openSpool()) {
            refuse(plainError(500, "Unexpected server failure"));
            return;
        }
        if (!plan.spool && m_contentLength > kSmallTransfer) {
            if (!m_server->reserve(m_server->m_heldBodies, m_server->m_limits.maxHeldBodies, m_contentLength)) {
                refuse(plainError(503, "the server holds too many unfinished bodies; try again later"));
                return;
            }
            m_bodyReserved = m_contentLength;
            m_request.body.reserve(m_contentLength);
        }
        if (m_contentLength > m_buffer.size() && m_request.header("expect").toLower() == "100-continue")
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        m_received = 0;
        m_state = State::Body;
        m_timer.start(limits().idleTimeoutMs);
        readBody();
    }

    std::optional<HttpResponse> parseHead(const QByteArray& head) {
        m_contentLength = 0;
        const QList<QByteArray> lines = head.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // Every line ends in CRLF; the last one's was cut off with the blank line.
            if (i + 1 < lines.size() && !lines[i].endsWith('\r'))
                return plainError(400, "malformed request: lines must end with CRLF");
        }
        auto line = [&](qsizetype i) { return lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i]; };
        const QList<QByteArray> requestLine = line(0).split(' ');
        if (requestLine.size() != 3 || !isToken(requestLine[0]) ||
            (requestLine[2] != "HTTP/1.1" && requestLine[2] != "HTTP/1.0") || !isCleanValue(requestLine[1]) ||
            !(requestLine[1].startsWith('/') || requestLine[1] == "*"))
            return plainError(400, "malformed request line");
        m_request = HttpRequest();
        m_request.method = requestLine[0];
        m_http10 = requestLine[2] == "HTTP/1.0";
        const QByteArray target = requestLine[1];
        const qsizetype q = target.indexOf('?');
        const QByteArray rawPath = q < 0 ? target : target.left(q);
        m_request.rawQuery = q < 0 ? QByteArray() : target.mid(q + 1);
        m_request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(rawPath));
        m_request.query = parseQueryString(m_request.rawQuery);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray text = line(i);
            if (text.isEmpty())
                return plainError(400, "malformed header");
            if (text.startsWith(' ') || text.startsWith('\t'))
                return plainError(400, "folded header lines are not accepted");
            const qsizetype colon = text.indexOf(':');
            if (colon <= 0 || !isToken(text.left(colon)))
                return plainError(400, "malformed header");
            const QByteArray value = text.mid(colon + 1).trimmed();
            if (!isCleanValue(value))
                return plainError(400, "control characters in a header value");
            m_request.headers.append({text.left(colon).toLower(), value});
        }
        if (!m_request.header("transfer-encoding").isEmpty())
            return plainError(411, "a Content-Length is required");
        // One length, plain digits: a second, different one, or a sign, is
        // how requests get smuggled past a proxy.
        m_contentLength = 0;
        std::optional<qint64> length;
        for (const QByteArray& values : m_request.headerValues("content-length")) {
            for (const QByteArray& raw : values.split(',')) {
                const QByteArray text = raw.trimmed();
                bool ok = !text.isEmpty() && text.size() <= 19 &&
                          std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
                const qint64 value = ok ? text.toLongLong(&ok) : -1;
                if (!ok)
                    return plainError(400, "malformed Content-Length");
                if (length && *length != value)
                    return plainError(400, "conflicting Content-Length headers");
                length = value;
            }
        }
        m_contentLength = length.value_or(0);
        return std::nullopt;
    }

    bool openSpool() {
        QDir().mkpath(limits().spoolDir);
        m_spool = std::make_unique<QFile>(limits().spoolDir + '/' + QString::fromLatin1(randomBytes(12).toHex()));
        if (!m_spool->open(QIODevice::WriteOnly)) {
            m_spool.reset();
            return false;
        }
        return true;
    }

    void dropSpool() {
        if (!m_spool)
            return;
        m_spool->close();
        m_spool->remove();
        m_spool.reset();
    }

    void readBody() {
        const qint64 wanted = m_contentLength - m_received;
        if (wanted > 0) {
            QByteArray chunk = m_buffer.left(wanted);
            m_buffer.remove(0, chunk.size());
            if (chunk.size() < wanted)
                chunk += m_socket->read(wanted - chunk.size());
            if (!chunk.isEmpty()) {
                m_received += chunk.size();
                m_timer.start(limits().idleTimeoutMs);
                if (m_spool) {
                    if (m_spool->write(chunk) != chunk.size()) {
                        dropSpool();
                        refuse(plainError(500, "Unexpected server failure"));
                        return;
                    }
                } else {
                    m_request.body += chunk;
                }
            }
        }
        if (m_received < m_contentLength)
            return;
        m_request.bodySize = m_contentLength;
        if (m_spool) {
            m_spool->close();
            m_request.bodyFile = m_spool->fileName();
            m_spool.reset(); // the handler owns the file now
        }
        dispatch();
    }

    void dispatch() {
        m_state = State::Handling;
        m_timer.stop();
        const QByteArray connection = m_request.header("connection").toLower();
        m_closeAfter = connection == "close" || (m_http10 && connection != "keep-alive");
        m_headRequest = m_request.method == "HEAD";
        if (!m_route) {
            HttpResponse response = m_server->m_fallback ? m_server->m_fallback(m_request)
                                                         : plainError(404, "no Route matched with those values");
            respond(std::move(response));
            return;
        }
        m_cancel = std::make_shared<PgCancelToken>();
        QPointer<HttpConnection> self(this);
        const quint64 serial = ++m_serial;
        HttpServer::Responder reply = [self, serial, loop = QPointer<QObject>(m_loop)](HttpResponse response) {
            if (!loop)
                return; // the server has closed
            auto deliver = [self, serial](HttpResponse response) {
                // Dropped if the client has gone.
                if (self && self->m_state == State::Handling && self->m_serial == serial)
                    self->respond(std::move(response));
            };
            // An answer from the connection's own loop goes out at once, unless
            // the handler is still being called (the next request would be
            // read inside it).
            if (QThread::currentThread() == loop->thread() && !(self && self->m_dispatching)) {
                deliver(std::move(response));
                return;
            }
            QMetaObject::invokeMethod(
                loop, [deliver, response = std::move(response)]() mutable { deliver(std::move(response)); },
                Qt::QueuedConnection);
        };
        m_dispatching = true;
        try {
            m_route->handler(std::move(m_request), m_cancel, std::move(reply));
        } catch (...) {
            m_dispatching = false;
            respond(plainError(500, "Unexpected server failure"));
            return;
        }
        m_dispatching = false;
    }

    // --- writing --------------------------------------------------------

    void respond(HttpResponse response) {
        m_cancel.reset();
        m_request = HttpRequest();
        releaseBody();
        writeResponse(response, m_closeAfter);
    }

    // Sends an answer without reading the request's body (or what is left of
    // it). A small body is read and dropped, so the connection goes on.
    void refuse(const HttpResponse& response) {
        dropSpool();
        releaseBody();
        m_request.body = QByteArray();
        const qint64 left = m_contentLength - m_received;
        m_contentLength = 0;
        if (left > 0 && left <= kDrainLimit && m_state != State::Closed) {
            m_drain = left;
            m_pendingRefusal = response;
            m_state = State::Draining;
            drainThenRefuse();
            return;
        }
        writeResponse(response, true, left > 0);
    }

    void drainThenRefuse() {
        const qint64 fromBuffer = std::min<qint64>(m_drain, m_buffer.size());
        m_buffer.remove(0, fromBuffer);
        m_drain -= fromBuffer;
        while (m_drain > 0) {
            const QByteArray chunk = m_socket->read(std::min<qint64>(m_drain, 64 * 1024));
            if (chunk.isEmpty())
                break;
            m_drain -= chunk.size();
        }
        if (m_drain > 0) {
            m_timer.start(limits().idleTimeoutMs); // come back when more arrives
            return;
        }
        const HttpResponse response = *m_pendingRefusal;
        m_pendingRefusal.reset();
        m_contentLength = 0;
        m_received = 0;
        const QByteArray connection = m_request.header("connection").toLower();
        writeResponse(response, connection == "close" || m_http10);
    }

    void writeResponse(const HttpResponse& response, bool close, bool linger = false) {
        if (m_state == State::Closed)
            return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        bool hasLength = false;
        for (const auto& [name, value] : response.headers) {
            // Nothing a handler puts in a header may start another one.
            if (!isToken(name) || !isCleanValue(value))
                continue;
            out += name + ": " + value + "\r\n";
            hasLength = hasLength || name.compare("content-length", Qt::CaseInsensitive) == 0;
        }
        const bool fromFile = response.file != nullptr;
        if (!hasLength)
            out += "Content-Length: " +
                   QByteArray::number(fromFile ? response.fileLength : response.body.size()) + "\r\n";
        // No answer is ever rendered as anything but its declared type.
        out += "X-Content-Type-Options: nosniff\r\n";
        if (close)
            out += "Connection: close\r\n";
        out += "\r\n";
        const bool head = m_headRequest;
        m_headRequest = false;
        // A large answer waits here, not in the socket, and goes out as the
        // client takes it; past the server's budget for such answers, the
        // client is told to come back.
        releaseAnswer();
        m_answer.clear();
        m_answerOwner.reset();
        m_answerPos = 0;
        if (!head && !fromFile) {
            if (response.body.size() <= kSmallTransfer) {
                out += response.body;
            } else if (m_server->reserve(m_server->m_heldAnswers, m_server->m_limits.maxHeldAnswers,
                                         response.body.size())) {
                m_answerReserved = response.body.size();
                m_answer = response.body;
                m_answerOwner = response.bodyOwner;
            } else {
                writeResponse(plainError(503, "the server holds too many unread answers; try again later"), close,
                              linger);
                return;
            }
        }
        m_socket->write(out);
        // Out now, not on the loop's next turn: the answer is complete.
        m_socket->flush();
        m_closeAfterWrite = close;
        m_lingerAfterWrite = linger;
        m_file.reset();
        m_fileLeft = 0;
        if (!head && fromFile && response.fileLength > 0) {
            m_file = response.file;
            m_filePos = response.fileOffset;
            m_fileLeft = response.fileLength;
        }
        m_state = State::Writing;
        m_timer.start(limits().idleTimeoutMs);
        onBytesWritten();
    }

    void onBytesWritten() {
        if (m_state != State::Writing)
            return;
        m_timer.start(limits().idleTimeoutMs);
        while (m_answerPos < m_answer.size() && m_socket->bytesToWrite() < kWriteBacklog) {
            const qint64 n = std::min<qint64>(m_answer.size() - m_answerPos, kFileChunk);
            m_socket->write(m_answer.constData() + m_answerPos, n);
            m_answerPos += n;
        }
        if (m_answerPos < m_answer.size())
            return;
        if (!m_answer.isEmpty()) {
            m_answer.clear();
            m_answerOwner.reset();
            m_answerPos = 0;
            releaseAnswer();
        }
        while (m_file && m_fileLeft > 0 && m_socket->bytesToWrite() < kWriteBacklog) {
            QByteArray chunk(std::min(m_fileLeft, kFileChunk), Qt::Uninitialized);
            const ssize_t n = ::pread(m_file->fd, chunk.data(), size_t(chunk.size()), off_t(m_filePos));
            if (n <= 0) {
                // The promised length cannot be kept.
                m_file.reset();
                m_fileLeft = 0;
                closeNow();
                return;
            }
            chunk.truncate(n);
            m_filePos += n;
            m_fileLeft -= n;
            m_socket->write(chunk);
        }
        if (m_fileLeft > 0 || m_socket->bytesToWrite() > 0)
            return;
        m_file.reset();
        if (m_lingerAfterWrite) {
            // Stop sending, but keep reading a while, so the client is not
            // reset while it still sends and sees the answer.
            m_state = State::Lingering;
            ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
            m_socket->readAll();
            m_lingerClock.start();
            m_timer.start(kLingerMs);
            return;
        }
        if (m_closeAfterWrite) {
            m_state = State::Closed;
            m_socket->disconnectFromHost();
            return;
        }
        waitForRequest();
    }

    // --- the rest -------------------------------------------------------

    void onTimeout() {
        switch (m_state) {
        case State::Head:
            if (m_headStarted)
                writeResponse(plainError(408, "the request head did not arrive in time"), true, true);
            else
                closeNow(); // idle
            break;
        case State::Body:
            writeResponse(plainError(408, "the request body stalled"), true, true);
            break;
        case State::Handling:
            break;
        case State::Draining:
        case State::Writing:
        case State::Lingering:
        case State::Closed:
            closeNow();
            break;
        }
    }

    void releaseBody() {
        if (m_bodyReserved > 0)
            m_server->m_heldBodies -= m_bodyReserved;
        m_bodyReserved = 0;
    }

    void releaseAnswer() {
        if (m_answerReserved > 0)
            m_server->m_heldAnswers -= m_answerReserved;
        m_answerReserved = 0;
    }

    void closeNow() {
        m_state = State::Closed;
        m_timer.stop();
        m_socket->abort();
    }

    void onDisconnected() {
        // A request still being worked on is of no use to anyone now.
        if (m_cancel)
            m_cancel->cancel();
        m_state = State::Closed;
        m_timer.stop();
        m_socket->deleteLater();
    }

    // Refuses the upgrade, or hands the socket over with the request's bytes
    // put back, since the websocket server reads the handshake itself.
    void handOver(const HttpServer::UpgradeRoute& upgrade) {
        if (m_request.method != "GET" || m_request.header("sec-websocket-key").isEmpty()) {
            refuse(plainError(400, "a websocket upgrade needs GET and a Sec-WebSocket-Key"));
            return;
        }
        std::optional<HttpResponse> refusal;
        try {
            if (upgrade.check)
                refusal = upgrade.check(m_request);
        } catch (...) {
            refusal = plainError(500, "Unexpected server failure");
        }
        if (refusal) {
            refuse(*refusal);
            return;
        }
        const QByteArray unread = m_rawHead + m_buffer;
        for (qsizetype i = unread.size() - 1; i >= 0; --i)
            m_socket->ungetChar(unread[i]);
        m_state = State::Closed;
        m_timer.stop();
        QTcpSocket* socket = m_socket;
        socket->disconnect(this);
        setParent(nullptr);
        deleteLater();
        // Websocket traffic is the websocket server's to bound.
        socket->setReadBufferSize(0);
        socket->setParent(nullptr);
        if (socket->thread() == m_server->thread()) {
            upgrade.accept(socket);
            return;
        }
        // This runs inside the socket's own read notification, and the
        // socket still tends its notifiers when the notification returns:
        // moved now, that would happen from the wrong thread and could leave
        // the socket deaf on its new one. It moves once that has finished.
        // The loops end before the server, so the server is still there then.
        QMetaObject::invokeMethod(
            socket,
            [server = m_server, accept = upgrade.accept, socket] {
                socket->moveToThread(server->thread());
                QMetaObject::invokeMethod(server, [accept, socket] { accept(socket); }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }

    QTcpSocket* m_socket;
    HttpServer* m_server;
    QObject* m_loop; // lives on this connection's thread as long as the server
    bool m_dispatching = false; // inside the route's handler
    QString m_peer;
    TimeLimit m_timer{[this] { onTimeout(); }};
    State m_state = State::Head;
    bool m_headStarted = false;
    QByteArray m_rawHead;
    QByteArray m_buffer;
    HttpRequest m_request;
    const HttpServer::Route* m_route = nullptr;
    bool m_http10 = false;
    bool m_closeAfter = false;
    bool m_headRequest = false;
    qint64 m_contentLength = 0;
    qint64 m_received = 0;
    qint64 m_drain = 0;
    std::optional<HttpResponse> m_pendingRefusal;
    std::unique_ptr<QFile> m_spool;
    std::shared_ptr<PgCancelToken> m_cancel;
    quint64 m_serial = 0;
    std::shared_ptr<OpenFile> m_file;
    qint64 m_filePos = 0;
    qint64 m_fileLeft = 0;
    bool m_closeAfterWrite = false;
    bool m_lingerAfterWrite = false;
    QElapsedTimer m_lingerClock;
    qint64 m_bodyReserved = 0;   // of the server's budget for bodies
    QByteArray m_answer;         // a large answer not yet handed to the socket
    std::shared_ptr<const void> m_answerOwner; // what holds its bytes, when it is no copy
    qint64 m_answerPos = 0;
    qint64 m_answerReserved = 0; // of the server's budget for answers

    friend class HttpServer;
};

OpenFile::~OpenFile() {
    if (fd >= 0)
        ::close(fd);
}

QByteArray HttpRequest::header(const QByteArray& lowerName) const {
    for (const auto& [name, value] : headers)
        if (name == lowerName)
            return value;
    return {};
}

QList<QByteArray> HttpRequest::headerValues(const QByteArray& lowerName) const {
    QList<QByteArray> values;
    for (const auto& [name, value] : headers)
        if (name == lowerName)
            values.append(value);
    return values;
}

QString HttpRequest::queryValue(const QString& key) const {
    for (const auto& [k, v] : query)
        if (k == key)
            return v;
    return {};
}

bool HttpRequest::hasQuery(const QString& key) const {
    for (const auto& pair : query)
        if (pair.first == key)
            return true;
    return false;
}

void HttpResponse::setHeader(const QByteArray& name, const QByteArray& value) {
    for (auto& pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0) {
            pair.second = value;
            return;
        }
    }
    headers.append({name, value});
}

HttpResponse HttpResponse::json(int status, const QByteArray& body) {
    HttpResponse response;
    response.status = status;
    response.body = body;
    response.setHeader("Content-Type", "application/json; charset=utf-8");
    return response;
}

QList<QPair<QString, QString>> parseQueryString(const QByteArray& raw) {
    QList<QPair<QString, QString>> pairs;
    for (const QByteArray& part : raw.split('&')) {
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf('=');
        if (eq < 0)
            pairs.append({decodeComponent(part), QString()});
        else
            pairs.append({decodeComponent(part.left(eq)), decodeComponent(part.mid(eq + 1))});
    }
    return pairs;
}

namespace {
thread_local QObject* t_loopContext = nullptr;
} // namespace

QObject* HttpServer::loopContext() { return t_loopContext; }

// One event loop: a thread, and an object on it that owns the sockets it serves.
struct HttpServer::EventLoop {
    QThread thread;
    QObject* home = nullptr;
};

HttpServer::HttpServer(QObject* parent)
    : QObject(parent), m_server(std::make_unique<Acceptor>([this](qintptr descriptor) { onIncoming(descriptor); })) {}

HttpServer::~HttpServer() { close(); }

void HttpServer::close() {
    m_server->close();
    // Each loop's sockets (and its own objects) go on their own thread, then
    // the thread ends.
    for (const auto& loop : m_loops) {
        QMetaObject::invokeMethod(loop->home, [home = loop->home] { delete home; }, Qt::BlockingQueuedConnection);
        loop->thread.quit();
        loop->thread.wait();
    }
    m_loops.clear();
}

quint16 HttpServer::port() const { return m_server->serverPort(); }

bool HttpServer::reserve(std::atomic<qint64>& held, qint64 cap, qint64 bytes) {
    qint64 now = held.load();
    do {
        if (now + bytes > cap)
            return false;
    } while (!held.compare_exchange_weak(now, now + bytes));
    return true;
}

int HttpServer::connectionCount() const {
    std::lock_guard lock(m_counts->mutex);
    return m_counts->connections;
}

void HttpServer::route(Route route) { m_routes.append(std::move(route)); }

void HttpServer::routeUpgrade(const QString& prefix, UpgradeCheck check, UpgradeAccept accept) {
    m_upgrades.append({prefix, std::move(check), std::move(accept)});
}

bool HttpServer::listen(quint16 port) {
    if (!m_server->listen(QHostAddress::LocalHost, port))
        return false;
    for (int i = 0; i < std::max(1, m_limits.loops); ++i) {
        auto loop = std::make_unique<EventLoop>();
        loop->home = new QObject;
        loop->home->moveToThread(&loop->thread);
        loop->thread.setObjectName(QStringLiteral("http-loop-%1").arg(i));
        loop->thread.start();
        if (m_loopSetup) {
            QMetaObject::invokeMethod(
                loop->home,
                [this, home = loop->home] {
                    t_loopContext = m_loopSetup();
                    if (t_loopContext)
                        t_loopContext->setParent(home);
                },
                Qt::BlockingQueuedConnection);
        }
        m_loops.push_back(std::move(loop));
    }
    return true;
}

const HttpServer::Route* HttpServer::findRoute(const QString& path) const {
    for (const Route& route : m_routes)
        if (path == route.prefix || path.startsWith(route.prefix + QLatin1Char('/')))
            return &route;
    return nullptr;
}

const HttpServer::UpgradeRoute* HttpServer::findUpgrade(const QString& path) const {
    for (const UpgradeRoute& upgrade : m_upgrades)
        if (path == upgrade.prefix || path.startsWith(upgrade.prefix + QLatin1Char('/')))
            return &upgrade;
    return nullptr;
}

void HttpServer::Counts::release(const QString& peerKey) {
    std::lock_guard lock(mutex);
    --connections;
    auto it = perPeer.find(peerKey);
    if (it != perPeer.end() && --*it <= 0)
        perPeer.erase(it);
}

void HttpServer::onIncoming(qintptr descriptor) {
    const int fd = int(descriptor);
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    QHostAddress peerAddress;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        peerAddress.setAddress(reinterpret_cast<const sockaddr*>(&address));
    const QString peer = peerAddress.toString();
    const QString peerKey = peerKeyOf(peerAddress);
    {
        std::lock_guard lock(m_counts->mutex);
        int& ofPeer = m_counts->perPeer[peerKey];
        if (ofPeer >= m_limits.maxPerPeer || m_counts->connections >= m_limits.maxConnections) {
            if (ofPeer == 0)
                m_counts->perPeer.remove(peerKey);
            static const char refusal[] = "HTTP/1.1 429 Too Many Requests\r\nContent-Length: 0\r\nX-Content-Type-Options: nosniff\r\n"
                                          "Connection: close\r\n\r\n";
            [[maybe_unused]] const ssize_t sent = ::send(fd, refusal, sizeof refusal - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            ::shutdown(fd, SHUT_WR);
            ::close(fd);
            return;
        }
        ++ofPeer;
        ++m_counts->connections;
    }
    if (m_loops.empty()) { // closed meanwhile
        ::close(fd);
        m_counts->release(peerKey);
        return;
    }
    // Round robin: each loop gets its share of the connections.
    QObject* home = m_loops[m_nextLoop++ % m_loops.size()]->home;
    QMetaObject::invokeMethod(
        home,
        [this, home, fd, peer, peerKey] {
            auto* socket = new QTcpSocket(home);
            if (!socket->setSocketDescriptor(fd)) {
                ::close(fd);
                delete socket;
                m_counts->release(peerKey);
                return;
            }
            // The count follows the socket, also after a websocket upgrade.
            // (A socket handed over may outlive the server: the counts stay
            // as long as a socket that needs them.)
            new ConnectionSlot(socket, [counts = m_counts, peerKey] { counts->release(peerKey); });
            // Answers go out as one write each; never hold one back for an
            // acknowledgement of the last.
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            new HttpConnection(socket, this, home, peer);
        },
        Qt::QueuedConnection);
}

} // namespace backend
