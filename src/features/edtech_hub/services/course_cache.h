#pragma once
// The field-for-field conversions between the course records and their
// cached forms in the local store. The cache holds values as the records
// converted them (resolved URLs, unescaped notes), so nothing is resolved
// again when they are read back.

#include "core/storage/local_course.h"
#include "core/storage/local_framework.h"
#include "core/storage/local_topic.h"
#include "features/edtech_hub/models/course_model.h"

namespace edtech {

storage::LocalFramework toLocalFramework(const FrameworkModel& framework, qint64 courseCount);
FrameworkStats toFrameworkStats(const storage::LocalFramework& framework);
FrameworkStats toFrameworkStats(const FrameworkModel& framework, qint64 courseCount);

storage::LocalCourse toLocalCourse(const CourseModel& course);
// Raises when the cached record has no courseId. The category names are not
// cached, so the label is the framework name or "Uncategorized".
CourseModel toCourseModel(const storage::LocalCourse& course);

storage::LocalTopic toLocalTopic(const TopicModel& topic);
// Raises when the cached record has no topicId; `createdBy` is absent.
TopicModel toTopicModel(const storage::LocalTopic& topic);

} // namespace edtech
