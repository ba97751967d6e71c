// The jobs data access against the local backend: reads by skill overlap and
// by employer, who sees which job, accepting (also two employees at once),
// the status steps, new jobs, employees, and failures of the network.
#include "jobs_fixture.h"

#include "platform/base/console.h"

using namespace jobs_testing;

namespace {

// Adds nothing to the shared fixture, so each test here starts with no jobs or locations and with
// every employee offline.
class JobData : public JobsBackend {};

// Each awkward name holds a character with a meaning of its own in a quoted string, a
// comma-separated list, a braced array, an escape or a filter expression. If a skill filter pasted
// the name into its query as text, it would match the wrong jobs or fail, so each name must match
// exactly its own job.
TEST_F(JobData, PendingJobsOverlapTheSkillsWhateverCharactersTheNamesHold) {
    const QStringList awkward{QStringLiteral("Say \"hi\""), QStringLiteral("a,b"), QStringLiteral("{braces}"),
                              QStringLiteral("back\\slash"), QStringLiteral("x) or (true")};
    // Each job also carries Other, so a match has to come from the lists sharing a name, not from
    // the whole skill array being equal.
    for (const QString& skill : awkward) addJob(*employerA, skill + QStringLiteral(" job"), {skill, QStringLiteral("Other")});
    addJob(*employerA, QStringLiteral("Pipes"), {QStringLiteral("Plumbing")});
    addJob(*employerB, QStringLiteral("Pipes elsewhere"), {QStringLiteral("Plumbing"), QStringLiteral("Welding")});
    // Stored as assigned to the second employee, so it must never show among pending jobs even
    // though its skill matches Plumbing.
    addJob(*employerA, QStringLiteral("Taken pipes"), {QStringLiteral("Plumbing")}, QStringLiteral("assigned"), worker2);

    // The first employee's profile lists Plumbing and Electrical Wiring, yet the awkward names
    // below still match, so the skills passed to the call choose the jobs.
    jobs::SupabaseService& service = *worker1->service;
    for (const QString& skill : awkward) {
        // A one-name list, so only the job carrying that exact name may come back; the streamed
        // name tells which case failed.
        EXPECT_EQ(titles(runTask(service.getPendingJobsForEmployee({skill}))), QStringList{skill + " job"})
            << skill.toStdString();
    }
    QStringList plumbing = titles(runTask(service.getPendingJobsForEmployee({QStringLiteral("Plumbing")})));
    // Sorted because the order of pending jobs across two employers is not what this check is
    // about.
    plumbing.sort();
    EXPECT_EQ(plumbing, (QStringList{"Pipes", "Pipes elsewhere"})) << "pending jobs of every employer, none assigned";
    // Welding matches only Pipes elsewhere and a,b matches only its own job, giving 2. That shows
    // any one shared name is enough, and the comma stays inside a single name instead of splitting
    // it.
    EXPECT_EQ(runTask(service.getPendingJobsForEmployee({QStringLiteral("Welding"), QStringLiteral("a,b")})).size(), 2);

    // Captured from here so the next two reads can be shown to log nothing: an empty skill list or
    // a name that matches nothing is a normal empty answer, not an error.
    base::ConsoleCapture console;
    EXPECT_TRUE(runTask(service.getPendingJobsForEmployee({})).isEmpty());
    // Lower-case plumbing finds none of the Plumbing jobs, because names are compared exactly,
    // with case.
    EXPECT_TRUE(runTask(service.getPendingJobsForEmployee({QStringLiteral("plumbing")})).isEmpty()) << "exact names";
    EXPECT_TRUE(console.lines().isEmpty()) << console.text().toStdString();

    // The same call and the same skill, made by the second employer, returns only that employer's
    // own pending job and never the first employer's Pipes, so what a caller sees depends on who
    // is asking.
    EXPECT_EQ(titles(runTask(employerB->service->getPendingJobsForEmployee({QStringLiteral("Plumbing")}))),
              QStringList{"Pipes elsewhere"})
        << "an employer is no employee: their own jobs only";
}

TEST_F(JobData, EmployersReadTheirOwnJobsNewestFirstAndNobodyElses) {
    // createdMinutesAgo of 60, 1 and 30 makes the expected newest-first order New, Done, Old. The
    // completed job shows that an employer's list keeps jobs of every status.
    addJob(*employerA, QStringLiteral("Old"), {QStringLiteral("Plumbing")}, QStringLiteral("pending"), nullptr, 60);
    addJob(*employerA, QStringLiteral("New"), {QStringLiteral("Plumbing")}, QStringLiteral("pending"), nullptr, 1);
    addJob(*employerA, QStringLiteral("Done"), {QStringLiteral("Plumbing")}, QStringLiteral("completed"), worker1, 30);
    addJob(*employerB, QStringLiteral("B's"), {QStringLiteral("Plumbing")});

    EXPECT_EQ(titles(runTask(employerA->service->getJobsForEmployer(employerA->id))), (QStringList{"New", "Done", "Old"}));
    // Asking for another employer's id returns nothing even though the service's query names that
    // id itself.
    EXPECT_TRUE(runTask(employerA->service->getJobsForEmployer(employerB->id)).isEmpty());
    // A raw select with no filter at all still yields only the first employer's three rows, so the
    // restriction comes from the backend and not from the service's query.
    const auto all = runTask(employerA->client->from("jobs").select("title").execute()).rows();
    EXPECT_EQ(all.size(), 3) << "a plain read shows only the employer's own jobs";
    // Of the first employer's three jobs the second employee gets the two pending ones, Old and
    // New, and not the completed Done.
    EXPECT_TRUE(runTask(worker2->service->getJobsForEmployer(employerA->id)).size() == 2)
        << "an employee sees only the employer's pending jobs";
}

TEST_F(JobData, CreateJobLetsTheBackendChooseTheIdAndRefusesAnotherEmployersName) {
    Job job = newJob(*employerA, QStringLiteral("Fix the roof"));
    // Cleared so that the backend must pick the id, which createJob then returns.
    job.id = QString();
    const QString id = runTask(employerA->service->createJob(job));
    // QUuid of an empty or unparseable string is null, so this rejects both a missing id and a
    // malformed one.
    EXPECT_FALSE(QUuid(id).isNull()) << id.toStdString();
    const QList<Job> stored = runTask(employerA->service->getJobsForEmployer(employerA->id));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].id, id);
    EXPECT_EQ(stored[0].status, JobStatus::pending);
    EXPECT_EQ(stored[0].requiredSkills, QStringList{"Plumbing"});
    // -1.29 is the latitude newJob gives the location, so the location object comes back intact.
    EXPECT_EQ(stored[0].jobLocation.latitude, -1.29);
    // Compared as ISO text, which stops at whole seconds, in local time: the time the client wrote
    // reads back unchanged, with no shift of time zone.
    EXPECT_EQ(stored[0].createdAt.toString(Qt::ISODate), job.createdAt.toString(Qt::ISODate))
        << "the client's local time comes back as written";

    base::ConsoleCapture console;
    const Job forged = newJob(*employerB, QStringLiteral("In B's name"));
    // The job names the second employer but is sent by the first, and it is refused.
    EXPECT_ANY_THROW(runTask(employerA->service->createJob(forged)));
    Job preassigned = newJob(*employerA, QStringLiteral("Already taken"));
    preassigned.status = JobStatus::assigned;
    preassigned.employeeId = worker1->id;
    EXPECT_ANY_THROW(runTask(employerA->service->createJob(preassigned))) << "new jobs start pending and free";
    // One line for each of the two refused creates, and the table still holds only the first job,
    // so neither refused job was stored.
    EXPECT_EQ(console.lines().size(), 2);
    EXPECT_TRUE(console.lines()[0].startsWith("Error creating job: ")) << console.text().toStdString();
    EXPECT_EQ(sql("select count(*) from public.jobs"), "1");
}

