/*
 * Builds the DownloadedVideo collection schema, keyed by its videoUrl property, once on first call
 * and returns it.
 */
#include "core/storage/downloaded_video.h"

namespace storage {

const objectdb::CollectionSchema& downloadedVideoSchema() {
    static const objectdb::CollectionSchema schema = DownloadedVideoOps::schema(QStringLiteral("DownloadedVideo"), QStringLiteral("videoUrl"));
    return schema;
}

} // namespace storage
