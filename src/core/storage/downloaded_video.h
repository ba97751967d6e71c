#pragma once
// A saved video file, keyed by the URL it was downloaded from.
// Generated operations: property indexes follow the names in code order;
// slots come from the collection's offset list.

#include "platform/objectdb/schema.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

namespace storage {

struct DownloadedVideo {
    objectdb::Id id = objectdb::kAutoIncrement;
    QString videoUrl;
    QString localPath;
    QString topicId;
    QString courseId;
    qint64 fileSize = 0;
    objectdb::DateTime downloadedAt;
    bool isAvailable = false;

    bool operator==(const DownloadedVideo&) const = default;
};

// Property indexes of DownloadedVideo.
namespace DownloadedVideoProp {
enum Index : int {
    courseId = 0,
    downloadedAt = 1,
    fileSize = 2,
    isAvailable = 3,
    localPath = 4,
    topicId = 5,
    videoUrl = 6,
};
}

std::size_t _downloadedVideoEstimateSize(const DownloadedVideo& object, const objectdb::OffsetList& offsets);
void _downloadedVideoSerialize(const DownloadedVideo& object, objectdb::ObjectWriter& writer, const objectdb::OffsetList& offsets);
DownloadedVideo _downloadedVideoDeserialize(objectdb::Id id, const objectdb::ObjectReader& reader, const objectdb::OffsetList& offsets);
objectdb::Value _downloadedVideoDeserializeProp(const objectdb::ObjectReader& reader, int propertyId, int offset);
inline objectdb::Id _downloadedVideoGetId(const DownloadedVideo& object) { return objectdb::recordId(object); }
inline std::vector<objectdb::Id> _downloadedVideoGetLinks(const DownloadedVideo& object) { return objectdb::noLinks(object); }
inline void _downloadedVideoAttach(objectdb::Id id, DownloadedVideo& object) { objectdb::attachId(id, object); }

// The schema handed to the database when it opens.
const objectdb::CollectionSchema& downloadedVideoSchema();

} // namespace storage
