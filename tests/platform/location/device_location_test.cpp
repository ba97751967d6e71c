// The device-location layer: readings from Qt Positioning, the distance
// filter of the stream, one reading with its time-out, the permission and
// service checks, and a replayed NMEA log through Qt's own NMEA source.
#include "platform/location/device_location.h"
#include "platform/location/manual_position_source.h"
#include "support/run_task.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGeoPositionInfo>
#include <QNmeaPositionInfoSource>

#include <gtest/gtest.h>

#include <cmath>

using location::DeviceLocation;
using location::ManualPositionSource;
using location::Reading;
using testing_support::runTask;
using testing_support::waitUntil;
using namespace std::chrono_literals;

namespace {

// Metres north of the equator at longitude 0, as degrees of latitude
// (Qt measures on a sphere of radius 6371.0072 km).
double north(double meters) { return meters / (6371007.2 * M_PI / 180.0); }

// Per-test fixture: it resets the singleton, then hands it two fresh manual sources, one for
// one-off readings and one for streams. The raw pointers are kept so the test can drive and
// inspect those sources after ownership passes to the singleton through unique_ptr.
struct Device {
    ManualPositionSource* readings = new ManualPositionSource;
    ManualPositionSource* stream = new ManualPositionSource;
    Device() {
        DeviceLocation::resetForTests();
        DeviceLocation::instance().setSources(std::unique_ptr<QGeoPositionInfoSource>(readings),
                                              std::unique_ptr<QGeoPositionInfoSource>(stream));
    }
    // Resetting at both ends keeps one test's sources and settings out of the next.
    ~Device() { DeviceLocation::resetForTests(); }
    DeviceLocation& device() { return DeviceLocation::instance(); }
};

TEST(DeviceLocation, ReadingTakesAbsentValuesFromNaNAndMissingAttributes) {
    const Reading full = Reading::fromPositionInfo(ManualPositionSource::fix(-1.29, 36.82, 1700.0, 3.5, 8.0));
    EXPECT_EQ(full.latitude, -1.29);
    EXPECT_EQ(full.longitude, 36.82);
    EXPECT_EQ(full.altitude, 1700.0);
    EXPECT_EQ(full.speed, 3.5);
    EXPECT_EQ(full.accuracy, 8.0);

    // With only latitude and longitude given, the missing altitude, speed and accuracy must come
    // out empty rather than zero.
    const Reading flat = Reading::fromPositionInfo(ManualPositionSource::fix(-1.29, 36.82));
    EXPECT_TRUE(flat.hasCoordinate());
    EXPECT_FALSE(flat.altitude) << "a 2D fix has a NaN altitude";
    EXPECT_FALSE(flat.speed);
    EXPECT_FALSE(flat.accuracy);

    // A default QGeoPositionInfo has an invalid coordinate, so even latitude and longitude stay
    // empty.
    const Reading none = Reading::fromPositionInfo(QGeoPositionInfo());
    EXPECT_FALSE(none.latitude || none.longitude);
    EXPECT_FALSE(none.hasCoordinate());
}

TEST(DeviceLocation, StreamDropsReadingsCloserThanTheFilterToTheLastDeliveredOne) {
    struct Case {
        double filter;
        std::vector<double> metersNorth;  // NaN: a reading without a coordinate
        std::vector<double> delivered;
    };
    const double none = std::nan("");
    // First row traced with filter 10: 0 is delivered, 4 and 9 lie within 10 m of it and are
    // dropped, 12 is delivered, 15 is 3 m from 12 and is dropped, 23 is 11 m away and is
    // delivered, and the repeated 23 is dropped.
    const std::vector<Case> cases{
        {10, {0, 4, 9, 12, 15, 23, 23}, {0, 12, 23}},
        {10, {0, 6, 12, 18}, {0, 12}},                      // drift is measured from the last delivered reading
        {10, {0, none, 5, 11}, {0, none, 11}},              // no coordinate: delivered, the reference stays
        {0, {0, 0, 1}, {0, 0, 1}},                          // no filter: everything
        {10, {50, 45, 39}, {50, 39}},                       // either direction
    };
    for (const Case& c : cases) {
        Device d;
        // The settings are accuracy, update interval in milliseconds (seen as 5000 on the source
        // in the next test) and distance filter in metres.
        d.device().changeSettings({location::Accuracy::high, 5000, c.filter});
        auto stream = d.device().listen();
        // The source starts from the event loop, so wait for it before pushing positions.
        ASSERT_TRUE(waitUntil([&] { return d.stream->isStarted(); }));
        std::vector<double> got;
        QObject::connect(stream.get(), &location::PositionStream::reading, [&](const Reading& r) {
            // The latitude is turned back into whole metres north with north(1), so rounding
            // absorbs floating-point error; a missing latitude is recorded as NaN.
            got.push_back(r.latitude ? std::round(*r.latitude / north(1)) : none);
        });
        for (double m : c.metersNorth)
            d.stream->pushPosition(std::isnan(m) ? QGeoPositionInfo(QGeoCoordinate(), QDateTime::currentDateTimeUtc())
                                                 : ManualPositionSource::fix(north(m), 0));
        ASSERT_EQ(got.size(), c.delivered.size()) << "filter " << c.filter;
        for (size_t i = 0; i < got.size(); ++i) {
            if (std::isnan(c.delivered[i])) EXPECT_TRUE(std::isnan(got[i]));
            else EXPECT_EQ(got[i], c.delivered[i]) << "filter " << c.filter << " reading " << i;
        }
    }
}

TEST(DeviceLocation, StreamsShareTheSourceAndStopItWithTheLastOne) {
    Device d;
    d.device().changeSettings({location::Accuracy::high, 5000, 10});
    EXPECT_EQ(d.stream->updateInterval(), 5000);
    auto first = d.device().listen();
    auto second = d.device().listen();
    EXPECT_FALSE(d.stream->isStarted()) << "the source starts from the event loop";
    ASSERT_TRUE(waitUntil([&] { return d.stream->isStarted(); }));
    // Two listeners started the shared source only once.
    EXPECT_EQ(d.stream->startCount(), 1);
    first->cancel();
    // Cancelling one of two streams leaves the source running; the last stream to go stops it.
    EXPECT_TRUE(d.stream->isStarted());
    second.reset();  // dropping a stream cancels it
    EXPECT_FALSE(d.stream->isStarted());

    auto third = d.device().listen();
    QStringList errors;
    QObject::connect(third.get(), &location::PositionStream::error, [&](const QString& e) { errors << e; });
    // An access error reaches the open stream as a readable message.
    d.stream->pushError(QGeoPositionInfoSource::AccessError);
    EXPECT_EQ(errors, QStringList{"Access to the position source was denied"});
    EXPECT_FALSE(third->isCancelled()) << "an error leaves the stream open";
    EXPECT_FALSE(d.readings->isStarted()) << "one-off readings have their own source";
}

TEST(DeviceLocation, OneReadingAnswersFailsOrTimesOut) {
    Device d;
    // The arguments are latitude, longitude, no altitude, and speed 2.0, in the same order as the
    // full fix above.
    d.readings->setCurrentPosition(ManualPositionSource::fix(-1.3, 36.8, {}, 2.0));
    const Reading reading = runTask(d.device().getLocation(1s));
    EXPECT_EQ(reading.latitude, -1.3);
    EXPECT_EQ(reading.speed, 2.0);

    // With no position and a ClosedError, the request fails and getLocation throws LocationError.
    d.readings->setCurrentPosition(std::nullopt);
    d.readings->setRequestError(QGeoPositionInfoSource::ClosedError);
    EXPECT_THROW(runTask(d.device().getLocation(1s)), location::LocationError);

    d.readings->setRequestError(QGeoPositionInfoSource::NoError);  // the source never answers
    // The 100 ms time-out has to end the wait well within 2 s, which this timer checks.
    QElapsedTimer elapsed;
    elapsed.start();
    try {
        runTask(d.device().getLocation(100ms));
        ADD_FAILURE() << "no reading, yet one was returned";
    } catch (const location::LocationError& e) {
        EXPECT_STREQ(e.what(), "No position arrived in time");
    }
    EXPECT_LT(elapsed.elapsed(), 2000);
}

TEST(DeviceLocation, PermissionAndServiceFollowTheSourcesUnlessAHandlerDecides) {
    {
        Device d;
        EXPECT_TRUE(runTask(d.device().requestPermission(location::Permission::whileInUse)));
        EXPECT_TRUE(runTask(d.device().serviceEnabled()));
        // Once a handler is set, it decides; this one grants only whileInUse, so always is refused
        // even though sources exist.
        d.device().setPermissionHandler([](location::Permission p) -> QCoro::Task<bool> {
            co_return p == location::Permission::whileInUse;
        });
        EXPECT_TRUE(runTask(d.device().requestPermission(location::Permission::whileInUse)));
        EXPECT_FALSE(runTask(d.device().requestPermission(location::Permission::always)));
    }
    // The fixture's reset has already run here. With no sources, every check answers false, and
    // starting a stream or a reading throws.
    DeviceLocation::instance().setSources(nullptr, nullptr);
    EXPECT_FALSE(runTask(DeviceLocation::instance().requestPermission(location::Permission::whileInUse)));
    EXPECT_FALSE(runTask(DeviceLocation::instance().serviceEnabled()));
    EXPECT_FALSE(runTask(DeviceLocation::instance().requestService()));
    EXPECT_THROW(DeviceLocation::instance().listen(), location::LocationError);
    EXPECT_THROW(runTask(DeviceLocation::instance().getLocation(1s)), location::LocationError);
    // Clean up the singleton for later tests, since no Device fixture is in scope here.
    DeviceLocation::resetForTests();
}

// Three fixes one second and about 185 m apart, heading north, at 1700 m.
const char* kNmeaLog =
    "$GPGGA,080000.00,0117.526,S,03649.314,E,1,08,0.9,1700.0,M,0.0,M,,*76\r\n"
    "$GPRMC,080000.00,A,0117.526,S,03649.314,E,10.0,0.0,030226,,,A*77\r\n"
    "$GPGGA,080001.00,0117.426,S,03649.314,E,1,08,0.9,1700.0,M,0.0,M,,*76\r\n"
    "$GPRMC,080001.00,A,0117.426,S,03649.314,E,10.0,0.0,030226,,,A*77\r\n"
    "$GPGGA,080002.00,0117.326,S,03649.314,E,1,08,0.9,1700.0,M,0.0,M,,*72\r\n"
    "$GPRMC,080002.00,A,0117.326,S,03649.314,E,10.0,0.0,030226,,,A*73\r\n";

// Each call makes its own simulated NMEA source reading the log from a buffer parented to it, so
// the buffer is deleted with the source. Two calls give the reading and the stream separate copies
// of the log.
std::unique_ptr<QGeoPositionInfoSource> replay() {
    auto source = std::make_unique<QNmeaPositionInfoSource>(QNmeaPositionInfoSource::SimulationMode);
    auto* log = new QBuffer(source.get());
    log->setData(kNmeaLog);
    log->open(QIODevice::ReadOnly);
    source->setDevice(log);
    return source;
}

TEST(DeviceLocation, ReplayedNmeaLogFeedsTheStreamAndOneReading) {
    DeviceLocation::resetForTests();
    DeviceLocation& device = DeviceLocation::instance();
    // Real Qt sources replace the manual ones. The interval is 0 and the filter 10 m, while the
    // fixes are about 185 m apart, so none of them is filtered.
    device.setSources(replay(), replay());
    device.changeSettings({location::Accuracy::high, 0, 10});

    const Reading once = runTask(device.getLocation(5s));
    ASSERT_TRUE(once.hasCoordinate());
    // NMEA gives degrees and minutes: 0117.526,S is -(1 + 17.526/60) degrees.
    EXPECT_NEAR(*once.latitude, -(1 + 17.526 / 60), 1e-6);
    EXPECT_NEAR(*once.longitude, 36 + 49.314 / 60, 1e-6);

    auto stream = device.listen();
    QList<Reading> readings;
    QObject::connect(stream.get(), &location::PositionStream::reading, [&](const Reading& r) { readings << r; });
    // Simulation mode plays the fixes at the pace of their one-second timestamps, hence the
    // generous wait for three.
    ASSERT_TRUE(waitUntil([&] { return readings.size() >= 3; }, 8s)) << readings.size();
    EXPECT_NEAR(*readings[2].latitude, -(1 + 17.326 / 60), 1e-6);
    EXPECT_NEAR(readings[0].altitude.value_or(0), 1700.0, 1e-6);
    ASSERT_TRUE(readings[0].speed);
    // 10 knots is 10 × 1852 m / 3600 s, about 5.144 m/s.
    EXPECT_NEAR(*readings[0].speed, 10.0 * 1852 / 3600, 1e-3) << "knots become metres per second";
    // Cancel the stream, then reset the singleton for later tests.
    stream.reset();
    DeviceLocation::resetForTests();
}

} // namespace
