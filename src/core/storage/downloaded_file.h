#pragma once
// A file saved for offline use, keyed by the URL it was downloaded from. The
// PDF and video collections keep the same fields and differ only in the name
// of that URL property (pdfUrl, videoUrl), so one set of generated operations
// serves both: property indexes follow the names in code order, which puts
// the shared five first and the URL and topicId last, in the order of their
// names; slots come from the collection's offset list.

#include "platform/objectdb/schema.h"

#include <QString>

#include <cstddef>
#include <vector>

namespace storage {

// The fields every saved file has; a collection's record adds its URL.
struct DownloadedFile {
    objectdb::Id id = objectdb::kAutoIncrement;
    QString localPath;
    QString topicId;
    QString courseId;
    qint64 fileSize = 0;
    objectdb::DateTime downloadedAt;
    bool isAvailable = false;

    bool operator==(const DownloadedFile&) const = default;
};

// The property indexes every saved-file collection shares.
namespace DownloadedFileProp {
enum Index : int {
    courseId = 0,
    downloadedAt = 1,
    fileSize = 2,
    isAvailable = 3,
    localPath = 4,
};
}

namespace downloaded_file {

// The untyped halves of the operations; `urlIndex` is the URL's property
// index (5 or 6), topicId takes the other one.
std::size_t estimateSize(const DownloadedFile& file, const QString& url, const objectdb::OffsetList& offsets);
void serialize(const DownloadedFile& file, const QString& url, int urlIndex, objectdb::ObjectWriter& writer,
               const objectdb::OffsetList& offsets);
void deserialize(DownloadedFile& file, QString& url, int urlIndex, const objectdb::ObjectReader& reader,
                 const objectdb::OffsetList& offsets);
objectdb::Value deserializeProp(const objectdb::ObjectReader& reader, int propertyId, int offset);
// The properties in index order.
std::vector<objectdb::PropertySchema> properties(const QString& urlName, int urlIndex);

} // namespace downloaded_file

// The generated operations of a saved-file collection whose record `Record`
// keeps its URL in `url`, the property with index `urlIndex`.
template <class Record, QString Record::*url, int urlIndex>
struct DownloadedFileOps {
    static std::size_t estimateSize(const Record& object, const objectdb::OffsetList& offsets) {
        return downloaded_file::estimateSize(object, object.*url, offsets);
    }
    static void serialize(const Record& object, objectdb::ObjectWriter& writer, const objectdb::OffsetList& offsets) {
        downloaded_file::serialize(object, object.*url, urlIndex, writer, offsets);
    }
    static Record deserialize(objectdb::Id id, const objectdb::ObjectReader& reader, const objectdb::OffsetList& offsets) {
        Record object;
        downloaded_file::deserialize(object, object.*url, urlIndex, reader, offsets);
        object.id = id;
        return object;
    }
    // The schema of the collection `name`, with a unique index on the URL property `urlName`.
    static objectdb::CollectionSchema schema(const QString& name, const QString& urlName) {
        return objectdb::makeSchema<Record>(
            name, downloaded_file::properties(urlName, urlIndex), {{urlName, urlName}},
            {&estimateSize, &serialize, &deserialize, &downloaded_file::deserializeProp, &objectdb::recordId<Record>,
             &objectdb::noLinks<Record>, &objectdb::attachId<Record>});
    }
};

} // namespace storage
