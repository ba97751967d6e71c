/*
 * Serves the REST endpoints under /rest/v1 by turning each HTTP request into parameterised
 * PostgreSQL statements, then turning the results into JSON responses. handle refreshes the schema
 * copy and calls dispatchAgainWhenStale, which runs dispatch and retries once after a reconnect or
 * a schema reload. dispatch authenticates the caller and routes to read, insert, update, remove or
 * rpc. Each handler builds its SQL with a Builder, which collects bound parameters, numbered
 * aliases and the embed paths it visits. The handler puts the opening statements (BEGIN plus role
 * and claim settings) in front and sends everything through one pipeline; handle finishes with a
 * quiet rollback.
 */
#include "server/rest_service.h"

#include "server/crypto.h"
#include "server/json_writer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace backend {

namespace {

// The Accept value that asks for one object instead of an array; jsonReply also uses it as the
// Content-Type of singular answers.
constexpr const char* kObjectMediaType = "application/vnd.pgrst.object+json";

// Checks run in order and the first match wins, so exact codes must come before the prefixes that
// contain them: "57P01" gives 503 before the "57" prefix could give 500, and "53400" gives 500
// before the "53" prefix could give 503. Anything unmatched ends at 400.
int statusForSqlState(const QByteArray& state, const QByteArray& message, bool anon) {
    if (state == "57P01")
        return 503;
    if (state.startsWith("57") || state.startsWith("55") || state == "53400")
        return 500; // a statement timeout among them
    // Only a "21000" whose message ends with that WHERE text skips this branch; no later check
    // matches it, so it reaches the final 400.
    if (state == "21000" && !message.endsWith("requires a WHERE clause"))
        return 500;
    // The same SQLSTATE answers 401 for the anon role and 403 for a signed-in role, as reported by
    // the last opening call.
    if (state == "42501")
        return anon ? 401 : 403;
    if (state == "23503" || state == "23505")
        return 409;
    if (state == "25006")
        return 405;
    if (state == "42883" || state == "42P01")
        return 404;
    if (state == "P0001")
        return 400;
    // A "PT" code carries its own status in its digits: "PT404" gives 404. "PT299" or "PTabc"
    // fails the range or parse check, matches none of the later prefixes and ends at 400.
    if (state.startsWith("PT")) {
        bool ok = false;
        const int status = state.mid(2).toInt(&ok);
        if (ok && status >= 400 && status < 600)
            return status;
    }
    if (state.startsWith("08") || state.startsWith("53"))
        return 503;
    if (state.startsWith("0L") || state.startsWith("0P") || state.startsWith("28"))
        return 403;
    if (state.startsWith("54"))
        return 413;
    return 400;
}

// An empty detail or hint from the server becomes JSON null instead of an empty string.
QJsonValue textOrNull(const QByteArray& text) {
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromUtf8(text));
}

HttpResponse errorBody(int status, const QByteArray& code, const QJsonValue& details, const QJsonValue& hint,
                       const QString& message) {
    JsonWriter body;
    // The keys always appear in this order (code, details, hint, message), both for ApiError and
    // for database errors.
    body.add("code", QString::fromUtf8(code)).add("details", details).add("hint", hint).add("message", message);
    return HttpResponse::json(status, body.finish());
}

HttpResponse apiErrorResponse(const ApiError& e) {
    return errorBody(e.status, e.code, e.details, e.hint, e.message);
}

bool wantsObject(const HttpRequest& request) {
    // This is a substring test, so the object type is also recognised when it appears among other
    // types or with parameters in the same Accept header.
    return request.header("accept").contains(kObjectMediaType);
}

HttpResponse singularError(qint64 rows) {
    // The row count goes into details: a filter that matched 3 rows gives "The result contains 3
    // rows" with status 406.
    return apiErrorResponse(ApiError(406, "PGRST116", "Cannot coerce the result to a single JSON object",
                                     QStringLiteral("The result contains %1 rows").arg(rows)));
}

// The body of a one-element JSON array as PostgreSQL's json_agg writes it.
QByteArray firstElement(const QByteArray& array) {
    // Drops the first and last byte (the brackets) and trims: "[{"a":1}]" becomes {"a":1}. Callers
    // check for exactly one row before using it, except where zero rows is answered with null.
    return array.mid(1, array.size() - 2).trimmed();
}

// A PostgreSQL array literal from a JSON array, every element quoted.
QByteArray arrayLiteral(const QJsonArray& array) {
    // Every non-null scalar is written quoted, with backslashes and double quotes escaped, and
    // PostgreSQL converts it to the element type. Nested arrays recurse unquoted to give
    // multidimensional literals: ["a\"b", null, ["c"]] becomes {"a\"b",NULL,{"c"}}.
    QByteArray out = "{";
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (i)
            out += ',';
        const QJsonValue v = array[i];
        if (v.isNull()) {
            out += "NULL";
        } else if (v.isArray()) {
            out += arrayLiteral(v.toArray());
        } else {
            QByteArray text = v.isString() ? v.toString().toUtf8() : jsonText(v);
            text.replace("\\", "\\\\").replace("\"", "\\\"");
            out += '"' + text + '"';
        }
    }
    return out + '}';
}

// One resolved embed. toOne means at most one child row per parent row, so the embed yields an
// object or null rather than an array. Each join pair is matched by index across the two key
// column lists.
struct Relationship {
    const TableInfo* target = nullptr;
    bool toOne = false;
    QList<QPair<QString, QString>> join; // (target column, parent column)
};

} // namespace

// Builds SQL text with bound parameters for one statement.
class RestService::Builder {
public:
    // Holds references to the schema and the parsed query, so both must outlive the builder. Use
    // one builder per statement, because parameter numbers count from this builder's own list.
    Builder(const SchemaCache& schema, const ParsedQuery& query) : m_schema(schema), m_query(query) {}

    // Only ever appended to. A placeholder's number is its position in this list, so these params
    // must be sent with the SQL built by this same builder.
    PgParams params;

    // Returns the placeholder for the value just appended: the first call gives "$1", the next
    // "$2", whatever order the SQL fragments are later joined in.
    QByteArray param(const QString& value) {
        params.append(value.toUtf8());
        return "$" + QByteArray::number(params.size());
    }
    QByteArray param(const PgParam& value) {
        params.append(value);
        return "$" + QByteArray::number(params.size());
    }
    QByteArray ident(const QString& name) { return PgConnection::identifier(name); }
    // Every table is looked up in the public schema only.
    QByteArray qualified(const TableInfo& table) { return "public." + ident(table.name); }
    // newAlias and rowAlias share one counter, so every alias in a statement is distinct:
    // newAlias("books") then rowAlias() gives books_1 (quoted) and pgrst_2. Self-embeds and
    // repeated embeds therefore never clash.
    QByteArray newAlias(const QString& base) { return ident(base + "_" + QString::number(++m_aliasCounter)); }
    QByteArray rowAlias() { return "pgrst_" + QByteArray::number(++m_aliasCounter); }

