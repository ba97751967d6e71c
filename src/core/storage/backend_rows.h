#pragma once
// Cache records made from backend rows: the one conversion of a `profiles`,
// `courses` or `posts` row into its local record, used by the sync and by
// the screens that cache what they fetch. A field of the wrong type raises
// base::AppException naming the key. Records get the auto-increment id, are
// stamped as synced now and do not need a sync.

#include "core/storage/local_course.h"
#include "core/storage/local_post.h"
#include "core/storage/local_profile.h"
#include "platform/objectdb/date_time.h"

#include <QJsonObject>
#include <QString>

namespace storage {

// An ISO-8601 date or date-time; without an offset it is local time. Up to
// microseconds of the fraction are kept. Raises "Invalid date format: ...".
objectdb::DateTime parseDateTime(const QString& text);

LocalProfile profileFromRow(const QJsonObject& row);
LocalCourse courseFromRow(const QJsonObject& row);
// A post row with its embedded author (`profiles`).
LocalPost postFromRow(const QJsonObject& row);

} // namespace storage
