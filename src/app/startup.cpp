/*
 * Binds the start-up steps to the application's service singletons and runs them in a fixed order:
 * the media layer and the flavour, then a guarded block of backend, local database and
 * connectivity, and last the HTTP client factory. A local database that raises StorageUnavailable
 * is caught on its own, so the block goes on, and its reason becomes the notice handed back for
 * showStartupNotice. The connectivity listener keeps a copy of the steps so that it can check for
 * a session and start a sync whenever the status turns online. shutdownServices closes the two
 * services in the reverse of their opening order.
 */
#include "app/startup.h"

#include "app/my_http_overrides.h"
#include "core/api/supabase_manager.h"
#include "core/storage/connectivity_service.h"
#include "core/storage/isar_service.h"
#include "core/storage/sync_service.h"
#include "flavour/flavor_config.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/media/media_layer.h"
#include "platform/objectdb/error.h"
#include "platform/ui/message_bar.h"

#include <QWidget>

using base::consolePrint;

StartupSteps defaultStartupSteps() {
    StartupSteps steps;
    steps.initializeMediaLayer = [] {
        // libmpv itself is loaded by the first player, after the window is up.
        media::MediaLayer::prepareProcess();
        // Local files play only from the application's own downloads folder.
        media::MediaLayer::setDefaultSourcePolicy(media::SourcePolicy(IsarService::downloadsDirectory()));
    };
    steps.initializeBackend = [] { return SupabaseManager::instance().initialize(); };
    steps.localDatabaseName = IsarService::databaseName();
    steps.initializeLocalDatabase = [] { return IsarService::instance().initialize(); };
    steps.initializeConnectivity = [] { return ConnectivityService::instance().initialize(); };
    // The service itself is the connection's context, so the listener is dropped when the service
    // object is destroyed.
    steps.listenToConnectivity = [](std::function<void(bool)> listener) {
        QObject::connect(&ConnectivityService::instance(), &ConnectivityService::connectionStatus,
                         &ConnectivityService::instance(), std::move(listener));
    };
    // hasClient is checked first because client() throws LateInitializationError when the backend
    // never opened.
    steps.hasSession = [] {
        const auto& manager = SupabaseManager::instance();
        return manager.hasClient() && manager.client().auth().currentSession().has_value();
    };
    // The sync runs detached; the listener does not wait for it to finish.
    steps.startSync = [] { base::startDetached(SyncService::instance().syncAll()); };
    steps.installHttpOverrides = [] { http::HttpOverrides::setGlobal(std::make_shared<MyHttpOverrides>()); };
    return steps;
}

QCoro::Task<QString> runStartup(StartupSteps steps) {
    QString notice;
    // Step 1, the toolkit, is the QApplication the caller made.
    steps.initializeMediaLayer();
    FlavorConfig::initialize();

    try {
        co_await steps.initializeBackend();
        consolePrint(QStringLiteral("✅ Supabase initialized"));
        try {
            co_await steps.initializeLocalDatabase();
            consolePrint(QStringLiteral("✅ ") + steps.localDatabaseName + QStringLiteral(" initialized"));
        } catch (const objectdb::StorageUnavailable& e) {
            // The file is sound and kept; the application runs online only.
            consolePrint(QStringLiteral("⚠️ ") + steps.localDatabaseName + QStringLiteral(" unavailable: ") + e.message());
            // The block continues with connectivity; only the notice records that the local
            // database is missing.
            notice = storageUnavailableNotice(e);
        }
        co_await steps.initializeConnectivity();
        consolePrint(QStringLiteral("✅ Connectivity service initialized"));
        // The steps are captured by value because the listener outlives this coroutine's frame.
        steps.listenToConnectivity([steps](bool online) { onConnectivityStatus(online, steps); });
    } catch (const std::exception& e) {
        consolePrint(QStringLiteral("❌ Initialization error: ") + base::errorText(e));
    }

    // Outside the try, so the HTTP client factory is installed even when the guarded block failed.
    steps.installHttpOverrides();
    co_return notice;
}

QString storageUnavailableNotice(const objectdb::StorageUnavailable& error) {
    return QStringLiteral("Offline storage is unavailable: ") +
           (error.reason() == objectdb::StorageUnavailable::Reason::DiskFull ? QStringLiteral("the disk is full")
                                                                            : QStringLiteral("the folder is read-only"));
}

void showStartupNotice(QWidget* root, const QString& notice) {
    // Long enough to be read while the first page comes up.
    constexpr int kNoticeMs = 15000;
    if (!notice.isEmpty()) ui::showWarningBar(root, notice, kNoticeMs);
}

void shutdownServices() {
    ConnectivityService::shutdown();
    IsarService::shutdown();
}

void onConnectivityStatus(bool online, const StartupSteps& steps) {
    if (online) {
        consolePrint(QStringLiteral("📡 Back online - starting sync..."));
        if (steps.hasSession()) steps.startSync();
    } else {
        consolePrint(QStringLiteral("📴 Offline - sync paused"));
    }
}