    // The output list of one level; `table` is null for function results.
    QByteArray selectList(const TableInfo* table, const QByteArray& alias, const QList<SelectItem>& items,
                          const QString& path) {
        // Each item adds one or more expressions. A function result (no table) turns Star into
        // alias.* because its columns are not in the cache.
        QList<QByteArray> exprs;
        for (const SelectItem& item : items) {
            switch (item.kind) {
            case SelectItem::Star:
                if (!table) {
                    exprs.append(alias + ".*");
                    break;
                }
                // For a table, Star expands into the cached, already-quoted column names, each
                // selected under its own name.
                for (const QByteArray& column : table->quotedColumns) {
                    QByteArray expr;
                    expr.reserve(alias.size() + 2 * column.size() + 5);
                    expr.append(alias).append('.').append(column).append(" AS ").append(column);
                    exprs.append(std::move(expr));
                }
                break;
            case SelectItem::Column: {
                QByteArray expr = alias + '.' + ident(item.name);
                if (!item.cast.isEmpty()) {
                    // The cast is pasted into the SQL text, not bound, so only a bare type name
                    // with an optional [] passes: "text" and "int4[]" are accepted, while
                    // "varchar(10)" fails with PGRST100.
                    static const QRegularExpression typeName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\[\\])?$"));
                    if (!typeName.match(item.cast).hasMatch())
                        throw ApiError(400, "PGRST100", QStringLiteral("\"failed to parse select\" (cast %1)").arg(item.cast));
                    expr = "CAST(" + expr + " AS " + item.cast.toUtf8() + ")";
                }
                exprs.append(expr + " AS " + ident(item.outputName()));
                break;
            }
            case SelectItem::Embed: {
                if (!table)
                    throw ApiError(400, "PGRST100", "Embedding is not available on function results");
                if (item.spread)
                    throw ApiError(400, "PGRST100", "Spread embeds are not supported");
                // Child paths join output names with dots: an embed "books" inside "author" gives
                // "author.books". This key is the one modifier parameters use in
                // ParsedQuery::levels.
                const QString childPath = path.isEmpty() ? item.outputName() : path + '.' + item.outputName();
                // The path is recorded even for childless embeds, so checkLevels accepts modifiers
                // on embeds that are used only for filtering.
                m_embedPaths.insert(childPath);
                if (item.children.isEmpty())
                    break; // used for filtering only
                // embedExpression returns a parenthesised subquery producing one JSON value per
                // parent row.
                exprs.append(embedExpression(*table, alias, item, childPath) + " AS " + ident(item.outputName()));
                break;
            }
            }
        }
        if (exprs.isEmpty())
            return "NULL AS " + ident(QStringLiteral("pgrst_empty")) ; // never reached for valid selects
        return exprs.join(", ");
    }

    // WHERE conditions of one level (filters and inner-joined embeds).
    QByteArray whereClause(const TableInfo* table, const QByteArray& alias, const QList<SelectItem>& items,
                           const QString& path) {
        // A path with no modifiers yields a default LevelParams from value(), so it contributes no
        // conditions.
        QList<QByteArray> parts;
        for (const Condition& c : m_query.levels.value(path).conditions)
            parts.append(condition(table, alias, items, path, c));
        // Each `!inner` embed adds an EXISTS test, so parent rows without a matching child row are
        // dropped. This is done only when the level is a table.
        if (table) {
            for (const SelectItem& item : items) {
                if (item.kind != SelectItem::Embed || !item.inner)
                    continue;
                const QString childPath = path.isEmpty() ? item.outputName() : path + '.' + item.outputName();
                parts.append(existsClause(*table, alias, item, childPath));
            }
        }
        // With nothing to test, TRUE is returned so callers can always write "WHERE " followed by
        // this clause; two parts a and b give (a) AND (b).
        return parts.isEmpty() ? QByteArray("TRUE") : "(" + parts.join(") AND (") + ")";
    }

    // Returns either nothing or a clause with a leading space. A term on name with desc and nulls
    // 2 gives alias.name DESC NULLS LAST.
    QByteArray orderClause(const QByteArray& alias, const QString& path) {
        const QList<OrderTerm> terms = m_query.levels.value(path).order;
        if (terms.isEmpty())
            return {};
        QList<QByteArray> out;
        for (const OrderTerm& t : terms) {
            QByteArray term = alias + '.' + ident(t.column) + (t.desc ? " DESC" : " ASC");
            if (t.nulls == 1)
                term += " NULLS FIRST";
            else if (t.nulls == 2)
                term += " NULLS LAST";
            out.append(term);
        }
        return " ORDER BY " + out.join(", ");
    }

    // Explicit arguments (from a Range header) take priority over the level's limit and offset;
    // each of the two is taken independently.
    QByteArray limitClause(const QString& path, std::optional<qint64> limit, std::optional<qint64> offset) {
        const LevelParams level = m_query.levels.value(path);
        if (!limit)
            limit = level.limit;
        if (!offset)
            offset = level.offset;
        QByteArray out;
        if (limit)
            out += " LIMIT " + QByteArray::number(*limit);
        if (offset)
            out += " OFFSET " + QByteArray::number(*offset);
        return out;
    }

    // Every modifier must belong to an embedded resource of the request.
    void checkLevels() const {
        // Must run after selectList, because only selectList records embed paths. The empty key,
        // the top level, is always accepted; any other key that was not visited fails with
        // PGRST108.
        for (auto it = m_query.levels.begin(); it != m_query.levels.end(); ++it) {
            if (!it.key().isEmpty() && !m_embedPaths.contains(it.key()))
                throw ApiError(400, "PGRST108",
                               QStringLiteral("'%1' is not an embedded resource in this request").arg(it.key()),
                               QJsonValue::Null,
                               QStringLiteral("Verify that '%1' is included in the 'select' query parameter.")
                                   .arg(it.key()));
        }
    }

    // `items` are the select items of the level, whose embeds a filter may
    // test for presence (`rel=not.is.null`).
    QByteArray condition(const TableInfo* table, const QByteArray& alias, const QList<SelectItem>& items,
                         const QString& path, const Condition& c) {
        // Recurses through And/Or nodes. Each child is parenthesised before joining, so precedence
        // follows the tree, and negate wraps the whole node in NOT.
        QByteArray sql;
        if (c.kind == Condition::Leaf) {
            sql = leaf(table, alias, items, path, c.leaf);
        } else {
            QList<QByteArray> parts;
            for (const Condition& child : c.children)
                parts.append(condition(table, alias, items, path, child));
            sql = "(" + parts.join(c.kind == Condition::Or ? ") OR (" : ") AND (") + ")";
        }
        return c.negate ? "NOT (" + sql + ")" : sql;
    }

