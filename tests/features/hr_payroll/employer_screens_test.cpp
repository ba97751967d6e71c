// The HR landing, the employer dashboard, the job request form and the job
// tracking screen against the local backend, under the offscreen platform.
#include "features/hr_payroll/employee_dashboard.h"
#include "features/hr_payroll/employer_dashboard.h"
#include "features/hr_payroll/hr_payroll_landing_screen.h"
#include "features/hr_payroll/job_request_screen.h"
#include "features/hr_payroll/job_tracking_screen.h"
#include "features/hr_payroll/jobs_style.h"
#include "features/hr_payroll/status_pie_chart.h"
#include "hr_fixture.h"
#include "platform/base/clock.h"
#include "platform/ui/circle_avatar.h"
#include "platform/ui/colors.h"
#include "platform/ui/tap_frame.h"

#include <QLineEdit>
#include <QPieSeries>
#include <QPieSlice>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>

using namespace hr_testing;
using namespace testing_support;

namespace {

// Exercises the HR employer side: age, clock and pie helpers as pure functions, landing routing by
// role, the employer dashboard's tabs, the job form's validation, map and submit path, the jobs
// table's pay bounds, and the tracking screen's map, figures and live position. texts and metric
// read only what a user would see, skipping hidden widgets. Data comes from addJob and raw SQL.
// Screens are pushed on the host's navigator and popped again, so each case starts from the same
// page stack.
QStringList texts(const QWidget* root, const QString& objectName) {
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>(objectName))
        if (l->isVisibleTo(root)) out << l->text();
    return out;
}

// Returns the valueName label text of the first visible widget whose property equals name. It
// returns (none) when no widget matches, so a missing card fails the comparison with a readable
// value.
QString metric(const QWidget* root, const char* property, const QString& name, const QString& valueName) {
    for (QWidget* card : root->findChildren<QWidget*>())
        if (card->property(property).toString() == name && card->isVisibleTo(root))
            return card->findChild<QLabel*>(valueName)->text();
    return QStringLiteral("(none)");
}

// Adds employer dashboard helpers; each test signs in the account it needs itself.
class EmployerScreens : public HrScreens {
protected:
    EmployerDashboard* openDashboard() {
        auto* dashboard = open(new EmployerDashboard);
        settle();
        return dashboard;
    }
    // Waits until the employer's list holds `count` jobs and the tab shows them.
    bool loaded(int count) {
        // The comma expression runs settle only when the wait succeeded, so a timeout returns
        // false without settling.
        return waitUntil([&] { return JobProvider::of(host.get())->employerJobs().size() == count; }) &&
               (settle(), true);
    }
    void tab(EmployerDashboard* d, const QString& label) {
        // Tabs are found by their button text.
        click(button(d, label));
        settle();
    }
};

TEST(JobsFormats, AgesAndClockTimes) {
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0));
    // Ages floor to the largest whole unit: 5400 s gives 1h ago and 53 hours gives 2d ago.
    // Anything under a minute, including a time 600 s in the future, is Just now. Days never roll
    // into a larger unit, so 40 days stays 40d ago.
    const QList<QPair<qint64, QString>> ages = {
        {90 * 60, "1h ago"}, {59, "Just now"}, {3 * 60, "3m ago"}, {(2 * 24 + 5) * 3600, "2d ago"},
        {3 * 86400, "3d ago"}, {5 * 3600, "5h ago"}, {30, "Just now"}, {12 * 60, "12m ago"}, {-600, "Just now"},
        {40 * 86400, "40d ago"},
    };
    for (const auto& [secondsAgo, text] : ages) EXPECT_EQ(hr::formatAge(now.addSecs(-secondsAgo), now), text) << secondsAgo;
    // Clock times are 24-hour and drop the seconds rather than rounding them, so 23:59:59 shows
    // 23:59.
    EXPECT_EQ(hr::formatClock(QDateTime(QDate(2026, 3, 1), QTime(9, 5))), "09:05");
    EXPECT_EQ(hr::formatClock(QDateTime(QDate(2026, 3, 1), QTime(23, 59, 59))), "23:59");
}

