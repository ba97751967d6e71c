// The live location feed against the local backend: the first delivery,
// new rows of the employee, other employees' rows, and who may follow whom.
#include "jobs_fixture.h"

#include "platform/base/console.h"

using namespace jobs_testing;
using namespace std::chrono_literals;

namespace {

// Pumps the event loop for the whole period, because the predicate never holds and waitUntil
// returns only when the time runs out. This gives deliveries that must not come the chance to
// arrive before the test checks for them.
void settle(std::chrono::milliseconds time = 700ms) { waitUntil([] { return false; }, time); }

// What one feed delivered.
struct Heard {
    // One entry per locationsChanged emission, kept in arrival order. An empty inner list is a
    // delivery that carried no row.
    QList<QList<UserLocationData>> deliveries;
    QStringList failures;

    // Qt connections only record later emissions, so each test builds a Heard right after
    // subscribing and before waitUntil runs the event loop again.
    explicit Heard(jobs::EmployeeLocationFeed& feed) {
        QObject::connect(&feed, &jobs::EmployeeLocationFeed::locationsChanged,
                         [this](const QList<UserLocationData>& list) { deliveries << list; });
        QObject::connect(&feed, &jobs::EmployeeLocationFeed::failed, [this](const QString& e) { failures << e; });
    }
    // Takes the first row of the latest delivery, which the tests treat as the newest reading. It
    // returns nullopt when nothing has arrived or the latest delivery was empty, so a comparison
    // with a latitude simply fails until a row comes.
    std::optional<double> newestLatitude() const {
        if (deliveries.isEmpty() || deliveries.last().isEmpty()) return std::nullopt;
        return deliveries.last().first().latitude;
    }
};

class LocationFeed : public JobsBackend {
protected:
    // The reading's time is set secondsAgo before now, so a positive value makes an older reading.
    // It is written by the employee through their own service, always at longitude 36.8.
    static void publish(const Account& employee, double latitude, int secondsAgo = 0) {
        UserLocationData reading = position(latitude, 36.8);
        reading.timestamp = QDateTime::currentDateTime().addSecs(-secondsAgo);
        runTask(employee.service->updateEmployeeLocation(employee.id, reading));
    }
};

// worker2 also has an employerA job in progress, so the employer may follow both employees. The
// feed for worker1 must still carry only worker1's rows.
TEST_F(LocationFeed, DeliversTheEmployeesNewestRowAndNothingOfOthers) {
    addJob(*employerA, QStringLiteral("Watched"), {QStringLiteral("Plumbing")}, QStringLiteral("assigned"), worker1);
    addJob(*employerA, QStringLiteral("Also watched"), {QStringLiteral("Plumbing")}, QStringLiteral("inProgress"), worker2);
    auto feed = employerA->service->subscribeToEmployeeLocation(worker1->id);
    Heard heard(*feed);
    ASSERT_TRUE(waitUntil([&] { return !heard.deliveries.isEmpty(); }));
    // The subscription answers even before any row exists, and that first delivery is an empty
    // list.
    EXPECT_TRUE(heard.deliveries.first().isEmpty()) << "no row yet";

    publish(*worker1, -1.31);
    ASSERT_TRUE(waitUntil([&] { return heard.newestLatitude() == -1.31; }));
    EXPECT_EQ(heard.deliveries.last().size(), 1);

    // At secondsAgo 3600 this reading is an hour older than the -1.31 one. Newest-first order
    // therefore keeps -1.31 at the head, even though -1.32 was written later.
    publish(*worker1, -1.32, 3600);  // an older reading arriving late
    publish(*worker2, -1.40);        // someone else, also followed by this employer
    settle();
    EXPECT_EQ(heard.newestLatitude(), -1.31) << "the newest row stays first";
    for (const auto& list : heard.deliveries)
        for (const UserLocationData& l : list) EXPECT_NE(l.latitude, -1.40) << "another employee's row";

    publish(*worker1, -1.33);
    ASSERT_TRUE(waitUntil([&] { return heard.newestLatitude() == -1.33; }));
    EXPECT_TRUE(heard.failures.isEmpty());

    feed->cancel();
    const qsizetype before = heard.deliveries.size();
    publish(*worker1, -1.34);
    settle();
    EXPECT_EQ(heard.deliveries.size(), before) << "nothing after the cancel";

    // The -1.34 row was stored while the old feed was cancelled, and the fresh subscription's
    // first delivery starts from it.
    auto again = employerA->service->subscribeToEmployeeLocation(worker1->id);
    Heard later(*again);
    ASSERT_TRUE(waitUntil([&] { return !later.deliveries.isEmpty(); }));
    EXPECT_EQ(later.newestLatitude(), -1.34) << "a new subscriber starts with the newest row";
}

// employerA's job with worker1 is 'assigned'. employerB has no job at all, and worker2 is another
// employee, so only employerA and worker1 have a claim.
TEST_F(LocationFeed, OnlyTheEmployeeAndTheEmployerOfAJobUnderWayFollowThem) {
    const QString job = addJob(*employerA, QStringLiteral("Watched"), {QStringLiteral("Plumbing")},
                               QStringLiteral("assigned"), worker1);
    publish(*worker1, -1.31);

    auto own = worker1->service->subscribeToEmployeeLocation(worker1->id);
    auto stranger = employerB->service->subscribeToEmployeeLocation(worker1->id);
    auto colleague = worker2->service->subscribeToEmployeeLocation(worker1->id);
    Heard ownHeard(*own), strangerHeard(*stranger), colleagueHeard(*colleague);
    // All three feeds must produce a first delivery, but the stranger and the colleague only ever
    // get empty ones.
    ASSERT_TRUE(waitUntil([&] {
        return !ownHeard.deliveries.isEmpty() && !strangerHeard.deliveries.isEmpty() && !colleagueHeard.deliveries.isEmpty();
    }));
    EXPECT_EQ(ownHeard.newestLatitude(), -1.31);
    publish(*worker1, -1.32);
    ASSERT_TRUE(waitUntil([&] { return ownHeard.newestLatitude() == -1.32; }));
    settle();
    for (const Heard* h : {&strangerHeard, &colleagueHeard}) {
        for (const auto& list : h->deliveries) EXPECT_TRUE(list.isEmpty()) << "nothing over realtime";
    }
    // The same rule holds for plain table reads: outsiders see no rows, while employerA sees both
    // readings (-1.31 and -1.32).
    EXPECT_TRUE(runTask(employerB->client->from("locations").select().execute()).rows().isEmpty()) << "nor over REST";
    EXPECT_TRUE(runTask(worker2->client->from("locations").select().execute()).rows().isEmpty());
    EXPECT_EQ(runTask(employerA->client->from("locations").select().execute()).rows().size(), 2);

    // Completing the job directly in the database takes away employerA's read access at once.
    sql(QStringLiteral("update public.jobs set status = 'completed' where id = '%1'").arg(job));
    EXPECT_TRUE(runTask(employerA->client->from("locations").select().execute()).rows().isEmpty())
        << "the employer follows only while the job is under way";

    UserLocationData forged = position(-1.5, 36.8);
    // Captures console output while the write for another employee fails.
    base::ConsoleCapture console;
    EXPECT_ANY_THROW(runTask(worker2->service->updateEmployeeLocation(worker1->id, forged)))
        << "nobody reports positions for someone else";
    // Checks the table itself, not only the thrown error, so a row stored before the failure would
    // be caught.
    EXPECT_EQ(sql("select count(*) from public.locations where latitude = -1.5"), "0");
}

} // namespace
