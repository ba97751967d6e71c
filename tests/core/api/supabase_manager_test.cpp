/*
 * Checks the guards around the SupabaseManager singleton. Reading its client before initialize
 * throws a LateInitializationError that names the field. initialize throws base::AppException both
 * before the flavour is set up and when the flavour has no backend URL, and the failure leaves no
 * client.
 */
#include "core/api/supabase_manager.h"
#include "flavour/flavor_config.h"
#include "platform/base/app_exception.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using testing_support::runTask;

TEST(SupabaseManager, ClientBeforeInitializeNamesTheField) {
    // Resetting first means a client left by an earlier test cannot make client() return instead
    // of throw.
    SupabaseManager::resetForTests();
    try {
        SupabaseManager::instance().client();
        FAIL() << "expected LateInitializationError";
    } catch (const LateInitializationError& e) {
        EXPECT_STREQ(e.what(), "LateInitializationError: Field 'client' has not been initialized.");
    }
}

TEST(SupabaseManager, InitializeNeedsTheFlavourAndTheBackendSettings) {
    SupabaseManager::resetForTests();
    FlavorConfig::resetForTests();
    EXPECT_THROW(runTask(SupabaseManager::instance().initialize()), base::AppException);

    // With SUPABASE_URL cleared and the settings path pointing at no file, the flavour should have
    // no URL; if one still comes from elsewhere, the test skips.
    qunsetenv("SUPABASE_URL");
    qputenv("TALLOWYN_SETTINGS", "/nonexistent/settings.ini");
    FlavorConfig::initialize();
    if (!FlavorConfig::instance().supabaseUrl.isEmpty()) GTEST_SKIP() << "a backend URL is configured here";
    try {
        runTask(SupabaseManager::instance().initialize());
        FAIL() << "expected a missing-setting error";
    } catch (const base::AppException& e) {
        EXPECT_TRUE(e.message().contains("SUPABASE_URL")) << e.message().toStdString();
    }
    // A failed initialize must not leave a half-made client behind.
    EXPECT_FALSE(SupabaseManager::instance().hasClient());
    qunsetenv("TALLOWYN_SETTINGS");
}
