#pragma once
// The pieces the ed-tech data access needs, against the real local backend:
// an emptied backend, the process-wide backend client (over a network
// manager that counts the requests it sends), the local store in a
// temporary directory, and a connectivity source the test drives.

#include "backend/fixture/local_backend.h"
#include "core/storage/connectivity_service.h"
#include "core/storage/isar_service.h"
#include "platform/base/app_exception.h"
#include "features/edtech_hub/services/supabase_service.h"
#include "platform/supabase/supabase_client.h"
#include "support/run_task.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace edtech_testing {

using testing_support::LocalBackend;
using testing_support::runTask;

// A plain network manager that counts what it sends.
class CountingNetworkManager : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;
    static std::atomic<int>& sent() {
        static std::atomic<int> count{0};
        return count;
    }

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override {
        ++sent();
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

inline const QString kPassword = QStringLiteral("edtech-pass-1");

class EdtechBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        backend().resetData();
        IsarService::resetForTests();
        IsarService::setDocumentsDirectoryForTests(dir.path());
        runTask(IsarService::instance().initialize());
        supa::SupabaseClient::resetInstanceForTests();
        supa::ClientOptions options;
        options.url = backend().url();
        options.anonKey = backend().anonKey();
        options.persistSession = false;
        // The 100 MiB upload may stall on a busy machine.
        options.requestTimeout = std::chrono::seconds(120);
        options.networkAccessManagerFactory = [](QObject* parent) -> QNetworkAccessManager* {
            return new CountingNetworkManager(parent);
        };
        runTask(supa::SupabaseClient::initialize(options));
        ConnectivityService::resetForTests();
        auto source = std::make_unique<net::ManualConnectivitySource>(net::ConnectionKind::wifi);
        connectivity = source.get();
        ConnectivityService::instance().setSource(std::move(source));
        runTask(ConnectivityService::instance().initialize());
        service = edtech::SupabaseService();
    }
    void TearDown() override {
        ConnectivityService::resetForTests();
        if (client().auth().currentSession()) runTask(client().auth().signOut());
        supa::SupabaseClient::resetInstanceForTests();
        IsarService::resetForTests();
        IsarService::setDocumentsDirectoryForTests(QString());
    }

    static LocalBackend& backend() { return LocalBackend::instance(); }
    static supa::SupabaseClient& client() { return supa::SupabaseClient::instance(); }
    static IsarService& store() { return IsarService::instance(); }
    static int requestsSent() { return CountingNetworkManager::sent().load(); }

    void goOffline() {
        connectivity->setKind(net::ConnectionKind::none);
        ASSERT_TRUE(testing_support::waitUntil([] { return !ConnectivityService::instance().isOnline(); }));
    }
    void goOnline() {
        connectivity->setKind(net::ConnectionKind::wifi);
        ASSERT_TRUE(testing_support::waitUntil([] { return ConnectivityService::instance().isOnline(); }));
    }

    // Signs up (and so in) a new user; `role` goes into the user's metadata.
    QString signUp(const QString& email, const QJsonValue& role = QJsonValue()) {
        QJsonObject metadata;
        if (!role.isNull()) metadata.insert(QStringLiteral("role"), role);
        auto result = runTask(client().auth().signUp(email, kPassword, metadata));
        EXPECT_TRUE(result.session.has_value());
        return result.session ? result.session->user.id : QString();
    }
    void signInAs(const QString& email) { runTask(client().auth().signInWithPassword(email, kPassword)); }

    QTemporaryDir dir;
    net::ManualConnectivitySource* connectivity = nullptr;
    edtech::SupabaseService service{nullptr};
};

} // namespace edtech_testing
