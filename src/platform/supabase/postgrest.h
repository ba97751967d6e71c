#pragma once
// REST queries: a value-type builder that ends in execute(), single() or
// maybeSingle(). Every builder method returns a changed copy.
//
//   co_await client.from("courses").select("*, topics:topics(count)")
//       .eq("framework_id", id).order("created_at", supa::Desc).limit(20).execute();

#include "platform/base/ordered_json.h"
#include "platform/supabase/filter.h"
#include "platform/supabase/json_slices.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <any>
#include <functional>
#include <optional>

namespace supa {

class SupabaseClient;
class StreamQuery;

enum SortOrder { Asc, Desc };
enum NullsOrder { NullsDefault, NullsFirst, NullsLast };
enum class CountMethod { Exact, Planned, Estimated };

struct PostgrestResponse {
    QJsonValue data;               // null when the answer had no body
    std::optional<qint64> count;   // the total, when a count was asked for
    int status = 0;

    // The rows of an array answer (empty for anything else).
    QJsonArray rows() const { return data.toArray(); }
};

// The rows of an array answer, turned into records a slice at a time by
// Query::executeSliced.
template <typename T>
struct SlicedRows {
    QList<T> slices;               // what each slice gave, in row order
    qsizetype rowCount = 0;        // rows in all (none when the answer is not an array)
    std::optional<qint64> count;   // the total, when a count was asked for
    int status = 0;
};

// One request as it goes on the wire; built by Query, sent by the client.
struct RestRequest {
    QByteArray verb = "GET";
    QString path;                              // e.g. "/rest/v1/courses"
    QList<QPair<QString, QString>> params;     // not yet percent-encoded
    QStringList prefer;
    QByteArray accept = "application/json";
    std::optional<QByteArray> body;

    QByteArray encodedQuery() const { return detail::encodeQuery(params); }
};

// The total of a Content-Range header ("0-9/42" gives 42; "*/*" none).
std::optional<qint64> parseContentRangeTotal(const QByteArray& header);

class Query {
public:
    Query(SupabaseClient* client, QString path);

    [[nodiscard]] Query select(const QString& columns = QStringLiteral("*")) const;
    // One object or an array of objects.
    [[nodiscard]] Query insert(const QJsonValue& rows, bool defaultToNull = true) const;
    // Insert that merges into (or, with ignoreDuplicates, skips) rows whose
    // key already exists; `onConflict` names the unique columns, else the
    // primary key decides.
    [[nodiscard]] Query upsert(const QJsonValue& rows, const QString& onConflict = {},
                               bool ignoreDuplicates = false) const;
    [[nodiscard]] Query update(const QJsonObject& values) const;
    // The same for one row whose JSON text keeps the row's own key order.
    [[nodiscard]] Query insertOrdered(const base::OrderedJsonObject& row, bool defaultToNull = true) const;
    [[nodiscard]] Query upsertOrdered(const base::OrderedJsonObject& row, const QString& onConflict = {},
                                      bool ignoreDuplicates = false) const;
    [[nodiscard]] Query updateOrdered(const base::OrderedJsonObject& values) const;
    [[nodiscard]] Query del() const;

    [[nodiscard]] Query eq(const QString& column, const Value& value) const { return filter(Cond::eq(column, value)); }
    [[nodiscard]] Query neq(const QString& column, const Value& value) const { return filter(Cond::neq(column, value)); }
    [[nodiscard]] Query gt(const QString& column, const Value& value) const { return filter(Cond::gt(column, value)); }
    [[nodiscard]] Query gte(const QString& column, const Value& value) const { return filter(Cond::gte(column, value)); }
    [[nodiscard]] Query lt(const QString& column, const Value& value) const { return filter(Cond::lt(column, value)); }
    [[nodiscard]] Query lte(const QString& column, const Value& value) const { return filter(Cond::lte(column, value)); }
    [[nodiscard]] Query like(const QString& column, const Value& pattern) const { return filter(Cond::like(column, pattern)); }
    [[nodiscard]] Query ilike(const QString& column, const Value& pattern) const { return filter(Cond::ilike(column, pattern)); }
    [[nodiscard]] Query is(const QString& column, IsValue value) const { return filter(Cond::is(column, value)); }
    [[nodiscard]] Query in(const QString& column, const QList<Value>& values) const { return filter(Cond::in(column, values)); }
    [[nodiscard]] Query ov(const QString& column, const QList<Value>& elements) const { return filter(Cond::ov(column, elements)); }
    [[nodiscard]] Query cs(const QString& column, const QList<Value>& elements) const { return filter(Cond::cs(column, elements)); }
    [[nodiscard]] Query cd(const QString& column, const QList<Value>& elements) const { return filter(Cond::cd(column, elements)); }
    // Rows matching any of the conditions (which may be and_/or_ groups).
    [[nodiscard]] Query or_(const QList<Cond>& conditions, const QString& referencedTable = {}) const;
    // Any condition, e.g. Cond::not_(Cond::is("deleted_at", IsValue::Null)).
    [[nodiscard]] Query filter(const Cond& condition, const QString& referencedTable = {}) const;

