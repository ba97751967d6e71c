/*
 * Implements LocationService, a singleton created on first use. After a permission step and device
 * settings, it publishes an employee's positions through the jobs SupabaseService from a QTimer
 * tick and from the device position stream. Each publish runs as a detached coroutine that catches
 * and prints its own failure, so neither source stops the other. startLocationTracking sets the
 * tracking flag, employee id, timer and subscription together, and cancelTracking clears them
 * together. m_generation lets a stop cancel a start that is still awaiting its permission step.
 */
#include "core/services/location_service.h"

#include "core/services/jobs_supabase_service.h"
#include "platform/base/app_exception.h"
#include "platform/base/async.h"
#include "platform/base/clock.h"
#include "platform/base/console.h"
#include "platform/location/device_location.h"

#include <QTimer>

#include <exception>

namespace {

// How long a one-off reading may take: a tick's reading is done before the
// next tick is due.
constexpr std::chrono::seconds kReadingTimeout{10};

// The instance lives in a unique_ptr slot rather than as a plain static, so resetForTests can
// destroy it and instance() can build a fresh one.
std::unique_ptr<LocationService>& slot() {
    static std::unique_ptr<LocationService> service;
    return service;
}

void printError(const QString& prefix, const std::exception& e) { base::consolePrint(prefix + base::errorText(e)); }

// One tick: a fresh reading, published when there is one. Touches the
// service only before its first await, so a tick still running when the
// service goes away ends quietly.
QCoro::Task<void> publishTick(LocationService* service, QString employeeId) {
    try {
        const std::optional<UserLocationData> reading = co_await service->getCurrentLocation();
        // getCurrentLocation has already printed why there is no reading, so the tick simply ends.
        if (!reading) co_return;
        // A failed write is printed and swallowed, so the timer's next tick still runs.
        co_await jobs::SupabaseService::instance().updateEmployeeLocation(employeeId, *reading);
    } catch (const std::exception& e) {
        printError(QStringLiteral("Error in periodic location update: "), e);
    }
}

QCoro::Task<void> publishStreamReading(QString employeeId, UserLocationData reading) {
    try {
        // The stream reading was converted before this coroutine was created. This coroutine only
        // awaits the write and prints its failure.
        co_await jobs::SupabaseService::instance().updateEmployeeLocation(employeeId, reading);
    } catch (const std::exception& e) {
        printError(QStringLiteral("Error in location change listener: "), e);
    }
}

} // namespace

LocationService& LocationService::instance() {
    auto& service = slot();
    if (!service) service.reset(new LocationService);
    return *service;
}

// Once the slot is reset, the next instance() call builds a service with default state.
void LocationService::resetForTests() { slot().reset(); }

LocationService::LocationService() = default;

location::DeviceLocation& LocationService::deviceLocation() { return location::DeviceLocation::instance(); }

jobs::SupabaseService& LocationService::supabaseService() { return jobs::SupabaseService::instance(); }

QCoro::Task<bool> LocationService::initialize() {
    try {
        const bool permitted = co_await _requestLocationPermissions();
        if (!permitted) co_return false;
        // The settings are applied only after permission and the location service succeed, and
        // again on every successful initialize.
        deviceLocation().changeSettings(location::Settings{location::Accuracy::high, 5000, 10.0});
        co_return true;
    } catch (const std::exception& e) {
        printError(QStringLiteral("Error initializing location service: "), e);
    }
    co_return false;
}

QCoro::Task<bool> LocationService::_requestLocationPermissions() {
    try {
        location::DeviceLocation& device = deviceLocation();
        // Only the while-in-use grant is required. A refusal returns false here, before the always
        // permission is asked for.
        const bool whileInUse = co_await device.requestPermission(location::Permission::whileInUse);
        if (!whileInUse) co_return false;
        co_await device.requestPermission(location::Permission::always);  // not needed to go on
        bool enabled = co_await device.serviceEnabled();
        // When the location service is off, it is requested once, and that answer is the result.
        if (!enabled) enabled = co_await device.requestService();
        co_return enabled;
    } catch (const std::exception& e) {
        printError(QStringLiteral("Error requesting location permissions: "), e);
    }
    co_return false;
}

