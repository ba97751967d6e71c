// Writes through the REST grammar: insert, upsert, update, delete with the
// representation shaped by `select`, remote procedures, and the row-level
// security that keeps one user's rows from another.

#include "test_data.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Fixture for the write tests: SetUp seeds the data, `as` sends a REST request carrying one seeded
// user's access token, and `sql` reads the database directly to check what a request really
// changed.
class RestWriteTest : public ::testing::Test {
protected:
    // Runs before every test, so `data` holds the users and tokens from that test's own seeding.
    void SetUp() override { data = seedTestData(); }
    // Prefixes the path with /rest/v1/, so callers pass only the table or rpc path with its query,
    // e.g. "projects?id=eq.x"; extra headers such as Prefer travel with the bearer token.
    HttpReply as(const TestUser& user, const QByteArray& method, const QString& path, const QByteArray& body = {},
                 Headers headers = {}) {
        return httpCall(method, "/rest/v1/" + path, body, bearer(user.accessToken, std::move(headers)));
    }
    // Returns the query result as text; the checks compare it with strings such as "12.50", "t" or
    // "1", so each query here selects one value.
    QString sql(const QString& s) { return LocalBackend::instance().sql(s); }
    TestData data;
};

TEST_F(RestWriteTest, InsertsOneOrManyRowsAndReturnsThemOnRequest) {
    // A single JSON object with every column named, donation_message sent as an explicit JSON
    // null.
    const QByteArray one = QJsonDocument(QJsonObject{{"project_id", TestData::water},
                                                     {"donor_id", data.ada.id},
                                                     {"donation_amount", 12.5},
                                                     {"donation_status", "completed"},
                                                     {"donation_message", QJsonValue::Null},
                                                     {"is_anonymous", false}})
                               .toJson(QJsonDocument::Compact);
    // No Prefer header asks for no representation, so a successful insert answers 201 with an
    // empty body.
    const HttpReply minimal = as(data.ada, "POST", "project_donors", one);
    EXPECT_EQ(minimal.status, 201) << minimal.body.constData();
    EXPECT_TRUE(minimal.body.isEmpty());
    // The 12.5 sent in JSON reads back as "12.50", the column's two-decimal text form.
    EXPECT_EQ(sql("select donation_amount from project_donors where donor_id = '" + data.ada.id + "' and project_id = '" +
                  TestData::water + "'"),
              "12.50");

    // Many rows with keys missing from some of them: missing columns are null.
    const QByteArray many = QStringLiteral(R"([{"project_name":"A","project_description":"d","project_category":"c",
        "difficulty_level":"Beginner","creator_id":"%1","tags":["x"]},
        {"project_name":"B","project_description":"d","project_category":"c","difficulty_level":"Beginner","creator_id":"%1"}])")
                                .arg(data.ada.id)
                                .toUtf8();
    // The columns parameter lists the quoted names to take from each object; B has no tags key, so
    // its tags are null in the reply. creator:creator_id(full_name) embeds the referenced profile
    // under the key creator.
    const HttpReply rep = as(data.ada, "POST",
                             "projects?columns=%22project_name%22,%22project_description%22,%22project_category%22,"
                             "%22difficulty_level%22,%22creator_id%22,%22tags%22&select=project_name,tags,creator:creator_id(full_name)",
                             many, {{"Prefer", "return=representation"}});
    EXPECT_EQ(rep.status, 201) << rep.body.constData();
    EXPECT_EQ(rep.json(), QJsonDocument::fromJson(R"([{"project_name":"A","tags":["x"],"creator":{"full_name":"Ada"}},
                                                     {"project_name":"B","tags":null,"creator":{"full_name":"Ada"}}])")
                              .array());

    // A single object takes the column defaults the backend fills in.
    const HttpReply single = as(data.ada, "POST", "projects?select=*",
                                QStringLiteral(R"({"project_name":"C","project_description":"d","project_category":"c",
                                   "difficulty_level":"Beginner","creator_id":"%1"})").arg(data.ada.id).toUtf8(),
                                {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}});
    ASSERT_EQ(single.status, 201) << single.body.constData();
    // The object Accept type makes the reply one JSON object rather than a one-element array,
    // hence toObject.
    const QJsonObject row = single.json().toObject();
    EXPECT_FALSE(row["id"].toString().isEmpty());
    EXPECT_FALSE(row["created_at"].toString().isEmpty());
    // project_status and is_public were not sent, so "planning" and true come from the column
    // defaults.
    EXPECT_EQ(row["project_status"].toString(), "planning");
    EXPECT_TRUE(row["is_public"].toBool());
}

