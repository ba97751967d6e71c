#pragma once
// A cached course with the name and code of its framework.
// Generated operations: property indexes follow the names in code order;
// slots come from the collection's offset list.

#include "platform/objectdb/schema.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

namespace storage {

struct LocalCourse {
    objectdb::Id id = objectdb::kAutoIncrement;
    std::optional<QString> courseId;
    QString title;
    QString description;
    QString imageUrl;
    std::optional<QString> videoUrl;
    qint64 topicsCount = 0;
    objectdb::DateTime createdAt;
    std::optional<QString> createdBy;
    std::optional<QString> frameworkId;
    std::optional<QString> frameworkName;
    std::optional<QString> frameworkCode;
    std::optional<objectdb::DateTime> lastSyncedAt = objectdb::DateTime::now();
    bool needsSync = false;

    bool operator==(const LocalCourse&) const = default;
};

// Property indexes of LocalCourse.
namespace LocalCourseProp {
enum Index : int {
    courseId = 0,
    createdAt = 1,
    createdBy = 2,
    description = 3,
    frameworkCode = 4,
    frameworkId = 5,
    frameworkName = 6,
    imageUrl = 7,
    lastSyncedAt = 8,
    needsSync = 9,
    title = 10,
    topicsCount = 11,
    videoUrl = 12,
};
}

std::size_t _localCourseEstimateSize(const LocalCourse& object, const objectdb::OffsetList& offsets);
void _localCourseSerialize(const LocalCourse& object, objectdb::ObjectWriter& writer, const objectdb::OffsetList& offsets);
LocalCourse _localCourseDeserialize(objectdb::Id id, const objectdb::ObjectReader& reader, const objectdb::OffsetList& offsets);
objectdb::Value _localCourseDeserializeProp(const objectdb::ObjectReader& reader, int propertyId, int offset);
inline objectdb::Id _localCourseGetId(const LocalCourse& object) { return objectdb::recordId(object); }
inline std::vector<objectdb::Id> _localCourseGetLinks(const LocalCourse& object) { return objectdb::noLinks(object); }
inline void _localCourseAttach(objectdb::Id id, LocalCourse& object) { objectdb::attachId(id, object); }

// The schema handed to the database when it opens.
const objectdb::CollectionSchema& localCourseSchema();

} // namespace storage