private:
    // Compiles one filter. Values are always bound as parameters; operators and is-tails come from
    // fixed tables, never from the request.
    QByteArray leaf(const TableInfo* table, const QByteArray& alias, const QList<SelectItem>& items,
                    const QString& path, const Filter& f) {
        // `rel=is.null` / `rel=not.is.null` on an embedded resource: whether
        // it has a row passing its own filters (an anti or semi join).
        if (table && f.path.isEmpty() && f.op == "is" && (f.value == "null" || f.value == "not_null")) {
            // Applies only when a same-named embed exists among this level's items. update and
            // remove pass no items, so there such a filter becomes an ordinary column test.
            for (const SelectItem& item : items) {
                if (item.kind != SelectItem::Embed || item.outputName() != f.column)
                    continue;
                const QString childPath = path.isEmpty() ? item.outputName() : path + '.' + item.outputName();
                const QByteArray exists = existsClause(*table, alias, item, childPath);
                // "null" tests that no child row passes (NOT EXISTS) and "not_null" that one does.
                // The child's own level filters apply inside existsClause.
                const QByteArray sql = f.value == "null" ? "NOT " + exists : exists;
                return f.negate ? "NOT (" + sql + ")" : sql;
            }
        }
        // A leaf scoped to an embed path, which can come from a logic tree, is refused here with a
        // hint to use that embed's own parameter.
        if (!f.path.isEmpty())
            throw ApiError(400, "PGRST100", QStringLiteral("\"failed to parse logic tree\" (%1)").arg(f.path.join('.') + '.' + f.column),
                           "Filters on embedded resources belong in their own parameter");
        const QByteArray column = alias + '.' + ident(f.column);
        QByteArray sql;
        static const QHash<QString, QByteArray> simple{
            {"eq", "="},  {"neq", "<>"}, {"gt", ">"},     {"gte", ">="}, {"lt", "<"},     {"lte", "<="},
            {"like", "LIKE"}, {"ilike", "ILIKE"}, {"match", "~"}, {"imatch", "~*"},
            {"cs", "@>"}, {"cd", "<@"}, {"ov", "&&"}, {"sl", "<<"}, {"sr", ">>"}, {"nxr", "&<"}, {"nxl", "&>"}, {"adj", "-|-"}};
        if (f.op == "is") {
            static const QHash<QString, QByteArray> tails{
                {"null", "IS NULL"}, {"not_null", "IS NOT NULL"}, {"true", "IS TRUE"}, {"false", "IS FALSE"}, {"unknown", "IS UNKNOWN"}};
            // The value selects a fixed SQL keyword tail such as IS NOT NULL, so nothing is bound
            // for is.
            sql = column + ' ' + tails.value(f.value);
        } else if (f.op == "isdistinct") {
            sql = column + " IS DISTINCT FROM " + param(f.value);
        } else if (f.op == "in") {
            // An empty list becomes FALSE, because PostgreSQL rejects "IN ()".
            if (f.list.isEmpty()) {
                sql = "FALSE";
            } else {
                QList<QByteArray> values;
                // Each element gets its own placeholder: ("a","b") gives col IN ($1, $2) when
                // these are the first parameters.
                for (const QString& v : f.list)
                    values.append(param(v));
                sql = column + " IN (" + values.join(", ") + ")";
            }
        } else if (f.op.endsWith("fts")) {
            // The modifier names the text-search configuration and is bound and cast to regconfig.
            // With op plfts, modifier english and value "fat cats" the result is col @@
            // plainto_tsquery($1::regconfig, $2).
            static const QHash<QString, QByteArray> functions{
                {"fts", "to_tsquery"}, {"plfts", "plainto_tsquery"}, {"phfts", "phraseto_tsquery"}, {"wfts", "websearch_to_tsquery"}};
            const QByteArray fn = functions.value(f.op);
            if (f.modifier.isEmpty())
                sql = column + " @@ " + fn + "(" + param(f.value) + ")";
            else
                sql = column + " @@ " + fn + "(" + param(f.modifier) + "::regconfig, " + param(f.value) + ")";
        } else {
            QString value = f.value;
            // In like and ilike patterns '*' stands for '%': "*son" is bound as "%son".
            if (f.op == "like" || f.op == "ilike")
                value.replace('*', '%');
            const QByteArray op = simple.value(f.op);
            // With any or all the bound value is an array literal compared element-wise, for
            // example col = ANY($1) with "{1,2}".
            if (f.modifier == "any" || f.modifier == "all")
                sql = column + ' ' + op + ' ' + f.modifier.toUpper().toUtf8() + "(" + param(value) + ")";
            else
                sql = column + ' ' + op + ' ' + param(value);
        }
        return f.negate ? "NOT (" + sql + ")" : sql;
    }

    // Collects candidate foreign keys in both directions. A key on the parent matches by target
    // table name or by its single column name and is many-to-one. A key on the child pointing at
    // the parent matches by child table name and is to-one only if its columns are unique in the
    // child. Hints then narrow the list; none left gives PGRST200, more than one gives PGRST201
    // (status 300).
    Relationship resolve(const TableInfo& parent, const SelectItem& item) {
        struct Candidate {
            Relationship rel;
            const ForeignKey* fk;
            QString cardinality;
        };
        QList<Candidate> candidates;
        for (const ForeignKey& fk : m_schema.foreignKeys()) {
            if (fk.table == parent.name &&
                (fk.foreignTable == item.name || (fk.columns.size() == 1 && fk.columns[0] == item.name))) {
                Relationship rel;
                rel.target = m_schema.table(fk.foreignTable);
                rel.toOne = true;
                for (qsizetype i = 0; i < fk.columns.size(); ++i)
                    rel.join.append({fk.foreignColumns[i], fk.columns[i]});
                // A key whose target table is not in the cache is skipped.
                if (rel.target)
                    candidates.append({rel, &fk, "many-to-one"});
            }
            if (fk.foreignTable == parent.name && fk.table == item.name) {
                Relationship rel;
                rel.target = m_schema.table(fk.table);
                if (!rel.target)
                    continue;
                rel.toOne = rel.target->isUnique(fk.columns);
                for (qsizetype i = 0; i < fk.columns.size(); ++i)
                    rel.join.append({fk.columns[i], fk.foreignColumns[i]});
                candidates.append({rel, &fk, rel.toOne ? "one-to-one" : "one-to-many"});
            }
        }
        // Hints are applied one after another, each keeping candidates whose key name, single key
        // column, or single referenced column (for keys owned by another table) equals it. Several
        // hints therefore intersect.
        for (const QString& hint : item.hints) {
            QList<Candidate> kept;
            for (const Candidate& c : candidates)
                if (c.fk->name == hint || (c.fk->columns.size() == 1 && c.fk->columns[0] == hint) ||
                    (c.fk->foreignColumns.size() == 1 && c.fk->foreignColumns[0] == hint && c.fk->table != parent.name))
                    kept.append(c);
            candidates = kept;
        }
        if (candidates.isEmpty()) {
            // The hint of the message repeats the hints as written: name "books" with hint fk_b
            // reads books!fk_b.
            const QString target = item.hints.isEmpty() ? item.name : item.name + "!" + item.hints.join('!');
            throw ApiError(400, "PGRST200",
                           QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
                               .arg(parent.name, item.name),
                           QStringLiteral("Searched for a foreign key relationship between '%1' and '%2' in the "
                                          "schema 'public', but no matches were found.")
                               .arg(parent.name, target));
        }
        if (candidates.size() > 1) {
            QJsonArray details;
            QStringList suggestions;
            for (const Candidate& c : candidates) {
                QJsonObject d;
                d["cardinality"] = c.cardinality;
                d["embedding"] = parent.name + " with " + c.rel.target->name;
                d["relationship"] = c.fk->name + " using " + c.fk->table + "(" + c.fk->columns.join(", ") + ") and " +
                                    c.fk->foreignTable + "(" + c.fk->foreignColumns.join(", ") + ")";
                details.append(d);
                // Each suggestion names a key explicitly, for example 'books!fk_a', 'books!fk_b',
                // so the client can resend with one of them.
                suggestions.append("'" + item.name + "!" + c.fk->name + "'");
            }
            throw ApiError(300, "PGRST201",
                           QStringLiteral("Could not embed because more than one relationship was found for '%1' and '%2'")
                               .arg(parent.name, item.name),
                           details,
                           QStringLiteral("Try changing '%1' to one of the following: %2. Find the desired "
                                          "relationship in the 'details' key.")
                               .arg(item.name, suggestions.join(", ")));
        }
        return candidates.first().rel;
    }

    // Equates each child column with its parent column: the pair (id, author_id) with child alias
    // authors_1 gives authors_1.id = parent.author_id, and several pairs are joined with AND.
    QByteArray joinCondition(const Relationship& rel, const QByteArray& childAlias, const QByteArray& parentAlias) {
        QList<QByteArray> parts;
        for (const auto& [childColumn, parentColumn] : rel.join)
            parts.append(childAlias + '.' + ident(childColumn) + " = " + parentAlias + '.' + ident(parentColumn));
        return parts.join(" AND ");
    }

    // `rel(count)` counts only when the sole child is an uncast column named count and the target
    // has no real column of that name; a real column named count is selected as usual.
    bool isCountEmbed(const SelectItem& item, const TableInfo& target) const {
        return item.children.size() == 1 && item.children[0].kind == SelectItem::Column &&
               item.children[0].name == "count" && item.children[0].cast.isEmpty() && !target.hasColumn("count");
    }

    QByteArray embedExpression(const TableInfo& parent, const QByteArray& parentAlias, const SelectItem& item,
                               const QString& path) {
        // Resolution can throw PGRST200 or PGRST201; dispatchAgainWhenStale reloads the schema and
        // retries on PGRST200.
        const Relationship rel = resolve(parent, item);
        const TableInfo& target = *rel.target;
        const QByteArray alias = newAlias(target.name);
        const QByteArray from = " FROM " + qualified(target) + " AS " + alias + " WHERE " +
                                joinCondition(rel, alias, parentAlias);
        if (isCountEmbed(item, target)) {
            // The count shape applies the level's filters but no embed tests, and returns
            // [{"count": n}].
            const QByteArray where = whereClause(&target, alias, {}, path);
            return "(SELECT json_build_array(json_build_object('count', count(*)))" + from + " AND " + where + ")";
        }
        const QByteArray list = selectList(&target, alias, item.children, path);
        const QByteArray where = whereClause(&target, alias, item.children, path);
        const QByteArray row = rowAlias();
        // A to-one embed takes the first matching row as an object; the outer SELECT yields NULL
        // when none matches. Order and limit modifiers are not applied in this shape.
        if (rel.toOne)
            return "(SELECT row_to_json(" + row + ") FROM (SELECT " + list + from + " AND " + where + " LIMIT 1) " + row + ")";
        // A to-many embed aggregates into an array, with '[]' instead of NULL for no rows, and
        // honours the level's order, limit and offset.
        return "(SELECT coalesce(json_agg(" + row + "), '[]') FROM (SELECT " + list + from + " AND " + where +
               orderClause(alias, path) + limitClause(path, {}, {}) + ") " + row + ")";
    }

    // Resolves the relationship again and takes a fresh alias, so the same embed may appear both
    // in the select list and in a filter without alias clashes. The child's own filters and nested
    // inner embeds apply inside the EXISTS.
    QByteArray existsClause(const TableInfo& parent, const QByteArray& parentAlias, const SelectItem& item,
                            const QString& path) {
        const Relationship rel = resolve(parent, item);
        const QByteArray alias = newAlias(rel.target->name);
        // A count embed contributes no items, so its pseudo-column is never treated as a nested
        // embed.
        const QList<SelectItem> children = isCountEmbed(item, *rel.target) ? QList<SelectItem>{} : item.children;
        return "EXISTS (SELECT 1 FROM " + qualified(*rel.target) + " AS " + alias + " WHERE " +
               joinCondition(rel, alias, parentAlias) + " AND " + whereClause(rel.target, alias, children, path) + ")";
    }

    const SchemaCache& m_schema;
    const ParsedQuery& m_query;
    int m_aliasCounter = 0;
    // Filled by selectList only and read by checkLevels.
    QSet<QString> m_embedPaths;
};