TEST(JobsFormats, PieSectionsKeepFirstOccurrenceOrder) {
    const auto jobsWith = [](std::initializer_list<JobStatus> statuses) {
        QList<Job> jobs;
        for (JobStatus s : statuses) {
            Job j;
            j.status = s;
            jobs << j;
        }
        return jobs;
    };
    using S = JobStatus;
    // Sections follow the order in which each status first appears, and repeats add to the earlier
    // section's count. Each status keeps its own colour, and an empty list gives no sections.
    const QList<QPair<QList<Job>, QList<hr::PieSection>>> cases = {
        {jobsWith({S::completed, S::pending, S::completed}),
         {{S::completed, 2, "2", ui::Colors::red()}, {S::pending, 1, "1", ui::Colors::blue()}}},
        {jobsWith({S::cancelled, S::inProgress, S::assigned, S::inProgress}),
         {{S::cancelled, 1, "1", hr::purple()}, {S::inProgress, 2, "2", ui::Colors::green()},
          {S::assigned, 1, "1", ui::Colors::orange()}}},
        {{}, {}},
    };
    for (const auto& [jobs, sections] : cases) EXPECT_EQ(hr::pieSections(jobs), sections);
}

TEST_F(EmployerScreens, LandingRoutesEachRole) {
    struct Case {
        QString role;
        HrPayrollLandingScreen::View view;
    };
    // admin routes like employer; student and an empty role route like employee; management and
    // community get the chooser.
    const QList<Case> cases = {
        {"employer", HrPayrollLandingScreen::View::employer},   {"admin", HrPayrollLandingScreen::View::employer},
        {"employee", HrPayrollLandingScreen::View::employee},   {"student", HrPayrollLandingScreen::View::employee},
        {"", HrPayrollLandingScreen::View::employee},           {"management", HrPayrollLandingScreen::View::chooser},
        {"community", HrPayrollLandingScreen::View::chooser},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role.toStdString());
        // A fresh account for each role keeps one case's stored role from affecting the next.
        const Account user = signUpUser(QStringLiteral("Role User"), c.role);
        signInAs(user);
        auto* landing = open(new HrPayrollLandingScreen);
        EXPECT_EQ(landing->view(), c.view);
        switch (c.view) {
        case HrPayrollLandingScreen::View::employer:
            EXPECT_TRUE(landing->findChild<EmployerDashboard*>());
            break;
        case HrPayrollLandingScreen::View::employee:
            EXPECT_TRUE(landing->findChild<EmployeeDashboard*>());
            break;
        default: {
            EXPECT_TRUE(showsText(landing, "Welcome to HR & Payroll"));
            EXPECT_TRUE(showsText(landing, "Please select your role to continue"));
            const auto cards = landing->findChildren<ui::TapFrame*>("roleCard");
            // Exactly two role cards: the employer card first, then the employee card.
            ASSERT_EQ(cards.size(), 2);
            // Each card pushes its dashboard; going back shows the chooser again.
            click(cards[0]);
            settle();
            EXPECT_TRUE(host->nav->currentPage()->findChild<EmployerDashboard*>());
            host->nav->pop();
            settle();
            EXPECT_EQ(host->nav->currentPage(), landing);
            EXPECT_TRUE(showsText(landing, "Employer/Manager"));
            click(cards[1]);
            settle();
            EXPECT_TRUE(host->nav->currentPage()->findChild<EmployeeDashboard*>());
            host->nav->pop();
            settle();
        }
        }
        // Pops the landing so the next role starts from the same page stack.
        host->nav->pop();
        settle();
    }
    // Without a session only the progress indicator shows.
    runTask(SupabaseManager::instance().client().auth().signOut());
    auto* landing = open(new HrPayrollLandingScreen);
    EXPECT_EQ(landing->view(), HrPayrollLandingScreen::View::loading);
    EXPECT_TRUE(visibleTexts(landing).isEmpty());
}

// The empty state differs by tab: the dashboard tab offers Create Your First Job, the Jobs tab
// offers only newJobButton, and Reports shows zero for every stat.
TEST_F(EmployerScreens, AnEmployerWithoutJobsSeesTheEmptyStates) {
    signInAs(*employer);
    EmployerDashboard* d = openDashboard();
    ASSERT_TRUE(loaded(0));
    EXPECT_TRUE(showsText(d, "Welcome back,"));
    EXPECT_EQ(texts(d, "welcomeName"), QStringList{"Asha Employer"});
    EXPECT_TRUE(showsText(d, "No jobs created yet"));
    EXPECT_TRUE(button(d, "Create Your First Job"));
    EXPECT_TRUE(showsText(d, "No active jobs to track"));
    tab(d, "Jobs");
    EXPECT_TRUE(waitUntil([&] { return showsText(d, "Create your first job to get started"); }));
    EXPECT_FALSE(button(d, "Create Your First Job"));
    EXPECT_TRUE(namedButton(d, "newJobButton"));
    tab(d, "Reports");
    EXPECT_TRUE(showsText(d, "No data available"));
    for (const char* stat : {"Total Jobs Created", "Jobs Completed", "Jobs in Progress", "Jobs Pending"})
        EXPECT_EQ(metric(d, "stat", stat, "statValue"), "0") << stat;
    tab(d, "Employees");
    EXPECT_TRUE(showsText(d, "No online employees"));
}

