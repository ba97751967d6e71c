#pragma once
// Periodic location reporting for an employee who is online. One instance
// for the whole run. While tracking, every reading is published through the
// jobs data access (employees.current_location and a new `locations` row),
// from two independent sources: a one-off reading every 10 seconds, and
// every reading of the device's position stream (at most every 5 seconds,
// only after 10 m of movement). It never shows anything: it prints console
// lines and reports failure through its results.

#include "core/models/hr_payroll_model.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QTimer;

namespace location {
class DeviceLocation;
class PositionStream;
struct Reading;
} // namespace location

namespace jobs {
class SupabaseService;
}

class LocationService : public QObject {
    Q_OBJECT
public:
    static LocationService& instance();

    // The permission step, then the settings (high accuracy, 5000 ms,
    // 10 m). False when permission or the location service is refused.
    QCoro::Task<bool> initialize();
    // Starts publishing for `employeeId`; true when tracking runs afterwards.
    // While tracking, a second start keeps the first employee id and returns
    // true; so does a start that finds tracking begun by another start while
    // it awaited its permission step. A stop issued while a start awaits its
    // permission step cancels that start (it returns false).
    QCoro::Task<bool> startLocationTracking(QString employeeId);
    // Stops publishing; writes nothing. Harmless when not tracking.
    void stopLocationTracking();
    // What ending the session does first: when publishing, stops and writes
    // its employee offline, so the row is not left online with a position
    // that no longer moves. A failed write is printed; nothing when idle.
    QCoro::Task<void> stopAndWriteOffline();
    // One reading with the device's local time as its timestamp; none (and a
    // console line) on any failure, a reading without a coordinate included.
    QCoro::Task<std::optional<UserLocationData>> getCurrentLocation();

    bool isTracking() const { return m_isTracking; }
    // The periodic timer while tracking (tests look at it).
    const QTimer* locationTimer() const { return m_locationTimer; }
    bool hasLocationSubscription() const { return m_locationSubscription != nullptr; }

    // Tests: the tick period (10 s by default) and a fresh service.
    void setTickInterval(std::chrono::milliseconds interval) { m_tickInterval = interval; }
    static void resetForTests();

private:
    LocationService();
    QCoro::Task<bool> _requestLocationPermissions();
    // The platform's location facility and the jobs data access, both
    // single instances read afresh.
    static location::DeviceLocation& deviceLocation();
    static jobs::SupabaseService& supabaseService();
    // The service's reading from a device reading; throws without a coordinate.
    static UserLocationData toLocation(const location::Reading& reading);
    void onStreamReading(const QString& employeeId, const location::Reading& reading);
    void cancelTracking();

    QTimer* m_locationTimer = nullptr;
    std::shared_ptr<location::PositionStream> m_locationSubscription;
    bool m_isTracking = false;
    QString m_employeeId;      // whose positions are published while tracking
    quint64 m_generation = 0;  // changes with every stop
    std::chrono::milliseconds m_tickInterval{10000};
};