TEST_F(JobData, AcceptingSetsTheFiveColumnsOnlyWhilePending) {
    const QString id = addJob(*employerA, QStringLiteral("Tap"), {QStringLiteral("Plumbing")});
    UserLocationData here = position(-1.30, 36.80);
    here.accuracy = 7.5;
    // The accept must write status, employee id, employee name, the location snapshot and the
    // assigned time, and each is read back below.
    runTask(worker1->service->assignJobToEmployee(id, worker1->id, QStringLiteral("Wanjiru Worker"), here));

    const std::optional<Job> active = runTask(worker1->service->getActiveJobForEmployee(worker1->id));
    ASSERT_TRUE(active);
    EXPECT_EQ(active->id, id);
    EXPECT_EQ(active->status, JobStatus::assigned);
    EXPECT_EQ(active->employeeId, worker1->id);
    EXPECT_EQ(active->employeeName, "Wanjiru Worker");
    ASSERT_TRUE(active->employeeLocationSnapshot);
    // The accuracy survives as well, so the whole position is stored and not only its coordinates.
    EXPECT_EQ(active->employeeLocationSnapshot->accuracy, 7.5);
    ASSERT_TRUE(active->assignedAt);
    // abs lets the check pass whether the stored time is a little before or a little after this
    // clock, as long as it is within a minute.
    EXPECT_LT(std::abs(active->assignedAt->secsTo(QDateTime::currentDateTime())), 60);

    base::ConsoleCapture console;
    // Each status other than pending must refuse the accept. The assigned and inProgress rows are
    // stored with no employee, so their refusal rests on the status alone.
    for (const QString& status : {QStringLiteral("assigned"), QStringLiteral("inProgress"), QStringLiteral("completed")}) {
        const QString other = addJob(*employerA, QStringLiteral("Other ") + status, {QStringLiteral("Plumbing")}, status,
                                     status == "completed" ? worker2 : nullptr);
        EXPECT_ANY_THROW(runTask(worker2->service->assignJobToEmployee(other, worker2->id, "Juma", here)))
            << status.toStdString();
        // The refused accept leaves the stored status as it was.
        EXPECT_EQ(jobColumn(other, "status"), status);
    }
    // All three refusals log the same message, so the service reports a missing job and a job that
    // is no longer pending alike.
    EXPECT_EQ(console.count("Error assigning job: Exception: Job not found or no longer pending"), 3);

    const QString free = addJob(*employerA, QStringLiteral("Free"), {QStringLiteral("Plumbing")});
    // The second employee passes the first employee's id; this is refused and the job stays
    // pending.
    EXPECT_ANY_THROW(runTask(worker2->service->assignJobToEmployee(free, worker1->id, "Wanjiru", here)))
        << "nobody accepts in another employee's name";
    EXPECT_ANY_THROW(runTask(employerB->service->assignJobToEmployee(free, employerB->id, "Baraka", here)))
        << "an employer is no employee";
    EXPECT_EQ(jobColumn(free, "status"), "pending");
}