TEST_F(EmployerScreens, MetricsActiveJobsAndReportFollowTheJobs) {
    struct Case {
        const char* name;
        QStringList statusesNewestFirst;
        QStringList metrics;  // Active Jobs, Total Jobs, Completed
        QString activeHeader;
        QStringList stats;  // Total, Completed, In Progress, Pending
        QStringList pie;    // label:colour
        int dashboardCards;
        int activityRows;
    };
    // Active Jobs counts assigned plus inProgress, while Jobs in Progress counts only inProgress,
    // so the second case has 2 active but 1 in progress. Pie entries are count:colour in the order
    // each status first appears in the newest-first list. Of the seven jobs in the last case, the
    // dashboard shows 3 cards and the activity list 5 rows.
    const QList<Case> cases = {
        {"one assigned", {"assigned"}, {"1", "1", "0"}, "1 Active Job", {"1", "0", "0", "0"}, {"1:#ff9800"}, 1, 1},
        {"assigned and in progress", {"inProgress", "assigned", "completed"}, {"2", "3", "1"}, "2 Active Jobs",
         {"3", "1", "1", "0"}, {"1:#4caf50", "1:#ff9800", "1:#f44336"}, 3, 3},
        {"completed pending completed", {"completed", "pending", "completed"}, {"0", "3", "2"}, "", {"3", "2", "0", "1"},
         {"2:#f44336", "1:#2196f3"}, 3, 3},
        {"seven jobs", {"pending", "pending", "pending", "pending", "pending", "cancelled", "completed"}, {"0", "7", "1"}, "",
         {"7", "1", "0", "5"}, {"5:#2196f3", "1:#9c27b0", "1:#f44336"}, 3, 5},
    };
    signInAs(*employer);
    // The worker stays online for every case, so Online Employees reaches 1; the loop waits for
    // that before reading the other metrics.
    sql(QStringLiteral("update public.employees set status = 'online' where user_id = '%1'").arg(worker->id));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty jobs table.
        sql(QStringLiteral("delete from public.jobs"));
        int active = 0;
        for (int i = 0; i < c.statusesNewestFirst.size(); ++i) {
            const QString status = c.statusesNewestFirst[i];
            JobRow row{QStringLiteral("Job %1").arg(i), status};
            if (status == QLatin1String("completed")) row.employee = worker;
            // One active job per employee: a second one goes to the rival.
            if (status == QLatin1String("assigned") || status == QLatin1String("inProgress"))
                row.employee = active++ == 0 ? worker : rival;
            // Job 0 is 10 minutes old, Job 1 is 20 minutes old, and so on, which makes Job 0 the
            // newest and its age read 10m ago.
            row.createdMinutesAgo = 10 * (i + 1);
            addJob(*employer, row);
        }
        EmployerDashboard* d = openDashboard();
        ASSERT_TRUE(loaded(int(c.statusesNewestFirst.size())));
        ASSERT_TRUE(waitUntil([&] { return metric(d, "metric", "Online Employees", "metricValue") == "1"; }));
        QStringList metrics;
        for (const char* m : {"Active Jobs", "Total Jobs", "Completed"}) metrics << metric(d, "metric", m, "metricValue");
        EXPECT_EQ(metrics, c.metrics);
        EXPECT_EQ(texts(d, "activeJobsCount"), c.activeHeader.isEmpty() ? QStringList() : QStringList{c.activeHeader});
        EXPECT_EQ(texts(d, "jobTitle").size(), c.dashboardCards);
        // The newest job comes first.
        EXPECT_EQ(texts(d, "jobTitle").value(0), "Job 0");
        tab(d, "Reports");
        QStringList stats;
        for (const char* s : {"Total Jobs Created", "Jobs Completed", "Jobs in Progress", "Jobs Pending"})
            stats << metric(d, "stat", s, "statValue");
        EXPECT_EQ(stats, c.stats);
        auto* chart = d->findChild<hr::StatusPieChart*>();
        ASSERT_TRUE(chart);
        QStringList pie;
        for (QPieSlice* slice : chart->series()->slices()) {
            // Each slice reads as label:colour name, for example 2 followed by the section's
            // colour for two jobs.
            pie << slice->label() + ":" + slice->color().name();
            EXPECT_EQ(slice->labelColor(), QColor(Qt::white));
            EXPECT_TRUE(slice->labelFont().bold());
            EXPECT_EQ(slice->labelFont().pixelSize(), 14);
        }
        EXPECT_EQ(pie, c.pie);
        // A hole size above zero means the chart is drawn as a ring.
        EXPECT_GT(chart->series()->holeSize(), 0.0);
        EXPECT_EQ(texts(d, "jobAge").size(), c.activityRows);
        EXPECT_EQ(texts(d, "jobAge").value(0), "10m ago");
        // Popping lets the next case open a fresh dashboard on its own data.
        host->nav->pop();
        settle();
    }
}

