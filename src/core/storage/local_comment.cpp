/*
 * Stores LocalComment records, whose only property is the commentId string. localCommentSchema
 * bundles the property list with the size, write and read functions below into a table that the
 * database calls. Writing and reading both use slot 0 of the collection's offset list, and an
 * absent string reads back as an empty QString.
 */
#include "core/storage/local_comment.h"

#include "platform/objectdb/error.h"

namespace storage {

// The base size is the last entry of the offset list, and only the comment id's text estimate is
// added to it.
std::size_t _localCommentEstimateSize(const LocalComment& object, const objectdb::OffsetList& offsets) {
    std::size_t bytes = std::size_t(offsets.back());
    bytes += objectdb::estimateText(object.commentId);
    return bytes;
}

void _localCommentSerialize(const LocalComment& object, objectdb::ObjectWriter& writer, const objectdb::OffsetList& offsets) {
    writer.writeString(offsets[0], object.commentId);
}

LocalComment _localCommentDeserialize(objectdb::Id id, const objectdb::ObjectReader& reader, const objectdb::OffsetList& offsets) {
    LocalComment object;
    object.commentId = reader.readString(offsets[0]).value_or(QString());
    object.id = id;
    return object;
}

// Reads one property by its index at a raw offset. Index 0 falls back to an empty string, like the
// full read does.
objectdb::Value _localCommentDeserializeProp(const objectdb::ObjectReader& reader, int propertyId, int offset) {
    switch (propertyId) {
    case 0:
        return reader.readString(offset).value_or(QString());
    default:
        // Every id other than 0 throws, since the schema declares only one property.
        throw objectdb::Error(QStringLiteral("Unknown property with id %1").arg(propertyId));
    }
}

const objectdb::CollectionSchema& localCommentSchema() {
    static const objectdb::CollectionSchema schema = objectdb::makeSchema<LocalComment>(
        QStringLiteral("LocalComment"),
        {
            {QStringLiteral("commentId"), objectdb::PropertyType::String},
        },
        {},
        {&_localCommentEstimateSize, &_localCommentSerialize, &_localCommentDeserialize, &_localCommentDeserializeProp, &_localCommentGetId,
         &_localCommentGetLinks, &_localCommentAttach});
    return schema;
}

} // namespace storage
