/*
 * Converts LocalTopic objects to and from the database's slot format and defines the collection
 * schema that carries these routines. Slots, switch cases and schema entries all follow the
 * alphabetical index of LocalTopicProp. Most fields here are plain values, so reads fill in an
 * empty string, false, zero or an empty list when a stored slot is absent. Only topicId, videoUrl,
 * durationMinutes and lastSyncedAt can stay empty.
 */
#include "core/storage/local_topic.h"

#include "platform/objectdb/error.h"

namespace storage {

// courseId, notes and title always add to the base, even when empty, and the pdfUrls list always
// adds its own estimate; topicId and videoUrl are skipped when absent. A topic with a topicId, two
// PDF links and no video costs offsets.back() plus four text estimates and one list estimate.
std::size_t _localTopicEstimateSize(const LocalTopic& object, const objectdb::OffsetList& offsets) {
    std::size_t bytes = std::size_t(offsets.back());
    bytes += objectdb::estimateText(object.courseId);
    bytes += objectdb::estimateText(object.notes);
    bytes += objectdb::estimateTextList(object.pdfUrls);
    bytes += objectdb::estimateText(object.title);
    if (object.topicId) bytes += objectdb::estimateText(*object.topicId);
    if (object.videoUrl) bytes += objectdb::estimateText(*object.videoUrl);
    return bytes;
}

void _localTopicSerialize(const LocalTopic& object, objectdb::ObjectWriter& writer, const objectdb::OffsetList& offsets) {
    writer.writeString(offsets[0], object.courseId);
    writer.writeLong(offsets[1], object.durationMinutes);
    writer.writeBool(offsets[2], object.isCompleted);
    writer.writeDateTime(offsets[3], object.lastSyncedAt);
    writer.writeBool(offsets[4], object.needsSync);
    writer.writeString(offsets[5], object.notes);
    writer.writeLong(offsets[6], object.orderIndex);
    writer.writeStringList(offsets[7], object.pdfUrls);
    writer.writeString(offsets[8], object.title);
    writer.writeString(offsets[9], object.topicId);
    writer.writeString(offsets[10], object.videoUrl);
}

// durationMinutes is assigned without a default, so an absent stored value stays absent.
// orderIndex falls back to 0, and the other plain fields fall back to empty or false.
LocalTopic _localTopicDeserialize(objectdb::Id id, const objectdb::ObjectReader& reader, const objectdb::OffsetList& offsets) {
    LocalTopic object;
    object.courseId = reader.readString(offsets[0]).value_or(QString());
    object.durationMinutes = reader.readLong(offsets[1]);
    object.isCompleted = reader.readBool(offsets[2]).value_or(false);
    object.lastSyncedAt = reader.readDateTime(offsets[3]);
    object.needsSync = reader.readBool(offsets[4]).value_or(false);
    object.notes = reader.readString(offsets[5]).value_or(QString());
    object.orderIndex = reader.readLong(offsets[6]).value_or(qint64(0));
    object.pdfUrls = reader.readStringList(offsets[7]).value_or(QStringList());
    object.title = reader.readString(offsets[8]).value_or(QString());
    object.topicId = reader.readString(offsets[9]);
    object.videoUrl = reader.readString(offsets[10]);
    object.id = id;
    return object;
}

// Plain fields return their fallback directly, so a query sees an absent title as an empty string.
// Optional fields go through toValue and keep their absence. Indexes above 10 throw.
objectdb::Value _localTopicDeserializeProp(const objectdb::ObjectReader& reader, int propertyId, int offset) {
    switch (propertyId) {
    case 0:
        return reader.readString(offset).value_or(QString());
    case 1:
        return objectdb::toValue(reader.readLong(offset));
    case 2:
        return reader.readBool(offset).value_or(false);
    case 3:
        return objectdb::toValue(reader.readDateTime(offset));
    case 4:
        return reader.readBool(offset).value_or(false);
    case 5:
        return reader.readString(offset).value_or(QString());
    case 6:
        return reader.readLong(offset).value_or(qint64(0));
    case 7:
        return reader.readStringList(offset).value_or(QStringList());
    case 8:
        return reader.readString(offset).value_or(QString());
    case 9:
        return objectdb::toValue(reader.readString(offset));
    case 10:
        return objectdb::toValue(reader.readString(offset));
    default:
        throw objectdb::Error(QStringLiteral("Unknown property with id %1").arg(propertyId));
    }
}

// Built once on the first call and shared after that. The eleven property entries must stay in
// LocalTopicProp order to match the slots and switch cases above.
const objectdb::CollectionSchema& localTopicSchema() {
    static const objectdb::CollectionSchema schema = objectdb::makeSchema<LocalTopic>(
        QStringLiteral("LocalTopic"),
        {
            {QStringLiteral("courseId"), objectdb::PropertyType::String},
            {QStringLiteral("durationMinutes"), objectdb::PropertyType::Long},
            {QStringLiteral("isCompleted"), objectdb::PropertyType::Bool},
            {QStringLiteral("lastSyncedAt"), objectdb::PropertyType::DateTime},
            {QStringLiteral("needsSync"), objectdb::PropertyType::Bool},
            {QStringLiteral("notes"), objectdb::PropertyType::String},
            {QStringLiteral("orderIndex"), objectdb::PropertyType::Long},
            {QStringLiteral("pdfUrls"), objectdb::PropertyType::StringList},
            {QStringLiteral("title"), objectdb::PropertyType::String},
            {QStringLiteral("topicId"), objectdb::PropertyType::String},
            {QStringLiteral("videoUrl"), objectdb::PropertyType::String},
        },
        {{QStringLiteral("topicId"), QStringLiteral("topicId")}},
        {&_localTopicEstimateSize, &_localTopicSerialize, &_localTopicDeserialize, &_localTopicDeserializeProp, &_localTopicGetId,
         &_localTopicGetLinks, &_localTopicAttach});
    return schema;
}

} // namespace storage
