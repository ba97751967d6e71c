/*
 * Keeps the local cache and the backend in step. A full sync first replays the writes queued while
 * offline, then pulls the profile, courses and posts into the cache. A single SyncService, reached
 * through instance(), owns two pieces of state: m_isSyncing, which blocks overlapping runs, and
 * m_replayedProfiles, which the replay step fills and the profile pull reads, so the steps must
 * run in that order. Each pull catches its own errors, so a failing pull leaves the later ones to
 * run.
 */
#include "core/storage/sync_service.h"

#include "core/api/supabase_manager.h"
#include "core/storage/connectivity_service.h"
#include "core/storage/backend_rows.h"
#include "core/storage/isar_service.h"
#include "platform/base/app_exception.h"
#include "platform/base/console.h"
#include "platform/base/json_fields.h"

#include <QJsonArray>
#include <QJsonDocument>

using base::AppException;
using base::consolePrint;
using namespace storage;

namespace {

// The instance lives in a function-local unique_ptr, so resetForTests can destroy it and the next
// instance() call builds a new one.
std::unique_ptr<SyncService>& holder() {
    static std::unique_ptr<SyncService> service;
    return service;
}

QString describe(const std::exception& e) { return base::errorText(e); }

// Invalid JSON throws with a FormatException prefix, and valid JSON that is not an object, such as
// an array, throws too. In both cases the caller's per-operation catch keeps the entry queued.
QJsonObject decodeObject(const QString& jsonData) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(jsonData.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw AppException(QStringLiteral("FormatException: ") + error.errorString());
    if (!document.isObject()) throw AppException(QStringLiteral("The queued data is not a JSON object"));
    return document.object();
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
    // Reached only for a value outside the five enumerators, which then prints as create.
    return QStringLiteral("OperationType.create");
}

SyncService& SyncService::instance() {
    auto& service = holder();
    if (!service) service.reset(new SyncService());
    return *service;
}

// References taken from instance() before this call refer to the destroyed service afterwards.
void SyncService::resetForTests() { holder().reset(); }

IsarService& SyncService::isarService() { return IsarService::instance(); }
ConnectivityService& SyncService::connectivityService() { return ConnectivityService::instance(); }
supa::SupabaseClient& SyncService::client() { return SupabaseManager::instance().client(); }

QCoro::Task<void> SyncService::syncAll() {
    // Returns without doing anything while a run is in progress or the device is offline.
    if (m_isSyncing || !connectivityService().isOnline()) co_return;
    m_isSyncing = true;
    consolePrint(QStringLiteral("🔄 Starting full sync..."));
    try {
        // Replaying first sends offline edits before the pulls below overwrite cached rows with
        // backend data.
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
    // Both handlers swallow the error, so the flag is cleared after a failed run too and the next
    // call can start.
    m_isSyncing = false;
}

QCoro::Task<void> SyncService::_processPendingOperations() {
    // Cleared on each run, so only profiles replayed in this run count as sent when _syncProfiles
    // decides.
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
            // Removal comes only after the handler returns. An operation whose handler throws
            // stays queued for the next run, and the loop goes on with the rest.
            co_await isarService().removePendingOperation(operation.id);
            if (operation.entityType == QLatin1String("profile") && operation.entityId)
                m_replayedProfiles.insert(*operation.entityId);
            consolePrint(QStringLiteral("✅ Processed pending operation: ") + operationTypeText(operation.type));
        } catch (const std::exception& e) {
            consolePrint(QStringLiteral("❌ Failed to process operation: ") + describe(e));
        }
    }
}

// Entity types other than profile and post send nothing, and the caller then removes the
// operation.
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
    // Updates of other entity types send nothing and are then removed from the queue.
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
        // With no signed-in user, or one with an empty id, there is nothing to pull.
        if (!user || user->id.isEmpty()) co_return;
        const QString userId = user->id;
        const std::optional<QJsonObject> row =
            co_await client().from(QStringLiteral("profiles")).select().eq(QStringLiteral("id"), userId).maybeSingle();
        if (!row) co_return;
        LocalProfile profile = profileFromRow(*row);

        // An offline edit stays visible until it has reached the backend.
        const std::optional<LocalProfile> cached = co_await isarService().getProfile(userId);
        // queued catches a profile operation that failed to replay and is still waiting, and
        // m_replayedProfiles covers the opposite case. Example: an offline edit sets needsSync and
        // queues an update. If this run's replay sends it, the id is in m_replayedProfiles, so the
        // backend row replaces the cache. If the replay fails, the operation is still queued, so
        // the cached copy stays.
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
        // Every course row is fetched, newest created_at first, and the whole list goes to
        // saveCourses in that order.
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
        // The select embeds the author's full_name and profile_avatar_url from profiles into each
        // post row, and only the 50 newest posts are fetched.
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