TEST_F(JobData, TwoEmployeesAcceptingOneJobAtOnceGetOneWinner) {
    for (int round = 0; round < 3; ++round) {
        // Called by hand so each round begins with an empty jobs table; three rounds give a double
        // winner more than one chance to show.
        SetUp();
        const QString id = addJob(*employerA, QStringLiteral("Race"), {QStringLiteral("Plumbing")});
        const UserLocationData here = position(-1.3, 36.8);
        // startNow starts both accepts before either is awaited, so both requests are in flight
        // together.
        auto first = startNow(worker1->service->assignJobToEmployee(id, worker1->id, "Wanjiru", here));
        auto second = startNow(worker2->service->assignJobToEmployee(id, worker2->id, "Juma", here));
        ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
        // ok is set only when a call returns without throwing, so with both calls done, two
        // different values mean exactly one success.
        ASSERT_NE(first->ok, second->ok) << "exactly one winner";
        const Account& winner = first->ok ? *worker1 : *worker2;
        // The stored employee must be the one whose call succeeded, so the losing call did not
        // overwrite the winner.
        EXPECT_EQ(jobColumn(id, "employee_id"), winner.id);
        EXPECT_EQ(jobColumn(id, "status"), "assigned");
    }
}

TEST_F(JobData, AnEmployeeHoldsOneActiveJobAtATime) {
    const UserLocationData here = position(-1.3, 36.8);
    const QString first = addJob(*employerA, QStringLiteral("First"), {QStringLiteral("Plumbing")});
    const QString second = addJob(*employerB, QStringLiteral("Second"), {QStringLiteral("Plumbing")});
    base::ConsoleCapture console;
    EXPECT_FALSE(runTask(worker1->service->getActiveJobForEmployee(worker1->id)));
    // With no active job the read returns empty but still logs an error, because the backend
    // treats a request for a single row that finds none as a failure.
    EXPECT_TRUE(console.lines().value(0).startsWith("Error fetching active job: ")) << "no row is no single object";

    runTask(worker1->service->assignJobToEmployee(first, worker1->id, "Wanjiru", here));
    // The second accept is refused while the first job is assigned, and the second job stays
    // pending.
    EXPECT_ANY_THROW(runTask(worker1->service->assignJobToEmployee(second, worker1->id, "Wanjiru", here)));
    EXPECT_EQ(jobColumn(second, "status"), "pending");

    runTask(worker1->service->updateJobStatus(first, JobStatus::inProgress));
    // inProgress still counts as active, so the second job stays out of reach.
    EXPECT_ANY_THROW(runTask(worker1->service->assignJobToEmployee(second, worker1->id, "Wanjiru", here)));
    EXPECT_EQ(runTask(worker1->service->getActiveJobForEmployee(worker1->id))->id, first);

    runTask(worker1->service->updateJobStatus(first, JobStatus::completed));
    // Once the first job is completed, the second job, which belongs to the other employer, can be
    // accepted.
    runTask(worker1->service->assignJobToEmployee(second, worker1->id, "Wanjiru", here));
    EXPECT_EQ(runTask(worker1->service->getActiveJobForEmployee(worker1->id))->id, second) << "free again once completed";
}

