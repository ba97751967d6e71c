// Location reporting against the local backend, with driven position
// sources and a short tick: what reaches `employees` and `locations`, the
// permission step, skipped readings and failed writes, starts and stops.
#include "jobs_fixture.h"

#include "core/services/location_service.h"
#include "platform/base/async.h"
#include "platform/base/clock.h"
#include "platform/base/console.h"
#include "platform/location/device_location.h"
#include "platform/location/manual_position_source.h"

#include <QTimer>

using namespace jobs_testing;
using location::DeviceLocation;
using location::ManualPositionSource;
using namespace std::chrono_literals;

namespace {

// Idle pump with a shorter default. The predicate is always false, so the wait always takes the
// full time.
void settle(std::chrono::milliseconds time = 400ms) { waitUntil([] { return false; }, time); }

class LocationReporting : public JobsBackend {
protected:
    // Runs once per suite. It builds the process-wide client and signs it in as worker1, so every
    // write the reporting service makes goes out with worker1's session.
    static void SetUpTestSuite() {
        JobsBackend::SetUpTestSuite();
        // The reporting service publishes through the process-wide client:
        // signed in as the first employee.
        supa::ClientOptions o;
        o.url = LocalBackend::instance().url();
        o.anonKey = LocalBackend::instance().anonKey();
        o.persistSession = false;
        runTask(supa::SupabaseClient::initialize(o));
        runTask(supa::SupabaseClient::instance().auth().signInWithPassword(worker1->email, kPassword));
    }
    // Resets the process-wide client before the base fixture tears down, which undoes the suite's
    // sign-in.
    static void TearDownTestSuite() {
        supa::SupabaseClient::resetInstanceForTests();
        JobsBackend::TearDownTestSuite();
    }
    // Each test starts from a fresh service and a fresh device location, then installs two driven
    // sources. readings answers the one-off request made on each tick, and stream delivers
    // continuous updates.
    void SetUp() override {
        JobsBackend::SetUp();
        LocationService::resetForTests();
        DeviceLocation::resetForTests();
        readings = new ManualPositionSource;
        stream = new ManualPositionSource;
        // Ownership passes to DeviceLocation. The fixture keeps only raw pointers so it can drive
        // the sources.
        DeviceLocation::instance().setSources(std::unique_ptr<QGeoPositionInfoSource>(readings),
                                              std::unique_ptr<QGeoPositionInfoSource>(stream));
    }
    // Tracking stops before the resets, so no new tick or stream reading is published into the
    // next test's rows.
    void TearDown() override {
        service().stopLocationTracking();
        settle(200ms);  // publications under way finish
        LocationService::resetForTests();
        DeviceLocation::resetForTests();
    }

    static LocationService& service() { return LocationService::instance(); }
    // Counts locations rows that match a raw SQL condition; the default "true" counts them all.
    static int rows(const QString& where = QStringLiteral("true")) {
        return sql(QStringLiteral("select count(*) from public.locations where ") + where).toInt();
    }
    // The stream starts some time after tracking starts, so tests poll for it instead of checking
    // once.
    bool startStream() {
        return waitUntil([this] { return stream->isStarted(); });
    }

