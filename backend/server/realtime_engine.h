#pragma once
// The database side of realtime, on a thread of its own so that no query of
// it ever holds up a request: it checks the bindings of joined channels,
// follows the row changes the realtime migrations record, and works out who
// may see each change.
//
// Changes are read from `app_realtime.changes` after the last position
// delivered, on every NOTIFY wake-up, every few seconds, and after the
// connection to the database comes back (a restart), so none is lost and none
// is delivered twice. The inserted and updated rows of one read are taken per
// table and kind of change, in one call of `app_realtime.visible_rows` for
// all their subscribers: for every group of subscribers that share a role and
// claims, the rows are read under that role and those claims (row-level
// security decides), each distinct binding filter evaluated once in the same
// query. Where the table's read policies look only at the row (see
// `app_realtime.claims_matter`), all subscribers of a role form one group and
// the rows are read once for them, whatever their number.

#include "server/pg.h"
#include "server/settings.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

class QSocketNotifier;
struct pg_conn;

namespace backend {

namespace realtime {

struct Filter {
    QString column;
    QString op; // eq neq lt lte gt gte in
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

// What a channel subscribes to, as the engine keeps it.
struct Subscription {
    QByteArray role;
    QByteArray claims;
    QList<Binding> bindings;
};

// One frame's payload for one channel.
struct Delivery {
    quint64 channel;
    QByteArray payload; // {"ids": [...], "data": {...}}
};

} // namespace realtime

class RealtimeEngine : public QObject {
    Q_OBJECT
public:
    // `subscribed(channel, errors)` tells that a channel's bindings were
    // checked (no errors: it receives changes from now on); `deliver` hands
    // out the frames of one change. Both are called on the engine's thread.
    RealtimeEngine(const Settings& settings, std::function<void(quint64, QStringList)> subscribed,
                   std::function<void(QList<realtime::Delivery>)> deliver);
    ~RealtimeEngine() override;

    // Each runs on the engine's thread (call through a queued invocation).
    void start();
    void subscribe(quint64 channel, realtime::Subscription subscription);
    void reauthorize(quint64 channel, QByteArray role, QByteArray claims);
    void unsubscribe(quint64 channel);

private:
    struct Change {
        qint64 id = 0;
        quint64 xid = 0;
        QString schema;
        QString table;
        QString type;
        QString commitTimestamp;
        QJsonObject key;    // primary key of the new row (INSERT, UPDATE)
        QJsonObject oldKey; // primary key of the old row (UPDATE, DELETE)
    };

    // Subscribers that share a role and claims see the same rows.
    struct Member {
        quint64 channel;
        QList<const realtime::Binding*> bindings; // those the change matches
    };
    struct Group {
        QByteArray role;
        QByteArray claims;
        QList<Member> members;
    };
    using Audience = QList<Group>;

    void connectListener();
    void onNotification();
    void readChanges();
    void markPresent();
    // Hands the changes out, in order; false when the database went away
    // first (then nothing was handed out).
    bool dispatch(const QList<Change>& changes);
    bool dispatchOrThrow(const QList<Change>& changes);
    // Reads the rows of changes of one table and kind for all their
    // subscribers in one call; their frames go to `out` by change id.
    bool readBatch(const QList<const Change*>& batch, QHash<qint64, QList<realtime::Delivery>>& out);
    Audience audienceFor(const QString& schema, const QString& table, const QString& type) const;
    // What a role reads of a table: the `columns` JSON and the names of its
    // selectable columns, and whether its rows depend on the reader's claims.
    struct ReadShape {
        QByteArray columns = "[]";
        QStringList names;
        bool claimsMatter = true;
        bool operator==(const ReadShape& other) const {
            return columns == other.columns && (names.isEmpty() || claimsMatter == other.claimsMatter);
        }
    };
    // The `data` of a change's frames, the same for everyone reading it alike.
    static QByteArray changeData(const Change& change, const QByteArray& columns, const QByteArray& record);
    // Hands `data` to each member with the ids of the bindings it matched;
    // members with the same ids share one payload.
    static void fanOut(const QByteArray& data, const QList<std::pair<quint64, QList<qint64>>>& members,
                       QList<realtime::Delivery>& out);
    // A role's shape of the change's table, read (with those of the other
    // `roles` not known yet, in the same statement) once per read of changes.
    ReadShape shapeFor(const Change& change, const QByteArray& role, const QList<QByteArray>& roles);
    // One statement giving the shapes of a table for several roles (a role
    // that may read nothing of it has no rows).
    static PgStatement shapeStatement(const QString& schema, const QString& table, const QList<QByteArray>& roles);
    static QHash<QByteArray, ReadShape> parseShapes(const PgResult& result);
    // Reads the shapes of the tables a subscription's bindings name for its
    // role, where not known yet, so that the first change of a table is
    // read in one round trip like the next ones.
    void learnShapes(const realtime::Subscription& subscription);
    std::optional<QString> checkBinding(const realtime::Subscription& subscription, const realtime::Binding& binding);
    QList<PgStatement> opening(const QByteArray& role, const QByteArray& claims) const;

    const Settings& m_settings;
    std::function<void(quint64, QStringList)> m_subscribed;
    std::function<void(QList<realtime::Delivery>)> m_deliver;
    PgConnection m_db;
    QHash<quint64, realtime::Subscription> m_subscriptions;

    pg_conn* m_listener = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_reconnect{this}; // children, so they move to the engine's thread with it
    QTimer m_poll{this};
    QTimer m_presence{this};

    // Where reading stands: every transaction below `m_horizon` is
    // delivered; changes at or above it that were delivered are in
    // `m_delivered` (change id -> transaction id).
    std::optional<quint64> m_horizon;
    QHash<qint64, quint64> m_delivered;
    QHash<QString, ReadShape> m_shapes; // per table and role, for one read
    // Per table, the shapes per role its last batch found: a batch is read
    // with them, the shapes read again in the same round trip, and read once
    // more in the rare case they changed meanwhile.
    QHash<QString, QHash<QByteArray, ReadShape>> m_batchShapes;
};

} // namespace backend
