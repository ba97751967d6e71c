/*
 * Converts framework, course and topic models to and from the records kept in the local store.
 * Each conversion into the store stamps the record with the current time as its last sync and
 * clears its needs-sync flag. Each conversion back to a model throws base::AppException when the
 * record has no id, because the model's id is a plain value, not an optional.
 */
#include "features/edtech_hub/services/course_cache.h"

#include "platform/base/app_exception.h"

namespace edtech {

// The caller supplies the course count. It is stored next to the framework, so toFrameworkStats
// can later rebuild the stats from the cached record alone, with no network.
storage::LocalFramework toLocalFramework(const FrameworkModel& f, qint64 courseCount) {
    return storage::LocalFramework(f.id, f.name, f.code, f.description, f.websiteUrl, f.logoUrl, f.isActive,
                                   courseCount, objectdb::DateTime::now());
}

FrameworkStats toFrameworkStats(const storage::LocalFramework& f) {
    return FrameworkStats(f.frameworkId, f.name, f.code, f.courseCount, f.description);
}

FrameworkStats toFrameworkStats(const FrameworkModel& f, qint64 courseCount) {
    return FrameworkStats(f.id, f.name, f.code, courseCount, f.description);
}

storage::LocalCourse toLocalCourse(const CourseModel& c) {
    storage::LocalCourse local;
    local.courseId = c.id;
    local.title = c.title;
    local.description = c.description;
    local.imageUrl = c.imageUrl;
    local.videoUrl = c.videoUrl;
    local.topicsCount = c.topicsCount;
    local.createdAt = objectdb::DateTime::fromQDateTime(c.createdAt);
    local.createdBy = c.createdBy;
    local.frameworkId = c.frameworkId;
    local.frameworkName = c.frameworkName;
    local.frameworkCode = c.frameworkCode;
    local.lastSyncedAt = objectdb::DateTime::now();
    local.needsSync = false;
    return local;
}

CourseModel toCourseModel(const storage::LocalCourse& local) {
    // An absent id can't become the model's plain id, so the conversion throws instead of
    // inventing one. Callers that convert a whole list stop at the first such record.
    if (!local.courseId) throw base::AppException(QStringLiteral("A cached course has no courseId"));
    CourseModel c;
    c.id = *local.courseId;
    c.title = local.title;
    c.description = local.description;
    c.imageUrl = local.imageUrl;
    c.videoUrl = local.videoUrl;
    c.topicsCount = local.topicsCount;
    c.createdAt = local.createdAt.toLocalTime();
    c.createdBy = local.createdBy;
    c.frameworkId = local.frameworkId;
    c.frameworkName = local.frameworkName;
    c.frameworkCode = local.frameworkCode;
    return c;
}

storage::LocalTopic toLocalTopic(const TopicModel& t) {
    storage::LocalTopic local;
    local.topicId = t.id;
    local.title = t.title;
    local.videoUrl = t.videoUrl;
    local.notes = t.notes;
    local.pdfUrls = t.pdfUrls;
    local.isCompleted = t.isCompleted;
    local.orderIndex = t.orderIndex;
    local.courseId = t.courseId;
    if (t.duration) local.durationMinutes = t.duration->count();
    local.lastSyncedAt = objectdb::DateTime::now();
    local.needsSync = false;
    return local;
}

TopicModel toTopicModel(const storage::LocalTopic& local) {
    if (!local.topicId) throw base::AppException(QStringLiteral("A cached topic has no topicId"));
    TopicModel t;
    t.id = *local.topicId;
    t.title = local.title;
    t.videoUrl = local.videoUrl;
    t.notes = local.notes;
    t.pdfUrls = local.pdfUrls;
    t.isCompleted = local.isCompleted;
    t.orderIndex = local.orderIndex;
    t.courseId = local.courseId;
    if (local.durationMinutes) t.duration = std::chrono::minutes(*local.durationMinutes);
    return t;
}

} // namespace edtech
