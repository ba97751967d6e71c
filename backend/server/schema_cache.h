#pragma once
// What the REST service knows of the `public` schema: tables and views with
// their columns, keys and foreign keys, and the functions callable by RPC.
// Loaded from the catalogue; reloaded when a request names something unknown.

#include "server/pg.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

namespace backend {

struct ForeignKey {
    QString name;
    QString table;            // the referencing table
    QStringList columns;
    QString foreignTable;     // the referenced table
    QStringList foreignColumns;
};

struct TableInfo {
    QString name;
    bool insertable = true;
    QStringList columns;              // in attribute order
    QList<QByteArray> quotedColumns;  // the same, quoted as identifiers
    QHash<QString, QString> types;    // column -> format_type()
    QStringList primaryKey;
    QList<QStringList> uniqueKeys;    // primary key and unique constraints
    bool hasColumn(const QString& c) const { return types.contains(c); }
    bool isUnique(const QStringList& cols) const;
};

struct FunctionArg {
    QString name;
    QString type;     // format_type(); safe to paste as a cast
    bool isArray = false;
    bool hasDefault = false;
};

struct FunctionInfo {
    QString name;
    QList<FunctionArg> args;
    bool returnsSet = false;
    bool returnsComposite = false;
    bool returnsVoid = false;
    bool readOnly = false; // STABLE or IMMUTABLE
};

class SchemaCache {
public:
    void load(PgConnection& db);
    const TableInfo* table(const QString& name) const;
    QList<FunctionInfo> functions(const QString& name) const { return m_functions.value(name); }
    const QList<ForeignKey>& foreignKeys() const { return m_foreignKeys; }

private:
    QHash<QString, TableInfo> m_tables;
    QList<ForeignKey> m_foreignKeys;
    QHash<QString, QList<FunctionInfo>> m_functions;
};

// The catalogue shared by every worker: each request reads one snapshot,
// and a reload publishes a new one. Loads are one at a time; a request that
// asks for a reload takes a catalogue read after it asked, which may be one
// another request's load started meanwhile.
class SharedSchema {
public:
    std::shared_ptr<const SchemaCache> current() const;
    std::shared_ptr<const SchemaCache> reload(PgConnection& db);
    // Counts the catalogues published: a caller that keeps the one it took
    // with the count it read before need only take it again once this moved
    // on (read without a lock, so requests on many threads never contend).
    quint64 published() const { return m_published.load(std::memory_order_acquire); }

private:
    std::atomic<quint64> m_published{0};
    mutable std::mutex m_mutex;
    std::mutex m_loading;
    std::shared_ptr<const SchemaCache> m_current;
    quint64 m_asked = 0;   // reloads asked for
    quint64 m_covered = 0; // of those, the ones the current catalogue was read after
};

} // namespace backend
