#pragma once
// The live row stream: the rows of one table that pass a filter, in order and
// cut to a limit, delivered whole after the first select and again after
// every inserted, updated or deleted row.
//
//   auto stream = client.from("locations").stream({"id"})
//                     .eq("employee_id", id).order("timestamp", supa::Desc).limit(1).listen();
//   connect(stream.get(), &supa::RowStream::rowsChanged, this, [](const QList<QJsonObject>& rows) { ... });
//   ...
//   stream->cancel();     // or drop the last reference
//
// How it works: a realtime channel with one binding for every change of the
// table (with the filter) and a REST select with the same filter, order and
// limit. The select runs at once and again each time the channel has
// (re)joined, so nothing changed while the socket was down goes missing;
// changes that arrive while a select runs are applied to its result. Changes
// are applied to the rows by primary key, the rows re-sorted on the order
// column and cut to the limit. When a limit cuts the list, a deleted or
// updated row that was in it is answered by a fresh select, since the row
// that takes its place may not be known here.

#include "platform/supabase/filter.h"
#include "platform/supabase/postgrest.h"
#include "platform/supabase/realtime_channel.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace supa {

class SupabaseClient;
class RowStream;

class StreamQuery {
public:
    StreamQuery(SupabaseClient* client, QString table, QStringList primaryKey);

    // One filter at most (the realtime service takes a single condition);
    // a later call replaces an earlier one.
    [[nodiscard]] StreamQuery eq(const QString& column, const Value& value) const;
    [[nodiscard]] StreamQuery neq(const QString& column, const Value& value) const;
    [[nodiscard]] StreamQuery lt(const QString& column, const Value& value) const;
    [[nodiscard]] StreamQuery lte(const QString& column, const Value& value) const;
    [[nodiscard]] StreamQuery gt(const QString& column, const Value& value) const;
    [[nodiscard]] StreamQuery gte(const QString& column, const Value& value) const;
    [[nodiscard]] StreamQuery in(const QString& column, const QList<Value>& values) const;
    [[nodiscard]] StreamQuery order(const QString& column, SortOrder direction = Asc) const;
    [[nodiscard]] StreamQuery limit(int count) const;

    // Starts the stream. Its first list arrives from the event loop, so
    // connecting to the returned stream right away misses nothing.
    std::shared_ptr<RowStream> listen() const;

    // The realtime filter text of the condition ("employee_id=eq.42"); empty
    // without a filter.
    QString realtimeFilter() const;

private:
    friend class RowStream;
    struct Condition {
        QString column;
        QString op;
        QList<Value> values;
    };
    [[nodiscard]] StreamQuery with(const QString& column, const char* op, const QList<Value>& values) const;
    Query selectQuery() const;

    SupabaseClient* m_client;
    QString m_table;
    QStringList m_primaryKey;
    std::optional<Condition> m_condition;
    QString m_orderColumn;
    SortOrder m_direction = Asc;
    int m_limit = 0;
};

class RowStream : public QObject {
    Q_OBJECT
public:
    ~RowStream() override;

    // Leaves the channel; nothing is delivered afterwards.
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    // The last list delivered.
    const QList<QJsonObject>& rows() const { return m_rows; }

Q_SIGNALS:
    // The whole current list, after the select and after every change.
    void rowsChanged(const QList<QJsonObject>& rows);
    // A failed select, a channel that failed or timed out, or one the service
    // closed. A failed first select also ends the stream; otherwise the
    // stream goes on and catches up once the channel has joined again.
    void failed(const QString& message);

private:
    friend class StreamQuery;
    explicit RowStream(StreamQuery query);
    void start();
    void onStatus(ChannelStatus status, const QString& message);
    void onChange(const PostgresChangePayload& change);
    void refetch();
    QCoro::Task<void> fetch(quint64 generation);
    // Applies a change to m_working; false when only a fresh select can tell
    // the right list.
    bool apply(const PostgresChangePayload& change);
    qsizetype indexOf(const QJsonObject& record) const;
    void sortAndCut();
    void deliver(bool always);

    StreamQuery m_query;
    QPointer<QObject> m_client;  // the SupabaseClient; selects stop once it is gone
    std::shared_ptr<RealtimeChannel> m_channel;
    QList<QJsonObject> m_working;
    QList<QJsonObject> m_rows;
    QList<PostgresChangePayload> m_pending;  // changes that arrived during a select
    quint64 m_generation = 0;
    bool m_fetching = false;
    bool m_delivered = false;
    bool m_cancelled = false;
};

} // namespace supa
