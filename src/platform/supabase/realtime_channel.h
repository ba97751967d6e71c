#pragma once
// One realtime channel: a topic on the client's websocket with handlers for
// row changes. Made by SupabaseClient::channel(name); whoever holds it owns
// the subscription, and dropping the last reference leaves the channel.
// Handlers run on the client's thread; a channel or row stream that outlives
// its client stays silent.
//
//   auto channel = client.channel("messages:" + id);
//   channel->onPostgresChanges(supa::PostgresChangeEvent::Insert, "public", "messages",
//                              "conversation_id=eq." + id,
//                              [](const supa::PostgresChangePayload& change) { ... });
//   channel->subscribe();
//   ...
//   channel->unsubscribe();   // no handler runs after this returns

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

namespace supa {

class RealtimeClient;

enum class PostgresChangeEvent { All, Insert, Update, Delete };

// "*", "INSERT", "UPDATE" or "DELETE".
QString postgresChangeEventText(PostgresChangeEvent event);

// A row change as handed to a handler.
struct PostgresChangePayload {
    QString schema;
    QString table;
    QString commitTimestamp;            // UTC, e.g. "2026-03-18T15:25:46.123Z"
    PostgresChangeEvent eventType = PostgresChangeEvent::Insert;
    QJsonObject newRecord;              // empty for deletes
    QJsonObject oldRecord;              // empty for inserts; the primary key otherwise
    QJsonArray columns;                 // [{"name", "type"}] the subscriber may read
    QJsonValue errors;                  // null, or the service's error texts
};

// What a channel reports to its status handler.
enum class ChannelStatus { Subscribed, TimedOut, Closed, ChannelError };

class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    using ChangeHandler = std::function<void(const PostgresChangePayload&)>;
    using StatusHandler = std::function<void(ChannelStatus status, const QString& message)>;

    ~RealtimeChannel() override;

    // "realtime:" followed by the channel's name.
    const QString& topic() const { return m_topic; }

    // Adds a handler for changes of `table` (in `schema`) of the given kind.
    // `filter` is empty or one condition "column=op.value" with op one of
    // eq, neq, lt, lte, gt, gte, in ("in.(a,b)"). Deletes reach every handler
    // of the table whatever its filter, carrying only the primary key.
    // Handlers added after subscribe() take effect at the next join.
    RealtimeChannel& onPostgresChanges(PostgresChangeEvent event, const QString& schema, const QString& table,
                                       const QString& filter, ChangeHandler handler);

    // Joins the channel; `onStatus` (optional) hears every status change.
    // After a dropped connection the channel joins again by itself.
    RealtimeChannel& subscribe(StatusHandler onStatus = {});

    // Leaves the channel. No handler runs afterwards, not even for changes
    // that had already arrived. A left channel cannot be joined again.
    void unsubscribe();

    // Joined and not left.
    bool isJoined() const { return m_state == State::Joined; }

Q_SIGNALS:
    void statusChanged(supa::ChannelStatus status, const QString& message);

private:
    friend class RealtimeClient;
    RealtimeChannel(RealtimeClient* client, QString topic);

    enum class State { Closed, Joining, Joined, Errored, Left };
    struct Binding {
        PostgresChangeEvent event;
        QString schema;
        QString table;
        QString filter;
        ChangeHandler handler;
        qint64 serverId = -1;
    };

    // Called by the client.
    void sendJoin();
    void onSocketOpen();
    void onSocketLost();
    void onFrame(const QString& event, const QJsonObject& payload, const QString& ref);
    void sendAccessToken(const QString& token);
    bool wantsJoin() const { return m_wanted; }

    void onJoinReply(const QJsonObject& payload);
    void dispatch(const QJsonObject& payload);
    void rejoinLater();
    void report(ChannelStatus status, const QString& message);

    QPointer<RealtimeClient> m_client;
    QString m_topic;
    QList<Binding> m_bindings;
    StatusHandler m_onStatus;
    State m_state = State::Closed;
    bool m_wanted = false;
    QString m_joinRef;
    QTimer m_joinTimer;
    QTimer m_rejoinTimer;
    int m_rejoinAttempt = 0;
};

} // namespace supa
