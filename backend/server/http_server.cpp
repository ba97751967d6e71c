#include "server/http_server.h"

#include <QTcpSocket>
#include <QUrl>

#include <algorithm>

namespace backend {

namespace {

constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

QByteArray reasonPhrase(int status) {
    switch (status) {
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
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QString decodeComponent(QByteArray part) {
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

// One client connection: collects bytes until a whole request is there,
// answers it, and keeps the connection for the next one unless told not to.
class Connection : public QObject {
public:
    using FindRoute = std::function<std::pair<qint64, HttpServer::Handler>(const QString&)>;

    Connection(QTcpSocket* socket, FindRoute findRoute)
        : QObject(socket), m_socket(socket), m_findRoute(std::move(findRoute)) {
        connect(socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    using FindUpgrade = std::function<std::pair<HttpServer::UpgradeCheck, HttpServer::UpgradeAccept>(const QString&)>;
    void setUpgradeLookup(FindUpgrade findUpgrade) { m_findUpgrade = std::move(findUpgrade); }

private:
    void onReadyRead() {
        m_buffer += m_socket->readAll();
        while (processOne()) {
        }
    }

    // Returns true when a request was answered and more may follow.
    bool processOne() {
        if (m_closing)
            return false;
        if (m_discarding > 0) {
            // An oversized body is read and dropped, so the client sees the
            // answer rather than a connection torn down mid-upload.
            const qint64 drop = std::min<qint64>(m_discarding, m_buffer.size());
            m_buffer.remove(0, drop);
            m_discarding -= drop;
            if (m_discarding > 0)
                return false;
            fail(413, "Payload Too Large");
            return false;
        }
        if (!m_haveHead) {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                if (m_buffer.size() > kMaxHeaderBytes)
                    fail(431, "request headers too large");
                return false;
            }
            if (end > kMaxHeaderBytes) {
                fail(431, "request headers too large");
                return false;
            }
            const bool ok = parseHead(m_buffer.left(end));
            m_rawHead = m_buffer.left(end + 4);
            m_buffer.remove(0, end + 4);
            if (!ok)
                return m_discarding > 0;
            m_haveHead = true;
            if (m_findUpgrade && m_request.header("upgrade").toLower() == "websocket") {
                if (auto [check, accept] = m_findUpgrade(m_request.path); accept) {
                    upgrade(check, accept);
                    return false;
                }
            }
        }
        if (m_buffer.size() < m_contentLength) {
            if (!m_continued && m_request.header("expect").toLower() == "100-continue") {
                m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
                m_continued = true;
            }
            return false;
        }
        m_continued = false;
        m_request.body = m_buffer.left(m_contentLength);
        m_buffer.remove(0, m_contentLength);
        m_haveHead = false;

        HttpResponse response;
        if (m_handler) {
            try {
                response = m_handler(m_request);
            } catch (...) {
                response = HttpResponse::json(500, R"({"message":"Unexpected server failure"})");
            }
        } else {
            response = HttpResponse::json(404, R"({"message":"no Route matched with those values"})");
        }
        const QByteArray connection = m_request.header("connection").toLower();
        const bool close = connection == "close" || (m_http10 && connection != "keep-alive");
        send(response, m_request.method == "HEAD", close);
        m_request = HttpRequest();
        return !close;
    }

    bool parseHead(const QByteArray& head) {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
            fail(400, "malformed request line");
            return false;
        }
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
            const QByteArray line = lines[i].trimmed();
            if (line.isEmpty())
                continue;
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                fail(400, "malformed header");
                return false;
            }
            m_request.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
        }
        if (!m_request.header("transfer-encoding").isEmpty()) {
            fail(411, "a Content-Length is required");
            return false;
        }
        bool ok = true;
        const QByteArray lengthText = m_request.header("content-length");
        m_contentLength = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
        if (!ok || m_contentLength < 0) {
            fail(400, "malformed Content-Length");
            return false;
        }
        const auto [maxBody, handler] = m_findRoute(m_request.path);
        m_handler = handler;
        if (handler && m_contentLength > maxBody) {
            m_discarding = m_contentLength;
            return false;
        }
        return true;
    }

    // Refuses the upgrade, or hands the socket over with the request's bytes
    // put back, since the websocket server reads the handshake itself.
    void upgrade(const HttpServer::UpgradeCheck& check, const HttpServer::UpgradeAccept& accept) {
        std::optional<HttpResponse> refusal;
        try {
            if (check)
                refusal = check(m_request);
        } catch (...) {
            refusal = HttpResponse::json(500, R"({"message":"Unexpected server failure"})");
        }
        if (refusal) {
            send(*refusal, false, true);
            return;
        }
        const QByteArray unread = m_rawHead + m_buffer;
        for (qsizetype i = unread.size() - 1; i >= 0; --i)
            m_socket->ungetChar(unread[i]);
        m_closing = true;
        QTcpSocket* socket = m_socket;
        socket->disconnect(this);
        disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        setParent(nullptr);
        deleteLater();
        accept(socket);
    }

    void fail(int status, const QByteArray& message) {
        send(HttpResponse::json(status, R"({"message":")" + message + "\"}"), false, true);
    }

    void send(const HttpResponse& response, bool head, bool close) {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        bool hasLength = false;
        for (const auto& [name, value] : response.headers) {
            out += name + ": " + value + "\r\n";
            hasLength = hasLength || name.compare("content-length", Qt::CaseInsensitive) == 0;
        }
        if (!hasLength)
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        if (close)
            out += "Connection: close\r\n";
        out += "\r\n";
        if (!head)
            out += response.body;
        m_socket->write(out);
        if (close) {
            m_closing = true;
            m_socket->disconnectFromHost();
        }
    }

    QTcpSocket* m_socket;
    FindRoute m_findRoute;
    FindUpgrade m_findUpgrade;
    QByteArray m_rawHead;
    QByteArray m_buffer;
    HttpRequest m_request;
    HttpServer::Handler m_handler;
    bool m_haveHead = false;
    bool m_closing = false;
    bool m_http10 = false;
    bool m_continued = false;
    qint64 m_contentLength = 0;
    qint64 m_discarding = 0;
};

} // namespace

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

HttpServer::HttpServer(QObject* parent) : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

void HttpServer::route(const QString& prefix, qint64 maxBody, Handler handler) {
    m_routes.append({prefix, maxBody, std::move(handler)});
}

void HttpServer::routeUpgrade(const QString& prefix, UpgradeCheck check, UpgradeAccept accept) {
    m_upgrades.append({prefix, std::move(check), std::move(accept)});
}

bool HttpServer::listen(quint16 port) {
    return m_server.listen(QHostAddress::LocalHost, port);
}

const HttpServer::Route* HttpServer::findRoute(const QString& path) const {
    for (const Route& route : m_routes)
        if (path == route.prefix || path.startsWith(route.prefix + QLatin1Char('/')))
            return &route;
    return nullptr;
}

void HttpServer::onNewConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        auto* connection = new Connection(socket, [this](const QString& path) -> std::pair<qint64, Handler> {
            if (const Route* route = findRoute(path))
                return {route->maxBody, route->handler};
            return {1024 * 1024, m_fallback};
        });
        connection->setUpgradeLookup([this](const QString& path) -> std::pair<UpgradeCheck, UpgradeAccept> {
            for (const UpgradeRoute& upgrade : m_upgrades)
                if (path == upgrade.prefix || path.startsWith(upgrade.prefix + QLatin1Char('/')))
                    return {upgrade.check, upgrade.accept};
            return {};
        });
    }
}

} // namespace backend
