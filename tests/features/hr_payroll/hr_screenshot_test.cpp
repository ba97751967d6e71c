// The jobs screens on a real X display with the application theme, wide
// and narrow: the role chooser, each tab of both dashboards, the job form
// and the tracking map. Set TALLOWYN_SCREENSHOT_DIR to keep the pictures.
#include "features/hr_payroll/employee_dashboard.h"
#include "features/hr_payroll/employer_dashboard.h"
#include "features/hr_payroll/hr_payroll_landing_screen.h"
#include "features/hr_payroll/job_request_screen.h"
#include "features/hr_payroll/job_tracking_screen.h"
#include "hr_fixture.h"
#include "platform/location/device_location.h"
#include "platform/location/manual_position_source.h"
#include "platform/ui/fonts.h"
#include "platform/ui/page_app_bar.h"
#include "support/screenshot.h"

#include <QLineEdit>
#include <QTest>

using namespace hr_testing;
using namespace testing_support;

namespace {

class HrScreenshots : public HrScreens {
protected:
    // Runs after the base SetUp has emptied the jobs, so the four jobs seeded below are the only
    // ones; the fonts and theme are applied to the whole application before any page is built.
    void SetUp() override {
        HrScreens::SetUp();
        ui::loadBundledFonts();
        FlavorConfig::instance().theme->applyTo(*qApp);
        location::DeviceLocation::resetForTests();
        // Device location reads from manual sources: the first holds one fixed position near the
        // seeded jobs, the second holds none.
        auto* readings = new location::ManualPositionSource;
        readings->setCurrentPosition(location::ManualPositionSource::fix(-2.92, 32.91));
        location::DeviceLocation::instance().setSources(std::unique_ptr<QGeoPositionInfoSource>(readings),
                                                        std::unique_ptr<QGeoPositionInfoSource>(new location::ManualPositionSource));
        // JobRow fields in order are title, status, skills, employee, minutes ago, then optional
        // coordinates; 60 * 30 is 1800 minutes, so that job is thirty hours old.
        addJob(*employer, {"Fix kitchen sink", "pending", {"Plumbing"}, nullptr, 20});
        addJob(*employer, {"Rewire the workshop", "inProgress", {"Electrical"}, worker, 90, -2.93, 32.90});
        addJob(*employer, {"Repaint classroom", "completed", {"Painting"}, rival, 60 * 30});
        addJob(*employer, {"Install solar lights", "pending", {"Electrical", "Installation"}, nullptr, 60 * 50});
        // Marks the rival online while the worker stays offline from the base SetUp.
        sql(QStringLiteral("update public.employees set status = 'online' where user_id = '%1'").arg(rival->id));
    }
    void TearDown() override {
        HrScreens::TearDown();
        // Reset after the host is gone, so later tests do not read the manual positions.
        location::DeviceLocation::resetForTests();
    }

    // Each width: a fresh page from `make`, then `prepare` picks the view.
    void shoot(const std::function<QWidget*()>& make, const QString& name,
               const std::function<void(QWidget*)>& prepare = {}) {
        // Assigning a new host destroys the previous one along with its page, so each width starts
        // fresh; files are named name-width, for example hr-chooser-480.png.
        for (int width : {1400, 480}) {
            host = std::make_unique<TestHost>();
            host->resize(width, 1000);
            QWidget* page = make();
            (void)host->nav->push(page, "/page");
            host->show();
            // On failure this ASSERT returns from the helper, so no picture is saved.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
            // The predicate is never true, so waitUntil acts as a fixed delay of the given length.
            waitUntil([] { return false; }, std::chrono::milliseconds(700));  // loads
            if (prepare) prepare(page);
            waitUntil([] { return false; }, std::chrono::milliseconds(600));  // animations
            saveScreenshot(host.get(), QStringLiteral("%1-%2.png").arg(name).arg(width));
        }
    }
    static void tabTo(QWidget* page, const QString& label) {
        // Clicks every tab button whose label matches; an unknown label clicks nothing.
        for (QPushButton* b : page->findChildren<QPushButton*>("tabButton"))
            if (b->text() == label) click(b);
    }
};

TEST_F(HrScreenshots, ChooserAndEmployerDashboard) {
    const Account manager = signUpUser(QStringLiteral("Mina Manager"), QStringLiteral("management"));
    // The manager is signed up through its own client, then signed in on the shared client before
    // the chooser is shot.
    signInAs(manager);
    shoot([] { return new HrPayrollLandingScreen; }, "hr-chooser");
    signInAs(*employer);
    for (const QString tab : {"Dashboard", "Jobs", "Employees", "Reports"})
        shoot([] { return new EmployerDashboard; }, "employer-" + tab.toLower(),
              [tab](QWidget* page) { tabTo(page, tab); });
    shoot([] { return new JobRequestScreen; }, "job-request", [](QWidget* page) {
        auto* form = static_cast<JobRequestScreen*>(page);
        // Calls the form's map handler directly with a coordinate, as a tap would.
        form->_onMapTapped({-2.91, 32.92});
    });
    shoot([] { return new JobRequestScreen; }, "job-request-errors", [](QWidget* page) {
        page->findChild<QLineEdit*>("titleField")->setText("Fix the lab sink");
        // A valid title goes in with a 23-digit pay rate and a non-numeric duration, then create
        // is pressed, so the picture shows the form after submitting these values.
        page->findChild<QLineEdit*>("payRateField")->setText("99999999999999999999999");
        page->findChild<QLineEdit*>("durationField")->setText("abc");
        click(namedButton(page, "createJobButton"));
    });
    const QList<Job> jobs = runTask(employer->service->getJobsForEmployer(employer->id));
    // The only in-progress job is the seeded workshop job assigned to the worker.
    const Job active = *std::find_if(jobs.begin(), jobs.end(), [](const Job& j) { return j.status == JobStatus::inProgress; });
    UserLocationData at;
    at.latitude = -2.915;
    at.longitude = 32.925;
    at.timestamp = QDateTime::currentDateTime();
    // Stores a position through the worker's own service before the tracking screen is built.
    runTask(worker->service->updateEmployeeLocation(worker->id, at));
    shoot([active] {
        auto* screen = new JobTrackingScreen(active);
        screen->appBar()->showBackButton();
        return screen;
    }, "job-tracking");
}

TEST_F(HrScreenshots, EmployeeDashboard) {
    // Each employee dashboard tab is shot at both widths while signed in as the worker.
    signInAs(*worker);
    for (const QString tab : {"Dashboard", "Jobs", "Active", "Profile"})
        shoot([] { return new EmployeeDashboard; }, "employee-" + tab.toLower(),
              [tab](QWidget* page) { tabTo(page, tab); });
}

} // namespace
