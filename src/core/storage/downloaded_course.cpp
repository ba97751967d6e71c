/*
 * Storage operations of DownloadedCourse: a size estimate, serialization into twelve offset slots,
 * full and single-property reads, and the schema that binds them with an index on courseId. Slot i
 * of the offset list holds the property with index i. Serialize, the two readers, the
 * DownloadedCourseProp enum and the schema's property list must therefore keep one order, and
 * adding a field means changing all five.
 */
#include "core/storage/downloaded_course.h"

#include "platform/objectdb/error.h"

namespace storage {

// Example: 300 of 1200 bytes gives 0.25; a totalSize of 0 or below gives 0, and nothing caps a
// downloadedSize above totalSize.
double DownloadedCourse::downloadProgress() const {
    return totalSize >= 1 ? double(downloadedSize) / double(totalSize) : 0.0;
}

// Starts from the last offset-list entry and adds an estimate for each text and for the topic-id
// list; absent paths add nothing.
std::size_t _downloadedCourseEstimateSize(const DownloadedCourse& object, const objectdb::OffsetList& offsets) {
    std::size_t bytes = std::size_t(offsets.back());
    bytes += objectdb::estimateText(object.courseId);
    bytes += objectdb::estimateTextList(object.downloadedTopicIds);
    bytes += objectdb::estimateText(object.imageUrl);
    if (object.localImagePath) bytes += objectdb::estimateText(*object.localImagePath);
    if (object.localVideoPath) bytes += objectdb::estimateText(*object.localVideoPath);
    bytes += objectdb::estimateText(object.title);
    return bytes;
}

void _downloadedCourseSerialize(const DownloadedCourse& object, objectdb::ObjectWriter& writer, const objectdb::OffsetList& offsets) {
    writer.writeString(offsets[0], object.courseId);
    writer.writeBool(offsets[1], object.courseVideoDownloaded);
    // The computed progress is written to slot 2; only deserializeProp reads it back.
    writer.writeDouble(offsets[2], object.downloadProgress());
    writer.writeDateTime(offsets[3], object.downloadedAt);
    writer.writeLong(offsets[4], object.downloadedSize);
    writer.writeStringList(offsets[5], object.downloadedTopicIds);
    writer.writeString(offsets[6], object.imageUrl);
    writer.writeBool(offsets[7], object.isFullyDownloaded);
    writer.writeString(offsets[8], object.localImagePath);
    writer.writeString(offsets[9], object.localVideoPath);
    writer.writeString(offsets[10], object.title);
    writer.writeLong(offsets[11], object.totalSize);
}

DownloadedCourse _downloadedCourseDeserialize(objectdb::Id id, const objectdb::ObjectReader& reader, const objectdb::OffsetList& offsets) {
    DownloadedCourse object;
    object.courseId = reader.readString(offsets[0]).value_or(QString());
    object.courseVideoDownloaded = reader.readBool(offsets[1]).value_or(false);
    // slot 2 (downloadProgress) is not read: the getter recomputes it
    object.downloadedAt = reader.readDateTime(offsets[3]).value_or(objectdb::DateTime());
    // A missing long reads as objectdb::kNoValue, not the struct's default of 0; the same holds
    // for totalSize.
    object.downloadedSize = reader.readLong(offsets[4]).value_or(objectdb::kNoValue);
    object.downloadedTopicIds = reader.readStringList(offsets[5]).value_or(QStringList());
    object.imageUrl = reader.readString(offsets[6]).value_or(QString());
    object.isFullyDownloaded = reader.readBool(offsets[7]).value_or(false);
    // The paths stay optional, so an absent path comes back as none rather than as empty text.
    object.localImagePath = reader.readString(offsets[8]);
    object.localVideoPath = reader.readString(offsets[9]);
    object.title = reader.readString(offsets[10]).value_or(QString());
    object.totalSize = reader.readLong(offsets[11]).value_or(objectdb::kNoValue);
    // The id comes from the store and is attached last, since it is not one of the slots.
    object.id = id;
    return object;
}

// Reads one property by index with the same defaults as deserialize; any index outside 0 to 11
// throws objectdb::Error.
objectdb::Value _downloadedCourseDeserializeProp(const objectdb::ObjectReader& reader, int propertyId, int offset) {
    switch (propertyId) {
    case 0:
        return reader.readString(offset).value_or(QString());
    case 1:
        return reader.readBool(offset).value_or(false);
    case 2:
        return reader.readDouble(offset);
    case 3:
        return reader.readDateTime(offset).value_or(objectdb::DateTime());
    case 4:
        return reader.readLong(offset).value_or(objectdb::kNoValue);
    case 5:
        return reader.readStringList(offset).value_or(QStringList());
    case 6:
        return reader.readString(offset).value_or(QString());
    case 7:
        return reader.readBool(offset).value_or(false);
    case 8:
        // toValue keeps an absent path absent instead of defaulting it to empty text.
        return objectdb::toValue(reader.readString(offset));
    case 9:
        return objectdb::toValue(reader.readString(offset));
    case 10:
        return reader.readString(offset).value_or(QString());
    case 11:
        return reader.readLong(offset).value_or(objectdb::kNoValue);
    default:
        throw objectdb::Error(QStringLiteral("Unknown property with id %1").arg(propertyId));
    }
}

// Built once on the first call as a function-local static and returned by reference;
// allCollectionSchemas hands it to the database.
const objectdb::CollectionSchema& downloadedCourseSchema() {
    static const objectdb::CollectionSchema schema = objectdb::makeSchema<DownloadedCourse>(
        QStringLiteral("DownloadedCourse"),
        {
            {QStringLiteral("courseId"), objectdb::PropertyType::String},
            {QStringLiteral("courseVideoDownloaded"), objectdb::PropertyType::Bool},
            {QStringLiteral("downloadProgress"), objectdb::PropertyType::Double},
            {QStringLiteral("downloadedAt"), objectdb::PropertyType::DateTime},
            {QStringLiteral("downloadedSize"), objectdb::PropertyType::Long},
            {QStringLiteral("downloadedTopicIds"), objectdb::PropertyType::StringList},
            {QStringLiteral("imageUrl"), objectdb::PropertyType::String},
            {QStringLiteral("isFullyDownloaded"), objectdb::PropertyType::Bool},
            {QStringLiteral("localImagePath"), objectdb::PropertyType::String},
            {QStringLiteral("localVideoPath"), objectdb::PropertyType::String},
            {QStringLiteral("title"), objectdb::PropertyType::String},
            {QStringLiteral("totalSize"), objectdb::PropertyType::Long},
        },
        {{QStringLiteral("courseId"), QStringLiteral("courseId")}},
        {&_downloadedCourseEstimateSize, &_downloadedCourseSerialize, &_downloadedCourseDeserialize, &_downloadedCourseDeserializeProp, &_downloadedCourseGetId,
         &_downloadedCourseGetLinks, &_downloadedCourseAttach});
    return schema;
}

} // namespace storage
