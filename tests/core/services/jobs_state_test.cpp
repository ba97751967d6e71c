// The jobs state objects against the local backend: what each operation
// stores and how often it notifies, failures included.
#include "jobs_fixture.h"

#include "core/providers/employee_provider.h"
#include "core/providers/job_provider.h"
#include "core/providers/location_provider.h"
#include "platform/base/clock.h"
#include "platform/base/console.h"

#include <QSignalSpy>

using namespace jobs_testing;

namespace {

// Adds nothing to the shared fixture, so the same per-test reset applies as in the data tests.
class JobState : public JobsBackend {};

TEST_F(JobState, ListLoadsNotifyTwiceAndAFailedLoadEmptiesTheList) {
    addJob(*employerA, QStringLiteral("Mine"), {QStringLiteral("Plumbing")});
    // No parent; the provider works through the service it is given.
    JobProvider provider(nullptr, employerA->service.get());
    QSignalSpy changes(&provider, &JobProvider::changed);
    runTask(provider.loadJobsForEmployer(employerA->id));
    // A list load emits changed twice.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(titles(provider.employerJobs()), QStringList{"Mine"});

    auto offline = unreachableClient();
    jobs::SupabaseService down(offline.get());
    JobProvider failing(nullptr, &down);
    QSignalSpy failingChanges(&failing, &JobProvider::changed);
    base::ConsoleCapture console;
    runTask(failing.loadPendingJobsForEmployee({QStringLiteral("Plumbing")}));
    runTask(failing.loadJobsForEmployer(employerA->id));
    // Two failing loads, two notifications each: 4.
    EXPECT_EQ(failingChanges.count(), 4);
    // The failed load leaves the employer list empty.
    EXPECT_TRUE(failing.employerJobs().isEmpty());

    JobProvider worker(nullptr, worker1->service.get());
    QSignalSpy workerChanges(&worker, &JobProvider::changed);
    runTask(worker.loadPendingJobsForEmployee({QStringLiteral("Plumbing")}));
    EXPECT_EQ(titles(worker.pendingJobs()), QStringList{"Mine"});
    runTask(worker.loadActiveJobForEmployee(worker1->id));
    // 2 from the pending load plus 1 from loading the active job.
    EXPECT_EQ(workerChanges.count(), 3) << "the active job's load notifies once";
    // The employee holds no job yet, so the active job is an empty optional.
    EXPECT_FALSE(worker.activeJob());
}

TEST_F(JobState, WritesReportTheirOutcomeAndNotifyOnlyWhenTheyFail) {
    const QString id = addJob(*employerA, QStringLiteral("Tap"), {QStringLiteral("Plumbing")});
    JobProvider worker(nullptr, worker1->service.get());
    JobProvider rival(nullptr, worker2->service.get());
    QSignalSpy workerChanges(&worker, &JobProvider::changed);
    QSignalSpy rivalChanges(&rival, &JobProvider::changed);
    base::ConsoleCapture console;

    // Success returns true and emits no notification.
    EXPECT_TRUE(runTask(worker.assignJob(id, worker1->id, "Wanjiru", position(-1.3, 36.8))));
    EXPECT_EQ(workerChanges.count(), 0);
    // A failure returns false instead of throwing, and notifies once.
    EXPECT_FALSE(runTask(rival.assignJob(id, worker2->id, "Juma", position(-1.3, 36.8)))) << "no longer pending";
    EXPECT_EQ(rivalChanges.count(), 1);

    EXPECT_TRUE(runTask(worker.updateJobStatus(id, JobStatus::inProgress)));
    EXPECT_EQ(workerChanges.count(), 0);
    // The job is the first employee's, so the rival's step fails; its second failure brings the
    // rival's count to 2.
    EXPECT_FALSE(runTask(rival.updateJobStatus(id, JobStatus::completed))) << "not the rival's job";
    EXPECT_EQ(rivalChanges.count(), 2);
    runTask(worker.loadActiveJobForEmployee(worker1->id));
    ASSERT_TRUE(worker.activeJob());
    EXPECT_EQ(worker.activeJob()->status, JobStatus::inProgress);
}

TEST_F(JobState, CreateJobNotifiesTwiceAndLeavesTheListToTheNextLoad) {
    JobProvider employer(nullptr, employerA->service.get());
    QSignalSpy changes(&employer, &JobProvider::changed);
    // Success notifies twice but does not add the job to employerJobs; only the next load fills
    // the list.
    EXPECT_TRUE(runTask(employer.createJob(newJob(*employerA, QStringLiteral("Roof")))));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(employer.employerJobs().isEmpty());
    runTask(employer.loadJobsForEmployer(employerA->id));
    EXPECT_EQ(titles(employer.employerJobs()), QStringList{"Roof"});

    base::ConsoleCapture console;
    changes.clear();
    // The job names another employer, so the create fails and returns false. It still notifies
    // twice and leaves the loaded list as it was.
    EXPECT_FALSE(runTask(employer.createJob(newJob(*employerB, QStringLiteral("Forged")))));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(titles(employer.employerJobs()), QStringList{"Roof"});
}

TEST_F(JobState, EmployeeStatusWriteReloadsTheOnlineListOrReportsItsFailure) {
    EmployeeProvider provider(nullptr, worker1->service.get());
    QSignalSpy changes(&provider, &EmployeeProvider::changed);
    // The write succeeds with two notifications, yet this provider's online list stays empty
    // because an employee reads no employee list.
    EXPECT_TRUE(runTask(provider.updateEmployeeStatus(worker1->id, EmployeeStatus::online)));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_TRUE(provider.onlineEmployees().isEmpty()) << "an employee reads no list of employees";
    EmployeeProvider staff(nullptr, employerA->service.get());
    runTask(staff.loadOnlineEmployees());
    ASSERT_EQ(staff.onlineEmployees().size(), 1) << "an employer's list shows the write";
    EXPECT_EQ(staff.onlineEmployees()[0].userId, worker1->id);

    auto offline = unreachableClient();
    jobs::SupabaseService down(offline.get());
    EmployeeProvider failing(nullptr, &down);
    QSignalSpy failingChanges(&failing, &EmployeeProvider::changed);
    base::ConsoleCapture console;
    // The failure returns false, notifies once and logs only the service's line. The stored status
    // stays online from the earlier write.
    EXPECT_FALSE(runTask(failing.updateEmployeeStatus(worker1->id, EmployeeStatus::offline)));
    EXPECT_EQ(failingChanges.count(), 1);
    EXPECT_EQ(console.lines().size(), 1) << "the data access's line only";
    EXPECT_EQ(sql(QStringLiteral("select status from public.employees where user_id = '%1'").arg(worker1->id)), "online");
}

TEST_F(JobState, LocationProviderKeepsTheLastResultPerJob) {
    LocationProvider provider(jobs::SupabaseService::instance());
    QSignalSpy changes(&provider, &LocationProvider::changed);
    EXPECT_FALSE(provider.distanceAndEta("job-1"));

    // job-1 spans one degree of longitude, giving 278 minutes. job-2 spans a hundredth of a
    // degree, about 1.11 km, so 2.78 minutes rounds to 3.
    runTask(provider.calculateDistanceAndETA("job-1", position(0, 0), position(0, 1)));
    runTask(provider.calculateDistanceAndETA("job-2", position(0, 0), position(0, 0.01)));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_NEAR(provider.distanceAndEta("job-1")->distance, 111194.93, 0.01) << "the other job's result stays apart";
    EXPECT_EQ(provider.distanceAndEta("job-1")->duration, 278);
    EXPECT_EQ(provider.distanceAndEta("job-2")->duration, 3);

    QDateTime now(QDate(2026, 3, 1), QTime(9, 0), Qt::LocalTime);
    // The clock is captured by reference, so changing now moves the time the calculation reads.
    base::ScopedTestClock clock([&now] { return now; });
    runTask(provider.calculateDistanceAndETA("job-2", position(0, 0), position(0, 0.01)));
    // 9:00 plus 3 minutes gives 9:03.
    EXPECT_EQ(provider.distanceAndEta("job-2")->eta, QDateTime(QDate(2026, 3, 1), QTime(9, 3), Qt::LocalTime));
    now = now.addSecs(30);  // the tracking screen's next tick, positions unchanged
    // The same positions 30 seconds later: duration is still 3, and the eta is worked out again
    // from the clock, giving 9:03:30 rather than a kept 9:03.
    runTask(provider.calculateDistanceAndETA("job-2", position(0, 0), position(0, 0.01)));
    EXPECT_EQ(provider.distanceAndEta("job-2")->duration, 3);
    EXPECT_EQ(provider.distanceAndEta("job-2")->eta, QDateTime(QDate(2026, 3, 1), QTime(9, 3, 30), Qt::LocalTime))
        << "the arrival moves with the clock";

    // Four calculations gave 4, and this position update adds 1, making 5.
    provider.updateCurrentLocation(position(1, 1));
    EXPECT_EQ(changes.count(), 5) << "one per calculation, one per position";
}

} // namespace
