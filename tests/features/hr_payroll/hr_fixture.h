/*
 * Sets up the jobs screens' tests against the local backend. Once per suite, HrScreens resets the
 * data and the process-wide client, then signs up an employer and two employees, each through a
 * client of its own. Each employee gets both profile metadata and an employees row with the same
 * skills. Before every test the jobs and locations are emptied, all employees are set offline and
 * a fresh TestHost is put on screen. signInAs then moves the shared client to the account a test
 * needs. Tests seed jobs with addJob and check results through sql, the message bar and the button
 * finders.
 */
#pragma once
// The jobs screens against the local backend: a root view of our own that
// provides the app-wide state objects and a navigator, the process-wide
// backend client signed in as the user under test, and further users who
// act through their own clients (an employee publishing positions, a rival
// taking a job first).

#include "backend/fixture/local_backend.h"
#include "core/api/supabase_manager.h"
#include "core/providers/employee_provider.h"
#include "core/providers/job_provider.h"
#include "core/providers/location_provider.h"
#include "core/screens/auth/auth_provider.h"
#include "core/services/jobs_fixture.h"
#include "core/services/jobs_supabase_service.h"
#include "core/widgets/widget_test_helpers.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "support/run_task.h"

#include <QDialog>
#include <QJsonArray>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace hr_testing {

using jobs_testing::Account;
using jobs_testing::kPassword;
using jobs_testing::lit;
using jobs_testing::sqlArray;
using testing_support::LocalBackend;
using testing_support::runTask;
using testing_support::waitUntil;

// Runs one statement on the local backend and returns its result as text, which addJob and
// employeeStatus use to read a single value back.
inline QString sql(const QString& statement) { return LocalBackend::instance().sql(statement); }

// The root view of the tests: the state objects, made at their first
// lookup, and a navigator whose root page is empty.
class TestHost : public QWidget, public AppStateHost {
public:
    // The navigator fills the host with no margins, so a size set on the host is the size the
    // pushed page gets; pushed screens sit above a blank root page.
    TestHost() {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new ui::Navigator(this);
        nav->setRootBuilder([] { return new QWidget; });
        layout->addWidget(nav);
    }
    // Each provider is created on first request with the host as parent, so it is destroyed with
    // the host; since each test builds a new host, no provider state carries over between tests.
    AuthProvider* authProvider() override {
        if (!m_auth) m_auth = new AuthProvider(this);
        return m_auth;
    }
    EmployeeProvider* employeeProvider() override {
        if (!m_employees) m_employees = new EmployeeProvider(this);
        return m_employees;
    }
    JobProvider* jobProvider() override {
        if (!m_jobs) m_jobs = new JobProvider(this);
        return m_jobs;
    }
    LocationProvider* locationProvider() override {
        // Unlike the other providers, this one is handed the process-wide jobs service instance
        // rather than an account's own service.
        if (!m_location) m_location = new LocationProvider(jobs::SupabaseService::instance(), this);
        return m_location;
    }
    ui::Navigator* nav;

private:
    AuthProvider* m_auth = nullptr;
    EmployeeProvider* m_employees = nullptr;
    JobProvider* m_jobs = nullptr;
    LocationProvider* m_location = nullptr;
};

// A user with their own client; `metadata` joins full_name and role.
inline Account signUpUser(const QString& name, const QString& role, QJsonObject metadata = {}) {
    // The account gets its own client, so this sign-up does not touch the session of the
    // process-wide client.
    Account a;
    a.client = jobs_testing::makeClient();
    // The email comes from the name plus a random suffix: "Asha Employer" becomes asha.employer.
    // followed by 10 hex digits at example.org, so repeated runs never reuse an address.
    a.email = name.toLower().replace(QLatin1Char(' '), QLatin1Char('.')) + QLatin1Char('.') +
              QUuid::createUuid().toString(QUuid::Id128).left(10) + QStringLiteral("@example.org");
    // A non-empty name or role replaces any key of that name already in metadata; empty ones are
    // left out.
    if (!name.isEmpty()) metadata.insert(QStringLiteral("full_name"), name);
    if (!role.isEmpty()) metadata.insert(QStringLiteral("role"), role);
    const supa::AuthResponse r = runTask(a.client->auth().signUp(a.email, kPassword, metadata));
    // The user id comes from the session, so a sign-up without one cannot go on.
    if (!r.session) throw std::runtime_error("sign-up returned no session");
    a.id = r.session->user.id;
    // The service gets the raw client pointer, so the account's client must outlive its service.
    a.service = std::make_unique<jobs::SupabaseService>(a.client.get());
    return a;
}