TEST_F(EmployerScreens, OnlineEmployeesShowTheirStaffNumberAndSkills) {
    signInAs(*employer);
    // The avatar's letters come from the staff number, which is set here to E.
    sql(QStringLiteral("update public.employees set status = 'online', employee_id = 'E' where user_id = '%1'").arg(worker->id));
    EmployerDashboard* d = openDashboard();
    tab(d, "Employees");
    ASSERT_TRUE(waitUntil([&] { return showsText(d, "Skills: Plumbing, Electrical"); }));
    EXPECT_TRUE(showsText(d, "Technician - Operations"));
    EXPECT_EQ(texts(d, "statusChip"), QStringList{"ONLINE"});
    EXPECT_EQ(d->findChild<ui::CircleAvatar*>("employeeAvatar")->letters(), "E");
    // Restores the staff number that the employee dashboard tests read as ID: EMP-001.
    sql(QStringLiteral("update public.employees set employee_id = 'EMP-001' where user_id = '%1'").arg(worker->id));
}

TEST_F(EmployerScreens, FormValidationShowsFieldMessagesOnly) {
    signInAs(*employer);
    auto* form = open(new JobRequestScreen);
    struct Case {
        QString title, description, pay, duration;
        QStringList errors;  // title, description, pay, duration
    };
    // A title or description of only spaces counts as empty. Pay and duration must be positive
    // numbers, so 0, negatives, words and the overflowing 1e999 are invalid. A pay that parses but
    // exceeds 1,000,000, even a 23-digit one, gets its own message, while exactly 1000000 passes.
    const QList<Case> cases = {
        {"", "", "", "", {"Job title is required", "Job description is required", "Pay rate is required", "Duration is required"}},
        {"   ", "Work", "0", "0", {"Job title is required", "", "Enter a valid pay rate", "Enter valid duration"}},
        {"Sink", "  ", "-3", "abc", {"", "Job description is required", "Enter a valid pay rate", "Enter valid duration"}},
        {"Sink", "Work", "ten", "1e999", {"", "", "Enter a valid pay rate", "Enter valid duration"}},
        {"Sink", "Work", "99999999999999999999999", "2", {"", "", "Pay rate cannot exceed $1,000,000/hr", ""}},
        {"Sink", "Work", "1000000.01", "2", {"", "", "Pay rate cannot exceed $1,000,000/hr", ""}},
        {"Sink", "Work", "1000000", "2", {"", "", "", ""}},
        {"Sink", "Work", "12.5", "2", {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pay.toStdString());
        form->findChild<QLineEdit*>("titleField")->setText(c.title);
        form->findChild<QPlainTextEdit*>("descriptionField")->setPlainText(c.description);
        form->findChild<QLineEdit*>("payRateField")->setText(c.pay);
        form->findChild<QLineEdit*>("durationField")->setText(c.duration);
        // Clearing the bars first means each case sees only the message its own submit produced.
        ui::MessageBarHost::of(host.get())->clear();
        click(namedButton(form, "createJobButton"));
        settle();
        QStringList errors;
        for (const char* name : {"titleFieldError", "descriptionFieldError", "payRateFieldError", "durationFieldError"}) {
            auto* label = form->findChild<QLabel*>(name);
            errors << (label->isVisibleTo(form) ? label->text() : QString());
        }
        EXPECT_EQ(errors, c.errors);
        // Valid fields without a place: the place is asked for first, even without skills.
        EXPECT_EQ(bar(), c.errors.join("").isEmpty() ? "Please select a job location on the map" : "");
    }
    // No case submits, since none of them has a place chosen.
    EXPECT_EQ(host->nav->currentPage(), form);
}

TEST_F(EmployerScreens, TheJobsTableBoundsThePayRate) {
    JobRow job;
    job.title = "Sink";
    const QString id = addJob(*employer, job);
    // These updates bypass the form. The table itself refuses 1e23, NaN, Infinity, negatives and
    // anything above 1000000, each surfacing as a std::runtime_error from sql. It stores 0 even
    // though the form rejects a zero pay.
    const QList<QPair<QString, bool>> rates = {
        {"1e23", false}, {"'NaN'", false}, {"'Infinity'", false}, {"-1", false}, {"1000000.01", false},
        {"1000000", true}, {"0", true},
    };
    for (const auto& [rate, stored] : rates) {
        const QString update = QStringLiteral("update public.jobs set pay_rate = %1 where id = '%2'").arg(rate, id);
        if (stored) EXPECT_NO_THROW(sql(update)) << rate.toStdString();
        else EXPECT_THROW(sql(update), std::runtime_error) << rate.toStdString();
    }
}

TEST_F(EmployerScreens, MapTapsClearAndSkillOrder) {
    signInAs(*employer);
    auto* form = open(new JobRequestScreen);
    map::MapView* mapView = form->mapView();
    EXPECT_EQ(texts(form, "locationHint"), QStringList{"Tap on map to select job location"});
    EXPECT_EQ(texts(form, "locationStatus"), QStringList{"Please select a location for the job"});
    EXPECT_FALSE(namedButton(form, "clearLocationButton"));
    // The first tap places the job marker and sends the camera toward it.
    QTest::mouseClick(mapView, Qt::LeftButton, {}, QPoint(40, 40));
    ASSERT_EQ(mapView->markers().size(), 1);
    // The camera heads for the tapped place at zoom 15.
    ASSERT_TRUE(waitUntil([&] { return !mapView->isAnimating(); }));
    EXPECT_EQ(mapView->camera().zoom, 15);
    // The second tap's coordinate is computed once the camera has settled and before the click, so
    // the stored marker can be compared with it.
    const QPoint secondAt = mapView->rect().center() + QPoint(30, 20);
    const map::LatLng second = mapView->coordinateAt(QPointF(secondAt));
    QTest::mouseClick(mapView, Qt::LeftButton, {}, secondAt);
    // Tapping again moves the single marker rather than adding a second one.
    ASSERT_EQ(mapView->markers().size(), 1);
    const map::Marker marker = mapView->markers().first();
    EXPECT_EQ(marker.id, "job_location");
    EXPECT_EQ(marker.hue, 240);
    EXPECT_NEAR(marker.position.latitude, second.latitude, 1e-9);
    EXPECT_EQ(texts(form, "locationStatus"),
              QStringList{QString("Location selected: %1, %2").arg(marker.position.latitude, 0, 'f', 6).arg(marker.position.longitude, 0, 'f', 6)});
    EXPECT_EQ(texts(form, "locationHint"), QStringList{"Tap on map to change location"});

    // With a place but no skill, the skill is asked for.
    form->findChild<QLineEdit*>("titleField")->setText("Sink");
    form->findChild<QPlainTextEdit*>("descriptionField")->setPlainText("Work");
    form->findChild<QLineEdit*>("payRateField")->setText("12.5");
    form->findChild<QLineEdit*>("durationField")->setText("2");
    EXPECT_TRUE(showsText(form, "Select at least one skill"));
    click(namedButton(form, "createJobButton"));
    EXPECT_TRUE(waitForBar("Please select at least one required skill"));

    // Returns the chip with that text, or null when none matches.
    const auto chip = [&](const QString& skill) {
        for (QPushButton* b : form->findChildren<QPushButton*>("skillChip"))
            if (b->text() == skill) return b;
        return static_cast<QPushButton*>(nullptr);
    };
    click(chip("Repair"));
    click(chip("Plumbing"));
    click(chip("Cleaning"));
    // A second click on Cleaning deselects it. The selection keeps click order, so Repair comes
    // before Plumbing.
    click(chip("Cleaning"));
    EXPECT_EQ(form->selectedSkills(), (QStringList{"Repair", "Plumbing"}));
    EXPECT_TRUE(chip("Repair")->isChecked());
    EXPECT_FALSE(chip("Cleaning")->isChecked());
    EXPECT_FALSE(showsText(form, "Select at least one skill"));

    // Clearing removes the marker and the chosen place, and hides the clear button itself.
    click(namedButton(form, "clearLocationButton"));
    EXPECT_TRUE(mapView->markers().isEmpty());
    EXPECT_FALSE(form->selectedLocation());
    EXPECT_EQ(texts(form, "locationStatus"), QStringList{"Please select a location for the job"});
    EXPECT_FALSE(namedButton(form, "clearLocationButton"));
}

TEST_F(EmployerScreens, CreatingAJobFromTheDashboardStoresItAndReloads) {
    signInAs(*employer);
    EmployerDashboard* d = openDashboard();
    ASSERT_TRUE(loaded(0));
    click(button(d, "Create Your First Job"));
    settle();
    auto* form = qobject_cast<JobRequestScreen*>(host->nav->currentPage());
    ASSERT_TRUE(form);
    // Leading and trailing spaces are trimmed on save, as the stored title shows.
    form->findChild<QLineEdit*>("titleField")->setText("  Fix Kitchen Sink ");
    form->findChild<QPlainTextEdit*>("descriptionField")->setPlainText("Leaking pipe");
    form->findChild<QLineEdit*>("payRateField")->setText("12.5");
    form->findChild<QLineEdit*>("durationField")->setText("2");
    // Calling the map tap handler directly sets the place without a mouse click.
    form->_onMapTapped({-2.5, 32.9});
    for (const QString skill : {"Repair", "Plumbing"})
        for (QPushButton* b : form->findChildren<QPushButton*>("skillChip"))
            if (b->text() == skill) click(b);
    // The QPointer goes null once the form is destroyed after leaving the stack.
    QPointer<JobRequestScreen> alive(form);
    click(namedButton(form, "createJobButton"));
    // While the insert runs, neither create button starts a second one.
    EXPECT_TRUE(form->isSubmitting());
    EXPECT_FALSE(form->findChild<QPushButton*>("createJobButton")->isEnabled());
    EXPECT_FALSE(form->findChild<QPushButton*>("createAction")->isEnabled());
    EXPECT_TRUE(showsText(form, "Creating..."));
    // This click comes while the first insert is still running; the single stored row shows it
    // started nothing.
    click(form->findChild<QPushButton*>("createAction"));
    ASSERT_TRUE(waitForBar("Job created successfully!"));
    ASSERT_TRUE(waitUntil([&] { return alive.isNull(); }));
    EXPECT_EQ(sql("select count(*) from public.jobs"), "1");
    // One joined string checks title, status, skill order, pay, duration and latitude in a single
    // comparison.
    EXPECT_EQ(sql("select title || '|' || status || '|' || array_to_string(required_skills, ',') || '|' || pay_rate || "
                  "'|' || estimated_duration || '|' || (job_location->>'latitude') from public.jobs"),
              "Fix Kitchen Sink|pending|Repair,Plumbing|12.5|2|-2.5");
    // Back on the dashboard the list reloads: the new job first, pending.
    ASSERT_TRUE(loaded(1));
    EXPECT_EQ(texts(d, "jobTitle"), QStringList{"Fix Kitchen Sink"});
    EXPECT_EQ(texts(d, "statusChip"), QStringList{"PENDING"});
    EXPECT_TRUE(showsText(d, "Location set on map"));
    // With jobs, a further one is still one click away.
    EXPECT_FALSE(button(d, "Create Your First Job"));
    ASSERT_TRUE(namedButton(d, "newJobButton"));
    click(namedButton(d, "newJobButton"));
    settle();
    EXPECT_TRUE(qobject_cast<JobRequestScreen*>(host->nav->currentPage()));
}

TEST_F(EmployerScreens, ARefusedInsertKeepsTheForm) {
    signInAs(*employer);
    // The constraint refuses only this title, so the form's own checks pass and the backend
    // refuses the insert.
    sql("alter table public.jobs add constraint test_refuse check (title <> 'Refused')");
    auto* form = open(new JobRequestScreen);
    form->findChild<QLineEdit*>("titleField")->setText("Refused");
    form->findChild<QPlainTextEdit*>("descriptionField")->setPlainText("Work");
    form->findChild<QLineEdit*>("payRateField")->setText("10");
    form->findChild<QLineEdit*>("durationField")->setText("1");
    form->_onMapTapped({-2.5, 32.9});
    // The first chip is Plumbing, as the selectedSkills check below shows.
    click(form->findChildren<QPushButton*>("skillChip").first());
    click(namedButton(form, "createJobButton"));
    const bool shown = waitForBar("Failed to create job. Please try again.");
    // Dropped before asserting, so a failed wait leaves no constraint for later tests.
    sql("alter table public.jobs drop constraint test_refuse");
    ASSERT_TRUE(shown);
    ASSERT_TRUE(waitUntil([&] { return !form->isSubmitting(); }));
    EXPECT_EQ(host->nav->currentPage(), form);
    EXPECT_EQ(form->findChild<QLineEdit*>("titleField")->text(), "Refused");
    EXPECT_EQ(form->selectedSkills(), QStringList{"Plumbing"});
    EXPECT_TRUE(form->selectedLocation());
    EXPECT_TRUE(namedButton(form, "createJobButton")->isEnabled());
}

TEST_F(EmployerScreens, TrackingFitsBothMarkersAndShowsTheJobsFigures) {
    signInAs(*employer);
    const QString id = addJob(*employer, {"Pipe repair", "assigned", {"Plumbing"}, worker, 5, -2.9167, 32.9167});
    const Job job = runTask(employer->service->getJobsForEmployer(employer->id)).first();
    ASSERT_EQ(job.id, id);
    // The test clock fixes now at 09:02 local time, so a 3-minute trip gives ETA 09:05.
    base::ScopedTestClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 2), Qt::LocalTime));

    // Covers positions arriving after the map is ready, and positions arriving before it is ready,
    // where the fit has to happen once the map becomes ready.
    for (bool mapReadyFirst : {true, false}) {
        SCOPED_TRACE(mapReadyFirst ? "map ready first" : "map ready later");
        // Clearing stored positions makes each pass start with only the job marker.
        sql("delete from public.locations");
        JobTrackingScreen* screen = nullptr;
        if (mapReadyFirst) {
            screen = open(new JobTrackingScreen(job));
            ASSERT_TRUE(waitUntil([&] { return screen->mapView()->isReady(); }));
            EXPECT_TRUE(showsText(screen, "Calculating..."));
        } else {
            screen = new JobTrackingScreen(job, host.get());  // not shown: the map is not ready
        }
        ASSERT_TRUE(screen->hasLocationSubscription());
        ASSERT_TRUE(screen->updateTimer() && screen->updateTimer()->isActive());
        // The refresh timer runs every 30000 ms.
        EXPECT_EQ(screen->updateTimer()->interval(), 30000);
        EXPECT_EQ(screen->mapView()->markers().size(), 1);
        // The employee reports a position 1234 m north of the job.
        UserLocationData at;
        // Adding 1234 / 111194.93 to the latitude is the 1234 m northward offset. It shows as 1.2
        // km and 3 min.
        at.latitude = -2.9167 + 1234.0 / 111194.93;
        at.longitude = 32.9167;
        at.timestamp = QDateTime::currentDateTime();
        runTask(worker->service->updateEmployeeLocation(worker->id, at));
        ASSERT_TRUE(waitUntil([&] { return screen->mapView()->markers().size() == 2; }));
        const map::Marker employee = screen->mapView()->markers().last();
        EXPECT_EQ(employee.id, "employee_location");
        EXPECT_EQ(employee.hue, 240);
        EXPECT_EQ(employee.infoSnippet, "Wanjiru Worker");
        // Without a visible map the camera does not move. The screen is detached from the host and
        // pushed as a page, and the fit is checked once the map is ready.
        if (!mapReadyFirst) {
            EXPECT_FALSE(screen->mapView()->isAnimating());
            screen->setParent(nullptr);
            (void)host->nav->push(screen, "/tracking");
            ASSERT_TRUE(waitUntil([&] { return screen->mapView()->isReady(); }));
        }
        // The bounds span both markers: the employee, to the north, sets the northeast latitude,
        // and the job sets the southwest.
        const map::LatLngBounds bounds = JobTrackingScreen::_calculateBounds(screen->mapView()->markers());
        EXPECT_NEAR(bounds.northeast.latitude, at.latitude, 1e-9);
        EXPECT_NEAR(bounds.southwest.latitude, -2.9167, 1e-9);
        // The target camera must equal the one that fits those bounds into the map's size with
        // padding 100.
        const map::CameraPosition fit = map::cameraForBounds(bounds, screen->mapView()->size(), 100);
        EXPECT_NEAR(screen->mapView()->targetCamera().zoom, fit.zoom, 1e-9);
        EXPECT_NEAR(screen->mapView()->targetCamera().target.latitude, fit.target.latitude, 1e-9);
        ASSERT_TRUE(waitUntil([&] { return showsText(screen, "ETA: 09:05"); }));
        QStringList chips;
        for (QLabel* l : screen->findChildren<QLabel*>("infoChipText"))
            if (l->isVisibleTo(screen)) chips << l->text();
        EXPECT_EQ(chips, (QStringList{"1.2 km", "3 min", "ETA: 09:05"}));
        EXPECT_TRUE(namedButton(screen, "contactEmployeeButton"));
        host->nav->pop();
        settle();
    }
}

