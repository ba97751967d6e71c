/*
 * Returns the ten collection schemas in one fixed order, which the header gives as the order the
 * local database opens them.
 */
#include "core/storage/collections.h"

namespace storage {

std::vector<objectdb::CollectionSchema> allCollectionSchemas() {
    return {localProfileSchema(),     localCourseSchema(),     localTopicSchema(),
            localPostSchema(),        pendingOperationSchema(), downloadedCourseSchema(),
            downloadedVideoSchema(),  downloadedPdfSchema(),   localFrameworkSchema(),
            localCommentSchema()};
}

} // namespace storage
