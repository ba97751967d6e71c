#include "core/storage/sync_service.h"

#include "core/api/supabase_manager.h"
#include "core/storage/connectivity_service.h"
#include "core/storage/isar_service.h"
#include "platform/base/app_exception.h"
#include "platform/base/console.h"
#include "platform/base/json_fields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using base::AppException;
using base::consolePrint;
using namespace storage;

namespace {

std::unique_ptr<SyncService>& holder() {
    static std::unique_ptr<SyncService> service;
    return service;
}

QString describe(const std::exception& e) { return base::errorText(e); }

// ---- reading backend rows ----

using base::json::integerOr;
using base::json::optionalText;
using base::json::requireText;

// An ISO-8601 date or date-time. Without an offset it is local time; up to
// microseconds of the fraction are kept.
objectdb::DateTime parseDateTime(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4}-\d{2}-\d{2})(?:[T ](\d{2}:\d{2}(?::\d{2})?)(?:[.,](\d+))?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const auto match = pattern.match(text.trimmed());
    const auto invalid = [&] { return AppException(QStringLiteral("Invalid date format: ") + text); };
    if (!match.hasMatch()) throw invalid();
    const QDate date = QDate::fromString(match.captured(1), Qt::ISODate);
    QTime time(0, 0);
    if (match.hasCaptured(2)) {
        time = QTime::fromString(match.captured(2), match.captured(2).size() == 5 ? QStringLiteral("HH:mm")
                                                                                    : QStringLiteral("HH:mm:ss"));
    }
    if (!date.isValid() || !time.isValid()) throw invalid();
    qint64 fractionUsecs = 0;
    if (match.hasCaptured(3)) fractionUsecs = match.captured(3).left(6).leftJustified(6, QLatin1Char('0')).toLongLong();

    QDateTime value;
    const QString zone = match.captured(4);
    if (zone.isEmpty()) {
        value = QDateTime(date, time, Qt::LocalTime);
    } else if (zone.compare(QStringLiteral("Z"), Qt::CaseInsensitive) == 0) {
        value = QDateTime(date, time, Qt::UTC);
    } else {
        const QString digits = QString(zone).remove(QLatin1Char(':'));
        const int sign = digits.startsWith(QLatin1Char('-')) ? -1 : 1;
        const int hours = digits.mid(1, 2).toInt();
        const int minutes = digits.size() > 3 ? digits.mid(3, 2).toInt() : 0;
        value = QDateTime(date, time, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60));
    }
    if (!value.isValid()) throw invalid();
    return objectdb::DateTime::fromUsecsSinceEpoch(value.toMSecsSinceEpoch() * 1000 + fractionUsecs);
}

QJsonObject decodeObject(const QString& jsonData) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(jsonData.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw AppException(QStringLiteral("FormatException: ") + error.errorString());
    if (!document.isObject()) throw AppException(QStringLiteral("The queued data is not a JSON object"));
    return document.object();
}

LocalProfile profileFromRow(const QJsonObject& row) {
    LocalProfile profile;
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
    if (const auto birth = optionalText(row, QStringLiteral("date_of_birth"))) profile.dateOfBirth = parseDateTime(*birth);
    profile.lastSyncedAt = objectdb::DateTime::now();
    profile.needsSync = false;
    return profile;
}

LocalCourse courseFromRow(const QJsonObject& row) {
    LocalCourse course;
    course.id = objectdb::kAutoIncrement;
    course.courseId = optionalText(row, QStringLiteral("id"));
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
    post.caption = optionalText(row, QStringLiteral("caption")).value_or(QString());
    post.timestamp = parseDateTime(requireText(row, QStringLiteral("created_at")));
    post.likesCount = integerOr(row, QStringLiteral("likes_count"), 0);
    post.commentsCount = integerOr(row, QStringLiteral("comments_count"), 0);
    post.isLikedByMe = false;
    const QJsonValue author = row.value(QStringLiteral("profiles"));
    if (author.isObject()) {
        post.userFullName = optionalText(author.toObject(), QStringLiteral("full_name"));
        post.userAvatarUrl = optionalText(author.toObject(), QStringLiteral("profile_avatar_url"));
    }
    post.lastSyncedAt = objectdb::DateTime::now();
    post.needsSync = false;
    return post;
}

} // namespace

QString operationTypeText(OperationType type) {
    switch (type) {
    case OperationType::create: return QStringLiteral("OperationType.create");
    case OperationType::update: return QStringLiteral("OperationType.update");
    case OperationType::delete_: return QStringLiteral("OperationType.delete");
    case OperationType::like: return QStringLiteral("OperationType.like");
    case OperationType::unlike: return QStringLiteral("OperationType.unlike");
    }
    return QStringLiteral("OperationType.create");
}

SyncService& SyncService::instance() {
    auto& service = holder();
    if (!service) service.reset(new SyncService());
    return *service;
}

void SyncService::resetForTests() { holder().reset(); }

IsarService& SyncService::isarService() { return IsarService::instance(); }
ConnectivityService& SyncService::connectivityService() { return ConnectivityService::instance(); }
supa::SupabaseClient& SyncService::client() { return SupabaseManager::instance().client(); }

QCoro::Task<void> SyncService::syncAll() {
    if (m_isSyncing || !connectivityService().isOnline()) co_return;
    m_isSyncing = true;
    consolePrint(QStringLiteral("🔄 Starting full sync..."));
    try {
        co_await _processPendingOperations();
        co_await _syncProfiles();
        co_await _syncCourses();
        co_await _syncPosts();
        consolePrint(QStringLiteral("✅ Sync completed successfully"));
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("❌ Sync failed: ") + describe(e));
    } catch (...) {
        consolePrint(QStringLiteral("❌ Sync failed: unknown error"));
    }
    m_isSyncing = false;
}