// Keeps references to the connection, settings and shared schema; all three must outlive the
// service.
RestService::RestService(PgLoopConnection& db, const Settings& settings, SharedSchema& schema)
    : m_db(db), m_settings(settings), m_shared(schema) {}

QCoro::Task<HttpResponse> RestService::handle(const HttpRequest& request) {
    // The newest catalogue, taken again only when one was published since.
    const quint64 published = m_shared.published();
    if (!m_schema || published != m_schemaPublished) {
        m_schema = m_shared.current();
        m_schemaPublished = published;
    }
    HttpResponse response;
    try {
        response = co_await dispatchAgainWhenStale(request);
    } catch (const ApiError& e) {
        response = apiErrorResponse(e);
        // Token errors also get a Bearer challenge carrying the error message.
        if (e.code == "PGRST303" || e.code == "PGRST301")
            response.setHeader("WWW-Authenticate",
                               "Bearer error=\"invalid_token\", error_description=\"" + e.message.toUtf8() + "\"");
    } catch (const PgError& e) {
        // The SQLSTATE becomes the error code and selects the HTTP status; empty detail and hint
        // become null.
        response = errorBody(statusForSqlState(e.sqlstate, e.message, m_lastRoleAnon), e.sqlstate, textOrNull(e.detail),
                             textOrNull(e.hint), QString::fromUtf8(e.message));
    } catch (const std::exception&) {
        // Any other failure is answered generically, without its text.
        response = errorBody(500, "PGRST000", QJsonValue::Null, QJsonValue::Null, "Unexpected server failure");
    }
    // A failed request leaves no transaction behind for the next.
    co_await m_db.rollbackQuietly();
    co_return response;
}

// Retries at most once after a dropped connection and at most once after a schema reload. A second
// PGRST204/PGRST200 or 42703/42P01 after reloading is rethrown, and so is every other error.
QCoro::Task<HttpResponse> RestService::dispatchAgainWhenStale(const HttpRequest& request) {
    bool reloaded = false;
    bool reconnected = false;
    while (true) {
        try {
            co_return co_await dispatch(request);
        } catch (const ApiError& e) {
            // A column or relationship we do not know may be newer than our
            // copy of the catalogue: look again once before refusing.
            if (reloaded || (e.code != "PGRST204" && e.code != "PGRST200"))
                throw;
        } catch (const PgError& e) {
            // A connection the database dropped (a restart) before it ran
            // anything of ours: once more on a fresh one.
            if (e.nothingRan && !reconnected) {
                reconnected = true;
                // A reconnect retry goes straight back to dispatch, without rollback or reload.
                continue;
            }
            // Or a column or table that is gone. Statements that failed were
            // rolled back, so running the request again is safe.
            if (reloaded || (e.sqlstate != "42703" && e.sqlstate != "42P01"))
                throw;
        }
        // The failed transaction is rolled back first, because PostgreSQL refuses further commands
        // in an aborted transaction and the reload runs on the same connection.
        co_await m_db.rollbackQuietly();
        m_schema = co_await m_shared.reload(m_db);
        reloaded = true;
    }
}

// Takes the token from an Authorization Bearer header (either capitalisation of "Bearer"),
// otherwise from the apikey header, otherwise from the apikey query parameter. An absent token
// fails verification like any malformed one.
RestService::Caller RestService::authenticate(const HttpRequest& request, const QByteArray& jwtSecret) {
    QByteArray token;
    const QByteArray authorization = request.header("authorization");
    if (authorization.startsWith("Bearer ") || authorization.startsWith("bearer "))
        token = authorization.mid(7).trimmed();
    if (token.isEmpty()) {
        token = request.header("apikey");
        if (token.isEmpty())
            token = request.queryValue("apikey").toUtf8();
    }
    const JwtCheck check = verifyJwt(token, jwtSecret);
    if (check.error == JwtError::Expired)
        throw ApiError(401, "PGRST303", "JWT expired");
    if (check.error == JwtError::BadSignature)
        throw ApiError(401, "PGRST301", "JWSError JWSInvalidSignature");
    if (!check.ok())
        throw ApiError(401, "PGRST301", "JWSError (CompactDecodeError Invalid number of parts: Expected 3 parts)");
    // A missing role claim reads as an empty string and is refused with the others.
    const QString role = check.claims.value("role").toString();
    if (role != "anon" && role != "authenticated" && role != "service_role")
        throw ApiError(401, "PGRST301", QStringLiteral("JWT role \"%1\" is not allowed").arg(role));
    return {role.toUtf8(), check.claimsJson};
}

// Authenticates without dispatching: nullopt means the caller passed, otherwise the error response
// carries the Bearer challenge header.
std::optional<HttpResponse> RestService::checkHead(const HttpRequest& request, const QByteArray& jwtSecret) {
    try {
        authenticate(request, jwtSecret);
        return std::nullopt;
    } catch (const ApiError& e) {
        HttpResponse response = apiErrorResponse(e);
        response.setHeader("WWW-Authenticate",
                           "Bearer error=\"invalid_token\", error_description=\"" + e.message.toUtf8() + "\"");
        return response;
    }
}

