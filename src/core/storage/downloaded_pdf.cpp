/*
 * Builds the DownloadedPdf collection schema, keyed by its pdfUrl property, once on first call and
 * returns it.
 */
#include "core/storage/downloaded_pdf.h"

namespace storage {

const objectdb::CollectionSchema& downloadedPdfSchema() {
    static const objectdb::CollectionSchema schema = DownloadedPdfOps::schema(QStringLiteral("DownloadedPdf"), QStringLiteral("pdfUrl"));
    return schema;
}

} // namespace storage
