/*
 * Builds the shared world for the jobs tests against the local backend. Once per suite it resets
 * the backend's data and signs up two employers and two employees, each with its own client and
 * service, and gives the employees profile rows. Before each test, SetUp deletes all locations and
 * jobs and puts every employee offline with no position. Tests seed rows through direct SQL with
 * addJob and addEmployee, read single columns back with jobColumn, and act through each account's
 * service or raw client, so the backend's rules for that user apply. startNow lets two accounts'
 * calls run at once, and unreachableClient gives a client whose every request fails.
 */
#pragma once
// Shared set-up of the jobs tests against the local backend: two employers
// and two employees, each with their own client (so several users act at
// once) and a jobs data access over it.

#include "backend/fixture/local_backend.h"
#include "core/services/jobs_supabase_service.h"
#include "platform/supabase/supabase_client.h"
#include "support/run_task.h"

#include <QJsonArray>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace jobs_testing {

using testing_support::LocalBackend;
using testing_support::runTask;
using testing_support::waitUntil;

// Every account shares this password; the email is what keeps each account unique.
inline const QString kPassword = QStringLiteral("Jobs-pass 42!");

// service is built over client.get(). Declaring client first means it is destroyed after service.
struct Account {
    std::unique_ptr<supa::SupabaseClient> client;
    std::unique_ptr<jobs::SupabaseService> service;
    QString id;
    QString email;
};

// An empty url means the local backend's own. No session is persisted, so each sign-in stays with
// its own client, and each request is bounded at five seconds.
inline std::unique_ptr<supa::SupabaseClient> makeClient(const QString& url = {}) {
    auto& backend = LocalBackend::instance();
    supa::ClientOptions o;
    o.url = url.isEmpty() ? backend.url() : url;
    o.anonKey = backend.anonKey();
    o.persistSession = false;
    o.requestTimeout = std::chrono::seconds(5);
    return std::make_unique<supa::SupabaseClient>(o);
}

inline Account signUp(const QString& name, const QString& role) {
    Account a;
    a.client = makeClient();
    // For example, a name like Some Name becomes some.name. followed by ten characters of a fresh
    // uuid and the domain; the random part lets repeated runs sign up without clashing emails.
    a.email = name.toLower().replace(QLatin1Char(' '), QLatin1Char('.')) + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128).left(10) + QStringLiteral("@example.org");
    const supa::AuthResponse r = runTask(a.client->auth().signUp(
        a.email, kPassword, QJsonObject{{QStringLiteral("full_name"), name}, {QStringLiteral("role"), role}}));
    // Throws when sign-up returns no session, because without one the account has no user id to
    // use.
    if (!r.session) throw std::runtime_error("sign-up returned no session");
    a.id = r.session->user.id;
    a.service = std::make_unique<jobs::SupabaseService>(a.client.get());
    return a;
}

// A text as an SQL literal that no content can break out of.
inline QString lit(const QString& text) { return QStringLiteral("$v$") + text + QStringLiteral("$v$"); }

// For example, a,b becomes array[$v$a,b$v$]::text[]. The cast gives even an empty list the
// text-array type.
inline QString sqlArray(const QStringList& texts) {
    QStringList items;
    for (const QString& t : texts) items << lit(t);
    return QStringLiteral("array[") + items.join(QLatin1Char(',')) + QStringLiteral("]::text[]");
}

class JobsBackend : public ::testing::Test {
protected:
    // Runs once per suite. Data is reset before the sign-ups, and the employees' profiles start
    // offline; SetUp puts every employee offline again before each test.
    static void SetUpTestSuite() {
        LocalBackend::instance().resetData();
        employerA = new Account(signUp(QStringLiteral("Asha Employer"), QStringLiteral("employer")));
        employerB = new Account(signUp(QStringLiteral("Baraka Employer"), QStringLiteral("employer")));
        worker1 = new Account(signUp(QStringLiteral("Wanjiru Worker"), QStringLiteral("employee")));
        worker2 = new Account(signUp(QStringLiteral("Juma Worker"), QStringLiteral("employee")));
        addEmployee(*worker1, {QStringLiteral("Plumbing"), QStringLiteral("Electrical Wiring")});
        addEmployee(*worker2, {QStringLiteral("Plumbing")});
    }
    static void TearDownTestSuite() {
        // Nulled after deleting, so a later suite's SetUpTestSuite starts again from nothing.
        for (Account* a : {employerA, employerB, worker1, worker2}) delete a;
        employerA = employerB = worker1 = worker2 = nullptr;
    }
    // Runs before each test, and is also called by hand in the race test. Accounts and profiles
    // are kept; only jobs, locations and employee status and position are reset.
    void SetUp() override {
        sql(QStringLiteral("delete from public.locations; delete from public.jobs; "
                           "update public.employees set status = 'offline', current_location = null"));
    }

