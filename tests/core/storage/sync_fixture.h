/*
 * Test scaffolding for sync tests. It opens the object store in a per-test temporary directory,
 * the backend client against the local backend, and the connectivity service over a manual source
 * that starts on wifi. It then resets the sync service. SyncTest wipes backend data, opens
 * everything and signs up a fresh user before each test, and closes services in reverse order
 * afterwards. Tests flip connectivity through the returned source pointer.
 */
#pragma once
// The pieces a sync needs, against the real local backend: a fresh backend
// data set, the backend client signed in as a new user, the local store in a
// temporary directory and a connectivity source the test drives.

#include "backend/fixture/local_backend.h"
#include "core/api/supabase_manager.h"
#include "core/storage/connectivity_service.h"
#include "core/storage/isar_service.h"
#include "core/storage/sync_service.h"
#include "support/run_task.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sync_testing {

// One password for every account the tests create, so a test can sign back in as an earlier user
// with signInWithPassword.
inline const QString kPassword = QStringLiteral("offline-pass-1");

// Returns a time n minutes after a fixed base, n × 60,000,000 µs. For example, minute(2) is 120
// seconds after minute(0), so createdMinute values give the replay order.
inline objectdb::DateTime minute(int n) {
    return objectdb::DateTime::fromUsecsSinceEpoch(qint64(1'750'000'000'000'000) + qint64(n) * 60'000'000);
}

inline storage::PendingOperation queued(storage::OperationType type, const QString& entityType,
                                        std::optional<QString> entityId, const QJsonObject& data, int createdMinute) {
    storage::PendingOperation op;
    op.type = type;
    op.entityType = entityType;
    op.entityId = std::move(entityId);
    // The payload is stored as compact JSON text, as the queue keeps it, so a test can overwrite
    // jsonData with text that does not parse.
    op.jsonData = QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
    op.createdAt = minute(createdMinute);
    return op;
}

// Opens the store in `directory`, the client against the local backend, and
// the connectivity monitor online over a driven source.
inline net::ManualConnectivitySource* openServices(const QString& directory) {
    using testing_support::runTask;
    // Resetting and redirecting before initialize makes the store open in this test's directory
    // rather than one left from an earlier test.
    IsarService::resetForTests();
    IsarService::setDocumentsDirectoryForTests(directory);
    runTask(IsarService::instance().initialize());
    SupabaseManager::resetForTests();
    auto& backend = testing_support::LocalBackend::instance();
    runTask(SupabaseManager::instance().initializeForTests(backend.url(), backend.anonKey()));
    ConnectivityService::resetForTests();
    auto source = std::make_unique<net::ManualConnectivitySource>(net::ConnectionKind::wifi);
    // The pointer is taken before the move hands ownership to the connectivity service, and it
    // stays valid until that service is reset.
    auto* raw = source.get();
    ConnectivityService::instance().setSource(std::move(source));
    runTask(ConnectivityService::instance().initialize());
    SyncService::resetForTests();
    return raw;
}

inline QString signUp(const QString& email) {
    auto result = testing_support::runTask(
        SupabaseManager::instance().client().auth().signUp(email, kPassword));
    // EXPECT rather than ASSERT, because this helper returns a value. A failed sign-up yields an
    // empty id, which the caller asserts on.
    EXPECT_TRUE(result.session.has_value());
    return result.session ? result.session->user.id : QString();
}

inline void closeServices() {
    SyncService::resetForTests();
    ConnectivityService::resetForTests();
    // Sign-out needs a client, and that check lets teardown run after a setup that stopped early.
    if (SupabaseManager::instance().hasClient())
        testing_support::runTask(SupabaseManager::instance().client().auth().signOut());
    SupabaseManager::resetForTests();
    IsarService::resetForTests();
    // Clearing the override stops later tests from reusing this directory, which QTemporaryDir
    // deletes when the fixture is destroyed.
    IsarService::setDocumentsDirectoryForTests(QString());
}

class SyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Data is wiped first so the same email can sign up again in every test.
        backend().resetData();
        source = openServices(dir.path());
        userId = signUp(QStringLiteral("ada@example.org"));
        ASSERT_FALSE(userId.isEmpty());
    }
    // TearDown runs before members are destroyed, so the store is closed before dir removes its
    // files.
    void TearDown() override { closeServices(); }

    static testing_support::LocalBackend& backend() { return testing_support::LocalBackend::instance(); }
    static IsarService& store() { return IsarService::instance(); }
    static void sync() { testing_support::runTask(SyncService::instance().syncAll()); }

    QTemporaryDir dir;
    net::ManualConnectivitySource* source = nullptr;
    QString userId;
};

} // namespace sync_testing