    // Non-owning pointers that are valid for the current test only, because SetUp creates new
    // sources each time.
    ManualPositionSource* readings = nullptr;
    ManualPositionSource* stream = nullptr;
};

TEST_F(LocationReporting, TicksAndStreamReadingsPublishToEmployeesAndLocations) {
    // Readings carry the device's local time when they reach the service,
    // not the source's own time.
    base::ScopedTestClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 0, 0, 250), Qt::LocalTime));
    // 150 ms replaces the 10-second default checked in a later test, so several ticks fit inside
    // one wait.
    service().setTickInterval(150ms);
    // Each tick gets this fix from readings: latitude -1.30, no altitude, speed 1.5 and accuracy
    // 5.0.
    readings->setCurrentPosition(ManualPositionSource::fix(-1.30, 36.80, {}, 1.5, 5.0));
    ASSERT_TRUE(runTask(service().startLocationTracking(worker1->id)));
    EXPECT_TRUE(service().isTracking());
    ASSERT_TRUE(startStream());
    // Starting tracking configures the stream with a 10 m distance filter and a 5000 ms update
    // interval.
    EXPECT_EQ(DeviceLocation::instance().settings().distanceFilterMeters, 10.0);
    EXPECT_EQ(stream->updateInterval(), 5000);

    stream->pushPosition(ManualPositionSource::fix(-1.31, 36.81, 1700.0, 2.0, 4.0));
    ASSERT_TRUE(waitUntil([] { return rows("latitude = -1.31") == 1; }));
    // Tick rows come only from readings, so at least two -1.30 rows show that the timer fired more
    // than once.
    ASSERT_TRUE(waitUntil([] { return rows("latitude = -1.30") >= 2; })) << "a row every tick";

    // Joins the row's fields with '|' so one query result can be split and compared; a null
    // address shows as '-'.
    const QString streamRow = sql(QStringLiteral(
        "select concat_ws('|', id, employee_id, altitude, speed, accuracy, coalesce(address, '-'), \"timestamp\") "
        "from public.locations where latitude = -1.31"));
    const QStringList fields = streamRow.split('|');
    ASSERT_EQ(fields.size(), 7) << streamRow.toStdString();
    // The row id must be a random, version 4 UUID.
    EXPECT_EQ(QUuid(fields[0]).version(), QUuid::Random);
    EXPECT_EQ(fields[1], worker1->id);
    // Altitude 1700, speed 2 and accuracy 4 come from the pushed fix. The time comes from the
    // scoped clock, including its 250 ms.
    EXPECT_EQ(fields.mid(2), (QStringList{"1700", "2", "4", "-", "2026-03-01 09:00:00.25"}));
    // The two counts are equal only if every tick row has no altitude and speed 1.5.
    EXPECT_EQ(sql("select count(*) from public.locations where latitude = -1.30 and altitude is null and speed = 1.5"),
              sql("select count(*) from public.locations where latitude = -1.30"));

    // The employees row carries the reading as current_location JSON and has updated_at set.
    const QString current = sql(QStringLiteral("select current_location::text || '|' || (updated_at is not null) "
                                               "from public.employees where user_id = '%1'").arg(worker1->id));
    // contains() matches a prefix, so "-1.3" accepts either -1.30 or -1.31, whichever reading was
    // written last.
    EXPECT_TRUE(current.contains("\"latitude\": -1.3")) << current.toStdString();
    EXPECT_TRUE(current.endsWith("|true"));

    service().stopLocationTracking();
    EXPECT_FALSE(service().isTracking());
    EXPECT_FALSE(service().locationTimer());
    EXPECT_FALSE(stream->isStarted());
    // The first wait lets writes already under way land. The second wait shows that the count no
    // longer grows.
    settle(200ms);
    const int after = rows();
    settle(500ms);
    EXPECT_EQ(rows(), after) << "nothing after the stop";
    service().stopLocationTracking();  // twice is harmless
}

TEST_F(LocationReporting, ASecondStartKeepsTheFirstEmployeeAndTheOneTimer) {
    ASSERT_TRUE(runTask(service().startLocationTracking(worker1->id)));
    const QTimer* timer = service().locationTimer();
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->interval(), 10000) << "every 10 seconds";
    // The second start still returns true but changes nothing: the same timer object, one stream
    // start, and rows only for worker1.
    EXPECT_TRUE(runTask(service().startLocationTracking(worker2->id)));
    EXPECT_EQ(service().locationTimer(), timer);
    ASSERT_TRUE(startStream());
    EXPECT_EQ(stream->startCount(), 1);
    stream->pushPosition(ManualPositionSource::fix(-1.2, 36.9));
    ASSERT_TRUE(waitUntil([] { return rows() == 1; }));
    EXPECT_EQ(rows(QStringLiteral("employee_id = '%1'").arg(worker1->id)), 1);
}

TEST_F(LocationReporting, RefusedPermissionOrNoLocationServiceStartsNothing) {
    QList<location::Permission> asked;
    // Records each permission that is asked for and refuses every one.
    DeviceLocation::instance().setPermissionHandler([&](location::Permission p) -> QCoro::Task<bool> {
        asked << p;
        co_return false;
    });
    EXPECT_FALSE(runTask(service().initialize()));
    EXPECT_FALSE(runTask(service().startLocationTracking(worker1->id)));
    EXPECT_FALSE(service().isTracking());
    EXPECT_FALSE(service().locationTimer());
    EXPECT_FALSE(service().hasLocationSubscription());
    settle(100ms);
    EXPECT_FALSE(stream->isStarted());
    // Each of the two attempts asks for whileInUse once and stops at the refusal, so no other
    // level is ever asked for.
    EXPECT_EQ(asked, (QList<location::Permission>{location::Permission::whileInUse, location::Permission::whileInUse}))
        << "refused at the first question, once per attempt";

    // Refusing use at all times alone changes nothing.
    DeviceLocation::instance().setPermissionHandler([](location::Permission p) -> QCoro::Task<bool> {
        co_return p == location::Permission::whileInUse;
    });
    EXPECT_TRUE(runTask(service().startLocationTracking(worker1->id)));
    service().stopLocationTracking();

    // An empty handler and null sources leave the device with no location service, so both calls
    // fail and no row is written.
    DeviceLocation::instance().setPermissionHandler({});
    DeviceLocation::instance().setSources(nullptr, nullptr);
    EXPECT_FALSE(runTask(service().initialize())) << "no location service on this device";
    EXPECT_FALSE(runTask(service().startLocationTracking(worker1->id)));
    EXPECT_EQ(rows(), 0);
}

