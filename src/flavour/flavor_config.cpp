/*
 * Keeps the installed flavour as one pointer in a function-local static. initialize() points it at
 * the management flavour, which is built once, and instance() throws until something is installed.
 * The test hooks either clear the pointer or aim it at a private static copy.
 */
#include "flavour/flavor_config.h"

#include "flavour/app_settings.h"
#include "platform/base/app_exception.h"

namespace {
// Returns a reference to the pointer, so callers can reassign it.
const FlavorConfig*& installed() {
    static const FlavorConfig* flavour = nullptr;
    return flavour;
}
} // namespace

const FlavorConfig& FlavorConfig::_managementConfig() {
    // Runs once, so the settings are read at the first call and later changes are not seen.
    // value() gives empty text rather than throwing when a setting is absent.
    static const FlavorConfig config = [] {
        FlavorConfig c;
        c.appName = QStringLiteral("Tallowyn Management");
        c.theme = AppTheme::createTheme(ui::Colors::greenSwatch());
        c.enabledFeatures = {Feature::socialFeed, Feature::virtualLabs, Feature::personalProfile};
        c.supabaseUrl = AppSettings::value(Setting::supabaseUrl);
        c.supabaseAnonKey = AppSettings::value(Setting::supabaseAnonKey);
        c.primaryColor = QColor::fromRgba(0xFF2196F3);
        return c;
    }();
    return config;
}

void FlavorConfig::initialize() {
    // A flavour that is already installed, including one from installForTests, is kept.
    if (!installed()) installed() = &_managementConfig();
}

const FlavorConfig& FlavorConfig::instance() {
    if (!installed()) {
        throw base::AppException(QStringLiteral(
            "FlavorConfig has not been initialized. Call FlavorConfig.initialize() in your main entry point."));
    }
    return *installed();
}

bool FlavorConfig::isFeatureEnabled(Feature feature) { return instance().enabledFeatures.contains(feature); }

void FlavorConfig::resetForTests() { installed() = nullptr; }

void FlavorConfig::installForTests(const FlavorConfig& config) {
    // There is one shared copy. Each call overwrites it, so references taken earlier from
    // instance() see the new values.
    static FlavorConfig custom;
    custom = config;
    installed() = &custom;
}
