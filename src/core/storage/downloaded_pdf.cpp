#include "core/storage/downloaded_pdf.h"

#include "platform/objectdb/error.h"

namespace storage {

std::size_t _downloadedPdfEstimateSize(const DownloadedPdf& object, const objectdb::OffsetList& offsets) {
    std::size_t bytes = std::size_t(offsets.back());
    bytes += objectdb::estimateText(object.courseId);
    bytes += objectdb::estimateText(object.localPath);
    bytes += objectdb::estimateText(object.pdfUrl);
    bytes += objectdb::estimateText(object.topicId);
    return bytes;
}

void _downloadedPdfSerialize(const DownloadedPdf& object, objectdb::ObjectWriter& writer, const objectdb::OffsetList& offsets) {
    writer.writeString(offsets[0], object.courseId);
    writer.writeDateTime(offsets[1], object.downloadedAt);
    writer.writeLong(offsets[2], object.fileSize);
    writer.writeBool(offsets[3], object.isAvailable);
    writer.writeString(offsets[4], object.localPath);
    writer.writeString(offsets[5], object.pdfUrl);
    writer.writeString(offsets[6], object.topicId);
}

DownloadedPdf _downloadedPdfDeserialize(objectdb::Id id, const objectdb::ObjectReader& reader, const objectdb::OffsetList& offsets) {
    DownloadedPdf object;
    object.courseId = reader.readString(offsets[0]).value_or(QString());
    object.downloadedAt = reader.readDateTime(offsets[1]).value_or(objectdb::DateTime());
    object.fileSize = reader.readLong(offsets[2]).value_or(objectdb::kNoValue);
    object.isAvailable = reader.readBool(offsets[3]).value_or(false);
    object.localPath = reader.readString(offsets[4]).value_or(QString());
    object.pdfUrl = reader.readString(offsets[5]).value_or(QString());
    object.topicId = reader.readString(offsets[6]).value_or(QString());
    object.id = id;
    return object;
}

objectdb::Value _downloadedPdfDeserializeProp(const objectdb::ObjectReader& reader, int propertyId, int offset) {
    switch (propertyId) {
    case 0:
        return reader.readString(offset).value_or(QString());
    case 1:
        return reader.readDateTime(offset).value_or(objectdb::DateTime());
    case 2:
        return reader.readLong(offset).value_or(objectdb::kNoValue);
    case 3:
        return reader.readBool(offset).value_or(false);
    case 4:
        return reader.readString(offset).value_or(QString());
    case 5:
        return reader.readString(offset).value_or(QString());
    case 6:
        return reader.readString(offset).value_or(QString());
    default:
        throw objectdb::Error(QStringLiteral("Unknown property with id %1").arg(propertyId));
    }
}

const objectdb::CollectionSchema& downloadedPdfSchema() {
    static const objectdb::CollectionSchema schema = objectdb::makeSchema<DownloadedPdf>(
        QStringLiteral("DownloadedPdf"),
        {
            {QStringLiteral("courseId"), objectdb::PropertyType::String},
            {QStringLiteral("downloadedAt"), objectdb::PropertyType::DateTime},
            {QStringLiteral("fileSize"), objectdb::PropertyType::Long},
            {QStringLiteral("isAvailable"), objectdb::PropertyType::Bool},
            {QStringLiteral("localPath"), objectdb::PropertyType::String},
            {QStringLiteral("pdfUrl"), objectdb::PropertyType::String},
            {QStringLiteral("topicId"), objectdb::PropertyType::String},
        },
        {{QStringLiteral("pdfUrl"), QStringLiteral("pdfUrl")}},
        {&_downloadedPdfEstimateSize, &_downloadedPdfSerialize, &_downloadedPdfDeserialize, &_downloadedPdfDeserializeProp, &_downloadedPdfGetId,
         &_downloadedPdfGetLinks, &_downloadedPdfAttach});
    return schema;
}

} // namespace storage
