/*
 * Maps LocalCourse records to and from the object store's slot layout. localCourseSchema registers
 * thirteen properties, an index on courseId and a table of the operation functions, which the
 * database calls to size, write and read records. Each function addresses property n through
 * offsets[n], so the header enum, the schema's property list, the writer calls and both readers
 * must keep the same alphabetical order. Absent required strings, counts and flags read back as
 * empty, zero or false, while absent optional fields stay empty.
 */
#include "core/storage/local_course.h"

#include "platform/objectdb/error.h"

namespace storage {

// Starts from the last entry of the offset list and adds a text estimate for each string. An unset
// optional string adds nothing, and the date, flag and count fields add nothing beyond that base.
std::size_t _localCourseEstimateSize(const LocalCourse& object, const objectdb::OffsetList& offsets) {
    std::size_t bytes = std::size_t(offsets.back());
    if (object.courseId) bytes += objectdb::estimateText(*object.courseId);
    if (object.createdBy) bytes += objectdb::estimateText(*object.createdBy);
    bytes += objectdb::estimateText(object.description);
    if (object.frameworkCode) bytes += objectdb::estimateText(*object.frameworkCode);
    if (object.frameworkId) bytes += objectdb::estimateText(*object.frameworkId);
    if (object.frameworkName) bytes += objectdb::estimateText(*object.frameworkName);
    bytes += objectdb::estimateText(object.imageUrl);
    bytes += objectdb::estimateText(object.title);
    if (object.videoUrl) bytes += objectdb::estimateText(*object.videoUrl);
    return bytes;
}

// Slot n must match index n in LocalCourseProp; for example, title is index 10 and goes to
// offsets[10]. The optional strings and lastSyncedAt are passed to the writer as optionals.
void _localCourseSerialize(const LocalCourse& object, objectdb::ObjectWriter& writer, const objectdb::OffsetList& offsets) {
    writer.writeString(offsets[0], object.courseId);
    writer.writeDateTime(offsets[1], object.createdAt);
    writer.writeString(offsets[2], object.createdBy);
    writer.writeString(offsets[3], object.description);
    writer.writeString(offsets[4], object.frameworkCode);
    writer.writeString(offsets[5], object.frameworkId);
    writer.writeString(offsets[6], object.frameworkName);
    writer.writeString(offsets[7], object.imageUrl);
    writer.writeDateTime(offsets[8], object.lastSyncedAt);
    writer.writeBool(offsets[9], object.needsSync);
    writer.writeString(offsets[10], object.title);
    writer.writeLong(offsets[11], object.topicsCount);
    writer.writeString(offsets[12], object.videoUrl);
}

// Starts from a default-constructed course and overwrites every property from its slot. value_or
// supplies the fallbacks for the non-optional fields.
LocalCourse _localCourseDeserialize(objectdb::Id id, const objectdb::ObjectReader& reader, const objectdb::OffsetList& offsets) {
    LocalCourse object;
    object.courseId = reader.readString(offsets[0]);
    object.createdAt = reader.readDateTime(offsets[1]).value_or(objectdb::DateTime());
    object.createdBy = reader.readString(offsets[2]);
    object.description = reader.readString(offsets[3]).value_or(QString());
    object.frameworkCode = reader.readString(offsets[4]);
    object.frameworkId = reader.readString(offsets[5]);
    object.frameworkName = reader.readString(offsets[6]);
    object.imageUrl = reader.readString(offsets[7]).value_or(QString());
    // This is assigned straight from the reader, so a record with no stored lastSyncedAt reads
    // back empty rather than taking the struct's default of the current time.
    object.lastSyncedAt = reader.readDateTime(offsets[8]);
    object.needsSync = reader.readBool(offsets[9]).value_or(false);
    object.title = reader.readString(offsets[10]).value_or(QString());
    object.topicsCount = reader.readLong(offsets[11]).value_or(qint64(0));
    object.videoUrl = reader.readString(offsets[12]);
    // id comes from the caller's argument, not from any slot, so it is set after all properties
    // are read.
    object.id = id;
    return object;
}

// Reads a single property by index at a raw offset. Required fields use the same fallbacks as the
// full read, optional ones are passed through toValue as read, and any index outside 0 to 12
// throws objectdb::Error.
objectdb::Value _localCourseDeserializeProp(const objectdb::ObjectReader& reader, int propertyId, int offset) {
    switch (propertyId) {
    case 0:
        return objectdb::toValue(reader.readString(offset));
    case 1:
        return reader.readDateTime(offset).value_or(objectdb::DateTime());
    case 2:
        return objectdb::toValue(reader.readString(offset));
    case 3:
        return reader.readString(offset).value_or(QString());
    case 4:
        return objectdb::toValue(reader.readString(offset));
    case 5:
        return objectdb::toValue(reader.readString(offset));
    case 6:
        return objectdb::toValue(reader.readString(offset));
    case 7:
        return reader.readString(offset).value_or(QString());
    case 8:
        return objectdb::toValue(reader.readDateTime(offset));
    case 9:
        return reader.readBool(offset).value_or(false);
    case 10:
        return reader.readString(offset).value_or(QString());
    case 11:
        return reader.readLong(offset).value_or(qint64(0));
    case 12:
        return objectdb::toValue(reader.readString(offset));
    default:
        throw objectdb::Error(QStringLiteral("Unknown property with id %1").arg(propertyId));
    }
}

// Built once, on the first call, as a function-local static. The second list declares an index
// named courseId over the courseId property. The last list hands the database the seven operation
// functions in a fixed order.
const objectdb::CollectionSchema& localCourseSchema() {
    static const objectdb::CollectionSchema schema = objectdb::makeSchema<LocalCourse>(
        QStringLiteral("LocalCourse"),
        {
            {QStringLiteral("courseId"), objectdb::PropertyType::String},
            {QStringLiteral("createdAt"), objectdb::PropertyType::DateTime},
            {QStringLiteral("createdBy"), objectdb::PropertyType::String},
            {QStringLiteral("description"), objectdb::PropertyType::String},
            {QStringLiteral("frameworkCode"), objectdb::PropertyType::String},
            {QStringLiteral("frameworkId"), objectdb::PropertyType::String},
            {QStringLiteral("frameworkName"), objectdb::PropertyType::String},
            {QStringLiteral("imageUrl"), objectdb::PropertyType::String},
            {QStringLiteral("lastSyncedAt"), objectdb::PropertyType::DateTime},
            {QStringLiteral("needsSync"), objectdb::PropertyType::Bool},
            {QStringLiteral("title"), objectdb::PropertyType::String},
            {QStringLiteral("topicsCount"), objectdb::PropertyType::Long},
            {QStringLiteral("videoUrl"), objectdb::PropertyType::String},
        },
        {{QStringLiteral("courseId"), QStringLiteral("courseId")}},
        {&_localCourseEstimateSize, &_localCourseSerialize, &_localCourseDeserialize, &_localCourseDeserializeProp, &_localCourseGetId,
         &_localCourseGetLinks, &_localCourseAttach});
    return schema;
}

} // namespace storage
