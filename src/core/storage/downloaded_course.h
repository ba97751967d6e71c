#pragma once
// A course whose download was started: its saved image and introduction video.
// Generated operations: property indexes follow the names in code order;
// slots come from the collection's offset list.

#include "platform/objectdb/schema.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

namespace storage {

struct DownloadedCourse {
    objectdb::Id id = objectdb::kAutoIncrement;
    QString courseId;
    QString title;
    QString imageUrl;
    std::optional<QString> localImagePath;
    bool isFullyDownloaded = false;
    objectdb::DateTime downloadedAt;
    qint64 totalSize = 0;
    qint64 downloadedSize = 0;
    bool courseVideoDownloaded = false;
    std::optional<QString> localVideoPath;
    QStringList downloadedTopicIds;

    // downloadedSize / totalSize, 0 when totalSize < 1. Stored, never read back.
    double downloadProgress() const;

    bool operator==(const DownloadedCourse&) const = default;
};

// Property indexes of DownloadedCourse.
namespace DownloadedCourseProp {
enum Index : int {
    courseId = 0,
    courseVideoDownloaded = 1,
    downloadProgress = 2,
    downloadedAt = 3,
    downloadedSize = 4,
    downloadedTopicIds = 5,
    imageUrl = 6,
    isFullyDownloaded = 7,
    localImagePath = 8,
    localVideoPath = 9,
    title = 10,
    totalSize = 11,
};
}

std::size_t _downloadedCourseEstimateSize(const DownloadedCourse& object, const objectdb::OffsetList& offsets);
void _downloadedCourseSerialize(const DownloadedCourse& object, objectdb::ObjectWriter& writer, const objectdb::OffsetList& offsets);
DownloadedCourse _downloadedCourseDeserialize(objectdb::Id id, const objectdb::ObjectReader& reader, const objectdb::OffsetList& offsets);
objectdb::Value _downloadedCourseDeserializeProp(const objectdb::ObjectReader& reader, int propertyId, int offset);
inline objectdb::Id _downloadedCourseGetId(const DownloadedCourse& object) { return objectdb::recordId(object); }
inline std::vector<objectdb::Id> _downloadedCourseGetLinks(const DownloadedCourse& object) { return objectdb::noLinks(object); }
inline void _downloadedCourseAttach(objectdb::Id id, DownloadedCourse& object) { objectdb::attachId(id, object); }

// The schema handed to the database when it opens.
const objectdb::CollectionSchema& downloadedCourseSchema();

} // namespace storage