    // Several calls order by several columns, in call order.
    [[nodiscard]] Query order(const QString& column, SortOrder direction = Asc, NullsOrder nulls = NullsDefault,
                              const QString& referencedTable = {}) const;
    [[nodiscard]] Query limit(qint64 count, const QString& referencedTable = {}) const;
    // Rows from..to inclusive, counted from 0.
    [[nodiscard]] Query range(qint64 from, qint64 to, const QString& referencedTable = {}) const;
    // Asks for the total row count (PostgrestResponse::count).
    [[nodiscard]] Query count(CountMethod method = CountMethod::Exact) const;
    // Only the count: no rows are sent back (a HEAD request for reads).
    [[nodiscard]] Query head() const;

    // Runs the request; an error answer throws PostgrestException.
    QCoro::Task<PostgrestResponse> execute() const;
    // Runs a read and hands the rows, while the answer is still arriving, a
    // slice at a time to `map` on worker threads; `firstRow` is the index
    // of rows[0] in the whole answer. Long answers are then never decoded
    // in one piece or on the calling thread. Errors as execute().
    template <typename T>
    QCoro::Task<SlicedRows<T>> executeSliced(std::function<T(const QJsonArray& rows, qsizetype firstRow)> map) const;
    // Exactly one row, else PostgrestException (code PGRST116, status 406).
    QCoro::Task<QJsonObject> single() const;
    // No row gives none; more than one throws as single() does.
    QCoro::Task<std::optional<QJsonObject>> maybeSingle() const;

    // The live row stream of this table (row_stream.h); `primaryKey` names
    // the columns that identify a row. Call it on from(table) itself.
    [[nodiscard]] StreamQuery stream(const QStringList& primaryKey) const;

    // The request as execute() would send it (for the object media type of
    // single(), pass singleObject).
    RestRequest request(bool singleObject = false) const;

private:
    friend class SupabaseClient;
    QCoro::Task<SlicedRows<std::any>> executeSlicedAny(detail::SliceMap map) const;
    static Query rpcCall(SupabaseClient* client, const QString& path, const QJsonObject& args);
    Query withParam(const QString& key, const QString& value) const;
    Query withPrefer(const QString& preference) const;

    SupabaseClient* m_client;
    RestRequest m_request;
    QString m_select;
    bool m_hasSelect = false;
    bool m_isWrite = false;
    bool m_isRpc = false;
    bool m_head = false;
    QList<QPair<QString, QString>> m_orders;  // referenced table ("" for the parent), order term
};

template <typename T>
QCoro::Task<SlicedRows<T>> Query::executeSliced(std::function<T(const QJsonArray& rows, qsizetype firstRow)> map) const {
    // Named first: g++ 12 destroys a converted temporary in a co_await
    // expression twice.
    detail::SliceMap erased = [map = std::move(map)](const QJsonArray& rows, qsizetype firstRow) {
        return std::any(map(rows, firstRow));
    };
    SlicedRows<std::any> any = co_await executeSlicedAny(std::move(erased));
    SlicedRows<T> out;
    out.rowCount = any.rowCount;
    out.count = any.count;
    out.status = any.status;
    out.slices.reserve(any.slices.size());
    for (std::any& slice : any.slices) out.slices << std::any_cast<T&&>(std::move(slice));
    co_return out;
}

} // namespace supa