TEST_F(EmployerScreens, TrackingFollowsThePositionOnlyWhileTheJobIsUnderWay) {
    signInAs(*employer);
    struct Case {
        QString status;
        bool withEmployee;
        bool follows;
        bool contact;
        QString chip;
    };
    // The pending job with no employee neither follows a position nor offers contact. The
    // completed job offers contact but does not follow. Only the assigned job subscribes and runs
    // the timer.
    const QList<Case> cases = {
        {"pending", false, false, false, "Waiting for assignment"},
        {"completed", true, false, true, "Calculating..."},
        {"assigned", true, true, true, "Calculating..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        sql("delete from public.jobs");
        JobRow row{"Paint the fence", c.status, {"Painting"}};
        row.employee = c.withEmployee ? worker : nullptr;
        addJob(*employer, row);
        const Job job = runTask(employer->service->getJobsForEmployer(employer->id)).first();
        auto* screen = open(new JobTrackingScreen(job));
        EXPECT_EQ(screen->hasLocationSubscription(), c.follows);
        EXPECT_EQ(screen->updateTimer() != nullptr, c.follows);
        EXPECT_EQ(namedButton(screen, "contactEmployeeButton") != nullptr, c.contact);
        EXPECT_EQ(screen->mapView()->markers().size(), 1);
        // The job marker uses hue 0, unlike the employee marker's 240.
        EXPECT_EQ(screen->mapView()->markers().first().hue, 0);
        EXPECT_TRUE(showsText(screen, c.chip));
        EXPECT_TRUE(showsText(screen, c.withEmployee ? "Wanjiru Worker" : "Unassigned"));
        EXPECT_TRUE(showsText(screen, "$12.50/hr"));
        EXPECT_TRUE(showsText(screen, "2.0 hrs"));
        // Refresh before any position does nothing.
        click(screen->findChild<QToolButton*>("refreshButton"));
        EXPECT_EQ(screen->mapView()->markers().size(), 1);
        host->nav->pop();
        settle();
    }
}

TEST_F(EmployerScreens, TrackingEndsWithTheScreenAndTheContactSheetAnswers) {
    signInAs(*employer);
    addJob(*employer, {"Pipe repair", "inProgress", {"Plumbing"}, worker});
    EmployerDashboard* d = openDashboard();
    ASSERT_TRUE(loaded(1));
    ASSERT_TRUE(button(d, "Track"));
    click(button(d, "Track"));
    settle();
    // The QPointer shows the screen destroyed after the pop, which ends its subscription with it.
    QPointer<JobTrackingScreen> screen = qobject_cast<JobTrackingScreen*>(host->nav->currentPage());
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->hasLocationSubscription());
    click(namedButton(screen, "contactEmployeeButton"));
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }));
    EXPECT_TRUE(showsText(ui::activeModal(), "Assigned to: Pipe repair"));
    EXPECT_TRUE(showsText(ui::activeModal(), "Wanjiru Worker"));
    // Call only shows a placeholder message.
    ASSERT_TRUE(answerDialog("Call"));
    EXPECT_TRUE(waitForBar("Call functionality would be implemented here"));
    host->nav->pop();
    EXPECT_TRUE(waitUntil([&] { return screen.isNull(); }));
    EXPECT_EQ(host->nav->currentPage(), d);
}

} // namespace

