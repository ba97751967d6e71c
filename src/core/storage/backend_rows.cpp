/*
 * Turns backend JSON rows into local storage records. Profile, course and post rows each become a
 * new record with an auto-assigned local id, marked as synced at the moment of conversion. Text
 * fields are read through the json helpers, and date fields through parseDateTime. A field read
 * with requireText, or a present date that fails to parse, makes the whole conversion throw;
 * optional fields that are missing stay unset.
 */
#include "core/storage/backend_rows.h"

#include "platform/base/app_exception.h"
#include "platform/base/json_fields.h"

#include <QJsonArray>
#include <QRegularExpression>

using base::AppException;

namespace storage {

using base::json::integerOr;
using base::json::optionalText;
using base::json::requireText;

// An ISO-8601 date or date-time. Without an offset it is local time; up to
// microseconds of the fraction are kept.
objectdb::DateTime parseDateTime(const QString& text) {
    // Capture groups: 1 is the date; 2 is the time with or without seconds; 3 is the fraction
    // digits after '.' or ','; 4 is the zone, either Z or ±hh, ±hhmm or ±hh:mm. Spaces are allowed
    // before the zone. Static, so the pattern is compiled once and shared by every call.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4}-\d{2}-\d{2})(?:[T ](\d{2}:\d{2}(?::\d{2})?)(?:[.,](\d+))?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const auto match = pattern.match(text.trimmed());
    const auto invalid = [&] { return AppException(QStringLiteral("Invalid date format: ") + text); };
    if (!match.hasMatch()) throw invalid();
    const QDate date = QDate::fromString(match.captured(1), Qt::ISODate);
    QTime time(0, 0);
    if (match.hasCaptured(2)) {
        // Five characters means hours and minutes only, so "08:30" parses with zero seconds.
        time = QTime::fromString(match.captured(2), match.captured(2).size() == 5 ? QStringLiteral("HH:mm")
                                                                                    : QStringLiteral("HH:mm:ss"));
    }
    // The pattern lets impossible values through, such as 2024-02-30 or 25:00; QDate and QTime
    // reject them here.
    if (!date.isValid() || !time.isValid()) throw invalid();
    qint64 fractionUsecs = 0;
    // The fraction is cut or padded to six digits, so ".5" becomes 500000 µs and ".1234567"
    // becomes 123456.
    if (match.hasCaptured(3)) fractionUsecs = match.captured(3).left(6).leftJustified(6, QLatin1Char('0')).toLongLong();

    QDateTime value;
    const QString zone = match.captured(4);
    if (zone.isEmpty()) {
        value = QDateTime(date, time, Qt::LocalTime);
    } else if (zone.compare(QStringLiteral("Z"), Qt::CaseInsensitive) == 0) {
        value = QDateTime(date, time, Qt::UTC);
    } else {
        // For "+05:30" the digits are "+0530": sign 1, hours 5, minutes 30, giving an offset of
        // 19800 s. "-03" has no minutes and gives -10800 s.
        const QString digits = QString(zone).remove(QLatin1Char(':'));
        const int sign = digits.startsWith(QLatin1Char('-')) ? -1 : 1;
        const int hours = digits.mid(1, 2).toInt();
        const int minutes = digits.size() > 3 ? digits.mid(3, 2).toInt() : 0;
        value = QDateTime(date, time, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60));
    }
    if (!value.isValid()) throw invalid();
    // time never carries sub-second parts, so the whole-second milliseconds are scaled to
    // microseconds and the fraction is added on top.
    return objectdb::DateTime::fromUsecsSinceEpoch(value.toMSecsSinceEpoch() * 1000 + fractionUsecs);
}

LocalProfile profileFromRow(const QJsonObject& row) {
    LocalProfile profile;
    // The store assigns the local id; the backend's id goes into userId instead.
    profile.id = objectdb::kAutoIncrement;
    profile.userId = optionalText(row, QStringLiteral("id"));
    profile.fullName = optionalText(row, QStringLiteral("full_name"));
    profile.school = optionalText(row, QStringLiteral("school"));
    profile.role = optionalText(row, QStringLiteral("role"));
    profile.email = optionalText(row, QStringLiteral("email"));
    profile.profileAvatarUrl = optionalText(row, QStringLiteral("profile_avatar_url"));
    profile.country = optionalText(row, QStringLiteral("country"));
    profile.city = optionalText(row, QStringLiteral("city"));
    profile.phoneNumber = optionalText(row, QStringLiteral("phone_number"));
    profile.skillsInterests = optionalText(row, QStringLiteral("skills_interests"));
    profile.emergencyContactName = optionalText(row, QStringLiteral("emergency_contact_name"));
    profile.emergencyContactPhone = optionalText(row, QStringLiteral("emergency_contact_phone"));
    // The birth date may be absent, but a present value that does not parse throws and fails the
    // whole profile.
    if (const auto birth = optionalText(row, QStringLiteral("date_of_birth"))) profile.dateOfBirth = parseDateTime(*birth);
    // Rows that come straight from the backend are stamped now and marked as needing no sync.
    profile.lastSyncedAt = objectdb::DateTime::now();
    profile.needsSync = false;
    return profile;
}

LocalCourse courseFromRow(const QJsonObject& row) {
    LocalCourse course;
    course.id = objectdb::kAutoIncrement;
    course.courseId = optionalText(row, QStringLiteral("id"));
    // title, description, image_url and created_at are required; a missing topics_count defaults
    // to 0.
    course.title = requireText(row, QStringLiteral("title"));
    course.description = requireText(row, QStringLiteral("description"));
    course.imageUrl = requireText(row, QStringLiteral("image_url"));
    course.videoUrl = optionalText(row, QStringLiteral("video_url"));
    course.topicsCount = integerOr(row, QStringLiteral("topics_count"), 0);
    course.createdAt = parseDateTime(requireText(row, QStringLiteral("created_at")));
    course.createdBy = optionalText(row, QStringLiteral("created_by"));
    course.frameworkId = optionalText(row, QStringLiteral("framework_id"));
    course.frameworkName = optionalText(row, QStringLiteral("framework_name"));
    course.frameworkCode = optionalText(row, QStringLiteral("framework_code"));
    course.lastSyncedAt = objectdb::DateTime::now();
    course.needsSync = false;
    return course;
}

LocalPost postFromRow(const QJsonObject& row) {
    LocalPost post;
    post.id = objectdb::kAutoIncrement;
    post.postId = optionalText(row, QStringLiteral("post_id"));
    post.userId = requireText(row, QStringLiteral("user_id"));
    post.imageUrl = optionalText(row, QStringLiteral("image_url"));
    // A missing caption becomes the empty string rather than staying unset.
    post.caption = optionalText(row, QStringLiteral("caption")).value_or(QString());
    post.timestamp = parseDateTime(requireText(row, QStringLiteral("created_at")));
    post.likesCount = integerOr(row, QStringLiteral("likes_count"), 0);
    post.commentsCount = integerOr(row, QStringLiteral("comments_count"), 0);
    // The row does not say whether the member liked the post, so it starts as false.
    post.isLikedByMe = false;
    // The joined author profile is read only when it is an object; otherwise the author's name and
    // avatar stay unset.
    const QJsonValue author = row.value(QStringLiteral("profiles"));
    if (author.isObject()) {
        post.userFullName = optionalText(author.toObject(), QStringLiteral("full_name"));
        post.userAvatarUrl = optionalText(author.toObject(), QStringLiteral("profile_avatar_url"));
    }
    post.lastSyncedAt = objectdb::DateTime::now();
    post.needsSync = false;
    return post;
}

} // namespace storage