TEST_F(RestWriteTest, UpsertMergesDuplicates) {
    // merge-duplicates turns a conflicting insert into an update of the existing row;
    // return=representation makes each reply carry the rows.
    const Headers merge{{"Prefer", "resolution=merge-duplicates,return=representation"}};
    // No conflict column named: the primary key decides.
    const HttpReply first = as(data.bob, "POST", "student_profiles?select=user_id,interests,skill_level",
                               QStringLiteral(R"({"user_id":"%1","interests":["art","robotics"],"skill_level":"Advanced"})")
                                   .arg(data.bob.id).toUtf8(),
                               merge);
    // Bob has no student profile yet, so this inserts one and answers 201.
    EXPECT_EQ(first.status, 201) << first.body.constData();
    const HttpReply second = as(data.bob, "POST", "student_profiles?select=interests,skill_level",
                                QStringLiteral(R"({"user_id":"%1","interests":[],"skill_level":"Beginner"})")
                                    .arg(data.bob.id).toUtf8(),
                                merge);
    // The same user_id again updates the row instead, and the status is 200 rather than 201.
    EXPECT_EQ(second.status, 200) << second.body.constData();
    EXPECT_EQ(second.json(), QJsonDocument::fromJson(R"([{"interests":[],"skill_level":"Beginner"}])").array());
    // One row after two upserts shows the second merged rather than inserted.
    EXPECT_EQ(sql("select count(*) from student_profiles where user_id = '" + data.bob.id + "'"), "1");

    // With on_conflict on a unique column; unsent columns keep their values.
    const HttpReply named = as(data.bob, "POST", "profiles?on_conflict=username&select=id,full_name,school",
                               QStringLiteral(R"([{"id":"%1","username":"bob","school":"Hill School"}])").arg(data.bob.id).toUtf8(),
                               merge);
    // username "bob" matches the existing profile, so only school changes; full_name was not sent
    // and stays "Bob".
    EXPECT_EQ(named.status, 200) << named.body.constData();
    EXPECT_EQ(named.json(), QJsonDocument::fromJson(QStringLiteral(R"([{"id":"%1","full_name":"Bob","school":"Hill School"}])")
                                                        .arg(data.bob.id).toUtf8()).array());

    const HttpReply ignore = as(data.bob, "POST", "student_profiles",
                                QStringLiteral(R"({"user_id":"%1","skill_level":"Expert"})").arg(data.bob.id).toUtf8(),
                                {{"Prefer", "resolution=ignore-duplicates"}});
    // ignore-duplicates still answers 201, yet the read below finds "Beginner" from the earlier
    // merge, not "Expert".
    EXPECT_EQ(ignore.status, 201);
    EXPECT_EQ(sql("select skill_level from student_profiles where user_id = '" + data.bob.id + "'"), "Beginner");

    const HttpReply plain = as(data.bob, "POST", "student_profiles",
                               QStringLiteral(R"({"user_id":"%1"})").arg(data.bob.id).toUtf8());
    // Without a resolution preference a duplicate key is an error: 409 with PostgreSQL's
    // unique-violation code 23505.
    EXPECT_EQ(plain.status, 409);
    EXPECT_EQ(plain.code(), "23505");
}