// Status steps reach an open tracking screen in two ways: through the shared provider's reload of
// the employer's jobs, and through the screen's own refresh.
TEST_F(EmployerScreens, TrackingStatusFollowsTheJob) {
    signInAs(*employer);
    const QString id = addJob(*employer, {"Pipe repair", "assigned", {"Plumbing"}, worker});
    const Job job = runTask(employer->service->getJobsForEmployer(employer->id)).first();
    auto* screen = open(new JobTrackingScreen(job));
    auto chipText = [&] {
        QStringList out;
        for (QLabel* l : screen->findChildren<QLabel*>("statusChip"))
            if (l->isVisibleTo(screen)) out << l->text();
        return out.join("|");
    };
    EXPECT_EQ(chipText(), "ASSIGNED");

    // The employee starts: the dashboards' reload carries the step to the screen.
    runTask(worker->service->updateJobStatus(id, JobStatus::inProgress));
    // The screen picks up the step from this reload of the shared provider.
    runTask(JobProvider::of(host.get())->loadJobsForEmployer(employer->id));
    settle();
    EXPECT_EQ(chipText(), "INPROGRESS");
    EXPECT_TRUE(screen->hasLocationSubscription());

    // The employee completes; "Refresh" reads the job again and the live position ends.
    runTask(worker->service->updateJobStatus(id, JobStatus::completed));
    click(screen->findChild<QToolButton*>("refreshButton"));
    ASSERT_TRUE(waitUntil([&] { return chipText() == "COMPLETED"; })) << chipText().toStdString();
    // Once the job is completed the screen drops its subscription and its timer, the same as a
    // completed job opened fresh.
    EXPECT_FALSE(screen->hasLocationSubscription());
    EXPECT_EQ(screen->updateTimer(), nullptr);
    // Refreshing leaves the message bar empty.
    EXPECT_EQ(bar(), "");
}