// Builds the two statements that open every request. The set_config calls pass true, so role,
// claims, method, path and timeout last only for this transaction.
QList<PgStatement> RestService::opening(const Caller& caller, const HttpRequest& request, bool readOnly) {
    // Remembered for statusForSqlState when a later database error is turned into a status.
    m_lastRoleAnon = caller.role == "anon";
    // request.path.mid(8) drops the eight characters of "/rest/v1": "/rest/v1/items" is stored as
    // "/items".
    return {{readOnly ? "BEGIN READ ONLY" : "BEGIN", {}},
            {"SELECT set_config('role', $1, true), set_config('request.jwt.claims', $2, true), "
             "set_config('request.method', $3, true), set_config('request.path', $4, true), "
             "set_config('statement_timeout', $5, true)",
             {caller.role, caller.claims, request.method, request.path.mid(8).toUtf8(),
              QByteArray::number(m_settings.statementTimeoutMs)}}};
}

QCoro::Task<QList<PgResult>> RestService::run(QList<PgStatement> opening, QList<PgStatement> statements,
                                              bool commit) {
    // Only the caller's own results are returned. With two opening statements and one statement,
    // the pipeline returns three or four results and mid(2, 1) keeps the third.
    const qsizetype first = opening.size();
    const qsizetype count = statements.size();
    QList<PgStatement> all = std::move(opening);
    all += std::move(statements);
    // Without COMMIT the transaction stays open, and the caller must later call commit or
    // rollback.
    if (commit)
        all.append(PgStatement{"COMMIT", {}});
    const QList<PgResult> results = co_await m_db.pipeline(std::move(all));
    co_return results.mid(first, count);
}

QCoro::Task<> RestService::commit() {
    QList<PgStatement> commit{PgStatement{"COMMIT", {}}};
    co_await m_db.pipeline(std::move(commit));
}

// Throws PGRST205 (404) for a name not in the current catalogue.
const TableInfo& RestService::requireTable(const QString& name) const {
    const TableInfo* table = m_schema->table(name);
    if (!table)
        throw ApiError(404, "PGRST205",
                       QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(name));
    return *table;
}

QCoro::Task<HttpResponse> RestService::dispatch(const HttpRequest& request) {
    // Everything after "/rest/v1" is routed: "/rpc/name" to rpc, "/name" to a table.
    const QString rest = request.path.mid(QStringLiteral("/rest/v1").size());
    const Caller caller = authenticate(request, m_settings.jwtSecret);
    if (rest.startsWith(QLatin1String("/rpc/"))) {
        const QString name = rest.mid(5);
        if (request.method != "POST" && request.method != "GET" && request.method != "HEAD")
            throw ApiError(405, "PGRST101", "Only GET, HEAD and POST are allowed for functions");
        co_return co_await rpc(request, name, caller);
    }
    const QString name = rest.mid(1);
    // The bare root path is answered with a fixed 401 body for any role except service_role.
    if (name.isEmpty() && caller.role != "service_role")
        co_return HttpResponse::json(401, R"({"message":"Invalid API key","hint":"Only the service_role API key can be used for this endpoint."})");
    if (name.isEmpty() || name.contains('/'))
        throw ApiError(404, "PGRST125", QStringLiteral("Invalid path specified in request URL"));
    // An unknown table triggers one schema reload before requireTable gives its 404.
    if (!m_schema || !m_schema->table(name))
        m_schema = co_await m_shared.reload(m_db);
    const TableInfo& table = requireTable(name);
    const ParsedQuery query = parseQuery(request.query);
    // HEAD is routed like GET.
    if (request.method == "GET" || request.method == "HEAD")
        co_return co_await read(request, table, query, caller);
    if (request.method == "POST")
        co_return co_await insert(request, table, query, caller);
    if (request.method == "PATCH")
        co_return co_await update(request, table, query, caller);
    if (request.method == "DELETE")
        co_return co_await remove(request, table, query, caller);
    throw ApiError(405, "PGRST117", QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromUtf8(request.method)));
}

namespace {

// Defaults to minimal return. applied keeps each recognised item in header order for
// Preference-Applied, and a later item of the same kind overrides an earlier value.
struct Preferences {
    QString returning = "minimal";
    QString count;
    QString resolution;
    QStringList applied;
};

// Headers may repeat and items are comma separated. "return=representation, count=exact" sets
// returning to representation and count to exact, and lists both as applied. Unknown items are
// ignored.
Preferences parsePrefer(const HttpRequest& request) {
    Preferences p;
    for (const QByteArray& line : request.headerValues("prefer")) {
        for (const QByteArray& raw : line.split(',')) {
            const QString item = QString::fromUtf8(raw.trimmed());
            if (item == "return=representation" || item == "return=minimal" || item == "return=headers-only") {
                // The mid offsets skip the key and '=': "return=" is seven characters, "count="
                // six and "resolution=" eleven.
                p.returning = item.mid(7);
                p.applied.append(item);
            } else if (item == "count=exact" || item == "count=planned" || item == "count=estimated") {
                p.count = item.mid(6);
                p.applied.append(item);
            } else if (item == "resolution=merge-duplicates" || item == "resolution=ignore-duplicates") {
                p.resolution = item.mid(11);
                p.applied.append(item);
            }
        }
    }
    return p;
}

// The object flag selects the singular media type; otherwise the type is plain JSON, both in
// UTF-8.
HttpResponse jsonReply(int status, const QByteArray& body, bool object) {
    HttpResponse response;
    response.status = status;
    response.body = body;
    response.setHeader("Content-Type", object ? QByteArray(kObjectMediaType) + "; charset=utf-8"
                                              : QByteArray("application/json; charset=utf-8"));
    return response;
}

// Parses a JSON request body; PostgREST answers anything else with PGRST102.
QJsonDocument parseBody(const HttpRequest& request) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    // A whitespace-only body gets null details; unparsable text gets the parser's message as
    // details.
    if (request.body.trimmed().isEmpty() || error.error != QJsonParseError::NoError || doc.isNull())
        throw ApiError(400, "PGRST102", "Empty or invalid json",
                       request.body.trimmed().isEmpty() ? QJsonValue(QJsonValue::Null)
                                                        : QJsonValue(error.errorString()));
    return doc;
}

// The first unknown column raises PGRST204, which dispatchAgainWhenStale treats as a possibly
// stale catalogue.
void checkColumns(const TableInfo& table, const QStringList& columns) {
    for (const QString& c : columns)
        if (!table.hasColumn(c))
            throw ApiError(400, "PGRST204",
                           QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(c, table.name));
}

std::optional<std::pair<qint64, std::optional<qint64>>> parseRangeHeader(const QByteArray& header) {
    // "0-19" or "10-"
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d+)-(\\d*)\\s*$"));
    // "0-19" gives (0, 19), "10-" gives (10, no end), and "5-3" or any other form gives nullopt,
    // in which case the header is ignored.
    const auto m = re.match(QString::fromLatin1(header));
    if (!m.hasMatch())
        return std::nullopt;
    const qint64 first = m.captured(1).toLongLong();
    std::optional<qint64> last;
    if (!m.captured(2).isEmpty())
        last = m.captured(2).toLongLong();
    if (last && *last < first)
        return std::nullopt;
    return std::make_pair(first, last);
}

} // namespace

