#pragma once
// A cached topic (lesson) of a course.
// Generated operations: property indexes follow the names in code order;
// slots come from the collection's offset list.

#include "platform/objectdb/schema.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

namespace storage {

struct LocalTopic {
    objectdb::Id id = objectdb::kAutoIncrement;
    std::optional<QString> topicId;
    QString title;
    std::optional<QString> videoUrl;
    QString notes;
    QStringList pdfUrls;
    bool isCompleted = false;
    qint64 orderIndex = 0;
    QString courseId;
    std::optional<qint64> durationMinutes;
    std::optional<objectdb::DateTime> lastSyncedAt = objectdb::DateTime::now();
    bool needsSync = false;

    bool operator==(const LocalTopic&) const = default;
};

// Property indexes of LocalTopic.
namespace LocalTopicProp {
enum Index : int {
    courseId = 0,
    durationMinutes = 1,
    isCompleted = 2,
    lastSyncedAt = 3,
    needsSync = 4,
    notes = 5,
    orderIndex = 6,
    pdfUrls = 7,
    title = 8,
    topicId = 9,
    videoUrl = 10,
};
}

std::size_t _localTopicEstimateSize(const LocalTopic& object, const objectdb::OffsetList& offsets);
void _localTopicSerialize(const LocalTopic& object, objectdb::ObjectWriter& writer, const objectdb::OffsetList& offsets);
LocalTopic _localTopicDeserialize(objectdb::Id id, const objectdb::ObjectReader& reader, const objectdb::OffsetList& offsets);
objectdb::Value _localTopicDeserializeProp(const objectdb::ObjectReader& reader, int propertyId, int offset);
inline objectdb::Id _localTopicGetId(const LocalTopic& object) { return objectdb::recordId(object); }
inline std::vector<objectdb::Id> _localTopicGetLinks(const LocalTopic& object) { return objectdb::noLinks(object); }
inline void _localTopicAttach(objectdb::Id id, LocalTopic& object) { objectdb::attachId(id, object); }

// The schema handed to the database when it opens.
const objectdb::CollectionSchema& localTopicSchema();

} // namespace storage
