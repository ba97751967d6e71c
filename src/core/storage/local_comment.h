#pragma once
// A cached feed comment; stored by its comment id, never read back.
// Generated operations: property indexes follow the names in code order;
// slots come from the collection's offset list.

#include "platform/objectdb/schema.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

namespace storage {

struct LocalComment {
    objectdb::Id id = objectdb::kAutoIncrement;
    QString commentId;

    bool operator==(const LocalComment&) const = default;
};

// Property indexes of LocalComment.
namespace LocalCommentProp {
enum Index : int {
    commentId = 0,
};
}

std::size_t _localCommentEstimateSize(const LocalComment& object, const objectdb::OffsetList& offsets);
void _localCommentSerialize(const LocalComment& object, objectdb::ObjectWriter& writer, const objectdb::OffsetList& offsets);
LocalComment _localCommentDeserialize(objectdb::Id id, const objectdb::ObjectReader& reader, const objectdb::OffsetList& offsets);
objectdb::Value _localCommentDeserializeProp(const objectdb::ObjectReader& reader, int propertyId, int offset);
inline objectdb::Id _localCommentGetId(const LocalComment& object) { return objectdb::recordId(object); }
inline std::vector<objectdb::Id> _localCommentGetLinks(const LocalComment& object) { return objectdb::noLinks(object); }
inline void _localCommentAttach(objectdb::Id id, LocalComment& object) { objectdb::attachId(id, object); }

// The schema handed to the database when it opens.
const objectdb::CollectionSchema& localCommentSchema();

} // namespace storage
