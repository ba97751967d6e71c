// The employee dashboard against the local backend with driven position
// sources: the online switch, accepting a job, its status steps, a job
// taken first by another employee, refused permission and closing while
// online.
#include "core/services/location_service.h"
#include "core/widgets/home/app_drawer.h"
#include "features/hr_payroll/employee_dashboard.h"
#include "features/hr_payroll/job_tracking_screen.h"
#include "features/hr_payroll/online_switch.h"
#include "hr_fixture.h"
#include "platform/base/async.h"
#include "platform/location/device_location.h"
#include "platform/location/manual_position_source.h"

using namespace hr_testing;
using namespace testing_support;
using location::DeviceLocation;
using location::ManualPositionSource;

namespace {

// Drives the employee dashboard through a fixture that signs in the worker and replaces the
// device's position sources with manual ones, so going online reads a fixed fix at -2.92, 32.91.
// Each test opens the dashboard and waits until the shared job provider holds the expected pending
// jobs. It then acts through the online switch, the tab buttons, the job cards and the
// confirmation dialogs, and checks both the widgets and the stored rows through SQL. TearDown
// stops location tracking and lets writes finish before the services are reset for the next test.
class EmployeeScreens : public HrScreens {
protected:
    // Both services are reset before new sources are installed, so no sources or tracking state
    // survive from an earlier test. DeviceLocation takes ownership of both sources through
    // unique_ptr. readings stays a non-owning pointer to the first one, and its fix is the
    // position later stored in an accepted job's location snapshot.
    void SetUp() override {
        HrScreens::SetUp();
        LocationService::resetForTests();
        DeviceLocation::resetForTests();
        readings = new ManualPositionSource;
        readings->setCurrentPosition(ManualPositionSource::fix(-2.92, 32.91, {}, 0.0, 5.0));
        DeviceLocation::instance().setSources(std::unique_ptr<QGeoPositionInfoSource>(readings),
                                              std::unique_ptr<QGeoPositionInfoSource>(new ManualPositionSource));
        // Signing in last means every dashboard opened in a test sees the worker's session.
        signInAs(*worker);
    }
    // The order matters: base teardown, then stopping tracking, then pumping the event loop with a
    // predicate that never holds, and only then resetting the singletons. That way nothing still
    // in flight reaches a fresh service.
    void TearDown() override {
        HrScreens::TearDown();
        LocationService::instance().stopLocationTracking();
        waitUntil([] { return false; }, std::chrono::milliseconds(200));  // writes under way finish
        LocationService::resetForTests();
        DeviceLocation::resetForTests();
    }

    // Returns once the shared JobProvider lists exactly availableJobs pending jobs. On a timeout
    // the EXPECT fails the test but still returns the dashboard, so later checks still run.
    EmployeeDashboard* openDashboard(int availableJobs) {
        auto* d = open(new EmployeeDashboard);
        EXPECT_TRUE(waitUntil([&] { return JobProvider::of(host.get())->pendingJobs().size() == availableJobs; }));
        settle();
        return d;
    }
    // Collects only cards visible within root, so cards on hidden tabs are not counted.
    static QStringList cardTitles(const QWidget* root) {
        QStringList out;
        for (QLabel* l : root->findChildren<QLabel*>("jobTitle"))
            if (l->isVisibleTo(root)) out << l->text();
        return out;
    }
    // Clicks each tab button whose text matches. Settling afterwards lets tab side effects, such
    // as releasing the tracking view, happen before the next check.
    void tab(EmployeeDashboard* d, const QString& label) {
        for (QPushButton* b : d->findChildren<QPushButton*>("tabButton"))
            if (b->text() == label) click(b);
        settle();
    }
    void toggle(EmployeeDashboard* d) { click(d->findChild<hr::OnlineSwitch*>("onlineSwitch")); }
    // coalesce turns NULL into the literal <null>, so a check can tell an unset column apart from
    // an empty one. column may be a JSON path expression such as
    // employee_location_snapshot->>'latitude'.
    static QString jobColumn(const QString& id, const QString& column) {
        return sql(QStringLiteral("select coalesce(%1::text, '<null>') from public.jobs where id = '%2'").arg(column, id));
    }

