#pragma once
// What the REST service knows of the `public` schema: tables and views with
// their columns, keys and foreign keys, and the functions callable by RPC.
// Loaded from the catalogue; reloaded when a request names something unknown.

#include "server/pg.h"
#include "server/pg_loop.h"

#include <QCoroTask>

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
    // The statements that read the catalogue, and the cache made from their
    // results (in the same order).
    static QList<PgStatement> catalogueQueries();
    void build(const QList<PgResult>& results);
    const TableInfo* table(const QString& name) const;
    QList<FunctionInfo> functions(const QString& name) const { return m_functions.value(name); }
    const QList<ForeignKey>& foreignKeys() const { return m_foreignKeys; }

private:
    QHash<QString, TableInfo> m_tables;
    QList<ForeignKey> m_foreignKeys;
    QHash<QString, QList<FunctionInfo>> m_functions;
};

// The catalogue shared by every event loop: each request reads one
// snapshot, and a reload publishes a new one. A reload reads the catalogue
// on the asking request's own connection without holding up its loop (the
// loop's other clients are served meanwhile), and gives a catalogue read
// after it was asked for: its own, or that of a reload asked for later that
// finished first.
class SharedSchema {
public:
    std::shared_ptr<const SchemaCache> current() const;
    QCoro::Task<std::shared_ptr<const SchemaCache>> reload(PgLoopConnection& db);
    // Counts the catalogues published: a caller that keeps the one it took
    // with the count it read before need only take it again once this moved
    // on (read without a lock, so requests on many threads never contend).
    quint64 published() const { return m_published.load(std::memory_order_acquire); }

private:
    std::atomic<quint64> m_published{0};
    mutable std::mutex m_mutex;
    std::shared_ptr<const SchemaCache> m_current;
    quint64 m_asked = 0;   // reloads asked for
    quint64 m_covered = 0; // of those, the ones the current catalogue was read after
};

} // namespace backend
