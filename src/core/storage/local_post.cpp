/*
 * Maps LocalPost feed records to the object store. The function table in localPostSchema lets the
 * database size, write and read each post, with property n at offsets[n] in the alphabetical order
 * of the schema list. Besides the postId index, the schema adds two ordered indexes on timestamp,
 * and the second of them also names userId. Counts and flags read back as zero or false when
 * absent, and a missing timestamp reads as a default DateTime.
 */
#include "core/storage/local_post.h"

#include "platform/objectdb/error.h"

namespace storage {

// The base is the last offset-list entry. caption and userId always add their text estimate, and
// the four optional strings add theirs only when set.
std::size_t _localPostEstimateSize(const LocalPost& object, const objectdb::OffsetList& offsets) {
    std::size_t bytes = std::size_t(offsets.back());
    bytes += objectdb::estimateText(object.caption);
    if (object.imageUrl) bytes += objectdb::estimateText(*object.imageUrl);
    if (object.postId) bytes += objectdb::estimateText(*object.postId);
    if (object.userAvatarUrl) bytes += objectdb::estimateText(*object.userAvatarUrl);
    if (object.userFullName) bytes += objectdb::estimateText(*object.userFullName);
    bytes += objectdb::estimateText(object.userId);
    return bytes;
}

// There is one write per property, with slot equal to index; for example, likesCount is index 5
// and goes to offsets[5]. A property inserted alphabetically would shift the index of every later
// one here, in both readers and in the enum.
void _localPostSerialize(const LocalPost& object, objectdb::ObjectWriter& writer, const objectdb::OffsetList& offsets) {
    writer.writeString(offsets[0], object.caption);
    writer.writeLong(offsets[1], object.commentsCount);
    writer.writeString(offsets[2], object.imageUrl);
    writer.writeBool(offsets[3], object.isLikedByMe);
    writer.writeDateTime(offsets[4], object.lastSyncedAt);
    writer.writeLong(offsets[5], object.likesCount);
    writer.writeBool(offsets[6], object.needsSync);
    writer.writeString(offsets[7], object.postId);
    writer.writeDateTime(offsets[8], object.timestamp);
    writer.writeString(offsets[9], object.userAvatarUrl);
    writer.writeString(offsets[10], object.userFullName);
    writer.writeString(offsets[11], object.userId);
}

// Every field is overwritten from its slot, and value_or fallbacks cover the required ones.
LocalPost _localPostDeserialize(objectdb::Id id, const objectdb::ObjectReader& reader, const objectdb::OffsetList& offsets) {
    LocalPost object;
    object.caption = reader.readString(offsets[0]).value_or(QString());
    object.commentsCount = reader.readLong(offsets[1]).value_or(qint64(0));
    object.imageUrl = reader.readString(offsets[2]);
    object.isLikedByMe = reader.readBool(offsets[3]).value_or(false);
    // An absent value stays empty here, and no current time is filled in.
    object.lastSyncedAt = reader.readDateTime(offsets[4]);
    object.likesCount = reader.readLong(offsets[5]).value_or(qint64(0));
    object.needsSync = reader.readBool(offsets[6]).value_or(false);
    object.postId = reader.readString(offsets[7]);
    // A missing timestamp becomes a default-constructed DateTime rather than staying empty, so
    // timestamp always holds a value after a read.
    object.timestamp = reader.readDateTime(offsets[8]).value_or(objectdb::DateTime());
    object.userAvatarUrl = reader.readString(offsets[9]);
    object.userFullName = reader.readString(offsets[10]);
    object.userId = reader.readString(offsets[11]).value_or(QString());
    object.id = id;
    return object;
}

// Reads a single property by index at a raw offset. The fallbacks match the full read field for
// field, and any index outside 0 to 11 throws.
objectdb::Value _localPostDeserializeProp(const objectdb::ObjectReader& reader, int propertyId, int offset) {
    switch (propertyId) {
    case 0:
        return reader.readString(offset).value_or(QString());
    case 1:
        return reader.readLong(offset).value_or(qint64(0));
    case 2:
        return objectdb::toValue(reader.readString(offset));
    case 3:
        return reader.readBool(offset).value_or(false);
    case 4:
        return objectdb::toValue(reader.readDateTime(offset));
    case 5:
        return reader.readLong(offset).value_or(qint64(0));
    case 6:
        return reader.readBool(offset).value_or(false);
    case 7:
        return objectdb::toValue(reader.readString(offset));
    case 8:
        return reader.readDateTime(offset).value_or(objectdb::DateTime());
    case 9:
        return objectdb::toValue(reader.readString(offset));
    case 10:
        return objectdb::toValue(reader.readString(offset));
    case 11:
        return reader.readString(offset).value_or(QString());
    default:
        throw objectdb::Error(QStringLiteral("Unknown property with id %1").arg(propertyId));
    }
}

const objectdb::CollectionSchema& localPostSchema() {
    // The immediately invoked lambda lets orderedIndexes be set on the built schema before it
    // initializes the static, which happens once, on the first call. Both ordered indexes sort on
    // timestamp, and only the second fills its third entry, with userId.
    static const objectdb::CollectionSchema schema = [] {
        auto schema = objectdb::makeSchema<LocalPost>(
            QStringLiteral("LocalPost"),
            {
                {QStringLiteral("caption"), objectdb::PropertyType::String},
                {QStringLiteral("commentsCount"), objectdb::PropertyType::Long},
                {QStringLiteral("imageUrl"), objectdb::PropertyType::String},
                {QStringLiteral("isLikedByMe"), objectdb::PropertyType::Bool},
                {QStringLiteral("lastSyncedAt"), objectdb::PropertyType::DateTime},
                {QStringLiteral("likesCount"), objectdb::PropertyType::Long},
                {QStringLiteral("needsSync"), objectdb::PropertyType::Bool},
                {QStringLiteral("postId"), objectdb::PropertyType::String},
                {QStringLiteral("timestamp"), objectdb::PropertyType::DateTime},
                {QStringLiteral("userAvatarUrl"), objectdb::PropertyType::String},
                {QStringLiteral("userFullName"), objectdb::PropertyType::String},
                {QStringLiteral("userId"), objectdb::PropertyType::String},
            },
            {{QStringLiteral("postId"), QStringLiteral("postId")}},
            {&_localPostEstimateSize, &_localPostSerialize, &_localPostDeserialize, &_localPostDeserializeProp, &_localPostGetId,
             &_localPostGetLinks, &_localPostAttach});
        // The feed reads the newest posts, overall and of one member.
        schema.orderedIndexes = {
            {QStringLiteral("timestamp"), QStringLiteral("timestamp"), {}},
            {QStringLiteral("userId_timestamp"), QStringLiteral("timestamp"), QStringLiteral("userId")},
        };
        return schema;
    }();
    return schema;
}

} // namespace storage
