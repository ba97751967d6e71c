#pragma once
// What the REST service knows of the `public` schema: tables and views with
// their columns, keys and foreign keys, and the functions callable by RPC.
// Loaded from the catalogue; reloaded when a request names something unknown.

#include "server/pg.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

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

} // namespace backend
