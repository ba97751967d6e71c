/*
 * Converts queued backend writes to and from the database's slot format and builds their
 * collection schema. Slots, switch cases and schema entries use the same alphabetical index order.
 * The operation kind is kept as one byte and is decoded through operationTypeFromByte on every
 * read.
 */
#include "core/storage/pending_operation.h"

#include "platform/objectdb/error.h"

namespace storage {

// Only the three strings add to the base; retryCount, createdAt and the type byte add nothing
// beyond offsets.back().
std::size_t _pendingOperationEstimateSize(const PendingOperation& object, const objectdb::OffsetList& offsets) {
    std::size_t bytes = std::size_t(offsets.back());
    if (object.entityId) bytes += objectdb::estimateText(*object.entityId);
    bytes += objectdb::estimateText(object.entityType);
    bytes += objectdb::estimateText(object.jsonData);
    return bytes;
}

void _pendingOperationSerialize(const PendingOperation& object, objectdb::ObjectWriter& writer, const objectdb::OffsetList& offsets) {
    writer.writeDateTime(offsets[0], object.createdAt);
    writer.writeString(offsets[1], object.entityId);
    writer.writeString(offsets[2], object.entityType);
    writer.writeString(offsets[3], object.jsonData);
    writer.writeLong(offsets[4], object.retryCount);
    // The enum's position is the stored byte: create 0, update 1, delete_ 2, like 3, unlike 4.
    writer.writeByte(offsets[5], std::uint8_t(object.type));
}

PendingOperation _pendingOperationDeserialize(objectdb::Id id, const objectdb::ObjectReader& reader, const objectdb::OffsetList& offsets) {
    PendingOperation object;
    object.createdAt = reader.readDateTime(offsets[0]).value_or(objectdb::DateTime());
    object.entityId = reader.readString(offsets[1]);
    object.entityType = reader.readString(offsets[2]).value_or(QString());
    object.jsonData = reader.readString(offsets[3]).value_or(QString());
    object.retryCount = reader.readLong(offsets[4]).value_or(qint64(0));
    // A stored 2 comes back as delete_. A missing byte, or one above 4 such as 7, comes back as
    // create.
    object.type = operationTypeFromByte(reader.readByte(offsets[5]));
    object.id = id;
    return object;
}

objectdb::Value _pendingOperationDeserializeProp(const objectdb::ObjectReader& reader, int propertyId, int offset) {
    switch (propertyId) {
    case 0:
        return reader.readDateTime(offset).value_or(objectdb::DateTime());
    case 1:
        return objectdb::toValue(reader.readString(offset));
    case 2:
        return reader.readString(offset).value_or(QString());
    case 3:
        return reader.readString(offset).value_or(QString());
    case 4:
        return reader.readLong(offset).value_or(qint64(0));
    case 5:
        // Queries see the decoded kind as a number, so a stored 9 reads as 0 and compares equal to
        // create.
        return qint64(operationTypeFromByte(reader.readByte(offset)));
    default:
        throw objectdb::Error(QStringLiteral("Unknown property with id %1").arg(propertyId));
    }
}

// Passes an empty third list, where the profile and topic schemas name their userId and topicId
// fields.
const objectdb::CollectionSchema& pendingOperationSchema() {
    static const objectdb::CollectionSchema schema = objectdb::makeSchema<PendingOperation>(
        QStringLiteral("PendingOperation"),
        {
            {QStringLiteral("createdAt"), objectdb::PropertyType::DateTime},
            {QStringLiteral("entityId"), objectdb::PropertyType::String},
            {QStringLiteral("entityType"), objectdb::PropertyType::String},
            {QStringLiteral("jsonData"), objectdb::PropertyType::String},
            {QStringLiteral("retryCount"), objectdb::PropertyType::Long},
            {QStringLiteral("type"), objectdb::PropertyType::Byte},
        },
        {},
        {&_pendingOperationEstimateSize, &_pendingOperationSerialize, &_pendingOperationDeserialize, &_pendingOperationDeserializeProp, &_pendingOperationGetId,
         &_pendingOperationGetLinks, &_pendingOperationAttach});
    return schema;
}

} // namespace storage
