/*
 * Declares the cached profile record, its property indexes and the hooks the database calls to
 * size, write, read and identify it and to attach ids to it; local_profile.cpp defines the
 * non-inline ones.
 */
#pragma once
// The cached copy of the signed-in user's profile row.
// Generated operations: property indexes follow the names in code order;
// slots come from the collection's offset list.

#include "platform/objectdb/schema.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

namespace storage {

struct LocalProfile {
    // Holds kAutoIncrement until _localProfileAttach writes in an id given by the database.
    objectdb::Id id = objectdb::kAutoIncrement;
    std::optional<QString> userId;
    std::optional<QString> fullName;
    std::optional<QString> school;
    std::optional<QString> role;
    std::optional<QString> email;
    std::optional<QString> profileAvatarUrl;
    std::optional<QString> country;
    std::optional<QString> city;
    std::optional<QString> phoneNumber;
    std::optional<QString> skillsInterests;
    std::optional<QString> emergencyContactName;
    std::optional<QString> emergencyContactPhone;
    std::optional<objectdb::DateTime> dateOfBirth;
    // A new object is stamped with the time it was constructed. Deserializing replaces this with
    // the stored value, even when none was stored.
    std::optional<objectdb::DateTime> lastSyncedAt = objectdb::DateTime::now();
    bool needsSync = false;

    // Compares every field, id and lastSyncedAt included, so two copies of the same row cached at
    // different times are unequal.
    bool operator==(const LocalProfile&) const = default;
};

// Property indexes of LocalProfile.
namespace LocalProfileProp {
// Indexes are alphabetical, not in declaration order. Adding a field means renumbering here and,
// together with it, every slot, switch case and schema entry in the .cpp.
enum Index : int {
    city = 0,
    country = 1,
    dateOfBirth = 2,
    email = 3,
    emergencyContactName = 4,
    emergencyContactPhone = 5,
    fullName = 6,
    lastSyncedAt = 7,
    needsSync = 8,
    phoneNumber = 9,
    profileAvatarUrl = 10,
    role = 11,
    school = 12,
    skillsInterests = 13,
    userId = 14,
};
}

std::size_t _localProfileEstimateSize(const LocalProfile& object, const objectdb::OffsetList& offsets);
void _localProfileSerialize(const LocalProfile& object, objectdb::ObjectWriter& writer, const objectdb::OffsetList& offsets);
LocalProfile _localProfileDeserialize(objectdb::Id id, const objectdb::ObjectReader& reader, const objectdb::OffsetList& offsets);
objectdb::Value _localProfileDeserializeProp(const objectdb::ObjectReader& reader, int propertyId, int offset);
inline objectdb::Id _localProfileGetId(const LocalProfile& object) { return objectdb::recordId(object); }
inline std::vector<objectdb::Id> _localProfileGetLinks(const LocalProfile& object) { return objectdb::noLinks(object); }
inline void _localProfileAttach(objectdb::Id id, LocalProfile& object) { objectdb::attachId(id, object); }

// The schema handed to the database when it opens.
const objectdb::CollectionSchema& localProfileSchema();

} // namespace storage
