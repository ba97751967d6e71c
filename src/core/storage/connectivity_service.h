#pragma once
// Whether the device has a network connection: a current flag that readers
// consult when they run, and a stream of its changes (only start-up listens).

#include "platform/connectivity/connectivity_source.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

class ConnectivityService : public QObject {
    Q_OBJECT
public:
    static ConnectivityService& instance();

    // The last known state; true until initialize() has checked.
    bool isOnline() const { return m_isOnline; }

    // Checks once, publishes the first status (reaching only listeners that
    // are already connected) and follows the platform's change events.
    QCoro::Task<void> initialize();

    // Replaces the platform source (before initialize); tests and forced
    // offline runs use a net::ManualConnectivitySource.
    void setSource(std::unique_ptr<net::ConnectivitySource> source);
    // Drops the service and its platform source (at exit, while the
    // application object still exists).
    static void shutdown();
    // A fresh, uninitialised service (tests only).
    static void resetForTests() { shutdown(); }

signals:
    // The broadcast stream of statuses: the first one from initialize, then
    // every change of isOnline.
    void connectionStatus(bool online);

private:
    ConnectivityService();
    QCoro::Task<bool> _checkConnection();
    QCoro::Task<void> _onPlatformChange();

    bool m_isOnline = true;
    bool m_subscribed = false;
    std::unique_ptr<net::ConnectivitySource> m_connectivity;
};
