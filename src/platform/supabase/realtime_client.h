#pragma once
// The realtime part of the backend client: one websocket per client to
// `/realtime/v1/websocket` (Phoenix channels, JSON frames of vsn 1.0.0),
// opened when the first channel joins. It sends a heartbeat on the topic
// "phoenix", reconnects with backoff when the socket drops and then joins
// every channel again with the current access token; each new access token
// is pushed to the joined channels.

#include "platform/supabase/realtime_channel.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>

class QWebSocket;

namespace supa {

class SupabaseClient;
struct AuthState;

class RealtimeClient : public QObject {
    Q_OBJECT
public:
    explicit RealtimeClient(SupabaseClient* client);
    ~RealtimeClient() override;

    // A new channel on topic "realtime:<name>"; it joins on subscribe().
    std::shared_ptr<RealtimeChannel> channel(const QString& name);

    bool isConnected() const;
    // The websocket address, with the project key and the serialiser version.
    QUrl endpointUrl() const;
    // The token joins carry: the session's access token, else the project key.
    QString accessToken() const;

    // Timings (defaults: heartbeat 25 s, reconnect and rejoin after 1, 2, 5,
    // then 10 s, pushes time out after 10 s).
    void setHeartbeatInterval(std::chrono::milliseconds interval);
    void setReconnectDelays(QList<std::chrono::milliseconds> delays);
    void setPushTimeout(std::chrono::milliseconds timeout);
    std::chrono::milliseconds pushTimeout() const { return m_pushTimeout; }
    std::chrono::milliseconds backoff(int attempt) const;

Q_SIGNALS:
    void connectionChanged(bool connected);

private:
    friend class RealtimeChannel;
    QString nextRef();
    void push(const QString& topic, const QString& event, const QJsonObject& payload, const QString& ref,
              const QString& joinRef);
    void ensureConnected();
    void forget(RealtimeChannel* channel);

    void open();
    void onStateChanged();
    void onText(const QString& text);
    void onHeartbeat();
    void onAuthChanged(const AuthState& state);

    SupabaseClient* m_client;
    QWebSocket* m_socket;
    QList<RealtimeChannel*> m_channels;
    QTimer m_heartbeat;
    QTimer m_reconnect;
    QString m_pendingHeartbeat;
    quint64 m_ref = 0;
    int m_reconnectAttempt = 0;
    bool m_open = false;
    QString m_announcedToken;
    QList<std::chrono::milliseconds> m_delays;
    std::chrono::milliseconds m_pushTimeout{10000};
};

} // namespace supa
