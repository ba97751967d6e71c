#pragma once
// `/realtime/v1/websocket`: Phoenix channels with `postgres_changes`
// bindings, in either of the Phoenix serialisers: vsn 1.0.0 (JSON objects)
// and 2.0.0 (JSON arrays, the official client's default). This part runs on
// the event loop and only handles sockets, frames and tokens; everything
// that needs the database (checking bindings, following row changes and
// reading each one under the subscribers' roles) is the `RealtimeEngine`'s,
// on a thread of its own.
//
// Bounded as the hosted service is: at most 100 channels per socket,
// messages of at most 1 MiB, sockets that stay silent for 60 s are closed,
// and a socket whose reader falls behind by more than 16 MiB is dropped.

#include "server/http_server.h"
#include "server/realtime_engine.h"
#include "server/settings.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>

#include <deque>
#include <map>
#include <memory>
#include <optional>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace backend {

class RealtimeService : public QObject {
    Q_OBJECT
public:
    explicit RealtimeService(const Settings& settings, QObject* parent = nullptr);
    ~RealtimeService() override;

    // Starts the engine's thread and its reading of changes (returns once
    // the starting position is taken).
    void start();

    // Before the handshake (the API key was checked already): refuses
    // serialisations other than vsn 1.0.0 and 2.0.0.
    std::optional<HttpResponse> checkUpgrade(const HttpRequest& request) const;
    // Takes over an upgrade request's socket.
    void accept(QTcpSocket* socket);

    // Clients connected now (for tests of the server's bookkeeping).
    int clientCount() const { return int(m_clients.size()); }

private:
    struct Channel {
        quint64 id = 0; // the engine's name for this join
        QString topic;
        QString joinRef;
        QByteArray role;
        QByteArray claims;
        bool hasBindings = false;
        std::unique_ptr<QTimer> expiry;
        // The join's answer while the engine takes up its bindings: sent
        // once every change committed from then on reaches the channel.
        QByteArray joinReply;
        QString joinReplyRef;
    };
    struct Client {
        QWebSocket* socket = nullptr;
        // The connection under the websocket: frames go to it as bytes
        // encoded once for every client they are the same for.
        QPointer<QTcpSocket> tcp;
        QByteArray apiKey;
        bool arrays = false; // serialiser 2.0.0
        std::map<QString, std::unique_ptr<Channel>> channels;
        std::unique_ptr<QTimer> idle;
    };
    struct Push {
        QString topic;
        QString event;
        QJsonObject payload;
        QString ref;
        QString joinRef;
    };

    void onNewConnection();
    void onFrame(Client* client, const QString& text);
    void dropClient(QWebSocket* socket);
    void join(Client* client, const Push& push);
    void leave(Client* client, const Push& push);
    void refreshToken(Client* client, Channel* channel, const QJsonObject& payload);
    void closeChannel(Client* client, QString topic, const QString& message);
    void forget(Channel& channel);
    // Sets the channel's role and claims from `token`; the refusal text otherwise.
    std::optional<QString> authorize(Client* client, Channel* channel, const QByteArray& token);
    // One message in the client's serialisation; a null ref or join ref is sent as null.
    static QByteArray message(const Client* client, const QString& topic, const QString& event,
                              const QByteArray& payload, const QString& ref, const QString& joinRef);
    void send(Client* client, const QString& topic, const QString& event, const QByteArray& payload,
              const QString& ref, const QString& joinRef);
    // Writes an encoded websocket frame straight to the client's connection.
    void write(Client* client, const QByteArray& frame);
    void onSubscribed(quint64 channel, const QStringList& errors);
    void onDeliveries(const QList<realtime::Delivery>& deliveries);
    void sendSome();

    const Settings& m_settings;
    QWebSocketServer* m_server;
    std::map<QWebSocket*, std::unique_ptr<Client>> m_clients;
    // Connections handed over whose handshake is under way, by peer address and port.
    QHash<QString, QPointer<QTcpSocket>> m_upgrading;
    QHash<quint64, std::pair<Client*, QString>> m_channelsById; // engine id -> client, topic
    quint64 m_nextChannelId = 0;
    std::deque<realtime::Delivery> m_outbox; // frames waiting for their turn, in order

    QThread m_engineThread;
    RealtimeEngine* m_engine = nullptr; // lives on m_engineThread
};

} // namespace backend
