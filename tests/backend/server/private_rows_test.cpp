// Rows that hold one member's private details, read by each kind of account
// through the REST grammar: what comes back, and what never does.

#include "test_data.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// An employee's phone, address and live position reach nobody but the
// employee; the jobs screens of employers and management get the rest.
TEST(PrivateRows, EmployeesDetailsReachOnlyTheEmployeeAndTheJobsScreensColumnsOnlyStaff) {
    auto& db = LocalBackend::instance();
    db.resetData();
    const TestUser student = signUp("student@example.org", "Stu", "student");
    const TestUser community = signUp("community@example.org", "Com", "community");
    const TestUser employee = signUp("employee@example.org", "Emp", "employee");
    const TestUser colleague = signUp("colleague@example.org", "Col", "employee");
    const TestUser employer = signUp("employer@example.org", "Boss", "employer");
    const TestUser management = signUp("management@example.org", "Mgmt", "management");
    db.sql(QStringLiteral(
               "insert into public.employees (user_id, employee_id, job_title, department, status, skills, "
               "current_location, phone_number, address) values "
               "('%1', 'EMP-1', 'Technician', 'Operations', 'online', '{Plumbing}', "
               "'{\"latitude\": -1.29, \"longitude\": 36.82}', '+254700000001', '1 Secret Lane'), "
               "('%2', 'EMP-2', 'Technician', 'Operations', 'online', '{}', "
               "'{\"latitude\": -1.30, \"longitude\": 36.80}', '+254700000002', '2 Hidden Road')")
               .arg(employee.id, colleague.id));

    auto rows = [](const TestUser& who, const QString& path) {
        const HttpReply reply = httpCall("GET", "/rest/v1/" + path, {}, bearer(who.accessToken));
        EXPECT_EQ(reply.status, 200) << path.toStdString() << ": " << reply.body.constData();
        return reply.json().toArray();
    };
    const QString full = QStringLiteral("employees?select=*");
    const QString directory = QStringLiteral("employee_directory?select=*&status=eq.online&order=employee_id");

    // Members without a stake read nothing of either.
    for (const TestUser* outsider : {&student, &community}) {
        EXPECT_TRUE(rows(*outsider, full).isEmpty());
        EXPECT_TRUE(rows(*outsider, QStringLiteral("employees?select=phone_number,address,current_location")).isEmpty());
        EXPECT_TRUE(rows(*outsider, directory).isEmpty());
    }

    // An employee reads their own row, in full, and nobody else's.
    const QJsonArray own = rows(employee, full);
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own[0].toObject()["phone_number"].toString(), "+254700000001");
    EXPECT_EQ(own[0].toObject()["address"].toString(), "1 Secret Lane");
    EXPECT_TRUE(own[0].toObject()["current_location"].isObject());
    EXPECT_TRUE(rows(employee, directory).isEmpty());

    // Employers and management see every online employee, without the private columns.
    for (const TestUser* staff : {&employer, &management}) {
        EXPECT_TRUE(rows(*staff, full).isEmpty());
        const QJsonArray listed = rows(*staff, directory);
        ASSERT_EQ(listed.size(), 2);
        const QJsonObject first = listed[0].toObject();
        EXPECT_EQ(first["employee_id"].toString(), "EMP-1");
        EXPECT_EQ(first["job_title"].toString(), "Technician");
        EXPECT_EQ(first["skills"].toArray(), QJsonArray{"Plumbing"});
        for (const char* secret : {"phone_number", "address", "current_location"})
            EXPECT_FALSE(first.contains(secret)) << secret;
        // Asking for a private column by name is an error, not a leak.
        const HttpReply named = httpCall("GET", "/rest/v1/employee_directory?select=phone_number", {},
                                         bearer(staff->accessToken));
        EXPECT_EQ(named.status, 400) << named.body.constData();
    }
    // An offline employee leaves the directory.
    db.sql(QStringLiteral("update public.employees set status = 'offline' where user_id = '%1'").arg(colleague.id));
    EXPECT_EQ(rows(employer, directory).size(), 1);
    // Nothing for a caller without an account.
    EXPECT_EQ(httpCall("GET", "/rest/v1/employee_directory?select=*").status, 401);
    EXPECT_EQ(httpCall("GET", "/rest/v1/employees?select=*").json().toArray().size(), 0);
}

} // namespace
