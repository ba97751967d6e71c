#pragma once
// Ports for servers that tests start, below the range the kernel hands to
// outgoing connections (and to a bind to port 0): a port from that range,
// free when picked, can be taken by any outgoing connection of a test
// program running alongside before the server listens on it.

#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QString>

#include <utility>

namespace testing_support {

// The ports the kernel hands to outgoing connections.
inline std::pair<int, int> ephemeralPorts() {
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> bounds = range.readAll().simplified().split(' ');
        if (bounds.size() == 2 && bounds[0].toInt() > 0)
            return {bounds[0].toInt(), bounds[1].toInt()};
    }
    return {32768, 60999};
}

// A random port at 10000 or above, below the ephemeral range; 0 when the
// range leaves no room. `span` ports from it on are all below the range.
inline int portBelowEphemeralRange(int span = 1) {
    const int low = ephemeralPorts().first;
    constexpr int kFirst = 10000;
    if (low - span <= kFirst + 1000)
        return 0;
    return kFirst + int(QRandomGenerator::global()->bounded(low - span + 1 - kFirst));
}

} // namespace testing_support