TEST_F(JobData, OnlyTheAssignedEmployeeStepsAJobForward) {
    enum Actor { owner, otherEmployee, employer };
    struct Case {
        Actor actor;
        const char* from;
        JobStatus to;
        bool allowed;
    };
    // Only two steps pass, and only for the assigned employee: assigned to inProgress, and
    // inProgress to completed. Skipping a step, going back, cancelling and returning to pending
    // are refused, and so is any step taken by another employee or by the employer.
    const std::vector<Case> cases{
        {owner, "assigned", JobStatus::inProgress, true},
        {owner, "inProgress", JobStatus::completed, true},
        {owner, "assigned", JobStatus::completed, false},
        {owner, "completed", JobStatus::inProgress, false},
        {owner, "inProgress", JobStatus::assigned, false},
        {owner, "assigned", JobStatus::cancelled, false},
        {owner, "inProgress", JobStatus::pending, false},
        {otherEmployee, "assigned", JobStatus::inProgress, false},
        {otherEmployee, "inProgress", JobStatus::completed, false},
        {employer, "assigned", JobStatus::inProgress, false},
        {employer, "inProgress", JobStatus::completed, false},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh job, stored directly as assigned to the first employee in the
        // case's from status.
        const QString id = addJob(*employerA, QStringLiteral("Step"), {QStringLiteral("Plumbing")},
                                  QString::fromLatin1(c.from), worker1);
        const Account& actor = c.actor == owner ? *worker1 : c.actor == otherEmployee ? *worker2 : *employerA;
        base::ConsoleCapture console;
        bool ok = true;
        try {
            runTask(actor.service->updateJobStatus(id, c.to));
        } catch (const std::exception&) {
            ok = false;
        }
        // std::to_string of the enum prints 0, 1 or 2 for owner, otherEmployee and employer.
        const std::string what = std::to_string(c.actor) + " " + c.from + " to " + jobStatusName(c.to).toStdString();
        EXPECT_EQ(ok, c.allowed) << what;
        // jobStatusName must give exactly the text the backend stores, for example inProgress; on
        // a refusal the column still reads from.
        EXPECT_EQ(jobColumn(id, "status"), c.allowed ? jobStatusName(c.to) : QString::fromLatin1(c.from)) << what;
        if (c.allowed) {
            // jobColumn turns SQL null into the text <null>, so this checks that a real timestamp
            // was written.
            EXPECT_NE(jobColumn(id, "updated_at"), "<null>") << what;
            // completed_at is set exactly when the step reaches completed, and it stays null for
            // assigned to inProgress.
            EXPECT_EQ(jobColumn(id, "completed_at") != "<null>", c.to == JobStatus::completed) << what;
        } else {
            EXPECT_TRUE(console.lines().value(0).startsWith("Error updating job status: ")) << what;
        }
        // Deleted here because the loop runs without SetUp between cases, so jobs would otherwise
        // pile up.
        sql(QStringLiteral("delete from public.jobs where id = '%1'").arg(id));
    }
}

TEST_F(JobData, TheBackendRefusesStepsAndEditsThatBypassTheClient) {
    const QString id = addJob(*employerA, QStringLiteral("Guarded"), {QStringLiteral("Plumbing")},
                              QStringLiteral("assigned"), worker1);
    // The assigned employee, skipping a step or editing the job itself.
    EXPECT_ANY_THROW(runTask(worker1->client->from("jobs").update(QJsonObject{{"status", "completed"}}).eq("id", id).execute()));
    // Even the assigned employee may not change the job's own fields, such as pay_rate.
    EXPECT_ANY_THROW(runTask(worker1->client->from("jobs").update(QJsonObject{{"pay_rate", 500}}).eq("id", id).execute()));
    // A legal step is refused too when it tries to hand the job to another employee in the same
    // write.
    EXPECT_ANY_THROW(runTask(
        worker1->client->from("jobs").update(QJsonObject{{"status", "inProgress"}, {"employee_id", worker2->id}}).eq("id", id).execute()));
    // The employer cannot touch a job once posted.
    runTask(employerA->client->from("jobs").update(QJsonObject{{"status", "cancelled"}}).eq("id", id).execute());
    EXPECT_EQ(jobColumn(id, "status"), "assigned");
    // addJob stores no pay_rate, so 0 is what the row held before the refused edit.
    EXPECT_EQ(jobColumn(id, "pay_rate"), "0");
    EXPECT_EQ(jobColumn(id, "employee_id"), worker1->id);
}

