/*
 * Maps each Setting to an environment-variable name and an INI key. A value is resolved by trying
 * the environment first and then the INI file, trimming both. require() turns an empty result into
 * an AppException naming the variable, the key and the file path.
 */
#include "flavour/app_settings.h"

#include "platform/base/app_exception.h"

#include <QSettings>
#include <QStandardPaths>

namespace {
struct Names {
    const char* env;
    const char* ini;
};

Names names(Setting setting) {
    switch (setting) {
    case Setting::supabaseUrl: return {"SUPABASE_URL", "backend/url"};
    case Setting::supabaseAnonKey: return {"SUPABASE_ANON_KEY", "backend/anon_key"};
    case Setting::pesapalBaseUrl: return {"PESAPAL_BASE_URL", "pesapal/base_url"};
    case Setting::pesapalCallbackUrl: return {"PESAPAL_CALLBACK_URL", "pesapal/callback_url"};
    case Setting::fallbackBillingEmail: return {"PESAPAL_FALLBACK_BILLING_EMAIL", "pesapal/fallback_billing_email"};
    case Setting::supportWhatsAppNumber: return {"SUPPORT_WHATSAPP_NUMBER", "support/whatsapp_number"};
    case Setting::placeholderImageUrl: return {"PLACEHOLDER_IMAGE_URL", "courses/placeholder_image_url"};
    case Setting::mapTileUrlTemplate: return {"MAP_TILE_URL_TEMPLATE", "map/tile_url_template"};
    }
    // Reached only for a value outside the enum, since the switch lists every enumerator.
    return {"", ""};
}
} // namespace

QString AppSettings::envName(Setting setting) { return QString::fromLatin1(names(setting).env); }

QString AppSettings::iniKey(Setting setting) { return QString::fromLatin1(names(setting).ini); }

QString AppSettings::iniPath() {
    // TALLOWYN_SETTINGS replaces the default path entirely; it is not combined with it.
    const QString explicitPath = qEnvironmentVariable("TALLOWYN_SETTINGS");
    if (!explicitPath.isEmpty()) return explicitPath;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tallowyn/settings.ini");
}

QString AppSettings::value(Setting setting) {
    // An environment value of only whitespace trims to empty and counts as unset, so the INI file
    // is consulted.
    const QString fromEnv = qEnvironmentVariable(names(setting).env).trimmed();
    if (!fromEnv.isEmpty()) return fromEnv;
    // The file is opened again on every call. A missing file or key gives an empty text, not an
    // error.
    QSettings ini(iniPath(), QSettings::IniFormat);
    return ini.value(iniKey(setting)).toString().trimmed();
}

QString AppSettings::require(Setting setting) {
    const QString v = value(setting);
    if (v.isEmpty()) {
        // %1 appears twice, and both places are filled with the environment variable name; %2 is
        // the INI key and %3 the file path.
        throw base::AppException(QStringLiteral("Missing setting %1: set the environment variable %1 or %2 in %3")
                                     .arg(envName(setting), iniKey(setting), iniPath()));
    }
    return v;
}
