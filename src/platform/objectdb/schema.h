#pragma once
// Collection schemas as handed to Database::open: the collection's name, its
// properties in property-index order, the id property's name, its indexes and
// the collection's generated operations over its record type.

#include "platform/objectdb/date_time.h"
#include "platform/objectdb/object_layout.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <typeindex>
#include <variant>
#include <vector>

namespace objectdb {

// A record's key. A record that carries kAutoIncrement receives a new id
// when it is first stored.
using Id = qint64;
inline constexpr Id kAutoIncrement = kNoValue;

enum class PropertyType { Bool, Byte, Long, Double, DateTime, String, StringList };

// The slot width of a kind of property: 1, 8 or 3 bytes.
int slotWidth(PropertyType type);

// XXH3 64-bit (seed 0) of the UTF-8 bytes of `name`, as a signed number:
// the id of a collection or an index.
qint64 hashName(const QString& name);

struct PropertySchema {
    QString name;
    PropertyType type;
};

// A hashed index over one text property. Unique indexes refuse a second
// record with a value already held; they never replace. A record whose
// property has no value takes no part in the index.
struct IndexSchema {
    QString name;
    QString property;
    bool unique = true;
    bool replace = false;
    bool caseSensitive = true;
    qint64 id() const { return hashName(name); }
};

// An index that keeps a collection's records in the order of one property
// (bool, byte, integer or date-time), so that sorted queries read them in
// order and stop at their limit. With `groupBy` (a text property) the records
// are ordered within each exact value of that property first: a query that
// filters on it and sorts by `property` reads that group only. Not unique;
// every record takes part (no value sorts first), except that a grouped index
// leaves out records without a `groupBy` value.
struct OrderedIndexSchema {
    QString name;
    QString property;
    QString groupBy;
};

// One property's value as read by a collection's read-one-property operation.
// Enumeration bytes read as their position (qint64).
using Value = std::variant<std::monostate, bool, qint64, double, DateTime, QString, QStringList>;

// An optional value as a Value: no value becomes std::monostate.
template <class V>
Value toValue(const std::optional<V>& value) {
    if (value) return Value(*value);
    return Value(std::monostate{});
}

// The seven generated operations of a collection over its record type T.
template <class T>
struct GeneratedOps {
    std::size_t (*estimateSize)(const T& record, const OffsetList& offsets);
    void (*serialize)(const T& record, ObjectWriter& writer, const OffsetList& offsets);
    T (*deserialize)(Id id, const ObjectReader& reader, const OffsetList& offsets);
    Value (*deserializeProp)(const ObjectReader& reader, int propertyIndex, int offset);
    Id (*getId)(const T& record);
    std::vector<Id> (*getLinks)(const T& record);
    void (*attach)(Id id, T& record);
};

struct CollectionSchema {
    QString name;
    QString idName = QStringLiteral("id");
    std::vector<PropertySchema> properties; // in property-index order
    std::vector<IndexSchema> indexes;
    std::vector<OrderedIndexSchema> orderedIndexes;

    // The untyped part of the generated operations that the engine itself
    // needs (sort keys); the typed set lives behind `operations`.
    Value (*deserializeProp)(const ObjectReader&, int, int) = nullptr;
    std::type_index recordType = typeid(void);
    std::shared_ptr<const void> operations;

    qint64 id() const { return hashName(name); }
    int propertyIndex(const QString& propertyName) const; // -1 when unknown

    template <class T>
    const GeneratedOps<T>* operationsFor() const {
        return recordType == typeid(T) ? static_cast<const GeneratedOps<T>*>(operations.get()) : nullptr;
    }
};

template <class T>
CollectionSchema makeSchema(QString name, std::vector<PropertySchema> properties,
                            std::vector<IndexSchema> indexes, GeneratedOps<T> ops) {
    CollectionSchema schema;
    schema.name = std::move(name);
    schema.properties = std::move(properties);
    schema.indexes = std::move(indexes);
    schema.deserializeProp = ops.deserializeProp;
    schema.recordType = typeid(T);
    schema.operations = std::make_shared<const GeneratedOps<T>>(ops);
    return schema;
}

// Get id, get links and attach are the same for every record with an `id` field.
template <class T> Id recordId(const T& record) { return record.id; }
template <class T> std::vector<Id> noLinks(const T&) { return {}; }
template <class T> void attachId(Id id, T& record) { record.id = id; }

} // namespace objectdb