TEST_F(JobData, EmployeesAreListedToEmployersWhenOnlineAndWrittenOnlyByThemselves) {
    base::ConsoleCapture console;
    // SetUp put every employee offline, so the list starts empty.
    EXPECT_TRUE(runTask(employerA->service->getOnlineEmployees()).isEmpty());
    runTask(worker1->service->updateEmployeeStatus(worker1->id, EmployeeStatus::online));
    const QList<EmployeeProfile> online = runTask(employerA->service->getOnlineEmployees());
    ASSERT_EQ(online.size(), 1);
    EXPECT_EQ(online[0].userId, worker1->id);
    // Skills, rate and hire date come straight from addEmployee's insert: the first employee's two
    // skills, 18.5 and 2024-03-04.
    EXPECT_EQ(online[0].skills, (QStringList{"Plumbing", "Electrical Wiring"}));
    EXPECT_EQ(online[0].hourlyRate, 18.5);
    EXPECT_EQ(online[0].hireDate.date(), QDate(2024, 3, 4));

    // The row belongs to the second employee, so the write matches no row, and the service raises
    // that as a failure instead of treating it as a success.
    EXPECT_ANY_THROW(runTask(worker1->service->updateEmployeeStatus(worker2->id, EmployeeStatus::online)))
        << "a write that changes no row fails";
    EXPECT_EQ(sql(QStringLiteral("select status from public.employees where user_id = '%1'").arg(worker2->id)), "offline")
        << "another employee's row is out of reach";
    // Exactly one line, because the empty online read above logged nothing.
    ASSERT_EQ(console.lines().size(), 1);
    EXPECT_TRUE(console.lines()[0].startsWith("Error updating employee status: ")) << console.text().toStdString();
    console.clear();
    // The employee's own row, yet a change to hourly_rate is refused.
    EXPECT_ANY_THROW(runTask(worker1->client->from("employees").update(QJsonObject{{"hourly_rate", 99}}).eq("user_id", worker1->id).execute()))
        << "an employee changes only their status and position";
    // The second employee is offline and reads the table with no filter, yet sees only its own row
    // while the first employee is online.
    EXPECT_EQ(runTask(worker2->client->from("employees").select("user_id").execute()).rows().size(), 1)
        << "their own row only, not the online colleague's";
    EXPECT_TRUE(console.lines().isEmpty()) << console.text().toStdString();
}

TEST_F(JobData, WithoutTheNetworkReadersGiveNothingAndWritersRaiseEachWithItsLine) {
    // Every request through this client fails to connect.
    auto offline = unreachableClient();
    jobs::SupabaseService service(offline.get());
    base::ConsoleCapture console;
    // The four readers log their failure and return an empty list or an empty optional instead of
    // throwing.
    EXPECT_TRUE(runTask(service.getPendingJobsForEmployee({QStringLiteral("Plumbing")})).isEmpty());
    EXPECT_TRUE(runTask(service.getJobsForEmployer(employerA->id)).isEmpty());
    EXPECT_FALSE(runTask(service.getActiveJobForEmployee(worker1->id)));
    EXPECT_TRUE(runTask(service.getOnlineEmployees()).isEmpty());
    // The four writers log and then throw; the id x never reaches a backend.
    EXPECT_ANY_THROW(runTask(service.assignJobToEmployee("x", worker1->id, "W", position(0, 0))));
    EXPECT_ANY_THROW(runTask(service.createJob(newJob(*employerA, "Offline"))));
    EXPECT_ANY_THROW(runTask(service.updateEmployeeStatus(worker1->id, EmployeeStatus::online)));
    EXPECT_ANY_THROW(runTask(service.updateEmployeeLocation(worker1->id, position(0, 0))));
    const QStringList prefixes{"Error fetching pending jobs: ", "Error fetching employer jobs: ", "Error fetching active job: ",
                               "Error fetching online employees: ", "Error assigning job: ", "Error creating job: ",
                               "Error updating employee status: ", "Error updating employee location: "};
    // One line per call, in call order, each starting with its operation's own prefix.
    ASSERT_EQ(console.lines().size(), prefixes.size()) << console.text().toStdString();
    for (int i = 0; i < prefixes.size(); ++i) EXPECT_TRUE(console.lines()[i].startsWith(prefixes[i])) << i;

    console.clear();
    // Checked on its own after clearing: the job status write also throws and logs a single line.
    EXPECT_ANY_THROW(runTask(service.updateJobStatus("x", JobStatus::completed)));
    EXPECT_EQ(console.lines().size(), 1);
    EXPECT_TRUE(console.lines().value(0).startsWith("Error updating job status: "));
}

