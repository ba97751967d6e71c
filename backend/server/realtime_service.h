#pragma once
// `/realtime/v1/websocket`: Phoenix channels (JSON frames, vsn 1.0.0) with
// `postgres_changes` bindings. Row changes come from the database with
// LISTEN/NOTIFY (the trigger of the realtime migration sends table, change
// type and primary key); each one is read again under every subscriber's
// role and claims, so a subscriber gets only rows its row security lets it
// read, in the shape the hosted service sends.

#include "server/http_server.h"
#include "server/pg.h"
#include "server/settings.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>

class QSocketNotifier;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;
struct pg_conn;

namespace backend {

class RealtimeService : public QObject {
    Q_OBJECT
public:
    RealtimeService(PgConnection& db, const Settings& settings, QObject* parent = nullptr);
    ~RealtimeService() override;

    // Opens the listening database connection; false with `error` set when
    // the database refuses.
    bool start(QString* error);

    // Before the handshake (the API key was checked already): refuses
    // serialisations other than vsn 1.0.0.
    std::optional<HttpResponse> checkUpgrade(const HttpRequest& request) const;
    // Takes over an upgrade request's socket.
    void accept(QTcpSocket* socket);

    // Clients connected now (for tests of the server's bookkeeping).
    int clientCount() const { return int(m_clients.size()); }

private:
    struct Filter {
        QString column;
        QString op;      // eq neq lt lte gt gte in
        QStringList values;
    };
    struct Binding {
        qint64 id = 0;
        QString event;   // "*", "INSERT", "UPDATE", "DELETE"
        QString schema;
        QString table;   // "*" for every table of the schema
        std::optional<Filter> filter;
        bool active = false; // checked against the catalogue
    };
    struct Channel {
        QString topic;
        QString joinRef;
        QList<Binding> bindings;
        QByteArray role;
        QByteArray claims;
        qint64 expiresAt = 0;
        std::unique_ptr<QTimer> expiry;
    };
    struct Client {
        QWebSocket* socket = nullptr;
        QByteArray apiKey;
        std::map<QString, std::unique_ptr<Channel>> channels;
        std::unique_ptr<QTimer> idle;
    };
    struct Change;

    void onNewConnection();
    void onFrame(Client* client, const QString& text);
    void dropClient(QWebSocket* socket);
    void join(Client* client, const QString& topic, const QJsonObject& payload, const QString& ref,
              const QString& joinRef);
    void leave(Client* client, const QString& topic, const QString& ref);
    void refreshToken(Client* client, Channel* channel, const QJsonObject& payload);
    void closeChannel(Client* client, QString topic, const QString& message);
    // Sets the channel's role and claims from `token`; the refusal text otherwise.
    std::optional<QString> authorize(Channel* channel, const QByteArray& token, Client* client);
    // Checks the binding against the catalogue under the channel's role; the
    // error text when it cannot be served.
    std::optional<QString> checkBinding(const Channel& channel, const Binding& binding);
    void send(Client* client, const QString& topic, const QString& event, const QByteArray& payload,
              const QString& ref);

    void connectListener();
    void onNotification();
    void dispatch(const Change& change);
    // The change as the channel's role sees it; nothing when it may not see it.
    std::optional<QByteArray> changeFor(const Channel& channel, const QList<const Binding*>& bindings,
                                        const Change& change, QList<qint64>* ids);
    QByteArray columnsFor(const QByteArray& role, const Change& change);

    PgConnection& m_db;
    const Settings& m_settings;
    QWebSocketServer* m_server;
    std::map<QWebSocket*, std::unique_ptr<Client>> m_clients;

    pg_conn* m_listener = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_reconnect;
};

} // namespace backend
