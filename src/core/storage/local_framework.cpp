/*
 * Maps LocalFramework records to the object store. localFrameworkSchema registers nine properties
 * in alphabetical order with an index on frameworkId, and the size, write and read functions here
 * address property n at offsets[n]. A full read rebuilds the record through the constructor, which
 * fills lastSyncedAt with the current time when none was stored. An absent isActive reads back as
 * true, matching the struct default, while an absent courseCount reads as zero and absent required
 * strings read as empty.
 */
#include "core/storage/local_framework.h"

#include "platform/objectdb/error.h"

namespace storage {

// Moves each string into place. An empty lastSyncedAt is replaced by DateTime::now() at
// construction, so such a record carries the time it was built or read rather than an empty value.
LocalFramework::LocalFramework(QString frameworkId, QString name, QString code, QString description,
                               std::optional<QString> websiteUrl, std::optional<QString> logoUrl, bool isActive,
                               qint64 courseCount, std::optional<objectdb::DateTime> lastSyncedAt)
    : frameworkId(std::move(frameworkId)), name(std::move(name)), code(std::move(code)),
      description(std::move(description)), websiteUrl(std::move(websiteUrl)), logoUrl(std::move(logoUrl)),
      isActive(isActive), courseCount(courseCount), lastSyncedAt(lastSyncedAt.value_or(objectdb::DateTime::now())) {}

// Only strings add to the last offset-list entry: four required ones always, and logoUrl and
// websiteUrl only when set.
std::size_t _localFrameworkEstimateSize(const LocalFramework& object, const objectdb::OffsetList& offsets) {
    std::size_t bytes = std::size_t(offsets.back());
    bytes += objectdb::estimateText(object.code);
    bytes += objectdb::estimateText(object.description);
    bytes += objectdb::estimateText(object.frameworkId);
    if (object.logoUrl) bytes += objectdb::estimateText(*object.logoUrl);
    bytes += objectdb::estimateText(object.name);
    if (object.websiteUrl) bytes += objectdb::estimateText(*object.websiteUrl);
    return bytes;
}

// Writes follow index order, not the constructor's parameter order: code is slot 0, courseCount is
// slot 1, and so on up to websiteUrl at slot 8.
void _localFrameworkSerialize(const LocalFramework& object, objectdb::ObjectWriter& writer, const objectdb::OffsetList& offsets) {
    writer.writeString(offsets[0], object.code);
    writer.writeLong(offsets[1], object.courseCount);
    writer.writeString(offsets[2], object.description);
    writer.writeString(offsets[3], object.frameworkId);
    writer.writeBool(offsets[4], object.isActive);
    writer.writeDateTime(offsets[5], object.lastSyncedAt);
    writer.writeString(offsets[6], object.logoUrl);
    writer.writeString(offsets[7], object.name);
    writer.writeString(offsets[8], object.websiteUrl);
}

// Arguments follow the constructor's parameter order, so slots are read out of order: frameworkId
// from offsets[3], name from [7], code from [0], description from [2], websiteUrl from [8],
// logoUrl from [6], isActive from [4], courseCount from [1] and lastSyncedAt from [5]. Swapping
// two of these loads one field into the other.
LocalFramework _localFrameworkDeserialize(objectdb::Id id, const objectdb::ObjectReader& reader, const objectdb::OffsetList& offsets) {
    LocalFramework object(reader.readString(offsets[3]).value_or(QString()),
                          reader.readString(offsets[7]).value_or(QString()),
                          reader.readString(offsets[0]).value_or(QString()),
                          reader.readString(offsets[2]).value_or(QString()),
                          reader.readString(offsets[8]),
                          reader.readString(offsets[6]),
                          reader.readBool(offsets[4]).value_or(true),
                          reader.readLong(offsets[1]).value_or(qint64(0)),
                          reader.readDateTime(offsets[5]));
    object.id = id;
    return object;
}

// Case 4 falls back to true, like the full read. Case 5 passes an absent lastSyncedAt through
// toValue unchanged, whereas the full read turns it into the current time.
objectdb::Value _localFrameworkDeserializeProp(const objectdb::ObjectReader& reader, int propertyId, int offset) {
    switch (propertyId) {
    case 0:
        return reader.readString(offset).value_or(QString());
    case 1:
        return reader.readLong(offset).value_or(qint64(0));
    case 2:
        return reader.readString(offset).value_or(QString());
    case 3:
        return reader.readString(offset).value_or(QString());
    case 4:
        return reader.readBool(offset).value_or(true);
    case 5:
        return objectdb::toValue(reader.readDateTime(offset));
    case 6:
        return objectdb::toValue(reader.readString(offset));
    case 7:
        return reader.readString(offset).value_or(QString());
    case 8:
        return objectdb::toValue(reader.readString(offset));
    default:
        throw objectdb::Error(QStringLiteral("Unknown property with id %1").arg(propertyId));
    }
}

// Created once, on the first call. The index list declares frameworkId over the frameworkId
// property, and the function table follows the same fixed order as the other schemas.
const objectdb::CollectionSchema& localFrameworkSchema() {
    static const objectdb::CollectionSchema schema = objectdb::makeSchema<LocalFramework>(
        QStringLiteral("LocalFramework"),
        {
            {QStringLiteral("code"), objectdb::PropertyType::String},
            {QStringLiteral("courseCount"), objectdb::PropertyType::Long},
            {QStringLiteral("description"), objectdb::PropertyType::String},
            {QStringLiteral("frameworkId"), objectdb::PropertyType::String},
            {QStringLiteral("isActive"), objectdb::PropertyType::Bool},
            {QStringLiteral("lastSyncedAt"), objectdb::PropertyType::DateTime},
            {QStringLiteral("logoUrl"), objectdb::PropertyType::String},
            {QStringLiteral("name"), objectdb::PropertyType::String},
            {QStringLiteral("websiteUrl"), objectdb::PropertyType::String},
        },
        {{QStringLiteral("frameworkId"), QStringLiteral("frameworkId")}},
        {&_localFrameworkEstimateSize, &_localFrameworkSerialize, &_localFrameworkDeserialize, &_localFrameworkDeserializeProp, &_localFrameworkGetId,
         &_localFrameworkGetLinks, &_localFrameworkAttach});
    return schema;
}

} // namespace storage
