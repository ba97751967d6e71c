#pragma once
// A saved PDF file, keyed by the URL it was downloaded from.
// Generated operations: property indexes follow the names in code order;
// slots come from the collection's offset list.

#include "platform/objectdb/schema.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

namespace storage {

struct DownloadedPdf {
    objectdb::Id id = objectdb::kAutoIncrement;
    QString pdfUrl;
    QString localPath;
    QString topicId;
    QString courseId;
    qint64 fileSize = 0;
    objectdb::DateTime downloadedAt;
    bool isAvailable = false;

    bool operator==(const DownloadedPdf&) const = default;
};

// Property indexes of DownloadedPdf.
namespace DownloadedPdfProp {
enum Index : int {
    courseId = 0,
    downloadedAt = 1,
    fileSize = 2,
    isAvailable = 3,
    localPath = 4,
    pdfUrl = 5,
    topicId = 6,
};
}

std::size_t _downloadedPdfEstimateSize(const DownloadedPdf& object, const objectdb::OffsetList& offsets);
void _downloadedPdfSerialize(const DownloadedPdf& object, objectdb::ObjectWriter& writer, const objectdb::OffsetList& offsets);
DownloadedPdf _downloadedPdfDeserialize(objectdb::Id id, const objectdb::ObjectReader& reader, const objectdb::OffsetList& offsets);
objectdb::Value _downloadedPdfDeserializeProp(const objectdb::ObjectReader& reader, int propertyId, int offset);
inline objectdb::Id _downloadedPdfGetId(const DownloadedPdf& object) { return objectdb::recordId(object); }
inline std::vector<objectdb::Id> _downloadedPdfGetLinks(const DownloadedPdf& object) { return objectdb::noLinks(object); }
inline void _downloadedPdfAttach(objectdb::Id id, DownloadedPdf& object) { objectdb::attachId(id, object); }

// The schema handed to the database when it opens.
const objectdb::CollectionSchema& downloadedPdfSchema();

} // namespace storage