TEST_F(RestWriteTest, UpdatesAndDeletesOnlyTheFilteredRows) {
    const HttpReply updated = as(data.ada, "PATCH",
                                 QStringLiteral("projects?id=eq.%1&select=project_name,project_status").arg(TestData::solar),
                                 R"({"project_status":"completed"})", {{"Prefer", "return=representation"}});
    // select narrows the returned representation to the two named columns.
    EXPECT_EQ(updated.status, 200);
    EXPECT_EQ(updated.json(), QJsonDocument::fromJson(R"([{"project_name":"Solar Kit","project_status":"completed"}])").array());
    // The expected 2 counts Solar Kit plus the seeded rows already completed, so the filter
    // changed that one row only.
    EXPECT_EQ(sql("select count(*) from projects where project_status = 'completed'"), "2");
    // "t" is PostgreSQL's text for true: the update moved updated_at past created_at.
    EXPECT_EQ(sql("select updated_at > created_at from projects where id = '" + QString(TestData::solar) + "'"), "t");

    const HttpReply minimal = as(data.ada, "PATCH", "projects?project_category=eq.water", R"({"estimated_duration_weeks":7})");
    // No representation was asked, so a successful update answers 204.
    EXPECT_EQ(minimal.status, 204);
    EXPECT_EQ(sql("select estimated_duration_weeks from projects where id = '" + QString(TestData::water) + "'"), "7");

    const HttpReply none = as(data.ada, "PATCH", "projects?project_category=eq.none", R"({"estimated_duration_weeks":7})",
                              {{"Prefer", "return=representation"}});
    // A filter that matches nothing is not an error: 200 with an empty array.
    EXPECT_EQ(none.status, 200);
    EXPECT_EQ(none.json(), QJsonArray());

    // select returns the names of the rows actually removed, so the reply lists only what Ada was
    // allowed to delete.
    const HttpReply deleted = as(data.ada, "DELETE", "projects?project_category=eq.robotics&select=project_name",
                                 {}, {{"Prefer", "return=representation"}});
    EXPECT_EQ(deleted.status, 200);
    // Bob's drone is not Ada's to delete: row-level security leaves it.
    EXPECT_EQ(deleted.json(), QJsonDocument::fromJson(R"([{"project_name":"Secret Lab"}])").array());
    // Only one project went, so four remain.
    EXPECT_EQ(sql("select count(*) from projects"), "4");

    // Posts with a null caption are removed; 204 since no representation is asked.
    EXPECT_EQ(as(data.ada, "DELETE", "posts?caption=is.null").status, 204);
    EXPECT_EQ(sql("select count(*) from posts"), "2");
    // Donations have no delete rule at all: nothing goes.
    EXPECT_EQ(as(data.ada, "DELETE", "project_donors?donation_amount=lt.60").status, 204);
    // The status is still 204 though the count shows no donation went: a delete that policy blocks
    // looks like one matching nothing.
    EXPECT_EQ(sql("select count(*) from project_donors"), "3");

    // Without a filter nothing is touched.
    for (const QByteArray& method : {QByteArray("PATCH"), QByteArray("DELETE")}) {
        // PATCH gets a body and DELETE none; neither carries a filter.
        const HttpReply everything = as(data.ada, method, "projects", method == "PATCH" ? R"({"likes_count":1})" : "");
        // An unfiltered PATCH or DELETE is refused with 400 and code 21000 instead of touching
        // every row.
        EXPECT_EQ(everything.status, 400);
        EXPECT_EQ(everything.code(), "21000");
    }

    // Ada's filter matches more than one of her projects, so no single object can be returned.
    const HttpReply singleUpdate = as(data.ada, "PATCH", "projects?creator_id=eq." + data.ada.id, R"({"views_count":3})",
                                      {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}});
    // 406 is the answer when a singular reply is asked for and more than one row matches.
    EXPECT_EQ(singleUpdate.status, 406);
    // No row has views_count 3, so the refused singular update left no change behind.
    EXPECT_EQ(sql("select count(*) from projects where views_count = 3"), "0");
}

TEST_F(RestWriteTest, MembersCannotWriteFundingCountersOrTheFeaturedFlag) {
    // The application's own insert sends every column; the derived ones start at nothing.
    const HttpReply created = as(data.ada, "POST", "projects?select=current_funding,donor_count,likes_count,is_featured,funding_goal",
                                 QStringLiteral(R"({"project_name":"Boat","project_description":"d","project_category":"marine",)"
                                                R"("difficulty_level":"Beginner","creator_id":"%1","current_funding":9999,)"
                                                R"("donor_count":5,"likes_count":7,"views_count":8,"is_featured":true,"funding_goal":300})")
                                     .arg(data.ada.id)
                                     .toUtf8(),
                                 {{"Prefer", "return=representation"}});
    EXPECT_EQ(created.status, 201) << created.body.constData();
    // Although 9999, 5, 7 and true were sent, the counters start at 0 and is_featured at false;
    // funding_goal, an ordinary column, keeps 300.
    EXPECT_EQ(created.json(), QJsonDocument::fromJson(R"([{"current_funding":0,"donor_count":0,"likes_count":0,"is_featured":false,"funding_goal":300}])").array());

    // An owner's update keeps them as they were, and the rest of the row changes.
    const HttpReply updated = as(data.ada, "PATCH", QStringLiteral("projects?id=eq.%1").arg(TestData::solar),
                                 R"({"current_funding":1000000,"is_featured":true,"project_status":"completed"})");
    // The update is accepted as a whole: 204, not an error for the protected columns.
    EXPECT_EQ(updated.status, 204);
    // Concatenating three columns reads them in one query; "250.00 false" are the seeded values
    // the owner's update could not change.
    EXPECT_EQ(sql("select current_funding || ' ' || is_featured || ' ' || project_status from projects where id = '" +
                  QString(TestData::solar) + "'"),
              "250.00 false completed");

    // The service role (staff tools) still sets them.
    const HttpReply staff = httpCall("PATCH", QStringLiteral("/rest/v1/projects?id=eq.%1").arg(TestData::solar),
                                     R"({"is_featured":true})", bearer(LocalBackend::instance().serviceRoleKey()));
    EXPECT_EQ(staff.status, 204);
    // Under the service role is_featured did change.
    EXPECT_EQ(sql("select is_featured from projects where id = '" + QString(TestData::solar) + "'"), "t");
}