// The metadata of an employee: the profile the dashboard reads.
inline QJsonObject employeeMetadata(const QString& staffNumber, const QStringList& skills) {
    // Only the staff number and skills vary; the title, department and rate match what
    // addEmployeeRow writes, so the profile and the table row describe the same employee.
    return {{QStringLiteral("employeeProfile"),
             QJsonObject{{QStringLiteral("employeeId"), staffNumber},
                         {QStringLiteral("jobTitle"), QStringLiteral("Technician")},
                         {QStringLiteral("department"), QStringLiteral("Operations")},
                         {QStringLiteral("hourlyRate"), 25},
                         {QStringLiteral("hireDate"), QStringLiteral("2024-03-04 00:00:00.000")},
                         {QStringLiteral("skills"), QJsonArray::fromStringList(skills)},
                         {QStringLiteral("status"), QStringLiteral("offline")}}}};
}

inline void addEmployeeRow(const Account& a, const QString& staffNumber, const QStringList& skills,
                           const QString& status = QStringLiteral("offline")) {
    // Writes the table row that backend queries see, alongside employeeMetadata; the staff number
    // and skills go through lit and sqlArray, while status is put between quotes as given.
    sql(QStringLiteral("insert into public.employees (user_id, employee_id, job_title, department, hourly_rate, status, "
                       "skills, hire_date) values ('%1', %2, 'Technician', 'Operations', 25, '%3', %4, '2024-03-04')")
            .arg(a.id, lit(staffNumber), status, sqlArray(skills)));
}

// The defaults describe a pending Plumbing job with no employee, created just now at a fixed map
// point; employee, when set, must point at an account that outlives the call.
struct JobRow {
    QString title;
    QString status = QStringLiteral("pending");
    QStringList skills = {QStringLiteral("Plumbing")};
    const Account* employee = nullptr;
    // Subtracted from the backend's local time to give created_at, so 90 makes a job ninety
    // minutes old.
    int createdMinutesAgo = 0;
    double latitude = -2.9167;
    double longitude = 32.9167;
};

inline QString addJob(const Account& employer, const JobRow& row) {
    // With an employee the job is written as assigned: the id is quoted, employee_name gets a
    // fixed name and assigned_at the current time; without one, all three are SQL null.
    const QString employee = row.employee ? QStringLiteral("'%1'").arg(row.employee->id) : QStringLiteral("null");
    const QString name = row.employee ? QStringLiteral("'Wanjiru Worker'") : QStringLiteral("null");
    // The .arg calls fill placeholders lowest first: the five-string call takes %1 to %5, then
    // each later call takes the next one, up to %10. Coordinates are printed with six decimals, so
    // -2.9167 becomes -2.916700. The text returned is the new job's id.
    return sql(QStringLiteral("insert into public.jobs (employer_id, employee_id, employee_name, title, description, "
                              "required_skills, job_location, status, pay_rate, estimated_duration, created_at, assigned_at) "
                              "values ('%1', %2, %3, %4, 'Fix the pipes', %5, jsonb_build_object('latitude', %6::float8, "
                              "'longitude', %7::float8, 'timestamp', '2026-02-03T10:00:00'), '%8', 12.5, 2, localtimestamp - "
                              "interval '%9 minutes', %10) returning id")
                   .arg(employer.id, employee, name, lit(row.title), sqlArray(row.skills))
                   .arg(row.latitude, 0, 'f', 6)
                   .arg(row.longitude, 0, 'f', 6)
                   .arg(row.status)
                   .arg(row.createdMinutesAgo)
                   .arg(row.employee ? QStringLiteral("localtimestamp") : QStringLiteral("null")));
}