QCoro::Task<HttpResponse> RestService::read(const HttpRequest& request, const TableInfo& table, const ParsedQuery& query,
                               const Caller& caller) {
    const Preferences prefer = parsePrefer(request);
    const bool object = wantsObject(request);
    std::optional<qint64> limit, offset;
    const LevelParams top = query.levels.value(QString());
    // The Range header counts only when the query sets neither limit nor offset at the top level.
    // "0-19" gives offset 0 and limit 20; "10-" gives offset 10 with no limit.
    if (!top.limit && !top.offset && !request.header("range").isEmpty()) {
        if (const auto range = parseRangeHeader(request.header("range"))) {
            offset = range->first;
            if (range->second)
                limit = *range->second - range->first + 1;
        }
    }
    // The first row number shown in Content-Range comes from the Range offset, else the query
    // offset, else 0.
    const qint64 firstRow = offset.value_or(top.offset.value_or(0));

    // Calls go in this order because checkLevels needs the paths selectList records and
    // placeholders are numbered in call order.
    Builder builder(*m_schema, query);
    const QByteArray alias = builder.ident(table.name);
    const QByteArray list = builder.selectList(&table, alias, query.select, QString());
    const QByteArray where = builder.whereClause(&table, alias, query.select, QString());
    builder.checkLevels();
    const QByteArray row = builder.rowAlias();
    // One statement returns the page as JSON text and its row count, so the size of the page is
    // known without parsing the body.
    const QByteArray sql = "SELECT coalesce(json_agg(" + row + "), '[]')::text, count(*) FROM (SELECT " + list +
                           " FROM " + builder.qualified(table) + " AS " + alias + " WHERE " + where +
                           builder.orderClause(alias, QString()) + builder.limitClause(QString(), limit, offset) +
                           ") " + row;

    QList<PgStatement> statements{{sql, builder.params}};
    if (!prefer.count.isEmpty()) {
        // The total count is a separate statement with its own builder, so its placeholders start
        // at $1. It repeats the filters without order, limit or offset, and every count preference
        // runs this same count(*).
        Builder counter(*m_schema, query);
        const QByteArray countAlias = counter.ident(table.name);
        const QByteArray countWhere = counter.whereClause(&table, countAlias, query.select, QString());
        statements.append(PgStatement{"SELECT count(*) FROM " + counter.qualified(table) + " AS " + countAlias + " WHERE " +
                               countWhere,
                           counter.params});
    }
    // Reads run in a read-only transaction that commits in the same pipeline.
    QList<PgStatement> start = opening(caller, request, true);
    const QList<PgResult> results = co_await run(std::move(start), std::move(statements), true);
    const PgResult& result = results[0];
    std::optional<qint64> total;
    if (!prefer.count.isEmpty())
        total = results[1].value(0, 0).toLongLong();

    const QByteArray body = result.view(0, 0);
    const qint64 rows = result.value(0, 1).toLongLong();
    // Only when a count was asked for can an offset past the end be detected: offset 50 with 30
    // rows gives 416 with "An offset of 50 was requested, but there are only 30 rows."
    if (total && firstRow > *total)
        co_return apiErrorResponse(ApiError(416, "PGRST103", "Requested range not satisfiable",
                                         QStringLiteral("An offset of %1 was requested, but there are only %2 rows.")
                                             .arg(firstRow)
                                             .arg(*total)));
    // A singular request is answered with 406 unless exactly one row came back.
    if (object && rows != 1)
        co_return singularError(rows);
    int status = 200;
    // A page smaller than the known total is partial: 20 rows of 100 gives 206.
    if (total && rows < *total)
        status = 206;
    HttpResponse response = jsonReply(status, object ? firstElement(body) : body, object);
    response.bodyOwner = result.owner(); // the answer as PostgreSQL built it
    const QByteArray totalText = total ? QByteArray::number(*total) : QByteArray("*");
    response.setHeader("Content-Range", rows > 0 ? QByteArray::number(firstRow) + '-' +
                                                        QByteArray::number(firstRow + rows - 1) + '/' + totalText
                                                  : "*/" + totalText);
    if (!prefer.count.isEmpty())
        response.setHeader("Preference-Applied", "count=" + prefer.count.toUtf8());
    co_return response;
}

QCoro::Task<HttpResponse> RestService::insert(const HttpRequest& request, const TableInfo& table, const ParsedQuery& query,
                                 const Caller& caller) {
    // Accepts one object or an array of objects. Columns come from the columns parameter, or else
    // from the union of all keys in first-seen order.
    const Preferences prefer = parsePrefer(request);
    const bool object = wantsObject(request);
    const QJsonDocument doc = parseBody(request);
    QJsonArray rows;
    if (doc.isObject()) {
        rows.append(doc.object());
    } else {
        rows = doc.array();
        for (const QJsonValue& v : rows)
            if (!v.isObject())
                throw ApiError(400, "PGRST102", "All object keys must match", "Every element must be an object");
    }
    QStringList columns;
    if (query.columns) {
        columns = *query.columns;
    } else {
        for (const QJsonValue& v : rows)
            for (const QString& key : v.toObject().keys())
                if (!columns.contains(key))
                    columns.append(key);
    }
    checkColumns(table, columns);
    // An upsert targets on_conflict if given, else the primary key; conflict columns are checked
    // only when a resolution preference is present.
    QStringList conflict = query.onConflict.value_or(table.primaryKey);
    if (!prefer.resolution.isEmpty()) {
        checkColumns(table, conflict);
        if (conflict.isEmpty())
            throw ApiError(400, "PGRST100", "An upsert needs a primary key or on_conflict columns");
    }

    Builder builder(*m_schema, query);
    const QByteArray alias = builder.ident(table.name);
    QList<QByteArray> quoted;
    for (const QString& c : columns)
        quoted.append(builder.ident(c));
    QByteArray statement;
    if (rows.isEmpty()) {
        statement = "SELECT 1 WHERE FALSE";
    } else if (columns.isEmpty()) {
        // An object without keys inserts one row of defaults; several empty objects are refused.
        if (rows.size() > 1)
            throw ApiError(400, "PGRST102", "Empty or invalid json", "Objects without keys cannot be inserted in bulk");
        statement = "INSERT INTO " + builder.qualified(table) + " AS " + alias + " DEFAULT VALUES";
    } else {
        // The body goes to PostgreSQL as sent, so numbers keep their precision.
        const QByteArray body = builder.param(QString::fromUtf8(doc.isObject() ? "[" + request.body + "]" : request.body));
        // Rows are expanded by json_populate_recordset over the table's row type. A key missing
        // from some objects yields NULL for that column in those rows, not the column default,
        // whenever the union of keys includes it.
        statement = "INSERT INTO " + builder.qualified(table) + " AS " + alias + " (" + quoted.join(", ") +
                    ") SELECT " + quoted.join(", ") + " FROM json_populate_recordset(NULL::" +
                    builder.qualified(table) + ", " + body + "::json)";
        if (!prefer.resolution.isEmpty()) {
            QList<QByteArray> target;
            for (const QString& c : conflict)
                target.append(builder.ident(c));
            // ignore-duplicates skips conflicting rows. merge-duplicates overwrites every inserted
            // column from EXCLUDED and leaves other columns as they were.
            statement += " ON CONFLICT (" + target.join(", ") + ")";
            if (prefer.resolution == "ignore-duplicates") {
                statement += " DO NOTHING";
            } else {
                QList<QByteArray> sets;
                for (const QByteArray& c : quoted)
                    sets.append(c + " = EXCLUDED." + c);
                statement += " DO UPDATE SET " + sets.join(", ");
            }
        }
    }
    // An empty array runs no statement at all; only the opening and COMMIT go through the
    // pipeline.
    const bool representation = prefer.returning == "representation" && !rows.isEmpty();
    QList<PgStatement> statements;
    if (representation) {
        const QByteArray list = builder.selectList(&table, alias, query.select, QString());
        builder.checkLevels();
        const QByteArray row = builder.rowAlias();
        // The data-modifying CTE returns the changed rows. (xmax = 0) is true for rows this
        // statement inserted rather than updated through ON CONFLICT, so inserted and total counts
        // come back in the same single row as the JSON.
        statements.append(
            {"WITH pgrst_mut AS (" + statement + " RETURNING " + alias + ".*, (xmax = 0) AS pgrst_inserted) "
             "SELECT (SELECT coalesce(json_agg(" + row + "), '[]')::text FROM (SELECT " + list +
                 " FROM pgrst_mut AS " + alias + ") " + row + "), (SELECT count(*) FROM pgrst_mut), "
                 "(SELECT count(*) FROM pgrst_mut WHERE pgrst_inserted)",
             builder.params});
    } else if (!rows.isEmpty()) {
        statements.append(PgStatement{statement, builder.params});
    }
    // A singular answer commits only once it is known to be one row.
    QList<PgStatement> start = opening(caller, request, false);
    // A singular request leaves the transaction open so the row count can decide between commit
    // and rollback.
    const QList<PgResult> results = co_await run(std::move(start), std::move(statements), !object);
    qint64 affected = 0;
    qint64 inserted = 0;
    QByteArray body = "[]";
    if (representation) {
        body = results[0].value(0, 0);
        affected = results[0].value(0, 1).toLongLong();
        inserted = results[0].value(0, 2).toLongLong();
    } else if (!rows.isEmpty()) {
        // Without representation the command's affected count stands for both totals.
        affected = results[0].affected();
        inserted = affected;
    }
    if (object) {
        if (affected != 1) {
            co_await m_db.rollbackQuietly();
            co_return singularError(affected);
        }
        co_await commit();
    }
    // 200 only when a merge upsert with representation updated every row and inserted none: 3
    // conflicting rows give inserted 0 and affected 3, so 200; otherwise 201.
    const int status = prefer.resolution == "merge-duplicates" && representation && inserted == 0 && affected > 0 ? 200 : 201;
    HttpResponse response;
    // Representation of an empty array still answers with the body "[]".
    if (representation || (prefer.returning == "representation" && rows.isEmpty()))
        response = jsonReply(status, object ? firstElement(body) : body, object);
    else
        response.status = status;
    response.setHeader("Content-Range", "*/" + (prefer.count.isEmpty() ? QByteArray("*") : QByteArray::number(affected)));
    if (!prefer.applied.isEmpty())
        response.setHeader("Preference-Applied", prefer.applied.join(", ").toUtf8());
    co_return response;
}