    ManualPositionSource* readings = nullptr;
};

TEST_F(EmployeeScreens, GoesOnlineAcceptsStartsAndCompletesAJob) {
    QStringList ids;
    // Four jobs alternate between Plumbing and Electrical, and each title ends in its loop index,
    // which later maps a card back to its id.
    for (int i = 0; i < 4; ++i)
        ids << addJob(*employer, {QStringLiteral("Plumbing job %1").arg(i), "pending",
                                  {i % 2 ? QStringLiteral("Electrical") : QStringLiteral("Plumbing")}, nullptr, 10 * (i + 1)});
    // This Painting job is pending too, yet openDashboard(4) and the contains check below show it
    // is not offered to this worker.
    addJob(*employer, {"Paint the fence", "pending", {"Painting"}});
    EmployeeDashboard* d = openDashboard(4);
    EXPECT_FALSE(d->isOnline());
    EXPECT_TRUE(showsText(d, "Offline"));
    EXPECT_TRUE(showsText(d, "Go online to receive job requests"));
    // The dashboard tab shows three cards of the four offered jobs; the Jobs tab opened by View
    // All shows all four.
    EXPECT_EQ(cardTitles(d).size(), 3);
    EXPECT_TRUE(showsText(d, "Welcome, Wanjiru Worker"));
    EXPECT_TRUE(showsText(d, "ID: EMP-001"));

    toggle(d);
    ASSERT_TRUE(waitForBar("You are now online and available for jobs"));
    EXPECT_TRUE(d->isOnline());
    EXPECT_EQ(employeeStatus(*worker), "online");
    EXPECT_TRUE(LocationService::instance().isTracking());
    EXPECT_TRUE(showsText(d, "Online"));
    EXPECT_TRUE(showsText(d, "You're available for new jobs"));

    click(namedButton(d, "viewAllButton"));
    settle();
    EXPECT_EQ(d->selectedTab(), EmployeeDashboard::jobsTab);
    EXPECT_EQ(cardTitles(d).size(), 4);
    EXPECT_FALSE(cardTitles(d).contains("Paint the fence"));

    // Accept the first card's job: the Active tab opens on its tracking view.
    const QString first = cardTitles(d).first();
    // The title's last digit indexes ids: for example, Plumbing job 2 gives ids[2]. This only
    // works while fewer than ten jobs are added.
    const QString id = ids[first.right(1).toInt()];
    click(button(d, "Accept Job"));
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }));
    EXPECT_TRUE(showsText(ui::activeModal(), "Are you sure you want to accept this job?"));
    EXPECT_TRUE(showsText(ui::activeModal(), "Pay Rate: $12.50/hr"));
    EXPECT_TRUE(showsText(ui::activeModal(), "Estimated Duration: 2.0 hours"));
    ASSERT_TRUE(answerDialog("Accept"));
    ASSERT_TRUE(waitForBar("Job accepted successfully!"));
    settle();
    EXPECT_EQ(d->selectedTab(), EmployeeDashboard::activeTab);
    QPointer<JobTrackingScreen> view = d->trackingView();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->job().id, id);
    EXPECT_TRUE(view->isVisibleTo(d));
    EXPECT_TRUE(view->hasLocationSubscription());
    EXPECT_EQ(jobColumn(id, "status"), "assigned");
    EXPECT_EQ(jobColumn(id, "employee_id"), worker->id);
    EXPECT_EQ(jobColumn(id, "employee_name"), "Wanjiru Worker");
    // The snapshot latitude equals the fix set in SetUp, so accepting a job stores the manual
    // source's current reading.
    EXPECT_EQ(jobColumn(id, "employee_location_snapshot->>'latitude'"), "-2.92");

    // Another tab releases the tracking view with its feed and timer.
    tab(d, "Dashboard");
    // The QPointer goes null only once the view is destroyed, which can come after the tab change,
    // hence the wait.
    EXPECT_FALSE(d->trackingView());
    EXPECT_TRUE(waitUntil([&] { return view.isNull(); }));

    ASSERT_TRUE(button(d, "Start Job"));
    click(button(d, "Start Job"));
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }));
    EXPECT_TRUE(showsText(ui::activeModal(), "Are you sure you want to start this job?"));
    ASSERT_TRUE(answerDialog("Start"));
    ASSERT_TRUE(waitForBar("Job started successfully!"));
    ASSERT_TRUE(waitUntil([&] { return button(d, "Complete") != nullptr; }));
    EXPECT_EQ(jobColumn(id, "status"), "inProgress");
    // The chip shows the status upper-cased, so inProgress reads INPROGRESS.
    EXPECT_TRUE(showsText(d, "INPROGRESS"));
    click(button(d, "Complete"));
    ASSERT_TRUE(answerDialog("Complete"));
    ASSERT_TRUE(waitForBar("Job completed successfully!"));
    ASSERT_TRUE(waitUntil([&] { return showsText(d, "No active job"); }));
    EXPECT_EQ(jobColumn(id, "status"), "completed");
    EXPECT_NE(jobColumn(id, "completed_at"), "<null>");
}