QCoro::Task<void> SyncService::_processPendingOperations() {
    m_replayedProfiles.clear();
    const std::vector<PendingOperation> operations = co_await isarService().getPendingOperations();
    for (const PendingOperation& operation : operations) {
        try {
            switch (operation.type) {
            case OperationType::create: co_await _handleCreate(operation); break;
            case OperationType::update: co_await _handleUpdate(operation); break;
            case OperationType::delete_:
            case OperationType::like:
            case OperationType::unlike: break;  // nothing is sent for these
            }
            co_await isarService().removePendingOperation(operation.id);
            if (operation.entityType == QLatin1String("profile") && operation.entityId)
                m_replayedProfiles.insert(*operation.entityId);
            consolePrint(QStringLiteral("✅ Processed pending operation: ") + operationTypeText(operation.type));
        } catch (const std::exception& e) {
            consolePrint(QStringLiteral("❌ Failed to process operation: ") + describe(e));
        }
    }
}

QCoro::Task<void> SyncService::_handleCreate(const PendingOperation& operation) {
    const QJsonObject data = decodeObject(operation.jsonData);
    if (operation.entityType == QLatin1String("profile")) {
        // An upsert on the key: a profile that already exists is updated
        // rather than failing the queue at every run.
        co_await client().from(QStringLiteral("profiles")).upsert(data, QStringLiteral("id")).execute();
    } else if (operation.entityType == QLatin1String("post")) {
        // A post that carries its own id is inserted at most once, so a replay
        // repeated after an interrupted run neither duplicates nor blocks it.
        if (data.contains(QStringLiteral("post_id")))
            co_await client().from(QStringLiteral("posts")).upsert(data, QStringLiteral("post_id"), true).execute();
        else
            co_await client().from(QStringLiteral("posts")).insert(data).execute();
    }
}

QCoro::Task<void> SyncService::_handleUpdate(const PendingOperation& operation) {
    const QJsonObject data = decodeObject(operation.jsonData);
    if (operation.entityType != QLatin1String("profile")) co_return;
    if (!operation.entityId) throw AppException(QStringLiteral("The queued profile update has no entity id"));
    // Row-level security hides a row the signed-in user may not change; such
    // an update matches no row, so it is checked and kept in the queue.
    const supa::PostgrestResponse response = co_await client()
                                                 .from(QStringLiteral("profiles"))
                                                 .update(data)
                                                 .eq(QStringLiteral("id"), *operation.entityId)
                                                 .select(QStringLiteral("id"))
                                                 .execute();
    if (response.rows().isEmpty())
        throw AppException(QStringLiteral("No profile row ") + *operation.entityId +
                           QStringLiteral(" could be updated for the signed-in user"));
}

QCoro::Task<void> SyncService::_syncProfiles() {
    try {
        const auto user = client().auth().currentUser();
        if (!user || user->id.isEmpty()) co_return;
        const QString userId = user->id;
        const std::optional<QJsonObject> row =
            co_await client().from(QStringLiteral("profiles")).select().eq(QStringLiteral("id"), userId).maybeSingle();
        if (!row) co_return;
        LocalProfile profile = profileFromRow(*row);

        // An offline edit stays visible until it has reached the backend.
        const std::optional<LocalProfile> cached = co_await isarService().getProfile(userId);
        bool queued = false;
        for (const PendingOperation& op : co_await isarService().getPendingOperations())
            if (op.entityType == QLatin1String("profile") && op.entityId == userId) queued = true;
        const bool unsentEdit = cached && cached->needsSync && !m_replayedProfiles.contains(userId);
        if (unsentEdit || queued) {
            consolePrint(QStringLiteral("ℹ️ Profile has unsynced local changes, kept the cached copy"));
            co_return;
        }

        co_await isarService().saveProfile(profile);
        consolePrint(QStringLiteral("✅ Profile synced"));
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("❌ Profile sync failed: ") + describe(e));
    }
}

QCoro::Task<void> SyncService::_syncCourses() {
    try {
        const supa::PostgrestResponse response = co_await client()
                                                     .from(QStringLiteral("courses"))
                                                     .select()
                                                     .order(QStringLiteral("created_at"), supa::Desc)
                                                     .execute();
        const QJsonArray rows = response.rows();
        std::vector<LocalCourse> courses;
        courses.reserve(std::size_t(rows.size()));
        for (const QJsonValue& row : rows) courses.push_back(courseFromRow(row.toObject()));
        co_await isarService().saveCourses(std::move(courses));
        consolePrint(QStringLiteral("✅ Courses synced: ") + QString::number(rows.size()));
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("❌ Courses sync failed: ") + describe(e));
    }
}

QCoro::Task<void> SyncService::_syncPosts() {
    try {
        const supa::PostgrestResponse response =
            co_await client()
                .from(QStringLiteral("posts"))
                .select(QStringLiteral("*, profiles(full_name, profile_avatar_url)"))
                .order(QStringLiteral("created_at"), supa::Desc)
                .limit(50)
                .execute();
        const QJsonArray rows = response.rows();
        std::vector<LocalPost> posts;
        posts.reserve(std::size_t(rows.size()));
        for (const QJsonValue& row : rows) posts.push_back(postFromRow(row.toObject()));
        co_await isarService().savePosts(std::move(posts));
        consolePrint(QStringLiteral("✅ Posts synced: ") + QString::number(rows.size()));
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("❌ Posts sync failed: ") + describe(e));
    }
}