TEST(DistanceAndEta, TravelTimeAtTwoAndAHalfMinutesPerKilometre) {
    // A fixed local time, so that each eta can be compared exactly.
    const QDateTime now(QDate(2026, 3, 1), QTime(9, 0), Qt::LocalTime);
    // The minutes are kilometres times 2.5, rounded half up: 200 m gives 0.5 and so 1, 190 m gives
    // 0.475 and so 0, 1000 m gives 2.5 and so 3, 1234 m gives 3.085 and so 3.
    const std::vector<std::pair<double, int>> cases{{0, 0}, {1000, 3}, {200, 1}, {190, 0}, {10000, 25}, {1234, 3}};
    for (const auto& [meters, minutes] : cases) {
        const jobs::DistanceAndEta r = jobs::DistanceAndEta::forDistance(meters, now);
        EXPECT_EQ(r.duration, minutes) << meters;
        EXPECT_EQ(r.distance, meters);
        EXPECT_EQ(r.eta, now.addSecs(minutes * 60)) << meters;
    }
    // NaN and infinity count as zero distance, so duration is 0 and eta equals now instead of an
    // undefined time.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        const jobs::DistanceAndEta r = jobs::DistanceAndEta::forDistance(bad, now);
        EXPECT_EQ(r.distance, 0.0);
        EXPECT_EQ(r.duration, 0);
        EXPECT_EQ(r.eta, now);
    }
}

TEST(DistanceAndEta, ServiceMeasuresBetweenPositionsAndNeverFails) {
    UserLocationData a;
    a.timestamp = QDateTime::currentDateTime();
    // b differs from a by one degree of longitude only.
    UserLocationData b = a;
    b.longitude = 1;
    // A plain TEST with no accounts: the distance is worked out from the two positions alone.
    jobs::SupabaseService& service = jobs::SupabaseService::instance();

    const jobs::DistanceAndEta same = runTask(service.calculateDistanceAndETA(a, a));
    EXPECT_EQ(same.distance, 0.0);
    EXPECT_EQ(same.duration, 0);
    // The eta is read from the clock inside the call, so up to two seconds are allowed between
    // that read and this one.
    EXPECT_LE(std::abs(same.eta.secsTo(QDateTime::currentDateTime())), 2);

    const jobs::DistanceAndEta degree = runTask(service.calculateDistanceAndETA(a, b));
    EXPECT_NEAR(degree.distance, 111194.93, 0.005);
    EXPECT_EQ(degree.duration, 278);  // 111.19 km at 2.5 min/km
    EXPECT_EQ(degree.eta.timeSpec(), Qt::LocalTime);

    base::ConsoleCapture console;
    b.latitude = std::nan("");
    // A NaN latitude makes the calculation fail, but the call returns zeros and logs a line
    // instead of throwing.
    const jobs::DistanceAndEta broken = runTask(service.calculateDistanceAndETA(a, b));
    EXPECT_EQ(broken.distance, 0.0);
    EXPECT_EQ(broken.duration, 0);
    EXPECT_TRUE(console.lines().value(0).startsWith("Error calculating distance and ETA: "));
}

TEST(LocationIds, AreVersionFourUuidsThatNeverRepeat) {
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString id = jobs::SupabaseService::generateUUID();
        // QUuid::Random is the version-4 variant.
        EXPECT_EQ(QUuid(id).version(), QUuid::Random) << id.toStdString();
        seen.insert(id);
    }
    // The set drops duplicates, so 1000 entries means no id repeated.
    EXPECT_EQ(seen.size(), 1000);
}

} // namespace
