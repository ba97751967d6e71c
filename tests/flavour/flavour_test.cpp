/*
 * Tests the process-wide flavour configuration and the settings lookup. FlavorConfig must be
 * initialized before any read. Calling initialize again keeps the first record, and feature checks
 * follow the order of allFeatures. AppSettings reads each setting from its environment variable
 * first and then from the INI file named by TALLOWYN_SETTINGS. When neither source has a value,
 * require names both places in its error.
 */
#include "flavour/app_settings.h"
#include "flavour/flavor_config.h"
#include "platform/base/app_exception.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

namespace {
class FlavourTest : public ::testing::Test {
protected:
    // The instance is static state shared by every test, so each test is reset before and after it
    // runs; without this, one test's initialize would leak into the next.
    void SetUp() override { FlavorConfig::resetForTests(); }
    void TearDown() override { FlavorConfig::resetForTests(); }
};

// The message is compared whole, so any change to the thrown text must also change this constant.
const char* kNotInitialized =
    "FlavorConfig has not been initialized. Call FlavorConfig.initialize() in your main entry point.";
} // namespace

TEST_F(FlavourTest, ReadingBeforeInitializeRaisesTheExactMessage) {
    try {
        FlavorConfig::instance();
        FAIL() << "expected an exception";
    } catch (const base::AppException& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(kNotInitialized));
    }
    // Feature lookups also throw while nothing has been initialized, not only instance().
    EXPECT_THROW(FlavorConfig::isFeatureEnabled(Feature::socialFeed), base::AppException);
}

TEST_F(FlavourTest, InitializeTwiceKeepsTheSameManagementRecord) {
    FlavorConfig::initialize();
    const FlavorConfig* first = &FlavorConfig::instance();
    // A second initialize must not replace the record, so the address taken after the first call
    // stays valid.
    FlavorConfig::initialize();
    EXPECT_EQ(&FlavorConfig::instance(), first);

    const FlavorConfig& f = FlavorConfig::instance();
    EXPECT_EQ(f.appName, QStringLiteral("Tallowyn Management"));
    EXPECT_EQ(f.primaryColor.rgba(), 0xFF2196F3u);
    ASSERT_TRUE(f.theme);
    EXPECT_EQ(f.theme->primary.rgba(), 0xFF4CAF50u);
    EXPECT_EQ(f.theme->scaffoldBackground.rgba(), 0xFFF3F4F6u);
}

TEST_F(FlavourTest, FeaturesKeepTheirOrderAndManagementEnablesThree) {
    FlavorConfig::initialize();
    EXPECT_FALSE(FlavorConfig::isFeatureEnabled(Feature::hrAndPayroll));
    EXPECT_TRUE(FlavorConfig::isFeatureEnabled(Feature::virtualLabs));

    QStringList enabled;
    // Walking allFeatures, rather than a hand-written list, checks that the enabled features come
    // out in declaration order.
    for (Feature f : allFeatures())
        if (FlavorConfig::isFeatureEnabled(f)) enabled << toString(f);
    EXPECT_EQ(enabled, (QStringList{"Feature.socialFeed", "Feature.virtualLabs", "Feature.personalProfile"}));
    // Seven features with three enabled leaves four disabled in this flavour.
    EXPECT_EQ(allFeatures().size(), 7);
    EXPECT_EQ(toString(allFeatures().first()), QStringLiteral("Feature.donorManagement"));
}

TEST(AppSettings, EnvironmentWinsOverTheIniFileAndMissingSettingsAreNamed) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("settings.ini");
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue("backend/url", "http://from-ini:1");
        s.setValue("pesapal/callback_url", "http://from-ini/done");
    }
    // SUPABASE_URL is set while the PESAPAL variables are cleared. As a result the callback URL
    // can only come from the file, and the base URL has no source at all.
    qputenv("TALLOWYN_SETTINGS", ini.toUtf8());
    qputenv("SUPABASE_URL", "http://from-env:2");
    qunsetenv("PESAPAL_CALLBACK_URL");
    qunsetenv("PESAPAL_BASE_URL");

    // The file's backend/url is shadowed by the SUPABASE_URL variable, so the environment wins.
    EXPECT_EQ(AppSettings::value(Setting::supabaseUrl), QStringLiteral("http://from-env:2"));
    EXPECT_EQ(AppSettings::value(Setting::pesapalCallbackUrl), QStringLiteral("http://from-ini/done"));
    try {
        AppSettings::require(Setting::pesapalBaseUrl);
        FAIL() << "expected an exception";
    } catch (const base::AppException& e) {
        // The error names both the environment variable and the INI key, so either one can be set
        // to satisfy it.
        EXPECT_TRUE(e.message().contains("PESAPAL_BASE_URL"));
        EXPECT_TRUE(e.message().contains("pesapal/base_url"));
    }
    // Environment changes outlive the test, so they are undone here; the temporary INI file goes
    // with dir at scope end.
    qunsetenv("SUPABASE_URL");
    qunsetenv("TALLOWYN_SETTINGS");
}