QCoro::Task<bool> LocationService::startLocationTracking(QString employeeId) {
    // Returning before any await keeps a second start from replacing the employee id or creating a
    // second timer.
    if (m_isTracking) co_return true;
    const quint64 generation = m_generation;
    bool started = false;
    try {
        const bool ready = co_await initialize();
        if (generation != m_generation) co_return false;  // stopped while asking
        if (m_isTracking) co_return true;                  // another start got there first
        if (!ready) co_return false;
        // started records that the tracking state is set, so cancelTracking undoes it if anything
        // below throws.
        m_isTracking = true;
        m_employeeId = employeeId;
        started = true;

        // The timer is parented to the service, so it is destroyed with the service even without
        // cancelTracking.
        m_locationTimer = new QTimer(this);
        m_locationTimer->setInterval(m_tickInterval);
        connect(m_locationTimer, &QTimer::timeout, this,
                [this, employeeId] { base::startDetached(publishTick(this, employeeId)); });
        m_locationTimer->start();

        m_locationSubscription = deviceLocation().listen();
        connect(m_locationSubscription.get(), &location::PositionStream::reading, this,
                [this, employeeId](const location::Reading& reading) { onStreamReading(employeeId, reading); });
        connect(m_locationSubscription.get(), &location::PositionStream::error, this,
                [](const QString& message) { base::consolePrint(QStringLiteral("Location stream error: ") + message); });
        co_return true;
    } catch (const std::exception& e) {
        printError(QStringLiteral("Error starting location tracking: "), e);
    }
    if (started) cancelTracking();
    co_return false;
}

void LocationService::onStreamReading(const QString& employeeId, const location::Reading& reading) {
    try {
        // toLocation throws for a reading without a coordinate before the coroutine exists. This
        // catch prints that, and the reading is skipped.
        base::startDetached(publishStreamReading(employeeId, toLocation(reading)));
    } catch (const std::exception& e) {
        printError(QStringLiteral("Error in location change listener: "), e);
    }
}

void LocationService::stopLocationTracking() {
    // Incrementing first lets a start suspended in initialize see the stop when it resumes and
    // return false.
    ++m_generation;
    cancelTracking();
}

QCoro::Task<void> LocationService::stopAndWriteOffline() {
    // Both values are captured before stopLocationTracking clears them.
    const bool wasTracking = m_isTracking;
    const QString employeeId = m_employeeId;
    stopLocationTracking();
    if (!wasTracking || employeeId.isEmpty()) co_return;
    try {
        co_await supabaseService().updateEmployeeStatus(employeeId, EmployeeStatus::offline);
    } catch (const std::exception&) {
        // The data access printed the failure.
    }
}

void LocationService::cancelTracking() {
    m_isTracking = false;
    m_employeeId.clear();
    if (m_locationTimer) {
        m_locationTimer->stop();
        // Stopping first keeps the timer from firing again, and deleteLater defers its destruction
        // to the event loop.
        m_locationTimer->deleteLater();
        m_locationTimer = nullptr;
    }
    if (m_locationSubscription) {
        // The stream is cancelled before this service's pointer to it is released.
        m_locationSubscription->cancel();
        m_locationSubscription.reset();
    }
}

QCoro::Task<std::optional<UserLocationData>> LocationService::getCurrentLocation() {
    try {
        // kReadingTimeout bounds the wait, and a timeout lands in the catch as nullopt.
        const location::Reading reading = co_await deviceLocation().getLocation(kReadingTimeout);
        const UserLocationData fix = toLocation(reading);
        co_return fix;
    } catch (const std::exception& e) {
        printError(QStringLiteral("Error getting current location: "), e);
    }
    co_return std::nullopt;
}

UserLocationData LocationService::toLocation(const location::Reading& reading) {
    if (!reading.hasCoordinate()) throw base::AppException(QStringLiteral("The reading has no latitude or longitude"));
    UserLocationData fix;
    fix.latitude = *reading.latitude;
    fix.longitude = *reading.longitude;
    fix.altitude = reading.altitude;
    fix.speed = reading.speed;
    fix.accuracy = reading.accuracy;
    // The timestamp is the local clock at conversion, not a time carried by the reading.
    fix.timestamp = base::Clock::now();
    return fix;
}
