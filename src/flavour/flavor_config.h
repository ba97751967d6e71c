#pragma once
// The build flavour: the application's name, theme, enabled modules and the
// backend it talks to. One flavour is installed for the whole run by
// FlavorConfig::initialize(); this build has one, the management flavour.

#include "core/theme/app_theme.h"
#include "flavour/feature.h"

#include <QColor>
#include <QList>
#include <QString>

#include <memory>

class FlavorConfig {
public:
    QString appName;
    std::shared_ptr<const ThemeData> theme;
    QList<Feature> enabledFeatures;     // ordered
    QString supabaseUrl;                // from the settings; empty when not set
    QString supabaseAnonKey;            // from the settings; empty when not set
    QColor primaryColor;

    // Installs the management flavour unless a flavour is installed already.
    static void initialize();
    // The installed flavour; throws AppException before initialize().
    static const FlavorConfig& instance();
    static bool isFeatureEnabled(Feature feature);

    // Forgets the installed flavour (tests only).
    static void resetForTests();
    // Installs `config` in place of the installed flavour (tests only), e.g. a
    // flavour with other features enabled.
    static void installForTests(const FlavorConfig& config);

private:
    static const FlavorConfig& _managementConfig();
};
