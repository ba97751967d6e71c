#pragma once
// A saved PDF file, keyed by the URL it was downloaded from.

#include "core/storage/downloaded_file.h"

namespace storage {

struct DownloadedPdf : DownloadedFile {
    QString pdfUrl;

    bool operator==(const DownloadedPdf&) const = default;
};

// Property indexes of DownloadedPdf.
namespace DownloadedPdfProp {
using namespace DownloadedFileProp;
enum : int { pdfUrl = 5, topicId = 6 };
}

using DownloadedPdfOps = DownloadedFileOps<DownloadedPdf, &DownloadedPdf::pdfUrl, DownloadedPdfProp::pdfUrl>;
inline constexpr auto _downloadedPdfDeserialize = &DownloadedPdfOps::deserialize;

// The schema handed to the database when it opens.
const objectdb::CollectionSchema& downloadedPdfSchema();

} // namespace storage
