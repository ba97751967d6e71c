/*
 * Keeps one lazily created SupabaseManager in a function-local unique_ptr and opens the backend
 * client through open(), which both initialize paths share. open fixes the session options
 * (persisted session, automatic refresh, PKCE flow, the process's HTTP client factory) and refuses
 * a second client both before and after its await. resetForTests drops the manager and the
 * library's instance so that a test can open the client again.
 */
#include "core/api/supabase_manager.h"

#include "flavour/app_settings.h"
#include "flavour/flavor_config.h"
#include "platform/http/http_overrides.h"

#include <memory>

namespace {
std::unique_ptr<SupabaseManager>& holder() {
    static std::unique_ptr<SupabaseManager> manager;
    return manager;
}
} // namespace

SupabaseManager& SupabaseManager::instance() {
    auto& manager = holder();
    if (!manager) manager.reset(new SupabaseManager());
    return *manager;
}

supa::SupabaseClient& SupabaseManager::client() const {
    if (!m_client) throw LateInitializationError("LateInitializationError: Field 'client' has not been initialized.");
    return *m_client;
}

QCoro::Task<void> SupabaseManager::initialize() {
    const FlavorConfig& flavour = FlavorConfig::instance();
    supa::ClientOptions options;
    // A non-empty flavour value wins; otherwise the setting is required, and require decides what
    // happens when it is missing.
    options.url = flavour.supabaseUrl.isEmpty() ? AppSettings::require(Setting::supabaseUrl) : flavour.supabaseUrl;
    options.anonKey =
        flavour.supabaseAnonKey.isEmpty() ? AppSettings::require(Setting::supabaseAnonKey) : flavour.supabaseAnonKey;
    co_await open(std::move(options));
}

QCoro::Task<void> SupabaseManager::initializeForTests(QString url, QString anonKey) {
    supa::ClientOptions options;
    options.url = std::move(url);
    options.anonKey = std::move(anonKey);
    co_await open(std::move(options));
}

QCoro::Task<void> SupabaseManager::open(supa::ClientOptions options) {
    if (m_client) throw LateInitializationError("LateInitializationError: Field 'client' has already been initialized.");
    options.persistSession = true;
    options.autoRefreshToken = true;
    options.flowType = supa::AuthFlowType::Pkce;
    // The factory calls http::createClient only when the library asks for a network manager, so
    // the global overrides are looked up at that moment rather than now.
    options.networkAccessManagerFactory = [](QObject* parent) { return http::createClient(parent); };
    supa::SupabaseClient* client = co_await supa::SupabaseClient::initialize(std::move(options));
    // Another initialize may have finished while this one awaited.
    if (m_client) throw LateInitializationError("LateInitializationError: Field 'client' has already been initialized.");
    m_client = client;
}

void SupabaseManager::resetForTests() {
    holder().reset();
    supa::SupabaseClient::resetInstanceForTests();
}
