/*
 * Turns LocalProfile objects into the database's slot format and back, and builds the collection
 * schema that bundles these routines. Every routine addresses a property by its alphabetical
 * index, so slot N of the offset list, case N of the property switch, entry N of the schema list
 * and LocalProfileProp value N must all name the same field. The database reaches the size
 * estimate, the serializer, the deserializer and the single-property reader only through the
 * function table in the schema.
 */
#include "core/storage/local_profile.h"

#include "platform/objectdb/error.h"

namespace storage {

// The last entry of the offset list is the fixed base, and only text adds to it; the two dates and
// the bool add nothing beyond it. A profile with only fullName and userId set costs offsets.back()
// plus two text estimates. A profile with every string empty costs offsets.back() alone.
std::size_t _localProfileEstimateSize(const LocalProfile& object, const objectdb::OffsetList& offsets) {
    std::size_t bytes = std::size_t(offsets.back());
    if (object.city) bytes += objectdb::estimateText(*object.city);
    if (object.country) bytes += objectdb::estimateText(*object.country);
    if (object.email) bytes += objectdb::estimateText(*object.email);
    if (object.emergencyContactName) bytes += objectdb::estimateText(*object.emergencyContactName);
    if (object.emergencyContactPhone) bytes += objectdb::estimateText(*object.emergencyContactPhone);
    if (object.fullName) bytes += objectdb::estimateText(*object.fullName);
    if (object.phoneNumber) bytes += objectdb::estimateText(*object.phoneNumber);
    if (object.profileAvatarUrl) bytes += objectdb::estimateText(*object.profileAvatarUrl);
    if (object.role) bytes += objectdb::estimateText(*object.role);
    if (object.school) bytes += objectdb::estimateText(*object.school);
    if (object.skillsInterests) bytes += objectdb::estimateText(*object.skillsInterests);
    if (object.userId) bytes += objectdb::estimateText(*object.userId);
    return bytes;
}

// Writes the fifteen slots in index order. The optional strings and dates go to the writer as they
// are, so the writer decides how an absent value is encoded.
void _localProfileSerialize(const LocalProfile& object, objectdb::ObjectWriter& writer, const objectdb::OffsetList& offsets) {
    writer.writeString(offsets[0], object.city);
    writer.writeString(offsets[1], object.country);
    writer.writeDateTime(offsets[2], object.dateOfBirth);
    writer.writeString(offsets[3], object.email);
    writer.writeString(offsets[4], object.emergencyContactName);
    writer.writeString(offsets[5], object.emergencyContactPhone);
    writer.writeString(offsets[6], object.fullName);
    writer.writeDateTime(offsets[7], object.lastSyncedAt);
    writer.writeBool(offsets[8], object.needsSync);
    writer.writeString(offsets[9], object.phoneNumber);
    writer.writeString(offsets[10], object.profileAvatarUrl);
    writer.writeString(offsets[11], object.role);
    writer.writeString(offsets[12], object.school);
    writer.writeString(offsets[13], object.skillsInterests);
    writer.writeString(offsets[14], object.userId);
}

// Every optional field takes whatever the reader yields, so a slot that reads back as absent stays
// absent, and lastSyncedAt's construction-time default is replaced even then. needsSync is the
// only field given a default, false. The id comes from the caller, not from the record bytes.
LocalProfile _localProfileDeserialize(objectdb::Id id, const objectdb::ObjectReader& reader, const objectdb::OffsetList& offsets) {
    LocalProfile object;
    object.city = reader.readString(offsets[0]);
    object.country = reader.readString(offsets[1]);
    object.dateOfBirth = reader.readDateTime(offsets[2]);
    object.email = reader.readString(offsets[3]);
    object.emergencyContactName = reader.readString(offsets[4]);
    object.emergencyContactPhone = reader.readString(offsets[5]);
    object.fullName = reader.readString(offsets[6]);
    object.lastSyncedAt = reader.readDateTime(offsets[7]);
    object.needsSync = reader.readBool(offsets[8]).value_or(false);
    object.phoneNumber = reader.readString(offsets[9]);
    object.profileAvatarUrl = reader.readString(offsets[10]);
    object.role = reader.readString(offsets[11]);
    object.school = reader.readString(offsets[12]);
    object.skillsInterests = reader.readString(offsets[13]);
    object.userId = reader.readString(offsets[14]);
    object.id = id;
    return object;
}

// Reads one property without building the whole object. Each case reads the type the schema lists
// at that index. Wrapping in toValue keeps an absent string or date distinct, while case 8 turns a
// missing bool into false. An index outside 0 to 14 throws.
objectdb::Value _localProfileDeserializeProp(const objectdb::ObjectReader& reader, int propertyId, int offset) {
    switch (propertyId) {
    case 0:
        return objectdb::toValue(reader.readString(offset));
    case 1:
        return objectdb::toValue(reader.readString(offset));
    case 2:
        return objectdb::toValue(reader.readDateTime(offset));
    case 3:
        return objectdb::toValue(reader.readString(offset));
    case 4:
        return objectdb::toValue(reader.readString(offset));
    case 5:
        return objectdb::toValue(reader.readString(offset));
    case 6:
        return objectdb::toValue(reader.readString(offset));
    case 7:
        return objectdb::toValue(reader.readDateTime(offset));
    case 8:
        return reader.readBool(offset).value_or(false);
    case 9:
        return objectdb::toValue(reader.readString(offset));
    case 10:
        return objectdb::toValue(reader.readString(offset));
    case 11:
        return objectdb::toValue(reader.readString(offset));
    case 12:
        return objectdb::toValue(reader.readString(offset));
    case 13:
        return objectdb::toValue(reader.readString(offset));
    case 14:
        return objectdb::toValue(reader.readString(offset));
    default:
        throw objectdb::Error(QStringLiteral("Unknown property with id %1").arg(propertyId));
    }
}

// The schema is built on the first call and kept in a function-local static, so every caller gets
// the same object. The property list must keep the index order used above. The last list must keep
// the order size, serialize, deserialize, single property, id, links, attach.
const objectdb::CollectionSchema& localProfileSchema() {
    static const objectdb::CollectionSchema schema = objectdb::makeSchema<LocalProfile>(
        QStringLiteral("LocalProfile"),
        {
            {QStringLiteral("city"), objectdb::PropertyType::String},
            {QStringLiteral("country"), objectdb::PropertyType::String},
            {QStringLiteral("dateOfBirth"), objectdb::PropertyType::DateTime},
            {QStringLiteral("email"), objectdb::PropertyType::String},
            {QStringLiteral("emergencyContactName"), objectdb::PropertyType::String},
            {QStringLiteral("emergencyContactPhone"), objectdb::PropertyType::String},
            {QStringLiteral("fullName"), objectdb::PropertyType::String},
            {QStringLiteral("lastSyncedAt"), objectdb::PropertyType::DateTime},
            {QStringLiteral("needsSync"), objectdb::PropertyType::Bool},
            {QStringLiteral("phoneNumber"), objectdb::PropertyType::String},
            {QStringLiteral("profileAvatarUrl"), objectdb::PropertyType::String},
            {QStringLiteral("role"), objectdb::PropertyType::String},
            {QStringLiteral("school"), objectdb::PropertyType::String},
            {QStringLiteral("skillsInterests"), objectdb::PropertyType::String},
            {QStringLiteral("userId"), objectdb::PropertyType::String},
        },
        {{QStringLiteral("userId"), QStringLiteral("userId")}},
        {&_localProfileEstimateSize, &_localProfileSerialize, &_localProfileDeserialize, &_localProfileDeserializeProp, &_localProfileGetId,
         &_localProfileGetLinks, &_localProfileAttach});
    return schema;
}

} // namespace storage