TEST_F(EmployeeScreens, RefusedPermissionLeavesTheSwitchOff) {
    // A handler that always refuses stops going online before any status write or tracking start.
    DeviceLocation::instance().setPermissionHandler([](location::Permission) -> QCoro::Task<bool> { co_return false; });
    EmployeeDashboard* d = openDashboard(0);
    toggle(d);
    ASSERT_TRUE(waitForBar("Location permissions required to go online"));
    EXPECT_FALSE(d->isOnline());
    EXPECT_FALSE(d->findChild<hr::OnlineSwitch*>("onlineSwitch")->isOn());
    EXPECT_EQ(employeeStatus(*worker), "offline");
    EXPECT_FALSE(LocationService::instance().isTracking());

    // The profile as the metadata holds it.
    tab(d, "Profile");
    QStringList rows;
    // Each visible value label carries its row name in a row property. The expected pairs come
    // from the worker's stored metadata.
    for (QLabel* l : d->findChildren<QLabel*>("profileValue"))
        if (l->isVisibleTo(d)) rows << l->property("row").toString() + "=" + l->text();
    EXPECT_EQ(rows, (QStringList{"Job Title=Technician", "Department=Operations", "Hourly Rate=$25.00", "Hire Date=2024-03-04"}));
    EXPECT_TRUE(showsText(d, "Electrical"));
    EXPECT_TRUE(showsText(d, "Pay Stubs"));
}

TEST_F(EmployeeScreens, ARefusedStatusWriteLeavesTheSwitchAndStopsTheReportingItStarted) {
    // The check constraint makes the backend refuse the online write. It is dropped before the
    // ASSERT, so a failed wait leaves no constraint behind for later tests.
    sql("alter table public.employees add constraint test_refuse check (status <> 'online')");
    EmployeeDashboard* d = openDashboard(0);
    toggle(d);
    const bool shown = waitForBar("Failed to update status. Please try again.");
    sql("alter table public.employees drop constraint test_refuse");
    ASSERT_TRUE(shown);
    EXPECT_FALSE(d->isOnline());
    EXPECT_TRUE(showsText(d, "Offline"));
    // Tracking started while going online must be stopped again once the write is refused.
    EXPECT_FALSE(LocationService::instance().isTracking());
    EXPECT_EQ(employeeStatus(*worker), "offline");
}

TEST_F(EmployeeScreens, ReportingThatCannotStartKeepsTheEmployeeOffline) {
    // The first permission round passes; the one of the reporting start is refused.
    auto asked = std::make_shared<int>(0);
    // The count lives in a shared_ptr, so every call of the handler increments the same value.
    // Calls one and two return true, and the third and later return false.
    DeviceLocation::instance().setPermissionHandler([asked](location::Permission) -> QCoro::Task<bool> {
        co_return ++*asked <= 2;
    });
    EmployeeDashboard* d = openDashboard(0);
    toggle(d);
    ASSERT_TRUE(waitForBar("Could not start location reporting. You are still offline."));
    EXPECT_FALSE(d->isOnline());
    EXPECT_FALSE(d->findChild<hr::OnlineSwitch*>("onlineSwitch")->isOn());
    EXPECT_TRUE(showsText(d, "Offline"));
    EXPECT_EQ(employeeStatus(*worker), "offline");
    EXPECT_FALSE(LocationService::instance().isTracking());
}

TEST_F(EmployeeScreens, AFailedOfflineWriteStaysOnlineReportingAndOffersRetry) {
    EmployeeDashboard* d = openDashboard(0);
    toggle(d);
    ASSERT_TRUE(waitForBar("You are now online and available for jobs"));
    // NOT VALID skips checking rows already stored, so the constraint can be added while other
    // employee rows hold offline, yet it still refuses the worker's switch to offline.
    sql("alter table public.employees add constraint test_refuse check (status <> 'offline') not valid");
    toggle(d);
    // Comparing bar() directly, instead of calling waitForBar, lets the failure message print the
    // text actually shown.
    const bool shown = waitUntil([&] { return bar() == "Failed to go offline. You are still online."; });
    sql("alter table public.employees drop constraint test_refuse");
    ASSERT_TRUE(shown) << bar().toStdString();
    // What the switch shows is what is stored, and the stored position keeps moving.
    EXPECT_TRUE(d->isOnline());
    EXPECT_TRUE(d->findChild<hr::OnlineSwitch*>("onlineSwitch")->isOn());
    EXPECT_EQ(employeeStatus(*worker), "online");
    EXPECT_TRUE(LocationService::instance().isTracking());

    // Retry sits on the message bar the host currently shows, not on the dashboard.
    QPushButton* retry = button(ui::MessageBarHost::of(host.get())->currentBar(), "Retry");
    ASSERT_TRUE(retry);
    click(retry);
    ASSERT_TRUE(waitForBar("You are now offline"));
    EXPECT_FALSE(d->isOnline());
    EXPECT_EQ(employeeStatus(*worker), "offline");
    EXPECT_FALSE(LocationService::instance().isTracking());
}