TEST_F(LocationReporting, ReadingsWithoutACoordinateAreSkippedAndTheNextOneGoesOut) {
    service().setTickInterval(100ms);  // whose readings fail: no position, a time-out
    // Every one-off request ends in a time-out error, so ticks publish nothing and only log.
    readings->setRequestError(QGeoPositionInfoSource::UpdateTimeoutError);
    base::ConsoleCapture console;
    ASSERT_TRUE(runTask(service().startLocationTracking(worker1->id)));
    ASSERT_TRUE(startStream());
    // A default QGeoCoordinate is invalid. This reading is logged once and skipped, and the fix
    // pushed after it still goes out.
    stream->pushPosition(QGeoPositionInfo(QGeoCoordinate(), QDateTime::currentDateTimeUtc()));
    stream->pushPosition(ManualPositionSource::fix(-1.25, 36.85));
    ASSERT_TRUE(waitUntil([] { return rows() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return console.contains("Error getting current location: "); }));
    service().stopLocationTracking();
    EXPECT_EQ(console.count("Error in location change listener: Exception: The reading has no latitude or longitude"), 1);
    EXPECT_EQ(rows("latitude = -1.25"), 1);
    EXPECT_EQ(rows(), 1) << "failed ticks publish nothing";
}

TEST_F(LocationReporting, AFailedEmployeesUpdateWritesNoLocationsRow) {
    // Installs a trigger that makes every update of employees raise, so the service's first write
    // fails.
    sql("create or replace function public.test_refuse() returns trigger language plpgsql as "
        "$$ begin raise exception 'employees are read-only today'; end $$;"
        "create trigger test_refuse before update on public.employees for each row execute function public.test_refuse()");
    base::ConsoleCapture console;
    ASSERT_TRUE(runTask(service().startLocationTracking(worker1->id)));
    ASSERT_TRUE(startStream());
    stream->pushPosition(ManualPositionSource::fix(-1.25, 36.85));
    const bool reported = waitUntil([&] { return console.contains("Error in location change listener: "); });
    // The trigger is dropped before any ASSERT, so a failing assertion cannot leave it behind for
    // later tests.
    sql("drop trigger test_refuse on public.employees; drop function public.test_refuse()");
    ASSERT_TRUE(reported);
    // The employees error is logged before the listener error, and no locations row appears. So
    // the locations insert comes after the employees update and does not happen when that update
    // fails.
    EXPECT_TRUE(console.lines().value(0).startsWith("Error updating employee location: ")) << console.text().toStdString();
    EXPECT_TRUE(console.text().contains("employees are read-only today"));
    EXPECT_EQ(rows(), 0);
}

// A permission prompt that takes a while, so starts and stops can overlap.
QCoro::Task<bool> slowGrant(location::Permission) {
    // The 150 ms delay leaves time for a stop or a second start while the first start is still
    // waiting for permission.
    co_await base::delay(150ms);
    co_return true;
}

// Shared between a test and the detached start: done flips when startLocationTracking finishes,
// and result holds its answer.
struct Started {
    bool done = false;
    bool result = false;
};

// Starts tracking without waiting for it. The returned task is discarded, so the lambda takes its
// arguments by value and the shared_ptr keeps Started alive for the coroutine. Tests then poll
// done.
std::shared_ptr<Started> startTracking(const QString& employeeId) {
    auto started = std::make_shared<Started>();
    [](QString id, std::shared_ptr<Started> s) -> QCoro::Task<void> {
        s->result = co_await LocationService::instance().startLocationTracking(id);
        s->done = true;
    }(employeeId, started);
    return started;
}

// The stop comes while the start is still waiting on slowGrant. That start then resolves false,
// and nothing is left running.
TEST_F(LocationReporting, AStopWhileAStartAsksForPermissionCancelsThatStart) {
    DeviceLocation::instance().setPermissionHandler(slowGrant);
    auto pending = startTracking(worker1->id);
    service().stopLocationTracking();  // the screen closed meanwhile
    ASSERT_TRUE(waitUntil([&] { return pending->done; }));
    EXPECT_FALSE(pending->result);
    EXPECT_FALSE(service().isTracking());
    EXPECT_FALSE(service().locationTimer());
    settle(100ms);
    EXPECT_FALSE(stream->isStarted());
}

// Both overlapping starts report true, yet the stream starts once and only worker1's start
// produces rows.
TEST_F(LocationReporting, OverlappingStartsRunOneTracking) {
    DeviceLocation::instance().setPermissionHandler(slowGrant);
    auto first = startTracking(worker1->id);
    auto second = startTracking(worker2->id);
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    EXPECT_TRUE(first->result);
    EXPECT_TRUE(second->result);
    ASSERT_TRUE(startStream());
    EXPECT_EQ(stream->startCount(), 1);
    // Counts the QTimer children of the timer's parent, which rules out a second timer created by
    // the second start.
    EXPECT_EQ(service().locationTimer()->parent()->findChildren<QTimer*>().size(), 1) << "one timer";
    stream->pushPosition(ManualPositionSource::fix(-1.2, 36.9));
    ASSERT_TRUE(waitUntil([] { return rows() == 1; }));
    settle(200ms);
    EXPECT_EQ(rows(QStringLiteral("employee_id = '%1'").arg(worker1->id)), 1) << "one row, for the first start";
    service().stopLocationTracking();
    EXPECT_FALSE(stream->isStarted()) << "the stop ends the only tracking";
}

} // namespace
