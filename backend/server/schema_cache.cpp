/*
 * Reads the `public` schema's tables, views, columns, keys and functions from the PostgreSQL
 * catalogue into lookup tables, and shares the newest result across threads through SharedSchema.
 * catalogueQueries returns four statements, and build reads their results by position in that same
 * order. build fills local hashes and swaps them into the members only at the end.
 * SharedSchema::reload runs the statements on the caller's connection without holding its mutex.
 * It then takes the lock only to decide whether its result replaces the published one, and bumps
 * the published counter when it does.
 */
#include "server/schema_cache.h"

namespace backend {

namespace {

// PostgreSQL text arrays of plain names ({a,b}); names with odd characters
// come quoted, which this undoes.
QStringList parseNameArray(const QString& text) {
    QStringList out;
    // Anything shorter than the two braces, such as an empty string, yields an empty list.
    if (text.size() < 2)
        return out;
    // Strips the braces, so "{a,b}" leaves "a,b" to split.
    const QString inner = text.mid(1, text.size() - 2);
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        if (quoted) {
            // Inside quotes a backslash takes the next character literally and a comma belongs to
            // the name, so {"a,b",c} yields "a,b" and "c".
            if (c == '\\' && i + 1 < inner.size())
                current += inner[++i];
            else if (c == '"')
                quoted = false;
            else
                current += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            out.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // "{}" gives no elements rather than one empty name; otherwise the last element has no
    // trailing comma and is appended here.
    if (!inner.isEmpty())
        out.append(current);
    return out;
}

} // namespace

// Order-insensitive: both sides are sorted, so {b, a} matches a key declared as (a, b); a subset
// or superset of a key does not match.
bool TableInfo::isUnique(const QStringList& cols) const {
    QStringList sorted = cols;
    sorted.sort();
    for (QStringList key : uniqueKeys) {
        key.sort();
        if (key == sorted)
            return true;
    }
    return false;
}

QList<PgStatement> SchemaCache::catalogueQueries() {
    // Maps an array of attribute numbers to their names, keeping the key's own column order
    // through WITH ORDINALITY, as a text array for parseNameArray. %1 and %2 are replaced below
    // with the key array and the relation oid.
    const QByteArray columnNames = "ARRAY(SELECT a.attname FROM unnest(%1) WITH ORDINALITY k(attnum, ord) "
                                   "JOIN pg_attribute a ON a.attrelid = %2 AND a.attnum = k.attnum ORDER BY k.ord)::text";
    // build reads these columns by index: relations (name, insertable); columns (relation, name,
    // type); constraints (name, type, table, columns, referenced table, referenced columns);
    // functions (name, input names, types, array flags, counts and return flags).
    return {
        {"SELECT c.relname, c.relkind IN ('r','p') FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
         "WHERE n.nspname = 'public' AND c.relkind IN ('r','p','v','m','f')", {}},
        {"SELECT c.relname, a.attname, format_type(a.atttypid, a.atttypmod) FROM pg_attribute a "
         "JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
         "WHERE n.nspname = 'public' AND c.relkind IN ('r','p','v','m','f') AND a.attnum > 0 AND NOT a.attisdropped "
         "ORDER BY c.relname, a.attnum", {}},
        {"SELECT con.conname, con.contype, c.relname, " + QByteArray(columnNames).replace("%1", "con.conkey").replace("%2", "con.conrelid") +
         ", f.relname, " + QByteArray(columnNames).replace("%1", "con.confkey").replace("%2", "con.confrelid") +
         " FROM pg_constraint con JOIN pg_class c ON c.oid = con.conrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
         "LEFT JOIN pg_class f ON f.oid = con.confrelid LEFT JOIN pg_namespace fn ON fn.oid = f.relnamespace "
         "WHERE n.nspname = 'public' AND con.contype IN ('p','u','f') AND (con.contype <> 'f' OR fn.nspname = 'public') "
         "ORDER BY con.conname", {}},
        {"SELECT p.proname, (CASE WHEN p.proargmodes IS NULL THEN coalesce(p.proargnames, '{}') ELSE "
         "ARRAY(SELECT coalesce(u.nm, '') FROM unnest(p.proargnames, p.proargmodes) u(nm, md) WHERE u.md IN ('i','b','v')) END)::text, "
         "ARRAY(SELECT format_type(t, NULL) FROM unnest(p.proargtypes) WITH ORDINALITY a(t, o) ORDER BY o)::text, "
         "ARRAY(SELECT (SELECT typcategory = 'A' FROM pg_type WHERE oid = t) FROM unnest(p.proargtypes) "
         "WITH ORDINALITY a(t, o) ORDER BY o)::text, p.pronargs, p.pronargdefaults, p.proretset, "
         "rt.typtype = 'c' OR (rt.oid = 'record'::regtype), p.prorettype = 'void'::regtype, p.provolatile IN ('s','i') "
         "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace JOIN pg_type rt ON rt.oid = p.prorettype "
         "WHERE n.nspname = 'public' AND p.prokind = 'f' AND p.prorettype <> 'trigger'::regtype", {}},
    };
}

void SchemaCache::build(const QList<PgResult>& results) {
    QHash<QString, TableInfo> tables;
    const PgResult& rels = results[0];
    for (int i = 0; i < rels.rows(); ++i) {
        TableInfo t;
        t.name = rels.text(i, 0);
        // Only plain and partitioned tables (relkind r or p) count as insertable; views,
        // materialized views and foreign tables get false.
        t.insertable = rels.value(i, 1) == "t";
        tables.insert(t.name, t);
    }
    const PgResult& cols = results[1];
    for (int i = 0; i < cols.rows(); ++i) {
        auto it = tables.find(cols.text(i, 0));
        if (it == tables.end())
            continue;
        it->columns.append(cols.text(i, 1));
        // Quoted once here, so every request reuses the quoted form.
        it->quotedColumns.append(PgConnection::identifier(it->columns.last()));
        it->types.insert(cols.text(i, 1), cols.text(i, 2));
    }
    const PgResult& keys = results[2];
    QList<ForeignKey> fks;
    for (int i = 0; i < keys.rows(); ++i) {
        const QString type = keys.text(i, 1);
        auto it = tables.find(keys.text(i, 2));
        if (it == tables.end())
            continue;
        const QStringList columns = parseNameArray(keys.text(i, 3));
        // The primary key is also added to uniqueKeys, so isUnique recognises it.
        if (type == "p") {
            it->primaryKey = columns;
            it->uniqueKeys.append(columns);
        } else if (type == "u") {
            it->uniqueKeys.append(columns);
        } else {
            fks.append({keys.text(i, 0), keys.text(i, 2), columns, keys.text(i, 4), parseNameArray(keys.text(i, 5))});
        }
    }
    QHash<QString, QList<FunctionInfo>> functions;
    const PgResult& procs = results[3];
    for (int i = 0; i < procs.rows(); ++i) {
        FunctionInfo f;
        f.name = procs.text(i, 0);
        const QStringList names = parseNameArray(procs.text(i, 1));
        const QStringList types = parseNameArray(procs.text(i, 2));
        const QStringList arrays = parseNameArray(procs.text(i, 3));
        const int nargs = procs.text(i, 4).toInt();
        const int ndefaults = procs.text(i, 5).toInt();
        for (int a = 0; a < nargs; ++a) {
            FunctionArg arg;
            // When argument modes are recorded, the names list holds only input-like arguments
            // (modes i, b, v), matching proargtypes position by position; value() gives an empty
            // string for an unnamed or missing entry.
            arg.name = names.value(a);
            arg.type = types.value(a);
            arg.isArray = arrays.value(a) == "t";
            // Defaults belong to the trailing arguments: with 3 arguments and 1 default, only
            // index 2 has one, since 2 >= 3 - 1.
            arg.hasDefault = a >= nargs - ndefaults;
            f.args.append(arg);
        }
        f.returnsSet = procs.value(i, 6) == "t";
        f.returnsComposite = procs.value(i, 7) == "t";
        f.returnsVoid = procs.value(i, 8) == "t";
        f.readOnly = procs.value(i, 9) == "t";
        // Overloads share a name, so each name maps to a list of signatures.
        functions[f.name].append(f);
    }
    m_tables = std::move(tables);
    m_foreignKeys = std::move(fks);
    m_functions = std::move(functions);
}

std::shared_ptr<const SchemaCache> SharedSchema::current() const {
    std::lock_guard lock(m_mutex);
    return m_current;
}

QCoro::Task<std::shared_ptr<const SchemaCache>> SharedSchema::reload(PgLoopConnection& db) {
    quint64 covers = 0;
    {
        std::lock_guard lock(m_mutex);
        // Each reload takes a ticket before it reads the catalogue, so a higher ticket means a
        // read that started later.
        covers = ++m_asked;
    }
    auto fresh = std::make_shared<SchemaCache>();
    // The mutex is not held across the await, so current() and other reloads proceed while the
    // catalogue is read.
    fresh->build(co_await db.pipeline(SchemaCache::catalogueQueries()));
    std::lock_guard lock(m_mutex);
    // Loads run side by side; the one asked for last read the newest
    // catalogue, and an older one finishing later does not replace it.
    if (!m_current || covers > m_covered) {
        m_current = std::move(fresh);
        m_covered = covers;
        // Release ordering pairs with the acquire load in published(), so a reader that sees the
        // new count also sees m_current replaced.
        m_published.fetch_add(1, std::memory_order_release);
    }
    // A copy: g++ 12 moves from the operand of co_return, member or not.
    std::shared_ptr<const SchemaCache> newest = m_current;
    co_return newest;
}

const TableInfo* SchemaCache::table(const QString& name) const {
    auto it = m_tables.find(name);
    // The pointer refers into this cache's hash and stays valid only as long as the caller keeps
    // its snapshot.
    return it == m_tables.end() ? nullptr : &*it;
}

} // namespace backend