TEST_F(EmployeeScreens, SigningOutWhileOnlineWritesOfflineFirst) {
    EmployeeDashboard* d = openDashboard(0);
    toggle(d);
    ASSERT_TRUE(waitForBar("You are now online and available for jobs"));
    ASSERT_EQ(employeeStatus(*worker), "online");
    // A standalone drawer with no-op callbacks is enough to reach its Logout entry.
    AppDrawer rail(0, [](int) {}, [](QString) {});
    rail.show();
    settle();
    click(rail.entry("Logout"));
    ASSERT_TRUE(waitUntil([] { return !SupabaseManager::instance().client().auth().currentSession(); }));
    EXPECT_EQ(employeeStatus(*worker), "offline");
    EXPECT_FALSE(LocationService::instance().isTracking());
    // Signs back in to restore the session the fixture set up, since logout ended it.
    signInAs(*worker);
}

TEST_F(EmployeeScreens, AJobTakenFirstByAnotherEmployeeIsRefused) {
    const QString id = addJob(*employer, {"Fix sink", "pending", {"Plumbing"}});
    EmployeeDashboard* d = openDashboard(1);
    // A cancelled confirmation changes nothing.
    click(button(d, "Accept Job"));
    // Cancelling must neither change the row nor show any message.
    ASSERT_TRUE(answerDialog("Cancel"));
    settle();
    EXPECT_EQ(jobColumn(id, "status"), "pending");
    EXPECT_EQ(bar(), "");

    UserLocationData at;
    at.latitude = -2.9;
    at.longitude = 32.9;
    at.timestamp = QDateTime::currentDateTime();
    // The rival takes the job through the service directly, while the worker's dashboard still
    // shows it as open.
    runTask(rival->service->assignJobToEmployee(id, rival->id, "Juma Rival", at));
    click(button(d, "Accept Job"));
    ASSERT_TRUE(answerDialog("Accept"));
    EXPECT_TRUE(waitForBar("Failed to accept job. Please try again."));
    EXPECT_EQ(jobColumn(id, "employee_id"), rival->id);
    // A refused accept keeps the dashboard tab instead of switching to the Active tab.
    EXPECT_EQ(d->selectedTab(), EmployeeDashboard::dashboardTab);
}

TEST_F(EmployeeScreens, ClosingWhileOnlineStopsReportingAndWritesOffline) {
    EmployeeDashboard* d = openDashboard(0);
    toggle(d);
    ASSERT_TRUE(waitForBar("You are now online and available for jobs"));
    ASSERT_EQ(employeeStatus(*worker), "online");
    // Popping closes the dashboard while it is online. The offline write finishes after the pop,
    // so it is awaited.
    host->nav->pop();
    EXPECT_TRUE(waitUntil([&] { return employeeStatus(*worker) == "offline"; }));
    EXPECT_FALSE(LocationService::instance().isTracking());

    // A dashboard opened on a stored online row shows the switch on.
    sql(QStringLiteral("update public.employees set status = 'online' where user_id = '%1'").arg(worker->id));
    d = openDashboard(0);
    EXPECT_TRUE(waitUntil([&] { return d->isOnline(); }));
    toggle(d);
    ASSERT_TRUE(waitForBar("You are now offline"));
    EXPECT_EQ(employeeStatus(*worker), "offline");

    // Closed while going online waits for the permission answer: the start
    // that follows does not outlive the dashboard, nor is the row left online.
    DeviceLocation::instance().setPermissionHandler([](location::Permission) -> QCoro::Task<bool> {
        // The 300 ms delay keeps the go-online step waiting on permission while the dashboard is
        // popped.
        co_await base::delay(std::chrono::milliseconds(300));
        co_return true;
    });
    toggle(d);
    host->nav->pop();
    // The 1200 ms wait gives the delayed answer, and any start that follows it, time to run before
    // the checks.
    waitUntil([] { return false; }, std::chrono::milliseconds(1200));
    EXPECT_FALSE(LocationService::instance().isTracking());
    EXPECT_EQ(employeeStatus(*worker), "offline");
}

} // namespace
