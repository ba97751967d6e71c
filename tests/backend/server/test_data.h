/*
 * seedTestData builds the fixture in a fixed order. It wipes the local backend, creates two
 * accounts through the auth sign-up route with signUp, then writes every other row in one SQL
 * batch that refers to those accounts by the ids sign-up returned. TestData gives the tests both
 * users, the project ids and the odd project name they look up. enc percent-encodes values for
 * query strings that tests build by hand.
 */
#pragma once
// A small fixed data set for the REST tests: two signed-up users with
// profiles, five projects, donations, posts, a course catalogue and search
// texts that carry the characters filter syntax uses.

#include "http_client.h"

#include <QJsonObject>

namespace testing_support {

// An account as the sign-up reply reports it: the user id and the access token returned with the
// session.
struct TestUser {
    QString id;
    QString accessToken;
};

// Sends one sign-up request with a fixed password and puts the name and role in the user metadata,
// then reads user.id and access_token from the returned session. If the reply lacks them, both
// fields come back empty, because QJsonValue::toString gives an empty string for missing keys.
inline TestUser signUp(const QString& email, const QString& fullName, const QString& role = QStringLiteral("student")) {
    const QByteArray body = QJsonDocument(QJsonObject{{"email", email},
                                                      {"password", "secret-pass"},
                                                      {"data", QJsonObject{{"full_name", fullName}, {"role", role}}}})
                                .toJson(QJsonDocument::Compact);
    const QJsonObject session = httpCall("POST", "/auth/v1/signup", body).json().toObject();
    return {session["user"].toObject()["id"].toString(), session["access_token"].toString()};
}

struct TestData {
    TestUser ada;
    TestUser bob;
    // These ids and weirdName repeat literals in the seeding SQL below, so a change to a row there
    // needs the matching change here.
    static constexpr const char* solar = "00000000-0000-0000-0000-000000000001";
    static constexpr const char* water = "00000000-0000-0000-0000-000000000002";
    static constexpr const char* drone = "00000000-0000-0000-0000-000000000003";
    static constexpr const char* secret = "00000000-0000-0000-0000-000000000004";
    static constexpr const char* weird = "00000000-0000-0000-0000-000000000005";
    // The C++ escapes give the same text as the SQL literal of the fifth project: a comma,
    // parentheses, double quotes, one backslash, an asterisk, a percent sign and a plus.
    static constexpr const char* weirdName = "Weird, (name) \"q\" \\ * % +";
};

inline TestData seedTestData() {
    auto& db = LocalBackend::instance();
    // The reset runs before the sign-ups, so the accounts they create are not wiped by it.
    db.resetData();
    TestData data;
    data.ada = signUp("ada@example.org", "Ada");
    data.bob = signUp("bob@example.org", "Bob");
    const QString a = data.ada.id;
    const QString b = data.bob.id;
    // The user ids exist only after sign-up, so arg puts Ada's id in place of %1 and Bob's in
    // place of %2 throughout the batch. The batch includes edge rows: a private project, a null
    // tag list, a null status and funding goal, a null caption, an inactive framework, a course
    // with no framework and a donation dated before 2026.
    db.sql(QStringLiteral(R"SQL(
insert into profiles (id, full_name, username) values ('%1', 'Ada', 'ada'), ('%2', 'Bob', 'bob');
insert into projects (id, project_name, project_description, project_category, difficulty_level, project_status,
                      is_public, created_at, tags, funding_goal, current_funding, creator_id) values
 ('00000000-0000-0000-0000-000000000001', 'Solar Kit', 'd', 'energy', 'Beginner', 'active', true, '2026-01-03', '{solar,kids}', 500, 250, '%1'),
 ('00000000-0000-0000-0000-000000000002', 'Water Filter', 'd', 'water', 'Intermediate', 'planning', true, '2026-01-02', '{water}', 1000, 0, '%1'),
 ('00000000-0000-0000-0000-000000000003', 'Drone', 'd', 'robotics', 'Advanced', 'completed', true, '2026-01-01', null, 0, 0, '%2'),
 ('00000000-0000-0000-0000-000000000004', 'Secret Lab', 'd', 'robotics', 'Advanced', 'active', false, '2026-01-04', '{lab}', 200, 0, '%1'),
 ('00000000-0000-0000-0000-000000000005', 'Weird, (name) "q" \ * % +', 'd', 'misc', 'Beginner', null, true, '2025-12-31', '{"a,b"}', null, 0, '%2');
insert into project_donors (project_id, donor_id, donation_amount, created_at) values
 ('00000000-0000-0000-0000-000000000001', '%2', 100, '2026-01-05'),
 ('00000000-0000-0000-0000-000000000001', '%1', 50, '2026-01-06'),
 ('00000000-0000-0000-0000-000000000002', '%2', 20, '2025-11-01');
insert into posts (post_id, user_id, caption, created_at) values
 ('00000000-0000-0000-0000-0000000000a1', '%1', 'hello', '2026-02-01'),
 ('00000000-0000-0000-0000-0000000000a2', '%2', 'world', '2026-02-02'),
 ('00000000-0000-0000-0000-0000000000a3', '%1', null, '2026-02-03');
insert into competition_frameworks (id, name, code, is_active) values
 ('00000000-0000-0000-0000-0000000000f1', 'World Robot', 'WRO', true),
 ('00000000-0000-0000-0000-0000000000f2', 'First League', 'FLL', false);
insert into courses (id, title, framework_id, created_by) values
 ('00000000-0000-0000-0000-0000000000c1', 'Course One', '00000000-0000-0000-0000-0000000000f1', '%1'),
 ('00000000-0000-0000-0000-0000000000c2', 'Course Two', null, '%1');
insert into topics (course_id, title, order_index) values
 ('00000000-0000-0000-0000-0000000000c1', 'Topic One', 0),
 ('00000000-0000-0000-0000-0000000000c1', 'Topic Two', 1);
insert into searchable_content (content_type, title, description, category, navigation_url) values
 ('project', 'Solar power', 'sun', 'project', '/p/1'),
 ('donor', 'a,b(c)"d\e', null, 'donor', '/d/1'),
 ('report', '100% * plus+sign', 'x', 'report', '/r/1');
insert into student_profiles (user_id, interests, skill_level) values ('%1', '{robotics}', 'Beginner');
)SQL").arg(a, b));
    return data;
}

// Percent-encodes a query value completely, as a careful client does.
inline QString enc(const QString& value) {
    // QUrl::toPercentEncoding with no extra character sets leaves only letters, digits and -._~ as
    // they are, so a,b(c) becomes a%2Cb%28c%29 and its punctuation reaches the server as data.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace testing_support
