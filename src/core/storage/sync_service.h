#pragma once
// Brings the local store and the backend together after the device was
// offline: replays the queue of pending writes, then refreshes the cached
// profile, the courses and the newest posts. Started without waiting by the
// start-up listener when the network returns while a user is signed in.

#include "core/storage/pending_operation.h"

#include <QCoroTask>
#include <QSet>
#include <QJsonObject>
#include <QString>

#include <memory>

class IsarService;
class ConnectivityService;
namespace supa {
class SupabaseClient;
}

class SyncService {
public:
    static SyncService& instance();

    // One run: returns at once (printing nothing) while a run is in progress
    // or the device is offline. Raises nothing.
    QCoro::Task<void> syncAll();
    bool isSyncing() const { return m_isSyncing; }

    // A fresh, idle service (tests only).
    static void resetForTests();

private:
    SyncService() = default;  // the private constructor behind instance()

    static IsarService& isarService();
    static ConnectivityService& connectivityService();
    static supa::SupabaseClient& client();

    QCoro::Task<void> _processPendingOperations();
    QCoro::Task<void> _handleCreate(const storage::PendingOperation& operation);
    QCoro::Task<void> _handleUpdate(const storage::PendingOperation& operation);
    QCoro::Task<void> _syncProfiles();
    QCoro::Task<void> _syncCourses();
    QCoro::Task<void> _syncPosts();

    bool m_isSyncing = false;
    // Profiles whose queued changes reached the backend in the current run:
    // their cached copy may be refreshed even though it is still flagged.
    QSet<QString> m_replayedProfiles;
};

// Text form of a queued operation's type, e.g. "OperationType.update".
QString operationTypeText(storage::OperationType type);
