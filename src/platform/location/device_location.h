#pragma once
// The device's location: the runtime permission, the location-service check,
// settings, one reading with a time-out and a stream of readings. Built on
// Qt Positioning (QGeoPositionInfoSource); knows nothing of the application.
//
//   auto& device = location::DeviceLocation::instance();
//   if (!co_await device.requestPermission(location::Permission::whileInUse)) ...
//   device.changeSettings({location::Accuracy::high, 5000, 10.0});
//   const location::Reading now = co_await device.getLocation();   // throws LocationError
//   auto stream = device.listen();
//   connect(stream.get(), &location::PositionStream::reading, ...);
//   stream->cancel();                                              // or drop it
//
// Desktop platforms have no runtime location permission and no separate
// location-service switch: by default both count as given exactly when a
// position source exists. Either can be replaced (tests, policies).

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QGeoPositionInfo;
class QGeoPositionInfoSource;

namespace location {

class LocationError : public std::runtime_error {
public:
    explicit LocationError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// One reading. Every field may be absent: latitude and longitude when the
// source had no fix, altitude without a 3D fix (Qt's NaN), speed and accuracy
// when the source does not report them.
struct Reading {
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<double> altitude;  // metres
    std::optional<double> speed;     // metres per second
    std::optional<double> accuracy;  // horizontal, metres

    static Reading fromPositionInfo(const QGeoPositionInfo& info);
    bool hasCoordinate() const { return latitude && longitude; }
};

enum class Accuracy { powerSave, low, balanced, high, navigation };

struct Settings {
    Accuracy accuracy = Accuracy::high;
    int intervalMs = 1000;               // wished time between stream readings
    double distanceFilterMeters = 0.0;   // stream readings closer than this to the last one are dropped
};

enum class Permission { whileInUse, always };

// A running stream of readings; obtained from DeviceLocation::listen().
class PositionStream : public QObject {
    Q_OBJECT
public:
    ~PositionStream() override;
    // Stops the deliveries; the source stops when no stream is left.
    void cancel();
    bool isCancelled() const { return m_cancelled; }

Q_SIGNALS:
    // A reading that passed the distance filter. Readings without a
    // coordinate are delivered too (the filter cannot measure them); the
    // listener decides.
    void reading(const location::Reading& reading);
    // The source reported an error; the stream stays open.
    void error(const QString& message);

private:
    friend class DeviceLocation;
    PositionStream(class DeviceLocation* device, QGeoPositionInfoSource* source);
    void deliver(const QGeoPositionInfo& info);

    QPointer<QObject> m_device;                  // the DeviceLocation
    QPointer<QGeoPositionInfoSource> m_source;   // the source it listens to
    std::optional<std::pair<double, double>> m_lastDelivered;  // latitude, longitude
    bool m_cancelled = false;
};

class DeviceLocation : public QObject {
    Q_OBJECT
public:
    static DeviceLocation& instance();

    // The position sources: one answers one-off readings, the other feeds
    // the streams, so a one-off reading never shows up in a stream. By
    // default both are the platform's (made at first use; none when no
    // positioning plug-in works here). Tests and replays set their own (a
    // ManualPositionSource, a QNmeaPositionInfoSource); nulls mean "this
    // device has no position source".
    void setSources(std::unique_ptr<QGeoPositionInfoSource> readings, std::unique_ptr<QGeoPositionInfoSource> stream);

    // Who answers permission requests (a prompt may take a while); by
    // default: granted when the sources exist.
    using PermissionHandler = std::function<QCoro::Task<bool>(Permission)>;
    void setPermissionHandler(PermissionHandler handler);

    QCoro::Task<bool> requestPermission(Permission permission);
    // Whether the device location service is on: the sources exist.
    QCoro::Task<bool> serviceEnabled();
    // Asks the platform to turn the service on; desktops have no such
    // switch, so this reports the same as serviceEnabled().
    QCoro::Task<bool> requestService();

    void changeSettings(const Settings& settings);
    const Settings& settings() const { return m_settings; }

    // One reading. Throws LocationError without a source, on a source error
    // or when no reading arrived within `timeout`.
    QCoro::Task<Reading> getLocation(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // A stream of readings under the current settings; the source starts
    // from the event loop, so connecting right after this call misses
    // nothing. Throws LocationError without a source.
    std::shared_ptr<PositionStream> listen();

    // Text of a source error, as streams and readings report it.
    static QString errorText(int sourceError);

    // A fresh instance with the platform defaults (tests only).
    static void resetForTests();

private:
    friend class PositionStream;
    DeviceLocation();
    QGeoPositionInfoSource* readingSource();
    QGeoPositionInfoSource* streamSource();
    bool hasSources();
    void applySettings();
    void streamEnded();

    std::unique_ptr<QGeoPositionInfoSource> m_readingSource;
    std::unique_ptr<QGeoPositionInfoSource> m_streamSource;
    bool m_sourcesChosen = false;
    PermissionHandler m_permissionHandler;
    Settings m_settings;
    int m_activeStreams = 0;
    bool m_streamRunning = false;
};

} // namespace location