    static QString sql(const QString& statement) { return LocalBackend::instance().sql(statement); }

    static void addEmployee(const Account& a, const QStringList& skills, const QString& status = QStringLiteral("offline")) {
        // employee_id is EMP- plus the first four characters of the user id, quoted through lit;
        // skills go in through sqlArray.
        sql(QStringLiteral("insert into public.employees (user_id, employee_id, job_title, department, hourly_rate, "
                           "status, skills, hire_date) values ('%1', %2, 'Technician', 'Operations', 18.5, '%3', %4, "
                           "'2024-03-04')")
                .arg(a.id, lit(QStringLiteral("EMP-") + a.id.left(4)), status, sqlArray(skills)));
    }

    // A job of `employer`, stored directly; `createdMinutesAgo` orders them.
    static QString addJob(const Account& employer, const QString& title, const QStringList& skills,
                          const QString& status = QStringLiteral("pending"), const Account* employee = nullptr,
                          int createdMinutesAgo = 0) {
        // With no employee the column gets SQL null. created_at is local time minus the given
        // minutes, so 60 is older than 1. The backend chooses the id and returns it.
        return sql(QStringLiteral("insert into public.jobs (employer_id, employee_id, title, description, "
                                  "required_skills, job_location, status, created_at) values ('%1', %2, %3, 'Work', %4, "
                                  "'{\"latitude\":-1.29,\"longitude\":36.82,\"timestamp\":\"2026-02-03T10:00:00\"}', "
                                  "'%5', localtimestamp - interval '%6 minutes') returning id")
                       .arg(employer.id, employee ? QStringLiteral("'%1'").arg(employee->id) : QStringLiteral("null"),
                            lit(title), sqlArray(skills), status, QString::number(createdMinutesAgo)));
    }

    static QString jobColumn(const QString& jobId, const QString& column) {
        // The value is cast to text and null becomes <null>, so a null column can be told apart
        // from an empty one. The column name is pasted in unquoted, so only fixed names belong
        // there.
        return sql(QStringLiteral("select coalesce(%1::text, '<null>') from public.jobs where id = '%2'").arg(column, jobId));
    }

    static UserLocationData position(double latitude, double longitude) {
        UserLocationData location;
        location.latitude = latitude;
        location.longitude = longitude;
        // Stamped with the current local time.
        location.timestamp = QDateTime::currentDateTime();
        return location;
    }

    // Only built, never stored. The employer may name another account, which is how the tests
    // forge a create.
    static Job newJob(const Account& employer, const QString& title) {
        Job job;
        job.employerId = employer.id;
        job.title = title;
        job.description = QStringLiteral("Fix it");
        job.requiredSkills = {QStringLiteral("Plumbing")};
        job.jobLocation = position(-1.29, 36.82);
        job.estimatedDuration = 2;
        job.payRate = 15;
        job.createdAt = QDateTime::currentDateTime();
        return job;
    }

    // Keeps the list's order, so tests can check the ordering.
    static QStringList titles(const QList<Job>& list) {
        QStringList out;
        for (const Job& j : list) out << j.title;
        return out;
    }

    // Raw pointers owned by the suite: created in SetUpTestSuite and deleted in TearDownTestSuite.
    static inline Account* employerA = nullptr;
    static inline Account* employerB = nullptr;
    static inline Account* worker1 = nullptr;  // skills Plumbing, Electrical Wiring
    static inline Account* worker2 = nullptr;  // skills Plumbing
};

// A task started now whose outcome is looked at later (two users racing).
struct Outcome {
    // Set last, after ok or error, so seeing done means the result is final.
    bool done = false;
    bool ok = false;
    QString error;
};

// The outcome is shared with the coroutine, so it stays alive however long the call takes. Only
// std::exception is caught, and its message lands in error.
inline std::shared_ptr<Outcome> startNow(QCoro::Task<void>&& task) {
    auto outcome = std::make_shared<Outcome>();
    [](QCoro::Task<void> t, std::shared_ptr<Outcome> o) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
            o->ok = true;
        } catch (const std::exception& e) {
            o->error = QString::fromStdString(e.what());
        }
        o->done = true;
    }(std::move(task), outcome);
    return outcome;
}

// A client whose backend does not answer: nothing listens on the port.
inline std::unique_ptr<supa::SupabaseClient> unreachableClient() {
    // Drives the services' error paths: every call through this client fails on the network.
    return makeClient(QStringLiteral("http://127.0.0.1:9"));
}

} // namespace jobs_testing
