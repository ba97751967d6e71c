#pragma once
// The platform's network connectivity: the current connection kind and an
// event whenever it may have changed. It says nothing about whether a given
// server can be reached.

#include <QCoroTask>
#include <QObject>

#include <stdexcept>

namespace net {

enum class ConnectionKind { none, wifi, ethernet, mobile, bluetooth, vpn, other };

class ConnectivitySource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The current connection kind; may throw when the platform cannot tell.
    virtual QCoro::Task<ConnectionKind> checkConnectivity() = 0;

signals:
    // The platform reports a change (its value is not carried: ask again).
    void changed();
};

// The operating system's view through QNetworkInformation. Where no backend
// can be loaded, or the backend cannot tell, the device counts as connected
// ("other") and no change is ever reported.
class SystemConnectivitySource : public ConnectivitySource {
    Q_OBJECT
public:
    explicit SystemConnectivitySource(QObject* parent = nullptr);
    QCoro::Task<ConnectionKind> checkConnectivity() override;
};

// A source driven by hand: tests, and runs that want to force a state.
class ManualConnectivitySource : public ConnectivitySource {
    Q_OBJECT
public:
    explicit ManualConnectivitySource(ConnectionKind kind = ConnectionKind::wifi, QObject* parent = nullptr)
        : ConnectivitySource(parent), m_kind(kind) {}

    QCoro::Task<ConnectionKind> checkConnectivity() override;

    // Changes the kind and reports a change event (also when it is the same).
    void setKind(ConnectionKind kind);
    // While set, queries fail with an exception.
    void setFailing(bool failing) { m_failing = failing; }
    ConnectionKind kind() const { return m_kind; }

private:
    ConnectionKind m_kind;
    bool m_failing = false;
};

} // namespace net
