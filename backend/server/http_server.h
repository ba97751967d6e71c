#pragma once
// A small HTTP/1.1 server over QTcpServer: request parsing with size limits,
// keep-alive, and dispatch to route handlers chosen by path prefix. Handlers
// run on the event loop and answer synchronously.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <optional>

class QTcpSocket;

namespace backend {

struct HttpRequest {
    QByteArray method;
    QString path;                                // percent-decoded, without the query
    QByteArray rawQuery;                         // as sent, after '?'
    QList<QPair<QString, QString>> query;        // decoded pairs in order ('+' is a space)
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased, in order
    QByteArray body;

    QByteArray header(const QByteArray& lowerName) const;
    QList<QByteArray> headerValues(const QByteArray& lowerName) const;
    QString queryValue(const QString& key) const;
    bool hasQuery(const QString& key) const;
};

struct HttpResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    void setHeader(const QByteArray& name, const QByteArray& value);
    static HttpResponse json(int status, const QByteArray& body);
};

// Splits and decodes a query string ("a=1&b=x+y") into pairs.
QList<QPair<QString, QString>> parseQueryString(const QByteArray& raw);

class HttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    explicit HttpServer(QObject* parent = nullptr);

    // Requests whose path starts with `prefix` go to `handler`; bodies longer
    // than `maxBody` bytes are refused with 413 before they are read.
    void route(const QString& prefix, qint64 maxBody, Handler handler);
    // Answer for paths no route claims.
    void setFallback(Handler handler) { m_fallback = std::move(handler); }

    // Websocket upgrades on paths starting with `prefix`: `check` may refuse
    // with an answer sent before the handshake; otherwise the socket, with the
    // request's bytes put back unread, goes to `accept`, which owns it then.
    using UpgradeCheck = std::function<std::optional<HttpResponse>(const HttpRequest&)>;
    using UpgradeAccept = std::function<void(QTcpSocket*)>;
    void routeUpgrade(const QString& prefix, UpgradeCheck check, UpgradeAccept accept);

    bool listen(quint16 port);
    quint16 port() const { return m_server.serverPort(); }

private:
    struct Route {
        QString prefix;
        qint64 maxBody;
        Handler handler;
    };
    void onNewConnection();
    const Route* findRoute(const QString& path) const;

    QTcpServer m_server;
    QList<Route> m_routes;
    Handler m_fallback;
    struct UpgradeRoute {
        QString prefix;
        UpgradeCheck check;
        UpgradeAccept accept;
    };
    QList<UpgradeRoute> m_upgrades;
};

} // namespace backend
