/*
 * Reports the connection kind either from Qt's QNetworkInformation or from a value set by hand.
 * The system source loads a backend once per process and maps reachability and transport medium
 * onto ConnectionKind. It forwards the backend's two change signals as the single changed()
 * signal. The manual source returns its stored kind, throws while marked failing, and emits
 * changed() on each setKind.
 */
#include "platform/connectivity/connectivity_source.h"

#include <QNetworkInformation>

namespace net {
namespace {
QNetworkInformation* systemInformation() {
    // The static lambda runs once per process. It tries the default backend first, then any
    // backend that reports reachability. A null result is cached too, so loading is never retried.
    static QNetworkInformation* info = [] {
        if (!QNetworkInformation::instance()) {
            if (!QNetworkInformation::loadDefaultBackend())
                QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
        }
        return QNetworkInformation::instance();
    }();
    return info;
}

// Reachability is checked before the medium, so a disconnected Wi-Fi gives none. Unknown
// reachability falls through to the medium. No mapping here yields vpn.
ConnectionKind kindOf(const QNetworkInformation* info) {
    if (!info) return ConnectionKind::other;
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected) return ConnectionKind::none;
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi: return ConnectionKind::wifi;
    case QNetworkInformation::TransportMedium::Ethernet: return ConnectionKind::ethernet;
    case QNetworkInformation::TransportMedium::Cellular: return ConnectionKind::mobile;
    case QNetworkInformation::TransportMedium::Bluetooth: return ConnectionKind::bluetooth;
    default: return ConnectionKind::other;
    }
}
} // namespace

SystemConnectivitySource::SystemConnectivitySource(QObject* parent) : ConnectivitySource(parent) {
    // Without a backend nothing is connected, so this source never emits changed().
    if (auto* info = systemInformation()) {
        connect(info, &QNetworkInformation::reachabilityChanged, this, &ConnectivitySource::changed);
        connect(info, &QNetworkInformation::transportMediumChanged, this, &ConnectivitySource::changed);
    }
}

QCoro::Task<ConnectionKind> SystemConnectivitySource::checkConnectivity() { co_return kindOf(systemInformation()); }

QCoro::Task<ConnectionKind> ManualConnectivitySource::checkConnectivity() {
    // Thrown from the coroutine body, the error reaches the caller when it awaits the task.
    if (m_failing) throw std::runtime_error("connectivity query failed");
    co_return m_kind;
}

void ManualConnectivitySource::setKind(ConnectionKind kind) {
    m_kind = kind;
    emit changed();
}

} // namespace net