QCoro::Task<HttpResponse> RestService::update(const HttpRequest& request, const TableInfo& table, const ParsedQuery& query,
                                 const Caller& caller) {
    const Preferences prefer = parsePrefer(request);
    const bool object = wantsObject(request);
    // The body must be one object. Columns come from the columns parameter, or else from its keys.
    const QJsonDocument doc = parseBody(request);
    if (!doc.isObject())
        throw ApiError(400, "PGRST102", "Empty or invalid json", "An update takes one JSON object");
    const QStringList columns = query.columns.value_or(doc.object().keys());
    checkColumns(table, columns);
    const bool representation = prefer.returning == "representation";
    // With nothing to set, no statement runs: 200 with "[]" (or "null" for a singular request)
    // under representation, otherwise 204.
    if (columns.isEmpty()) {
        HttpResponse response = representation ? jsonReply(200, object ? "null" : "[]", object) : HttpResponse();
        if (!representation)
            response.status = 204;
        response.setHeader("Content-Range", "*/*");
        co_return response;
    }
    // At least one top-level filter is required, so a bare PATCH cannot touch every row.
    if (query.levels.value(QString()).conditions.isEmpty())
        throw ApiError(400, "21000", "UPDATE requires a WHERE clause");

    Builder builder(*m_schema, query);
    const QByteArray alias = builder.ident(table.name);
    // The body is bound once and json_populate_record turns it into the single row pgrst_body,
    // which each SET reads; columns not listed keep their values.
    const QByteArray body = builder.param(QString::fromUtf8(request.body));
    QList<QByteArray> sets;
    for (const QString& c : columns)
        sets.append(builder.ident(c) + " = pgrst_body." + builder.ident(c));
    // No select items are passed, so embed presence filters act as plain column tests and no
    // inner-embed tests are added.
    const QByteArray where = builder.whereClause(&table, alias, {}, QString());
    const QByteArray statement = "UPDATE " + builder.qualified(table) + " AS " + alias + " SET " + sets.join(", ") +
                                 " FROM (SELECT * FROM json_populate_record(NULL::" + builder.qualified(table) + ", " +
                                 body + "::json)) AS pgrst_body WHERE " + where;
    const MutationReply reply{representation, object, prefer.count, prefer.applied, true};
    co_return co_await finishMutation(builder, table, alias, query, statement, request, caller, reply);
}

QCoro::Task<HttpResponse> RestService::remove(const HttpRequest& request, const TableInfo& table, const ParsedQuery& query,
                                 const Caller& caller) {
    const Preferences prefer = parsePrefer(request);
    const bool object = wantsObject(request);
    // Like update, a DELETE needs at least one top-level filter.
    if (query.levels.value(QString()).conditions.isEmpty())
        throw ApiError(400, "21000", "DELETE requires a WHERE clause");
    Builder builder(*m_schema, query);
    const QByteArray alias = builder.ident(table.name);
    const QByteArray where = builder.whereClause(&table, alias, {}, QString());
    const QByteArray statement = "DELETE FROM " + builder.qualified(table) + " AS " + alias + " WHERE " + where;
    const bool representation = prefer.returning == "representation";
    const MutationReply reply{representation, object, prefer.count, prefer.applied, false};
    co_return co_await finishMutation(builder, table, alias, query, statement, request, caller, reply);
}

// Runs an UPDATE or DELETE and shapes the answer; with representation the statement becomes a CTE
// whose RETURNING rows are read back through the request's select list.
QCoro::Task<HttpResponse> RestService::finishMutation(Builder& builder, const TableInfo& table, const QByteArray& alias,
                                         const ParsedQuery& query, const QByteArray& statement,
                                         const HttpRequest& request, const Caller& caller,
                                         const MutationReply& reply) {
    PgStatement main{statement, builder.params};
    if (reply.representation) {
        const QByteArray list = builder.selectList(&table, alias, query.select, QString());
        builder.checkLevels();
        const QByteArray row = builder.rowAlias();
        // pgrst_mut is aliased to the table alias, so the select list and the embed join
        // conditions, both built against that alias, resolve against the returned rows.
        main.sql = "WITH pgrst_mut AS (" + statement + " RETURNING " + alias +
                   ".*) SELECT (SELECT coalesce(json_agg(" + row + "), '[]')::text FROM (SELECT " + list +
                   " FROM pgrst_mut AS " + alias + ") " + row + "), (SELECT count(*) FROM pgrst_mut)";
    }
    // A singular answer commits only once it is known to be one row.
    QList<PgStatement> statements{main};
    QList<PgStatement> start = opening(caller, request, false);
    const QList<PgResult> results = co_await run(std::move(start), std::move(statements), !reply.object);
    const PgResult& r = results[0];
    // With representation the count comes from the CTE; otherwise from the command's affected
    // rows.
    const qint64 affected = reply.representation ? r.value(0, 1).toLongLong() : r.affected();
    const QByteArray result = reply.representation ? r.value(0, 0) : QByteArray("[]");
    // A singular request commits only for exactly one row; otherwise it rolls back and answers
    // 406.
    if (reply.object) {
        if (affected != 1) {
            co_await m_db.rollbackQuietly();
            co_return singularError(affected);
        }
        co_await commit();
    }
    HttpResponse response;
    if (reply.representation)
        response = jsonReply(200, reply.object ? firstElement(result) : result, reply.object);
    else
        response.status = 204;
    const QByteArray totalText = reply.count.isEmpty() ? QByteArray("*") : QByteArray::number(affected);
    if (reply.rangedContent && affected > 0)
        response.setHeader("Content-Range", "0-" + QByteArray::number(affected - 1) + '/' + totalText);
    else
        response.setHeader("Content-Range", "*/" + totalText);
    if (!reply.applied.isEmpty())
        response.setHeader("Preference-Applied", reply.applied.join(", ").toUtf8());
    co_return response;
}