TEST_F(RestWriteTest, ColumnsAddedLaterAreFoundWithoutARestart) {
    // Read once so the server holds the catalogue, then change the table.
    ASSERT_EQ(as(data.ada, "GET", "profiles?select=id").status, 200);
    // The column is added after the server has read the catalogue, so the PATCH below shows that a
    // column unknown to it leads to a fresh read.
    sql("alter table public.profiles add column if not exists nickname text");
    const HttpReply reply = as(data.ada, "PATCH", "profiles?id=eq." + data.ada.id + "&select=nickname",
                               R"({"nickname":"Countess"})", {{"Prefer", "return=representation"}});
    // The column is dropped before any check, so the table is back to its former shape whatever
    // the checks find.
    sql("alter table public.profiles drop column nickname");
    EXPECT_EQ(reply.status, 200) << reply.body.constData();
    EXPECT_EQ(reply.json(), QJsonDocument::fromJson(R"([{"nickname":"Countess"}])").array());
    // And columns dropped since are forgotten.
    EXPECT_EQ(as(data.ada, "GET", "profiles?select=*").status, 200);
}

TEST_F(RestWriteTest, OneUserCannotChangeAnothersRows) {
    // Bob cannot change Ada's profile: the update finds no row he may change.
    const HttpReply profile = as(data.bob, "PATCH", "profiles?id=eq." + data.ada.id, R"({"full_name":"Mallory"})",
                                 {{"Prefer", "return=representation"}});
    // Bob's update is not an error: row-level security hides Ada's row, so 200 with an empty
    // array.
    EXPECT_EQ(profile.status, 200);
    EXPECT_EQ(profile.json(), QJsonArray());
    EXPECT_EQ(sql("select full_name from profiles where id = '" + data.ada.id + "'"), "Ada");

    // Nor write a row in her name.
    const HttpReply forged = as(data.bob, "POST", "student_profiles",
                                QStringLiteral(R"({"user_id":"%1","skill_level":"Advanced"})").arg(data.ada.id).toUtf8(),
                                {{"Prefer", "resolution=merge-duplicates"}});
    // An insert whose row fails the policy is refused: 403 with 42501, PostgreSQL's
    // insufficient-privilege code.
    EXPECT_EQ(forged.status, 403);
    EXPECT_EQ(forged.code(), "42501");
    // Ada's seeded skill_level survives the refused upsert.
    EXPECT_EQ(sql("select skill_level from student_profiles where user_id = '" + data.ada.id + "'"), "Beginner");

    const HttpReply donation = as(data.bob, "POST", "project_donors",
                                  QStringLiteral(R"({"project_id":"%1","donor_id":"%2","donation_amount":5})")
                                      .arg(TestData::solar, data.ada.id).toUtf8());
    // A donation naming Ada as donor is refused the same way.
    EXPECT_EQ(donation.status, 403);

    // Without a session writes are refused with 401.
    const HttpReply anon = httpCall("POST", "/rest/v1/posts",
                                    QStringLiteral(R"({"user_id":"%1","caption":"x"})").arg(data.ada.id).toUtf8());
    EXPECT_EQ(anon.status, 401);
    EXPECT_EQ(anon.code(), "42501");

    // Bob's delete of Ada's posts matches no row he may delete: 204, and her two posts stay.
    EXPECT_EQ(as(data.bob, "DELETE", "posts?user_id=eq." + data.ada.id).status, 204);
    EXPECT_EQ(sql("select count(*) from posts where user_id = '" + data.ada.id + "'"), "2");
}

