#pragma once
// A cached feed post with its author's name and avatar.
// Generated operations: property indexes follow the names in code order;
// slots come from the collection's offset list.

#include "platform/objectdb/schema.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

namespace storage {

struct LocalPost {
    objectdb::Id id = objectdb::kAutoIncrement;
    std::optional<QString> postId;
    QString userId;
    std::optional<QString> imageUrl;
    QString caption;
    objectdb::DateTime timestamp;
    qint64 likesCount = 0;
    qint64 commentsCount = 0;
    bool isLikedByMe = false;
    std::optional<QString> userFullName;
    std::optional<QString> userAvatarUrl;
    std::optional<objectdb::DateTime> lastSyncedAt = objectdb::DateTime::now();
    bool needsSync = false;

    bool operator==(const LocalPost&) const = default;
};

// Property indexes of LocalPost.
namespace LocalPostProp {
enum Index : int {
    caption = 0,
    commentsCount = 1,
    imageUrl = 2,
    isLikedByMe = 3,
    lastSyncedAt = 4,
    likesCount = 5,
    needsSync = 6,
    postId = 7,
    timestamp = 8,
    userAvatarUrl = 9,
    userFullName = 10,
    userId = 11,
};
}

std::size_t _localPostEstimateSize(const LocalPost& object, const objectdb::OffsetList& offsets);
void _localPostSerialize(const LocalPost& object, objectdb::ObjectWriter& writer, const objectdb::OffsetList& offsets);
LocalPost _localPostDeserialize(objectdb::Id id, const objectdb::ObjectReader& reader, const objectdb::OffsetList& offsets);
objectdb::Value _localPostDeserializeProp(const objectdb::ObjectReader& reader, int propertyId, int offset);
inline objectdb::Id _localPostGetId(const LocalPost& object) { return objectdb::recordId(object); }
inline std::vector<objectdb::Id> _localPostGetLinks(const LocalPost& object) { return objectdb::noLinks(object); }
inline void _localPostAttach(objectdb::Id id, LocalPost& object) { objectdb::attachId(id, object); }

// The schema handed to the database when it opens.
const objectdb::CollectionSchema& localPostSchema();

} // namespace storage
