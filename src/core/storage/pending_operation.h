#pragma once
// One backend write queued while offline; replayed oldest first.
// Generated operations: property indexes follow the names in code order;
// slots come from the collection's offset list.

#include "core/storage/operation_type.h"
#include "platform/objectdb/schema.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

namespace storage {

struct PendingOperation {
    objectdb::Id id = objectdb::kAutoIncrement;
    OperationType type = OperationType::create;
    QString entityType;
    std::optional<QString> entityId;
    QString jsonData;
    objectdb::DateTime createdAt;
    qint64 retryCount = 0;

    bool operator==(const PendingOperation&) const = default;
};

// Property indexes of PendingOperation.
namespace PendingOperationProp {
enum Index : int {
    createdAt = 0,
    entityId = 1,
    entityType = 2,
    jsonData = 3,
    retryCount = 4,
    type = 5,
};
}

std::size_t _pendingOperationEstimateSize(const PendingOperation& object, const objectdb::OffsetList& offsets);
void _pendingOperationSerialize(const PendingOperation& object, objectdb::ObjectWriter& writer, const objectdb::OffsetList& offsets);
PendingOperation _pendingOperationDeserialize(objectdb::Id id, const objectdb::ObjectReader& reader, const objectdb::OffsetList& offsets);
objectdb::Value _pendingOperationDeserializeProp(const objectdb::ObjectReader& reader, int propertyId, int offset);
inline objectdb::Id _pendingOperationGetId(const PendingOperation& object) { return objectdb::recordId(object); }
inline std::vector<objectdb::Id> _pendingOperationGetLinks(const PendingOperation& object) { return objectdb::noLinks(object); }
inline void _pendingOperationAttach(objectdb::Id id, PendingOperation& object) { objectdb::attachId(id, object); }

// The schema handed to the database when it opens.
const objectdb::CollectionSchema& pendingOperationSchema();

} // namespace storage
