/*
 * Gives each property kind its slot width, turns collection and index names into 64-bit ids by
 * hashing their UTF-8 bytes, and finds a property's index by a linear scan of the schema's
 * properties.
 */
#include "platform/objectdb/schema.h"

#include <xxhash.h>

namespace objectdb {

int slotWidth(PropertyType type) {
    switch (type) {
    case PropertyType::Bool:
    case PropertyType::Byte:
        return 1;
    case PropertyType::Long:
    case PropertyType::Double:
    case PropertyType::DateTime:
        return 8;
    case PropertyType::String:
    case PropertyType::StringList:
        return 3;
    }
    // Reached only for a value outside the enumeration, since the switch covers all seven kinds.
    return 0;
}

qint64 hashName(const QString& name) {
    const QByteArray utf8 = name.toUtf8();
    // The unsigned hash is cast to qint64, so hashes of 2^63 and above become negative ids.
    return qint64(XXH3_64bits(utf8.constData(), std::size_t(utf8.size())));
}

int CollectionSchema::propertyIndex(const QString& propertyName) const {
    for (std::size_t i = 0; i < properties.size(); ++i)
        if (properties[i].name == propertyName) return int(i);
    return -1;
}

} // namespace objectdb