class HrScreens : public ::testing::Test {
protected:
    // The flavour is installed and the data reset before the shared client is rebuilt, and the
    // client is initialised before any sign-up; the accounts are then shared by every test in the
    // suite.
    static void SetUpTestSuite() {
        testing_support::installFlavour({Feature::hrAndPayroll});
        auto& backend = LocalBackend::instance();
        backend.resetData();
        SupabaseManager::resetForTests();
        runTask(SupabaseManager::instance().initializeForTests(backend.url(), backend.anonKey()));
        employer = new Account(signUpUser(QStringLiteral("Asha Employer"), QStringLiteral("employer")));
        const QStringList skills{QStringLiteral("Plumbing"), QStringLiteral("Electrical")};
        worker = new Account(signUpUser(QStringLiteral("Wanjiru Worker"), QStringLiteral("employee"),
                                        employeeMetadata(QStringLiteral("EMP-001"), skills)));
        addEmployeeRow(*worker, QStringLiteral("EMP-001"), skills);
        rival = new Account(signUpUser(QStringLiteral("Juma Rival"), QStringLiteral("employee"),
                                       employeeMetadata(QStringLiteral("EMP-002"), skills)));
        addEmployeeRow(*rival, QStringLiteral("EMP-002"), skills);
    }
    static void TearDownTestSuite() {
        runTask(SupabaseManager::instance().client().auth().signOut());
        SupabaseManager::resetForTests();
        for (Account* a : {employer, worker, rival}) delete a;
        employer = worker = rival = nullptr;
    }
    void SetUp() override {
        // Every test starts from the same backend state, whatever earlier tests created or
        // changed.
        sql(QStringLiteral("delete from public.locations; delete from public.jobs; "
                           "update public.employees set status = 'offline', current_location = null"));
        host = std::make_unique<TestHost>();
        host->resize(900, 1000);
        host->show();
    }
    void TearDown() override {
        // The modal is rejected and the bar cleared while the host still exists; settle then lets
        // deferred deletions and queued events run before the next test.
        if (QDialog* d = ui::activeModal()) d->reject();
        if (host) ui::MessageBarHost::of(host.get())->clear();
        host.reset();
        testing_support::settle();
    }

    static void signInAs(const Account& account) {
        // Changes the session of the process-wide client that the screens use, then lets queued
        // work run before the test goes on.
        runTask(SupabaseManager::instance().client().auth().signInWithPassword(account.email, kPassword));
        testing_support::settle();
    }

    // Pushes `screen` and lets its first frame and loads happen.
    template <typename T>
    T* open(T* screen) {
        (void)host->nav->push(screen, QStringLiteral("/screen"));
        testing_support::settle();
        return screen;
    }

    QString bar() const { return ui::MessageBarHost::of(host.get())->currentText(); }
    // Waits for the bar, then clears it so the next one shows at once.
    bool waitForBar(const QString& text) {
        // Returns false if the text does not appear within waitUntil's default wait, and leaves
        // the bar as it is.
        const bool shown = waitUntil([&] { return bar() == text; });
        if (shown) ui::MessageBarHost::of(host.get())->clear();
        return shown;
    }

    static QPushButton* button(const QWidget* root, const QString& text) {
        // Returns the first button with exactly this label that is visible within root, or null;
        // isVisibleTo skips buttons hidden inside the root.
        for (QPushButton* b : root->findChildren<QPushButton*>())
            if (b->text() == text && b->isVisibleTo(root)) return b;
        return nullptr;
    }
    static QPushButton* namedButton(const QWidget* root, const QString& name) {
        for (QPushButton* b : root->findChildren<QPushButton*>(name))
            if (b->isVisibleTo(root)) return b;
        return nullptr;
    }
    // Presses the button labelled `text` in the open dialog.
    static bool answerDialog(const QString& text) {
        // Fails when no modal appears in time, or when the modal has no visible button with this
        // label.
        if (!waitUntil([] { return ui::activeModal() != nullptr; })) return false;
        QPushButton* b = button(ui::activeModal(), text);
        if (!b) return false;
        testing_support::click(b);
        return true;
    }

    static QString employeeStatus(const Account& a) {
        // Reads the stored status straight from the table rather than from anything a screen
        // shows.
        return sql(QStringLiteral("select status from public.employees where user_id = '%1'").arg(a.id));
    }

    std::unique_ptr<TestHost> host;
    // Created in SetUpTestSuite and freed in TearDownTestSuite; the suite owns them.
    static inline Account* employer = nullptr;
    static inline Account* worker = nullptr;  // Plumbing, Electrical
    static inline Account* rival = nullptr;   // Plumbing, Electrical
};

} // namespace hr_testing