TEST_F(RestWriteTest, RemoteProceduresTakeJsonArguments) {
    // Defines functions covering a default argument, a set result, a void result, a raised error
    // and the caller's identity.
    sql(R"SQL(
create or replace function public.add_numbers(a integer, b integer default 10) returns integer
  language sql immutable as $$ select a + b $$;
create or replace function public.projects_in(categories text[]) returns setof public.projects
  language sql stable as $$ select * from public.projects where project_category = any(categories) $$;
create or replace function public.touch_nothing(note text) returns void language plpgsql as $$ begin end $$;
create or replace function public.refuse(reason text) returns integer language plpgsql as $$
  begin raise exception 'refused: %', reason using hint = 'try later'; end $$;
create or replace function public.whoami() returns uuid language sql stable as $$ select auth.uid() $$;
)SQL");
    // JSON keys bind to the function's argument names: 2 + 3 = 5.
    EXPECT_EQ(as(data.ada, "POST", "rpc/add_numbers", R"({"a":2,"b":3})").json(), QJsonValue(5));
    // b is left out and takes its default 10, so 2 + 10 = 12.
    EXPECT_EQ(as(data.ada, "POST", "rpc/add_numbers", R"({"a":2})").json(), QJsonValue(12));
    // A GET passes the arguments as query parameters instead of a body.
    EXPECT_EQ(as(data.ada, "GET", "rpc/add_numbers?a=1&b=1").json(), QJsonValue(2));
    // auth.uid() inside the function yields the id from Bob's token.
    EXPECT_EQ(as(data.bob, "POST", "rpc/whoami", "{}").json(), QJsonValue(data.bob.id));

    // A function returning setof projects accepts select and order as a table does.
    const HttpReply set = as(data.ada, "POST", "rpc/projects_in?select=project_name&order=project_name.desc",
                             R"({"categories":["water","energy"]})");
    EXPECT_EQ(set.status, 200) << set.body.constData();
    // Descending by name puts Water Filter before Solar Kit.
    EXPECT_EQ(set.json(), QJsonDocument::fromJson(R"([{"project_name":"Water Filter"},{"project_name":"Solar Kit"}])").array());

    const HttpReply filtered = as(data.ada, "POST", "rpc/projects_in?select=project_name&project_name=eq.Solar%20Kit",
                                  R"({"categories":["water","energy"]})");
    // A filter on the function's result narrows its two rows to one.
    EXPECT_EQ(filtered.json().toArray().size(), 1);

    const HttpReply none = as(data.ada, "POST", "rpc/touch_nothing", R"({"note":"x"})");
    // A void function answers 204 with no body.
    EXPECT_EQ(none.status, 204);
    EXPECT_TRUE(none.body.isEmpty());

    const HttpReply raised = as(data.ada, "POST", "rpc/refuse", R"({"reason":"closed"})");
    // A raised exception maps to 400 with P0001, and its message and hint are carried into the
    // error body.
    EXPECT_EQ(raised.status, 400);
    EXPECT_EQ(raised.code(), "P0001");
    EXPECT_EQ(raised.json()["message"].toString(), "refused: closed");
    EXPECT_EQ(raised.json()["hint"].toString(), "try later");

    const HttpReply missing = as(data.ada, "POST", "rpc/no_such_function", R"({"x":1})");
    EXPECT_EQ(missing.status, 404);
    // A name with no function answers 404 with PGRST202.
    EXPECT_EQ(missing.code(), "PGRST202");
    // Trigger functions are no procedures.
    EXPECT_EQ(as(data.ada, "POST", "rpc/handle_new_auth_user", "{}").code(), "PGRST202");
    // A key that matches no argument name finds no function either, so it is 404 rather than a
    // plain bad request.
    const HttpReply wrongArgs = as(data.ada, "POST", "rpc/add_numbers", R"({"c":1})");
    EXPECT_EQ(wrongArgs.status, 404);
    EXPECT_EQ(wrongArgs.code(), "PGRST202");
}

} // namespace
