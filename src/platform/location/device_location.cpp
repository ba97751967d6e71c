/*
 * Wraps Qt position sources for one-off readings and for streams. DeviceLocation is a lazily made
 * singleton that owns two sources, chosen at first use or through setSources, and pushes the
 * settings to both. getLocation connects to the reading source for the life of one coroutine. It
 * then waits on a PendingReading, filled by the first update, error, source destruction or
 * time-out. listen makes PositionStreams on the stream source and counts them, so the source
 * starts once for the first stream and stops when the count falls back to zero.
 */
#include "platform/location/device_location.h"

#include <QCoreApplication>
#include <QGeoCoordinate>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <coroutine>
#include <variant>

namespace location {

namespace {

std::optional<double> finite(double value) {
    // Qt reports missing coordinate parts as NaN; NaN and infinities both become an absent value.
    if (std::isnan(value) || std::isinf(value)) return std::nullopt;
    return value;
}

std::optional<double> attribute(const QGeoPositionInfo& info, QGeoPositionInfo::Attribute which) {
    // An attribute that is present but not finite is also treated as absent.
    if (!info.hasAttribute(which)) return std::nullopt;
    return finite(info.attribute(which));
}

// The outcome of one reading, awaited by the coroutine that asked for it.
// Completion resumes the waiter from the event loop, never from inside the
// source's signal, so the waiter may tear its connections down freely.
struct PendingReading {
    // monostate means still waiting; a Reading or an error text ends the wait.
    std::variant<std::monostate, Reading, QString> outcome;
    std::coroutine_handle<> waiter;

