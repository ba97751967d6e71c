#pragma once
// The ten collections of the local database, in the order they are opened.

#include "core/storage/downloaded_course.h"
#include "core/storage/downloaded_pdf.h"
#include "core/storage/downloaded_video.h"
#include "core/storage/local_comment.h"
#include "core/storage/local_course.h"
#include "core/storage/local_framework.h"
#include "core/storage/local_post.h"
#include "core/storage/local_profile.h"
#include "core/storage/local_topic.h"
#include "core/storage/pending_operation.h"

#include "platform/objectdb/schema.h"

#include <vector>

namespace storage {

std::vector<objectdb::CollectionSchema> allCollectionSchemas();

} // namespace storage
