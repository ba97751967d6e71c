/*
 * Shared serialization for the PDF and video collections, which differ only in the name of their
 * URL property and in whether it sorts before or after topicId. The typed DownloadedFileOps passes
 * in the record's URL and its index (5 or 6), and topicId takes the other of the last two indexes.
 * properties(), serialize and deserialize must agree on that split.
 */
#include "core/storage/downloaded_file.h"

#include "platform/objectdb/error.h"

namespace storage::downloaded_file {

namespace {

// topicId takes whichever of the last two indexes the URL leaves.
int topicIdIndex(int urlIndex) { return urlIndex == 5 ? 6 : 5; }

} // namespace

// Starts from the last offset-list entry and adds an estimate for each of the four texts; the URL
// comes in separately because DownloadedFile has no URL field.
std::size_t estimateSize(const DownloadedFile& file, const QString& url, const objectdb::OffsetList& offsets) {
    std::size_t bytes = std::size_t(offsets.back());
    bytes += objectdb::estimateText(file.courseId);
    bytes += objectdb::estimateText(file.localPath);
    bytes += objectdb::estimateText(url);
    bytes += objectdb::estimateText(file.topicId);
    return bytes;
}

void serialize(const DownloadedFile& file, const QString& url, int urlIndex, objectdb::ObjectWriter& writer,
               const objectdb::OffsetList& offsets) {
    // Writes the five shared properties through their fixed enum indexes; the URL and topicId
    // follow in slots 5 and 6.
    writer.writeString(offsets[DownloadedFileProp::courseId], file.courseId);
    writer.writeDateTime(offsets[DownloadedFileProp::downloadedAt], file.downloadedAt);
    writer.writeLong(offsets[DownloadedFileProp::fileSize], file.fileSize);
    writer.writeBool(offsets[DownloadedFileProp::isAvailable], file.isAvailable);
    writer.writeString(offsets[DownloadedFileProp::localPath], file.localPath);
    // Texts land in write order: the last two go in index order as well.
    for (int index = 5; index <= 6; ++index) writer.writeString(offsets[index], index == urlIndex ? url : file.topicId);
}

void deserialize(DownloadedFile& file, QString& url, int urlIndex, const objectdb::ObjectReader& reader,
                 const objectdb::OffsetList& offsets) {
    file.courseId = reader.readString(offsets[DownloadedFileProp::courseId]).value_or(QString());
    file.downloadedAt = reader.readDateTime(offsets[DownloadedFileProp::downloadedAt]).value_or(objectdb::DateTime());
    file.fileSize = reader.readLong(offsets[DownloadedFileProp::fileSize]).value_or(objectdb::kNoValue);
    file.isAvailable = reader.readBool(offsets[DownloadedFileProp::isAvailable]).value_or(false);
    file.localPath = reader.readString(offsets[DownloadedFileProp::localPath]).value_or(QString());
    // Example: with urlIndex 5 the URL reads slot 5 and topicId reads slot 6; with urlIndex 6 the
    // two swap.
    url = reader.readString(offsets[urlIndex]).value_or(QString());
    file.topicId = reader.readString(offsets[topicIdIndex(urlIndex)]).value_or(QString());
}

objectdb::Value deserializeProp(const objectdb::ObjectReader& reader, int propertyId, int offset) {
    switch (propertyId) {
    case DownloadedFileProp::downloadedAt:
        return reader.readDateTime(offset).value_or(objectdb::DateTime());
    case DownloadedFileProp::fileSize:
        return reader.readLong(offset).value_or(objectdb::kNoValue);
    case DownloadedFileProp::isAvailable:
        return reader.readBool(offset).value_or(false);
    case DownloadedFileProp::courseId:
    case DownloadedFileProp::localPath:
    // Slots 5 and 6 both hold text whichever one is the URL, so one case list serves both
    // collections without knowing urlIndex.
    case 5:
    case 6:
        return reader.readString(offset).value_or(QString());
    default:
        throw objectdb::Error(QStringLiteral("Unknown property with id %1").arg(propertyId));
    }
}

std::vector<objectdb::PropertySchema> properties(const QString& urlName, int urlIndex) {
    std::vector<objectdb::PropertySchema> list = {
        {QStringLiteral("courseId"), objectdb::PropertyType::String},
        {QStringLiteral("downloadedAt"), objectdb::PropertyType::DateTime},
        {QStringLiteral("fileSize"), objectdb::PropertyType::Long},
        {QStringLiteral("isAvailable"), objectdb::PropertyType::Bool},
        {QStringLiteral("localPath"), objectdb::PropertyType::String},
        {QStringLiteral("topicId"), objectdb::PropertyType::String},
    };
    // The base list has topicId at 5; inserting at 5 pushes it to 6, and inserting at 6 appends
    // after it. Example: ("pdfUrl", 5) gives ..., localPath, pdfUrl, topicId.
    list.insert(list.begin() + urlIndex, {urlName, objectdb::PropertyType::String});
    return list;
}

} // namespace storage::downloaded_file