    bool done() const { return !std::holds_alternative<std::monostate>(outcome); }
    void finish(std::variant<std::monostate, Reading, QString> value) {
        // The first outcome wins. For example, if an update arrives and the timer fires later, the
        // timer's finish returns here.
        if (done()) return;
        outcome = std::move(value);
        // Clearing the waiter makes it resume at most once. With no waiter yet, the outcome is
        // simply kept for await_ready to see.
        if (const auto h = std::exchange(waiter, {})) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
        }
    }
};

// Holds a plain pointer: g++ 12 may destroy a temporary awaiter twice.
struct PendingAwaiter {
    PendingReading* pending;
    // An outcome that arrived before the co_await means the coroutine does not suspend at all.
    bool await_ready() const noexcept { return pending->done(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { pending->waiter = h; }
    void await_resume() const noexcept {}
};

std::unique_ptr<DeviceLocation>& slot() {
    // resetForTests destroys the instance held here; the next instance() makes a new one.
    static std::unique_ptr<DeviceLocation> device;
    return device;
}

} // namespace

Reading Reading::fromPositionInfo(const QGeoPositionInfo& info) {
    Reading reading;
    const QGeoCoordinate coordinate = info.coordinate();
    reading.latitude = finite(coordinate.latitude());
    reading.longitude = finite(coordinate.longitude());
    reading.altitude = finite(coordinate.altitude());
    reading.speed = attribute(info, QGeoPositionInfo::GroundSpeed);
    reading.accuracy = attribute(info, QGeoPositionInfo::HorizontalAccuracy);
    return reading;
}

// --- PositionStream

PositionStream::PositionStream(DeviceLocation* device, QGeoPositionInfoSource* source)
    : m_device(device), m_source(source) {}

PositionStream::~PositionStream() { cancel(); }

// Idempotent; the destructor calls it, so dropping the last shared_ptr ends the stream.
void PositionStream::cancel() {
    if (m_cancelled) return;
    m_cancelled = true;
    // When the source is destroyed, the stream must not count down the next source's streams.
    if (!m_source) return;  // the source is gone, and its streams with it
    disconnect(m_source, nullptr, this, nullptr);
    // Only a stream on the current stream source counts down. After setSources the count was
    // already zeroed, so a stream from the old source leaves the new count alone.
    auto* device = qobject_cast<DeviceLocation*>(m_device.data());
    if (device && device->m_streamSource.get() == m_source) device->streamEnded();
}

// Applies the distance filter against the last coordinate delivered. Example: with a 10 m filter
// and last point A, a reading 6 m from A is dropped and A stays last. A later one 12 m from A is
// delivered and becomes last. Readings without a coordinate skip the filter and leave the last
// point unchanged.
void PositionStream::deliver(const QGeoPositionInfo& info) {
    if (m_cancelled) return;
    const Reading value = Reading::fromPositionInfo(info);
    if (value.hasCoordinate()) {
        auto* device = qobject_cast<DeviceLocation*>(m_device.data());
        // With the DeviceLocation gone, the filter is 0 and every reading passes.
        const double filter = device ? device->settings().distanceFilterMeters : 0.0;
        if (m_lastDelivered && filter > 0) {
            const QGeoCoordinate last(m_lastDelivered->first, m_lastDelivered->second);
            const QGeoCoordinate now(*value.latitude, *value.longitude);
            if (last.distanceTo(now) < filter) return;
        }
        m_lastDelivered = std::make_pair(*value.latitude, *value.longitude);
    }
    emit reading(value);
}

// --- DeviceLocation

DeviceLocation& DeviceLocation::instance() {
    auto& device = slot();
    if (!device) device.reset(new DeviceLocation);
    return *device;
}

void DeviceLocation::resetForTests() { slot().reset(); }

DeviceLocation::DeviceLocation() = default;

void DeviceLocation::setSources(std::unique_ptr<QGeoPositionInfoSource> readings,
                                std::unique_ptr<QGeoPositionInfoSource> stream) {
    // Replacing the pointers destroys the old sources. Their streams' QPointers become null and
    // their connections end with them.
    m_readingSource = std::move(readings);
    m_streamSource = std::move(stream);
    m_sourcesChosen = true;
    m_activeStreams = 0;  // the streams of the old source ended with it
    m_streamRunning = false;
    applySettings();
}

QGeoPositionInfoSource* DeviceLocation::readingSource() {
    // Sources are chosen only once, even when the platform gave none. The stream source is made
    // only when a reading source exists, so a device without positioning has both null.
    if (!m_sourcesChosen) {
        m_sourcesChosen = true;
        m_readingSource.reset(QGeoPositionInfoSource::createDefaultSource(nullptr));
        if (m_readingSource) m_streamSource.reset(QGeoPositionInfoSource::createDefaultSource(nullptr));
        applySettings();
    }
    return m_readingSource.get();
}

QGeoPositionInfoSource* DeviceLocation::streamSource() {
    // Makes sure the sources are chosen before the stream source is read.
    readingSource();
    return m_streamSource.get();
}

bool DeviceLocation::hasSources() { return readingSource() && streamSource(); }

void DeviceLocation::setPermissionHandler(PermissionHandler handler) { m_permissionHandler = std::move(handler); }

QCoro::Task<bool> DeviceLocation::requestPermission(Permission permission) {
    if (m_permissionHandler) {
        const PermissionHandler handler = m_permissionHandler;  // may be replaced while it runs
        const bool granted = co_await handler(permission);
        co_return granted;
    }
    // With no handler, permission counts as granted exactly when both sources exist.
    co_return hasSources();
}

QCoro::Task<bool> DeviceLocation::serviceEnabled() { co_return hasSources(); }

QCoro::Task<bool> DeviceLocation::requestService() { co_return hasSources(); }

void DeviceLocation::changeSettings(const Settings& settings) {
    m_settings = settings;
    applySettings();
}

void DeviceLocation::applySettings() {
    // high and navigation ask for satellite positioning; the other levels allow every method. The
    // interval is set on the reading source too.
    const bool precise = m_settings.accuracy == Accuracy::high || m_settings.accuracy == Accuracy::navigation;
    for (QGeoPositionInfoSource* source : {m_readingSource.get(), m_streamSource.get()}) {
        if (!source) continue;
        source->setUpdateInterval(m_settings.intervalMs);
        source->setPreferredPositioningMethods(precise ? QGeoPositionInfoSource::SatellitePositioningMethods
                                                       : QGeoPositionInfoSource::AllPositioningMethods);
    }
}

QCoro::Task<Reading> DeviceLocation::getLocation(std::chrono::milliseconds timeout) {
    // The QPointer makes the connection calls below take null, not a dangling pointer, if the
    // source is destroyed.
    QPointer<QGeoPositionInfoSource> source = readingSource();
    if (!source) throw LocationError(QStringLiteral("No position source is available"));

    PendingReading pending;
    QObject context;  // its connections end with this coroutine
    // These lambdas capture pending by reference. They can only run while this frame lives,
    // because their context object dies with it.
    connect(source, &QGeoPositionInfoSource::positionUpdated, &context,
            [&pending](const QGeoPositionInfo& info) { pending.finish(Reading::fromPositionInfo(info)); });
    connect(source, &QGeoPositionInfoSource::errorOccurred, &context,
            [&pending](QGeoPositionInfoSource::Error error) { pending.finish(errorText(error)); });
    connect(source, &QObject::destroyed, &context,
            [&pending] { pending.finish(QStringLiteral("The position source went away")); });
    // This timer is separate from the time-out given to requestUpdate; whichever report comes
    // first ends the wait.
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &context,
            [&pending] { pending.finish(errorText(QGeoPositionInfoSource::UpdateTimeoutError)); });
    timer.start(timeout);
    source->requestUpdate(int(timeout.count()));

