#pragma once
// Deployment settings: where the backend and the payment service are and the
// keys to reach them. Each comes from an environment variable or, when that is
// unset, from the INI file `settings.ini` in the user's configuration folder
// (or the file named by TALLOWYN_SETTINGS). Nothing here is compiled in, and
// nothing here is secret: the payment gateway's merchant credentials live only
// on the backend, whose functions call the gateway.

#include <QString>

enum class Setting {
    supabaseUrl,            // SUPABASE_URL             backend/url
    supabaseAnonKey,        // SUPABASE_ANON_KEY        backend/anon_key
    pesapalBaseUrl,         // PESAPAL_BASE_URL         pesapal/base_url
    pesapalCallbackUrl,     // PESAPAL_CALLBACK_URL     pesapal/callback_url
    fallbackBillingEmail,   // PESAPAL_FALLBACK_BILLING_EMAIL pesapal/fallback_billing_email
    supportWhatsAppNumber,  // SUPPORT_WHATSAPP_NUMBER  support/whatsapp_number
    placeholderImageUrl,    // PLACEHOLDER_IMAGE_URL    courses/placeholder_image_url (the picture of a course without one)
    mapTileUrlTemplate,     // MAP_TILE_URL_TEMPLATE    map/tile_url_template (raster tiles, "{z}/{x}/{y}"; none: a plain grid)
};

class AppSettings {
public:
    static QString envName(Setting setting);
    static QString iniKey(Setting setting);
    // The INI file read for settings that the environment does not give.
    static QString iniPath();

    // The setting's value, or an empty text when it is set nowhere.
    static QString value(Setting setting);
    // The setting's value; an AppException naming the setting when missing.
    static QString require(Setting setting);
};
