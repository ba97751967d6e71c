/*
 * Builds REST requests as value copies and runs them. Each builder method copies `*this`, changes
 * the request's verb, body, parameters or Prefer entries, and returns the copy. `request()` puts
 * the final parameter list together. `execute`, `executeSliced`, `single` and `maybeSingle` all
 * send through `runSliced`, which hands the client a `SlicedDecoder` for the success body and
 * turns an error status into the exception from `parsePostgrestError`. `run` joins the decoded
 * slices back into one array, and the single-row helpers then check how many rows came back.
 */
#include "platform/supabase/postgrest.h"

#include "platform/supabase/errors.h"
#include "platform/supabase/supabase_client.h"
#include "platform/supabase/transport.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <set>

namespace supa {

namespace {

// Anything that is not an array is written as an object, so a scalar or null value gives
// `toObject()`'s empty object, "{}".
QByteArray compactJson(const QJsonValue& value) {
    if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// Any 2xx status counts as success, e.g. 201 after an insert or 204 with no body.
bool isSuccess(int status) { return status >= 200 && status <= 299; }

// Sends the request; a success answer is decoded by `decoder` as it arrives.
QCoro::Task<detail::SlicedDecoder::Result> runSliced(SupabaseClient* client, RestRequest request, bool wantCount,
                                                     detail::SlicedDecoder& decoder, int& status,
                                                     std::optional<qint64>& count) {
    const detail::HttpReply reply = co_await client->sendRest(request, &decoder);
    // Status and count are only filled after this check, so an error answer leaves them untouched
    // and reaches the caller as the thrown exception.
    if (!isSuccess(reply.status)) throw detail::parsePostgrestError(reply.status, reply.body);
    status = reply.status;
    // The total is read only when a count was asked for; a header with no slash or a non-numeric
    // total such as "*" leaves it empty.
    if (wantCount) count = parseContentRangeTotal(reply.header("Content-Range"));
    co_return co_await decoder.finish();
}

QCoro::Task<PostgrestResponse> run(SupabaseClient* client, RestRequest request, bool wantCount) {
    // No map is given, so every slice is a `QJsonArray`; the `any_cast`s below rely on that.
    detail::SlicedDecoder decoder;
    PostgrestResponse response;
    detail::SlicedDecoder::Result decoded =
        co_await runSliced(client, std::move(request), wantCount, decoder, response.status, response.count);
    // A non-array answer, such as an object under the object media type or a null body, is taken
    // whole.
    if (!decoded.isArray) {
        response.data = decoded.value;
    } else if (decoded.slices.size() == 1) {
        response.data = std::any_cast<const QJsonArray&>(decoded.slices.first());
    } else {
        // With several slices the rows are appended in slice order, which is row order, so the
        // result equals one decode of the whole array.
        QJsonArray rows;
        for (const std::any& slice : decoded.slices)
            for (const QJsonValue& row : std::any_cast<const QJsonArray&>(slice)) rows.append(row);
        response.data = rows;
    }
    co_return response;
}

// Builds the error PostgREST gives for a wrong row count under the object media type, with the
// count in the details; e.g. 3 rows give "Results contain 3 rows, …".
PostgrestException notOneRow(qsizetype rows) {
    return PostgrestException(QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                              QStringLiteral("PGRST116"),
                              QStringLiteral("Results contain %1 rows, application/vnd.pgrst.object+json requires 1 row")
                                  .arg(rows),
                              QString(), 406);
}

QCoro::Task<QJsonObject> runSingle(SupabaseClient* client, RestRequest request) {
    const PostgrestResponse response = co_await run(client, std::move(request), false);
    // An array answer reports its size; any other non-object answer is reported as 0 rows.
    if (!response.data.isObject()) throw notOneRow(response.data.isArray() ? response.data.toArray().size() : 0);
    co_return response.data.toObject();
}

QCoro::Task<std::optional<QJsonObject>> runMaybeSingleRead(SupabaseClient* client, RestRequest request) {
    const PostgrestResponse response = co_await run(client, std::move(request), false);
    // A plain array is asked for, so no row is an empty array rather than an error; a non-array
    // answer also becomes empty and gives none.
    const QJsonArray rows = response.data.toArray();
    if (rows.isEmpty()) co_return std::nullopt;
    if (rows.size() > 1) throw notOneRow(rows.size());
    co_return rows.first().toObject();
}

QCoro::Task<std::optional<QJsonObject>> runMaybeSingleWrite(SupabaseClient* client, RestRequest request) {
    // A write must not happen at all when it hits several rows, so the
    // server checks (and rolls back); only its "0 rows" answer means none.
    try {
        co_return co_await runSingle(client, std::move(request));
    } catch (const PostgrestException& e) {
        // The match needs "0 rows" not preceded by a digit, so "contain 0 rows" qualifies but
        // "contain 10 rows" does not. The expression is static, so it is built once.
        static const QRegularExpression noRows(QStringLiteral("(^|\\D)0 rows"));
        if (e.code() == QLatin1String("PGRST116") && noRows.match(e.details()).hasMatch()) co_return std::nullopt;
        throw;
    }
}

} // namespace

std::optional<qint64> parseContentRangeTotal(const QByteArray& header) {
    const qsizetype slash = header.indexOf('/');
    if (slash < 0) return std::nullopt;
    bool ok = false;
    const qint64 total = header.mid(slash + 1).trimmed().toLongLong(&ok);
    if (!ok || total < 0) return std::nullopt;
    return total;
}

Query::Query(SupabaseClient* client, QString path) : m_client(client) { m_request.path = std::move(path); }

// The arguments become the POST body; the builder methods then work on it like any other request.
Query Query::rpcCall(SupabaseClient* client, const QString& path, const QJsonObject& args) {
    Query q(client, path);
    q.m_isRpc = true;
    q.m_request.verb = "POST";
    q.m_request.body = compactJson(args);
    return q;
}

Query Query::withParam(const QString& key, const QString& value) const {
    Query q = *this;
    // Appends without replacing, so two filters on the same column both go out.
    q.m_request.params.append({key, value});
    return q;
}

Query Query::withPrefer(const QString& preference) const {
    Query q = *this;
    // A preference already present is not added twice, so calling `count()` twice sends one entry.
    if (!q.m_request.prefer.contains(preference)) q.m_request.prefer.append(preference);
    return q;
}

Query Query::select(const QString& columns) const {
    Query q = *this;
    q.m_select = detail::normalizeSelect(columns);
    q.m_hasSelect = true;
    // Only a write made before this call gets return=representation; `insert()` does not add it
    // afterwards, so `select()` must come after the write method for rows to come back.
    if (q.m_isWrite) return q.withPrefer(QStringLiteral("return=representation"));
    return q;
}

Query Query::insert(const QJsonValue& rows, bool defaultToNull) const {
    Query q = *this;
    q.m_request.verb = "POST";
    q.m_request.body = compactJson(rows);
    q.m_isWrite = true;
    if (rows.isArray()) {
        // Objects lacking a key get NULL (or the default) instead of failing.
        std::set<QString> keys;
        for (const QJsonValue& row : rows.toArray())
            for (const QString& key : row.toObject().keys()) keys.insert(key);
        QStringList quotedKeys;
        for (const QString& key : keys) quotedKeys.append(detail::quoted(key));
        if (!quotedKeys.isEmpty()) q = q.withParam(QStringLiteral("columns"), quotedKeys.join(QLatin1Char(',')));
    }
    // With `defaultToNull` false, missing columns take their column default instead of NULL.
    if (!defaultToNull) q = q.withPrefer(QStringLiteral("missing=default"));
    return q;
}

Query Query::upsert(const QJsonValue& rows, const QString& onConflict, bool ignoreDuplicates) const {
    // Calls `insert` with `defaultToNull` left at true; the `on_conflict` list is normalized like
    // a select list.
    Query q = insert(rows).withPrefer(ignoreDuplicates ? QStringLiteral("resolution=ignore-duplicates")
                                                       : QStringLiteral("resolution=merge-duplicates"));
    if (!onConflict.isEmpty()) q = q.withParam(QStringLiteral("on_conflict"), detail::normalizeSelect(onConflict));
    return q;
}

Query Query::update(const QJsonObject& values) const {
    Query q = *this;
    q.m_request.verb = "PATCH";
    q.m_request.body = compactJson(values);
    q.m_isWrite = true;
    return q;
}

Query Query::insertOrdered(const base::OrderedJsonObject& row, bool defaultToNull) const {
    // `insert` derives the parameters and preferences from the unordered object, then the body is
    // replaced with the text that keeps the row's key order.
    Query q = insert(row.toJsonObject(), defaultToNull);
    q.m_request.body = row.toJson();
    return q;
}

Query Query::upsertOrdered(const base::OrderedJsonObject& row, const QString& onConflict, bool ignoreDuplicates) const {
    Query q = upsert(row.toJsonObject(), onConflict, ignoreDuplicates);
    q.m_request.body = row.toJson();
    return q;
}

Query Query::updateOrdered(const base::OrderedJsonObject& values) const {
    Query q = update(values.toJsonObject());
    q.m_request.body = values.toJson();
    return q;
}

Query Query::del() const {
    Query q = *this;
    q.m_request.verb = "DELETE";
    // A DELETE carries no body, even if an earlier builder call set one.
    q.m_request.body.reset();
    q.m_isWrite = true;
    return q;
}

Query Query::or_(const QList<Cond>& conditions, const QString& referencedTable) const {
    return filter(Cond::or_(conditions), referencedTable);
}

Query Query::filter(const Cond& condition, const QString& referencedTable) const {
    const auto [key, value] = condition.toParam(referencedTable);
    return withParam(key, value);
}

Query Query::order(const QString& column, SortOrder direction, NullsOrder nulls, const QString& referencedTable) const {
    Query q = *this;
    QString term = column + (direction == Desc ? QStringLiteral(".desc") : QStringLiteral(".asc"));
    if (nulls == NullsFirst) term += QStringLiteral(".nullsfirst");
    else if (nulls == NullsLast) term += QStringLiteral(".nullslast");
    // Terms are only stored here; `request()` joins them per table.
    q.m_orders.append({referencedTable, term});
    return q;
}

Query Query::limit(qint64 count, const QString& referencedTable) const {
    const QString key = referencedTable.isEmpty() ? QStringLiteral("limit") : referencedTable + QStringLiteral(".limit");
    Query q = *this;
    // An earlier limit for the same key is dropped, so the last call wins; a referenced table
    // "topics" gives the key "topics.limit".
    q.m_request.params.removeIf([&](const auto& p) { return p.first == key; });
    return q.withParam(key, QString::number(count));
}

Query Query::range(qint64 from, qint64 to, const QString& referencedTable) const {
    const QString prefix = referencedTable.isEmpty() ? QString() : referencedTable + QLatin1Char('.');
    // The count is inclusive of both ends: `range(10, 19)` gives limit=10 and offset=10; the
    // offset key is replaced in the same way.
    Query q = limit(to - from + 1, referencedTable);
    const QString key = prefix + QStringLiteral("offset");
    q.m_request.params.removeIf([&](const auto& p) { return p.first == key; });
    return q.withParam(key, QString::number(from));
}

Query Query::count(CountMethod method) const {
    // Indexed by the enum value, so this order must match `CountMethod`'s.
    static const char* const names[] = {"count=exact", "count=planned", "count=estimated"};
    return withPrefer(QString::fromLatin1(names[static_cast<int>(method)]));
}

Query Query::head() const {
    Query q = *this;
    q.m_head = true;
    return q;
}

RestRequest Query::request(bool singleObject) const {
    RestRequest r = m_request;
    QList<QPair<QString, QString>> params;
    // `select` comes first, then the other parameters in call order.
    if (m_hasSelect) params.append({QStringLiteral("select"), m_select});
    params += r.params;
    // Order terms of one table go into one parameter, in call order.
    QStringList tables;
    // Tables keep the order of their first order term; `order("a")` then `order("b", Desc)` give
    // order=a.asc,b.desc.
    for (const auto& [table, term] : m_orders)
        if (!tables.contains(table)) tables.append(table);
    for (const QString& table : tables) {
        QStringList terms;
        for (const auto& [t, term] : m_orders)
            if (t == table) terms.append(term);
        params.append({table.isEmpty() ? QStringLiteral("order") : table + QStringLiteral(".order"),
                       terms.join(QLatin1Char(','))});
    }
    r.params = params;
    // Only reads become HEAD; writes with `head()` keep their verb.
    if (m_head && r.verb == "GET") r.verb = "HEAD";
    if (singleObject) r.accept = "application/vnd.pgrst.object+json";
    return r;
}

QCoro::Task<PostgrestResponse> Query::execute() const {
    // A count is read from Content-Range only when some Prefer entry asks for one.
    return run(m_client, request(false), m_request.prefer.join(QLatin1Char(',')).contains(QLatin1String("count=")));
}

QCoro::Task<SlicedRows<std::any>> Query::executeSlicedAny(detail::SliceMap map) const {
    detail::SlicedDecoder decoder(std::move(map));
    SlicedRows<std::any> out;
    const bool wantCount = m_request.prefer.join(QLatin1Char(',')).contains(QLatin1String("count="));
    // The decoder carries the caller's map, so the slices hold whatever the map returned; `rows`
    // counts the rows of all slices.
    detail::SlicedDecoder::Result decoded = co_await runSliced(m_client, request(false), wantCount, decoder, out.status, out.count);
    out.rowCount = decoded.rows;
    out.slices = std::move(decoded.slices);
    co_return out;
}

QCoro::Task<QJsonObject> Query::single() const { return runSingle(m_client, request(true)); }

QCoro::Task<std::optional<QJsonObject>> Query::maybeSingle() const {
    // Reads ask for a plain array and count the rows here. Writes use the object media type so the
    // service refuses, and rolls back, a write that hits several rows.
    if (m_request.verb == "GET") return runMaybeSingleRead(m_client, request(false));
    return runMaybeSingleWrite(m_client, request(true));
}

} // namespace supa