    co_await PendingAwaiter{&pending};
    // Once done, the outcome is either an error text, which is thrown as LocationError, or a
    // Reading.
    if (const auto* message = std::get_if<QString>(&pending.outcome)) throw LocationError(*message);
    const Reading reading = std::get<Reading>(pending.outcome);
    co_return reading;
}

std::shared_ptr<PositionStream> DeviceLocation::listen() {
    QGeoPositionInfoSource* source = streamSource();
    if (!source) throw LocationError(QStringLiteral("No position source is available"));
    // The stream has no QObject parent; the shared_ptr owns it. Connecting with the stream as
    // context ends the connections when the stream is destroyed.
    std::shared_ptr<PositionStream> stream(new PositionStream(this, source));
    PositionStream* raw = stream.get();
    connect(source, &QGeoPositionInfoSource::positionUpdated, raw,
            [raw](const QGeoPositionInfo& info) { raw->deliver(info); });
    connect(source, &QGeoPositionInfoSource::errorOccurred, raw,
            [raw](QGeoPositionInfoSource::Error error) { emit raw->error(errorText(error)); });
    // The count rises at once, but the start waits for the event loop.
    ++m_activeStreams;
    // Started from the event loop, so a source that answers at once cannot
    // deliver before the caller has connected to the stream.
    QTimer::singleShot(0, source, [this, source] {
        // Starts only if some stream is still wanted, the source is not already running, and the
        // source was not replaced meanwhile. Two listen calls in a row queue two checks: the first
        // starts the source, and the second sees it running.
        if (m_activeStreams > 0 && !m_streamRunning && m_streamSource.get() == source) {
            m_streamRunning = true;
            source->startUpdates();
        }
    });
    return stream;
}

void DeviceLocation::streamEnded() {
    // Stops only when the last stream ends on a running source. A stream cancelled before the
    // deferred start brings the count to 0 with nothing to stop.
    if (m_activeStreams > 0 && --m_activeStreams == 0 && m_streamRunning && m_streamSource) {
        m_streamRunning = false;
        m_streamSource->stopUpdates();
    }
}

// Maps QGeoPositionInfoSource error codes to the texts that readings and streams report. Unlisted
// codes get the generic failure text.
QString DeviceLocation::errorText(int sourceError) {
    switch (sourceError) {
    case QGeoPositionInfoSource::AccessError: return QStringLiteral("Access to the position source was denied");
    case QGeoPositionInfoSource::ClosedError: return QStringLiteral("The position source was closed");
    case QGeoPositionInfoSource::UpdateTimeoutError: return QStringLiteral("No position arrived in time");
    case QGeoPositionInfoSource::NoError: return QStringLiteral("No error");
    default: return QStringLiteral("The position source failed");
    }
}

} // namespace location