QCoro::Task<HttpResponse> RestService::rpc(const HttpRequest& request, const QString& name, const Caller& caller) {
    // A function name not in the catalogue triggers one reload first.
    if (!m_schema || m_schema->functions(name).isEmpty())
        m_schema = co_await m_shared.reload(m_db);
    const QList<FunctionInfo> overloads = m_schema->functions(name);
    const bool post = request.method == "POST";

    QJsonObject args;
    QJsonDocument wholeBody;
    if (post) {
        // An empty POST body counts as an empty object; a body that is not an object supplies no
        // named arguments.
        if (request.body.trimmed().isEmpty()) {
            wholeBody = QJsonDocument(QJsonObject());
        } else {
            wholeBody = parseBody(request);
        }
        if (wholeBody.isObject())
            args = wholeBody.object();
    }
    // The names of every argument of every overload; on GET and HEAD only query keys among them
    // become arguments, and all other keys stay filters.
    QSet<QString> argNames;
    for (const FunctionInfo& f : overloads)
        for (const FunctionArg& a : f.args)
            if (!a.name.isEmpty())
                argNames.insert(a.name);
    if (!post) {
        for (const auto& [key, value] : request.query)
            if (argNames.contains(key))
                args[key] = value;
    }
    const QStringList given = args.keys();

    const FunctionInfo* chosen = nullptr;
    bool wholeBodyArg = false;
    int matches = 0;
    // A POST to an overload with a single unnamed json or jsonb argument always matches and takes
    // the whole body. Any other overload fits when every given key names one of its arguments and
    // every argument without a default is given. The last fitting overload is kept, and more than
    // one fit is refused with 300.
    for (const FunctionInfo& f : overloads) {
        const bool singleJson = f.args.size() == 1 && f.args[0].name.isEmpty() &&
                                (f.args[0].type == "json" || f.args[0].type == "jsonb");
        if (singleJson && post) {
            chosen = &f;
            wholeBodyArg = true;
            ++matches;
            continue;
        }
        bool fits = true;
        // Keys {a, b} fit f(a, b, c with default) but not f(a), since b is not one of f's
        // arguments.
        for (const QString& key : given)
            fits = fits && std::any_of(f.args.begin(), f.args.end(), [&](const FunctionArg& a) { return a.name == key; });
        for (const FunctionArg& a : f.args)
            fits = fits && (a.hasDefault || given.contains(a.name));
        if (fits) {
            chosen = &f;
            wholeBodyArg = false;
            ++matches;
        }
    }
    if (!chosen) {
        QStringList sortedArgs = given;
        sortedArgs.sort();
        throw ApiError(404, "PGRST202",
                       QStringLiteral("Could not find the function public.%1(%2) in the schema cache")
                           .arg(name, sortedArgs.join(", ")),
                       QStringLiteral("Searched for the function public.%1 with parameters %2 or with a single unnamed "
                                      "json/jsonb parameter, but no matches were found in the schema cache.")
                           .arg(name, sortedArgs.join(", ")));
    }
    if (matches > 1)
        throw ApiError(300, "PGRST203",
                       QStringLiteral("Could not choose the best candidate function between several functions named public.%1")
                           .arg(name));
    const FunctionInfo function = *chosen;

    // Arguments named by the function become filters no more.
    const ParsedQuery query = parseQuery(request.query, [&](const QString& key) { return !post && argNames.contains(key); });
    Builder builder(*m_schema, query);
    QList<QByteArray> callArgs;
    if (wholeBodyArg) {
        // The whole body is bound as text and cast to the argument's declared type; an empty body
        // is sent as "{}".
        callArgs.append(builder.param(QString::fromUtf8(request.body.trimmed().isEmpty() ? QByteArray("{}") : request.body)) +
                        "::" + function.args[0].type.toUtf8());
    } else {
        for (const FunctionArg& a : function.args) {
            if (!args.contains(a.name))
                continue;
            const QJsonValue v = args.value(a.name);
            // JSON null is bound as SQL NULL, a string as its raw text, and an array for an
            // array-typed argument as an array literal; anything else is bound as its JSON text.
            // Each value is bound and cast to the declared type, and arguments not given are left
            // out so their defaults apply.
            PgParam value;
            if (v.isNull())
                value = std::nullopt;
            else if (v.isString())
                value = v.toString().toUtf8();
            else if (v.isArray() && a.isArray)
                value = arrayLiteral(v.toArray());
            else
                value = jsonText(v);
            callArgs.append(builder.ident(a.name) + " := " + builder.param(value) + "::" + a.type.toUtf8());
        }
    }
    const QByteArray call = "public." + builder.ident(function.name) + "(" + callArgs.join(", ") + ")";
    const bool object = wantsObject(request);
    const Preferences prefer = parsePrefer(request);

    // The transaction is read-only when the function is marked read-only or the call is not a
    // POST.
    const QList<PgStatement> start = opening(caller, request, function.readOnly || !post);
    // A void function answers 204 with no body.
    if (function.returnsVoid) {
        QList<PgStatement> statements{PgStatement{"SELECT " + call, builder.params}};
        co_await run(start, statements, true);
        HttpResponse response;
        response.status = 204;
        co_return response;
    }
    // A scalar result is sent as its to_json text, and a SQL NULL becomes "null".
    if (!function.returnsSet && !function.returnsComposite) {
        QList<PgStatement> statements{PgStatement{"SELECT to_json(" + call + ")::text", builder.params}};
        const QList<PgResult> results = co_await run(start, statements, true);
        const PgResult& r = results[0];
        HttpResponse response = jsonReply(200, r.isNull(0, 0) ? QByteArray("null") : r.view(0, 0), false);
        response.bodyOwner = r.owner();
        co_return response;
    }
    // Set and composite results are selected as a row source named after the function. Top-level
    // filters, order and limit apply to them, but embedding does not, because no table is passed.
    const QByteArray alias = builder.ident(function.name);
    const QByteArray list = builder.selectList(nullptr, alias, query.select, QString());
    const QByteArray where = builder.whereClause(nullptr, alias, {}, QString());
    builder.checkLevels();
    const QByteArray row = builder.rowAlias();
    QList<PgStatement> statements{
        PgStatement{"SELECT coalesce(json_agg(" + row + "), '[]')::text, count(*) FROM (SELECT " + list + " FROM " + call +
                        " AS " + alias + " WHERE " + where + builder.orderClause(alias, QString()) +
                        builder.limitClause(QString(), {}, {}) + ") " + row,
                    builder.params}};
    const QList<PgResult> results = co_await run(start, statements, true);
    const PgResult& r = results[0];
    const qint64 rows = r.value(0, 1).toLongLong();
    // A single composite answers with its object, or null when no row came back, and 406 for a
    // singular request whose row count is not exactly one.
    if (!function.returnsSet) {
        if (object && rows != 1)
            co_return singularError(rows);
        co_return jsonReply(200, rows == 0 ? QByteArray("null") : firstElement(r.value(0, 0)), object);
    }
    if (object && rows != 1)
        co_return singularError(rows);
    HttpResponse response = jsonReply(200, object ? firstElement(r.value(0, 0)) : r.view(0, 0), object);
    response.bodyOwner = r.owner();
    // The total is the number of rows returned after filters and limit, not a separate count: 3
    // rows with a count preference give "0-2/3".
    const QByteArray totalText = prefer.count.isEmpty() ? QByteArray("*") : QByteArray::number(rows);
    response.setHeader("Content-Range", rows > 0 ? "0-" + QByteArray::number(rows - 1) + '/' + totalText : "*/" + totalText);
    co_return response;
}

} // namespace backend
