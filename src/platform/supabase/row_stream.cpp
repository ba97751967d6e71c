/*
 * Keeps a live, ordered, optionally limited copy of the rows of one table that match one
 * StreamQuery: a select fills the list, and row changes arriving on a private realtime channel are
 * folded into it. StreamQuery is a value builder whose methods return changed copies; listen()
 * builds and starts a RowStream. Changes that arrive while a select is in flight are queued and
 * replayed over its result. Each select carries a generation number, and results of older
 * generations or of a cancelled stream are dropped. When the limit makes a change impossible to
 * apply exactly, the stream selects again; listeners hear rowsChanged with the whole list and
 * failed with error texts.
 */
#include "platform/supabase/row_stream.h"

#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/supabase/supabase_client.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace supa {

namespace {

// An element of an `in.(…)` list: quoted when it holds a character the list
// syntax reserves.
QString listItem(const QString& text) {
    // Any whitespace counts as reserved too, and an empty text is always quoted, giving "".
    static const QString reserved = QStringLiteral(",()\"\\ ");
    const bool plain = !text.isEmpty() && std::none_of(text.begin(), text.end(), [](QChar c) {
        return reserved.contains(c) || c.isSpace();
    });
    if (plain) return text;
    QString escaped = text;
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    escaped.replace(QLatin1String("\""), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

// Orders JSON values as the database does for numbers and texts; nulls come
// last in ascending order and first in descending order.
int compareValues(const QJsonValue& a, const QJsonValue& b) {
    // A missing column (undefined) orders like null.
    const bool aNull = a.isNull() || a.isUndefined();
    const bool bNull = b.isNull() || b.isUndefined();
    // Null compares greater than any value, which puts nulls last ascending; the descending
    // comparator inverts this and puts them first.
    if (aNull || bNull) return aNull == bNull ? 0 : (aNull ? 1 : -1);
    if (a.isDouble() && b.isDouble()) return a.toDouble() < b.toDouble() ? -1 : (a.toDouble() > b.toDouble() ? 1 : 0);
    // false orders before true.
    if (a.isBool() && b.isBool()) return int(a.toBool()) - int(b.toBool());
    // Mixed kinds compare by their text forms, so the number 10 orders before the string "9".
    const QString sa = a.isString() ? a.toString() : a.toVariant().toString();
    const QString sb = b.isString() ? b.toString() : b.toVariant().toString();
    return QString::compare(sa, sb, Qt::CaseSensitive);
}

// Numbers each stream's channel, e.g. "public:messages:1" then "public:messages:2", so two streams
// on one table never share a topic.
quint64 g_streamCounter = 0;

} // namespace

// ---------------------------------------------------------------------------

StreamQuery::StreamQuery(SupabaseClient* client, QString table, QStringList primaryKey)
    : m_client(client), m_table(std::move(table)), m_primaryKey(std::move(primaryKey)) {}

// Only one condition is kept: eq("a", 1).gt("b", 2) filters on b alone.
StreamQuery StreamQuery::with(const QString& column, const char* op, const QList<Value>& values) const {
    StreamQuery copy = *this;
    Condition condition;
    condition.column = column;
    condition.op = QString::fromLatin1(op);
    condition.values = values;
    copy.m_condition = condition;
    return copy;
}

StreamQuery StreamQuery::eq(const QString& column, const Value& value) const { return with(column, "eq", {value}); }
StreamQuery StreamQuery::neq(const QString& column, const Value& value) const { return with(column, "neq", {value}); }
StreamQuery StreamQuery::lt(const QString& column, const Value& value) const { return with(column, "lt", {value}); }
StreamQuery StreamQuery::lte(const QString& column, const Value& value) const { return with(column, "lte", {value}); }
StreamQuery StreamQuery::gt(const QString& column, const Value& value) const { return with(column, "gt", {value}); }
StreamQuery StreamQuery::gte(const QString& column, const Value& value) const { return with(column, "gte", {value}); }
StreamQuery StreamQuery::in(const QString& column, const QList<Value>& values) const {
    return with(column, "in", values);
}

StreamQuery StreamQuery::order(const QString& column, SortOrder direction) const {
    StreamQuery copy = *this;
    copy.m_orderColumn = column;
    copy.m_direction = direction;
    return copy;
}

StreamQuery StreamQuery::limit(int count) const {
    StreamQuery copy = *this;
    // A negative count becomes 0, which means no limit.
    copy.m_limit = std::max(0, count);
    return copy;
}

// The same condition in the realtime filter syntax: eq on conversation_id with text 42 gives
// "conversation_id=eq.42", and in on id with texts a and "b c" gives id=in.(a,"b c").
QString StreamQuery::realtimeFilter() const {
    if (!m_condition) return {};
    const Condition& c = *m_condition;
    if (c.op == QLatin1String("in")) {
        QStringList items;
        for (const Value& v : c.values) items.append(listItem(v.text()));
        return c.column + QStringLiteral("=in.(") + items.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    // A condition without values yields the text of an empty value.
    return c.column + QLatin1Char('=') + c.op + QLatin1Char('.') + c.values.value(0, Value(QString())).text();
}

// Mirrors the realtime filter plus ordering and limit, so the select and the change feed describe
// the same rows; any op not listed here, "in" included, goes to in().
Query StreamQuery::selectQuery() const {
    Query query = m_client->from(m_table).select();
    if (m_condition) {
        const Condition& c = *m_condition;
        const Value first = c.values.value(0, Value(QString()));
        if (c.op == QLatin1String("eq")) query = query.eq(c.column, first);
        else if (c.op == QLatin1String("neq")) query = query.neq(c.column, first);
        else if (c.op == QLatin1String("lt")) query = query.lt(c.column, first);
        else if (c.op == QLatin1String("lte")) query = query.lte(c.column, first);
        else if (c.op == QLatin1String("gt")) query = query.gt(c.column, first);
        else if (c.op == QLatin1String("gte")) query = query.gte(c.column, first);
        else query = query.in(c.column, c.values);
    }
    if (!m_orderColumn.isEmpty()) query = query.order(m_orderColumn, m_direction);
    if (m_limit > 0) query = query.limit(m_limit);
    return query;
}

std::shared_ptr<RowStream> StreamQuery::listen() const {
    std::shared_ptr<RowStream> stream(new RowStream(*this));
    stream->start();
    return stream;
}

// Splitting "/rest/v1/<table>" at '/' gives "", "rest", "v1", "<table>", so section 3 is the table
// name.
StreamQuery Query::stream(const QStringList& primaryKey) const {
    // The path is "/rest/v1/<table>".
    return StreamQuery(m_client, m_request.path.section(QLatin1Char('/'), 3), primaryKey);
}

// ---------------------------------------------------------------------------

RowStream::RowStream(StreamQuery query) : m_query(std::move(query)), m_client(m_query.m_client) {}

// Cancelling unsubscribes the channel, whose handlers capture this raw pointer.
RowStream::~RowStream() { cancel(); }

void RowStream::start() {
    m_channel = m_query.m_client->channel(
        QStringLiteral("public:%1:%2").arg(m_query.m_table).arg(++g_streamCounter));
    // Every kind of change is routed to onChange, with the stream's condition as the channel
    // filter.
    m_channel->onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("public"), m_query.m_table,
                                 m_query.realtimeFilter(),
                                 [this](const PostgresChangePayload& change) { onChange(change); });
    m_channel->subscribe([this](ChannelStatus status, const QString& message) { onStatus(status, message); });
    // Changes wait for the first select, which starts from the event loop so
    // that whoever listens is connected by then.
    m_fetching = true;
    // Skipped when the Subscribed status has already started a select, or when cancel() has run,
    // since both raise the generation above 0.
    QTimer::singleShot(0, this, [this] {
        if (m_generation == 0) refetch();
    });
}

void RowStream::cancel() {
    // Repeated calls do nothing.
    if (m_cancelled) return;
    m_cancelled = true;
    // Raising the generation makes an in-flight select drop its result.
    ++m_generation;
    m_pending.clear();
    if (m_channel) {
        // Keep the object until this call is over: a handler may be running.
        std::shared_ptr<RealtimeChannel> channel = std::move(m_channel);
        channel->unsubscribe();
    }
}

void RowStream::onStatus(ChannelStatus status, const QString& message) {
    if (m_cancelled) return;
    switch (status) {
    case ChannelStatus::Subscribed:
        // Whatever changed before the join is in a select made after it.
        refetch();
        break;
    case ChannelStatus::Closed: {
        // A failed listener may destroy the stream; the guard keeps cancel() off a deleted object.
        const QPointer<RowStream> self(this);
        Q_EMIT failed(QStringLiteral("The realtime channel was closed"));
        if (self) cancel();
        break;
    }
    // These failures are reported but leave the stream active.
    case ChannelStatus::TimedOut:
    case ChannelStatus::ChannelError:
        Q_EMIT failed(message.isEmpty() ? QStringLiteral("The realtime channel failed") : message);
        break;
    }
}

void RowStream::refetch() {
    // Does nothing once cancelled or without a client.
    if (m_cancelled || !m_client) return;
    m_fetching = true;
    // Each select takes a fresh generation; fetch reports its own errors through failed, so the
    // detached task's error handler is empty.
    base::startDetached(fetch(++m_generation), [](const QString&) {});
}

QCoro::Task<void> RowStream::fetch(quint64 generation) {
    // The stream may be destroyed while the request is awaited.
    const QPointer<RowStream> self(this);
    const Query query = m_query.selectQuery();
    QJsonArray rows;
    QString error;
    try {
        const PostgrestResponse response = co_await query.execute();
        rows = response.rows();
    } catch (const std::exception& e) {
        error = base::errorText(e);
    }
    // Drops the result when the stream is gone, cancelled, or a newer select has started; self is
    // checked before any member is read.
    if (!self || m_cancelled || generation != m_generation) co_return;
    m_fetching = false;
    if (!error.isEmpty()) {
        // An error on the first select ends the stream; once rows were delivered, an error keeps
        // the stream with its last rows.
        const bool first = !m_delivered;
        Q_EMIT failed(error);
        if (self && first) cancel();
        co_return;
    }
    m_working.clear();
    for (const QJsonValue& row : rows) m_working.append(row.toObject());
    const bool hadPending = !m_pending.isEmpty();
    // Taken out before the replay; if a change cannot be applied, the new select covers it and the
    // rest, and changes arriving meanwhile queue again.
    const QList<PostgresChangePayload> pending = std::exchange(m_pending, {});
    for (const PostgresChangePayload& change : pending) {
        if (!apply(change)) {
            refetch();
            co_return;
        }
    }
    sortAndCut();
    // Emits even unchanged rows on the first delivery (also when empty) or after replaying
    // changes; a plain refetch with identical rows stays quiet.
    deliver(!m_delivered || hadPending);
}

void RowStream::onChange(const PostgresChangePayload& change) {
    if (m_cancelled) return;
    // Queued until the running select finishes, then replayed over its rows.
    if (m_fetching) {
        m_pending.append(change);
        return;
    }
    if (!apply(change)) {
        refetch();
        return;
    }
    sortAndCut();
    deliver(true);
}

qsizetype RowStream::indexOf(const QJsonObject& record) const {
    // Without a primary key no row is ever found: inserts and updates always append and deletes
    // change nothing.
    if (m_query.m_primaryKey.isEmpty()) return -1;
    for (qsizetype i = 0; i < m_working.size(); ++i) {
        bool same = true;
        for (const QString& column : m_query.m_primaryKey) {
            // The record must carry every key column; delete records carry only the key.
            if (!record.contains(column) || m_working[i].value(column) != record.value(column)) {
                same = false;
                break;
            }
        }
        if (same) return i;
    }
    return -1;
}

bool RowStream::apply(const PostgresChangePayload& change) {
    // Measured before the change: a list already at the limit, say 20 of 20, may have unseen rows
    // beyond it.
    const bool cut = m_query.m_limit > 0 && m_working.size() >= m_query.m_limit;
    switch (change.eventType) {
    case PostgresChangeEvent::Insert:
    case PostgresChangeEvent::Update: {
        const qsizetype at = indexOf(change.newRecord);
        // An unknown row is appended; sortAndCut then places it and trims to the limit.
        if (at < 0) {
            m_working.append(change.newRecord);
        } else if (cut && change.eventType == PostgresChangeEvent::Update) {
            // The row may now belong below the cut, where rows are unknown here.
            return false;
        } else {
            m_working[at] = change.newRecord;
        }
        return true;
    }
    case PostgresChangeEvent::Delete: {
        const qsizetype at = indexOf(change.oldRecord);
        if (at < 0) return true;
        m_working.removeAt(at);
        // The row that moves up into the list is unknown here.
        return !cut;
    }
    // All names no single change and leaves the list as it is.
    case PostgresChangeEvent::All:
        break;
    }
    return true;
}

void RowStream::sortAndCut() {
    const QString& column = m_query.m_orderColumn;
    if (!column.isEmpty()) {
        const bool descending = m_query.m_direction == Desc;
        // stable_sort keeps rows with equal keys in their previous order.
        std::stable_sort(m_working.begin(), m_working.end(), [&](const QJsonObject& a, const QJsonObject& b) {
            const int c = compareValues(a.value(column), b.value(column));
            // Nulls sort last ascending and first descending, as in the database.
            return descending ? c > 0 : c < 0;
        });
    }
    // With limit 3, a fourth row after an insert is dropped from the end.
    if (m_query.m_limit > 0 && m_working.size() > m_query.m_limit) m_working.resize(m_query.m_limit);
}

void RowStream::deliver(bool always) {
    // Passing false skips the signal when the new list equals the one last delivered.
    if (!always && m_delivered && m_working == m_rows) return;
    m_rows = m_working;
    m_delivered = true;
    Q_EMIT rowsChanged(m_rows);
}

} // namespace supa
