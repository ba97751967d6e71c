/*
 * Serves canned HTTP/1.1 replies on the loopback interface so tests can script a server and
 * inspect what was sent to it. The constructor starts listening at once. Each accepted socket
 * buffers bytes until a full request (headers plus a Content-Length body) has arrived, parses it
 * into an HttpRequest, appends it to the log and hands it to the current handler. The handler's
 * HttpAnswer is written back, after a delay if it asks for one, and the connection is then closed,
 * so a client needs a new connection for every request. Tests read the log through requests() and
 * countPath(), and setHandler can swap the replies between requests.
 */
#pragma once
// A tiny HTTP/1.1 responder on 127.0.0.1 that answers with canned replies and
// records what it was sent. One request per connection.

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

namespace testing_support {

struct HttpRequest {
    QByteArray method;
    QByteArray target;    // path and query as sent
    // The parser lower-cases names, so look up "content-length", not "Content-Length"; a header
    // sent twice keeps only its last value.
    QHash<QByteArray, QByteArray> headers;  // lower-case names
    QByteArray body;

    // Only the decoded path; the query is dropped, so "/a?x=1" and "/a" give the same path.
    QString path() const { return QUrl::fromEncoded(target).path(); }
    // Gives an empty object when the body is not a JSON object.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

struct HttpAnswer {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Milliseconds to wait before writing the reply; zero or less answers at once.
    int delayMs = 0;

    static HttpAnswer json(int status, const QJsonObject& object) {
        return {status, QJsonDocument(object).toJson(QJsonDocument::Compact), {}, 0};
    }
};

class ScriptedServer : public QObject {
public:
    using Handler = std::function<HttpAnswer(const HttpRequest&)>;

    explicit ScriptedServer(Handler handler) : m_handler(std::move(handler)) {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) accept(socket);
        });
        // Port 0 lets the system pick a free port; url() and port() report the one it chose.
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    quint16 port() const { return m_server.serverPort(); }
    void close() { m_server.close(); }
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    const QList<HttpRequest>& requests() const { return m_requests; }
    // Counts logged requests whose path equals path and whose raw target contains queryPart; the
    // default empty queryPart matches every target.
    int countPath(const QString& path, const QByteArray& queryPart = {}) const {
        int n = 0;
        for (const auto& r : m_requests)
            if (r.path() == path && r.target.contains(queryPart)) ++n;
        return n;
    }

private:
    void accept(QTcpSocket* socket) {
        // Shared with the readyRead lambda so bytes from several reads on one connection
        // accumulate in one place.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            // Nothing is parsed until the blank line that ends the headers has arrived; earlier
            // reads only accumulate.
            if (headerEnd < 0) return;
            HttpRequest request;
            // Lines are split on '\n' alone; the trimming below removes the trailing '\r'.
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.first().trimmed().split(' ');
            if (first.size() < 2) return;
            request.method = first.at(0);
            request.target = first.at(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines.at(i).indexOf(':');
                // A line with no colon, or one starting with a colon, is not taken as a header and
                // is skipped.
                if (colon > 0)
                    request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
            }
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            // Waits for the whole body: headers ending at offset 100 with Content-Length 20 need
            // 124 bytes in the buffer.
            if (buffer->size() < headerEnd + 4 + length) return;
            request.body = buffer->mid(headerEnd + 4, length);
            buffer->clear();
            // The request is logged before the handler runs, so the handler already sees it in
            // requests().
            m_requests.append(request);
            const HttpAnswer answer = m_handler(request);
            auto respond = [socket, answer] {
                QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
                bool hasType = false;
                for (const auto& [k, v] : answer.headers) {
                    out += k + ": " + v + "\r\n";
                    if (k.toLower() == "content-type") hasType = true;
                }
                // A JSON Content-Type is added only when the body is not empty and the answer set
                // no content-type of its own, compared case-insensitively.
                if (!hasType && !answer.body.isEmpty()) out += "Content-Type: application/json; charset=utf-8\r\n";
                // Connection: close and disconnectFromHost end the exchange; the disconnected
                // signal then deletes the socket.
                out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
                out += answer.body;
                socket->write(out);
                socket->disconnectFromHost();
            };
            // The socket is the timer's context, so a delayed reply is dropped if the socket is
            // destroyed first.
            if (answer.delayMs > 0) QTimer::singleShot(answer.delayMs, socket, respond);
            else respond();
        });
    }

    QTcpServer m_server;
    Handler m_handler;
    QList<HttpRequest> m_requests;
};

} // namespace testing_support
