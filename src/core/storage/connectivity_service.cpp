/*
 * Keeps one lazily created service that asks a replaceable platform source whether any connection
 * exists and broadcasts the answer. initialize() creates the default source if none was set,
 * publishes the first status and subscribes to the source's change events. Each event starts a
 * detached recheck that signals only when the state flips.
 */
#include "core/storage/connectivity_service.h"

#include "platform/base/async.h"
#include "platform/base/console.h"

namespace {
// A function-local static owns the service, so shutdown() destroys it and the next instance()
// builds a fresh one.
std::unique_ptr<ConnectivityService>& holder() {
    static std::unique_ptr<ConnectivityService> service;
    return service;
}
} // namespace

ConnectivityService::ConnectivityService() = default;

ConnectivityService& ConnectivityService::instance() {
    auto& service = holder();
    if (!service) service.reset(new ConnectivityService());
    return *service;
}

void ConnectivityService::shutdown() { holder().reset(); }

void ConnectivityService::setSource(std::unique_ptr<net::ConnectivitySource> source) {
    m_connectivity = std::move(source);
}

QCoro::Task<bool> ConnectivityService::_checkConnection() {
    if (!m_connectivity) m_connectivity = std::make_unique<net::SystemConnectivitySource>();
    // Any exception from the source reads as offline instead of reaching the caller.
    try {
        const net::ConnectionKind kind = co_await m_connectivity->checkConnectivity();
        co_return kind != net::ConnectionKind::none;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<void> ConnectivityService::initialize() {
    m_isOnline = co_await _checkConnection();
    emit connectionStatus(m_isOnline);
    // A second initialize() rechecks and republishes but connects the change handler only once.
    if (!m_subscribed) {
        m_subscribed = true;
        connect(m_connectivity.get(), &net::ConnectivitySource::changed, this,
                [this] { base::startDetached(_onPlatformChange()); });
    }
}

QCoro::Task<void> ConnectivityService::_onPlatformChange() {
    const bool wasOnline = m_isOnline;
    m_isOnline = co_await _checkConnection();
    if (m_isOnline != wasOnline) {
        // Listeners of the stream hear of the change after this line, as with
        // an asynchronous broadcast: the status line comes first, then what
        // the listeners print.
        base::consolePrint(QStringLiteral("📡 Connection status changed: ") +
                           (m_isOnline ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE")));
        emit connectionStatus(m_isOnline);
    }
}
