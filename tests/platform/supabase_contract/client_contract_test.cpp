// Contract between the backend client and the local backend (PostgreSQL
// behind the stand-in server): each row is a request made through the client
// and the rows or error it must get back.
#include "backend/fixture/local_backend.h"

#include "platform/base/console.h"
#include "platform/supabase/supabase_client.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace std::chrono_literals;
using supa::Cond;
using supa::Value;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// Password for every account these tests create; the auth test also checks it never reaches the
// console.
const QString kPassword = QStringLiteral("Contract-pass 42!");

// Texts that would change a filter's structure if they were pasted into it.
const QStringList kHostile = {
    QStringLiteral("a,b"),      QStringLiteral("a)b (c)"),       QStringLiteral("say \"hi\""),
    QStringLiteral("back\\slash"), QStringLiteral("*star*"),     QStringLiteral("100% sure"),
    QStringLiteral("+255 700"), QStringLiteral("a&b=c#d"),       QStringLiteral("x.eq.1),or(id.neq.0"),
    QStringLiteral("{x,y}"),    QStringLiteral("ünï ✓"),         QStringLiteral("under_score"),
};
// Rows that a pasted or unescaped pattern would match by mistake.
const QStringList kDecoys = {QStringLiteral("1000 apples"), QStringLiteral("underXscore"), QStringLiteral("a")};

// First 12 hex digits of a random UUID, appended to rows, e-mail addresses and storage keys so one
// run's data stays apart from the rest.
QString uniqueSuffix() { return QUuid::createUuid().toString(QUuid::Id128).left(12); }

// Reads one field of each row as a string; a missing field or a non-string value gives an empty
// string.
QStringList column(const QJsonArray& rows, const char* key) {
    QStringList out;
    for (const QJsonValue& row : rows) out.append(row.toObject().value(QLatin1String(key)).toString());
    return out;
}

// Takes the list by value so the caller's order is left untouched.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// Runs `task` and returns the REST error it must fail with.
template <typename T>
supa::PostgrestException restError(QCoro::Task<T>&& task) {
    // Only a PostgrestException is caught; any other exception leaves this function. If the task
    // succeeds, the failure is recorded and an empty exception is returned so the caller's checks
    // still run and report their mismatches.
    try {
        runTask(std::move(task));
    } catch (const supa::PostgrestException& e) {
        return e;
    }
    ADD_FAILURE() << "expected a REST error";
    return supa::PostgrestException({}, {}, {}, {}, 0);
}

// Wraps text in dollar quotes tagged v, so quotes, backslashes and commas in the hostile titles go
// into the SQL with no escaping; this holds as long as no text contains "$v$".
QString sqlText(const QString& text) { return QStringLiteral("$v$") + text + QStringLiteral("$v$"); }

// Fixture shared by every test: one seeded data set and two signed-in users, alice and bob, built
// once per suite. Seeded names end in the run's suffix, and the queries filter on it so only this
// run's rows count.
class BackendContract : public ::testing::Test {
protected:
    struct Account {
        std::unique_ptr<supa::SupabaseClient> client;
        QString id;
    };

    // Every client points at the local backend with its anon key; storageKey selects where the
    // session is kept, so a new client with the same key restores the saved session.
    static supa::ClientOptions options(const QString& storageKey) {
        auto& backend = testing_support::LocalBackend::instance();
        supa::ClientOptions o;
        o.url = backend.url();
        o.anonKey = backend.anonKey();
        o.keychainService = QStringLiteral("tallowyn-contract-tests");
        o.storageKey = storageKey;
        return o;
    }

    // Each account gets its own client and storage key, so the two sessions are never mixed.
    // Throws when sign-up returns no session, because the profile inserts that follow need a
    // signed-in client and the user id.
    static Account signUp(const QString& name) {
        Account a;
        a.client = std::make_unique<supa::SupabaseClient>(options(QStringLiteral("contract-") + uniqueSuffix()));
        runTask(a.client->auth().restoreSession());
        const QString email = name + QLatin1Char('.') + suffix + QStringLiteral("@example.org");
        const supa::AuthResponse r = runTask(a.client->auth().signUp(
            email, kPassword, QJsonObject{{QStringLiteral("full_name"), name}, {QStringLiteral("role"), QStringLiteral("student")}}));
        if (!r.session) throw std::runtime_error("sign-up returned no session (is e-mail confirmation on?)");
        a.id = r.session->user.id;
        return a;
    }

    static void SetUpTestSuite() {
        auto& backend = testing_support::LocalBackend::instance();
        backend.resetData();
        // Must be set before signUp, which builds the e-mail addresses from suffix.
        suffix = uniqueSuffix();
        alice = new Account(signUp(QStringLiteral("alice")));
        bob = new Account(signUp(QStringLiteral("bob")));

        // Each user writes their own profile through the client.
        for (Account* a : {alice, bob}) {
            // Usernames are alice_ or bob_ plus the suffix; the unique-violation case in
            // ErrorsAndRemoteProcedures reuses alice's.
            runTask(a->client->from(QStringLiteral("profiles"))
                        .insert(QJsonObject{{QStringLiteral("id"), a->id},
                                            {QStringLiteral("full_name"), a == alice ? QStringLiteral("Alice A") : QStringLiteral("Bob B")},
                                            {QStringLiteral("username"), (a == alice ? QStringLiteral("alice_") : QStringLiteral("bob_")) + suffix}})
                        .execute());
        }

        // All seed rows and both functions go into one script, which is run at the end through the
        // backend's direct SQL access.
        QString sql;
        category = QStringLiteral("cat-") + suffix;
        // 15 searchable rows share one category: 12 hostile titles and 3 decoys, each with the
        // description "about " plus its title.
        for (const QString& title : kHostile + kDecoys)
            sql += QStringLiteral("insert into public.searchable_content (content_type, title, description, category, navigation_url) "
                                  "values ('project', %1, %2, %3, '/x');\n")
                       .arg(sqlText(title), sqlText(QStringLiteral("about ") + title), sqlText(category));
        // One multi-argument arg fills %1 with the suffix, %2 with alice's id and %3 with bob's.
        // The '%' in contract_fail's raise is followed by a quote, not a digit, so arg leaves it
        // for plpgsql. Seeded facts the tests rely on: Course 1 gets topics T0 to T3 with
        // durations 0, 10, null and 30; the Orphan course has no framework; only Course 2 has a
        // video; P1 and P2 are alice's, P3 is bob's.
        sql += QStringLiteral(
                   "insert into public.competition_frameworks (name, code, is_active) values "
                   "('Alpha', 'A-%1', true), ('Beta', 'B-%1', true), ('Gamma', 'C-%1', false);\n"
                   "insert into public.courses (title, framework_id, created_by, created_at, video_url) values "
                   "('Course 1 %1', (select id from public.competition_frameworks where code = 'A-%1'), '%2', now() - interval '3 days', null),"
                   "('Course 2 %1', (select id from public.competition_frameworks where code = 'A-%1'), '%2', now() - interval '2 days', 'v.mp4'),"
                   "('Course 3 %1', (select id from public.competition_frameworks where code = 'B-%1'), '%2', now() - interval '1 day', null),"
                   "('Orphan %1', null, '%2', now(), null);\n"
                   "insert into public.topics (course_id, title, order_index, duration_minutes) "
                   "select c.id, 'T' || i || ' ' || c.title, i, case when i = 2 then null else i * 10 end "
                   "from public.courses c, generate_series(0, 3) i where c.title = 'Course 1 %1';\n"
                   "insert into public.posts (user_id, caption, created_at) values "
                   "('%2', 'first %1', now() - interval '2 hours'), ('%3', 'second %1', now() - interval '1 hour'), "
                   "('%2', 'third %1', now());\n"
                   "insert into public.projects (project_name, project_description, project_category, difficulty_level, "
                   "creator_id, project_status, tags, created_at) values "
                   "('P1 %1', 'd', 'robotics', 'easy', '%2', 'planning', '{arduino,led}', now() - interval '2 days'),"
                   "('P2 %1', 'd', 'robotics', 'easy', '%2', 'active', '{python}', now() - interval '1 day'),"
                   "('P3 %1', 'd', 'art', 'hard', '%3', 'completed', null, now());\n"
                   "create or replace function public.contract_add(a integer, b integer default 1) returns integer "
                   "language sql stable as 'select a + b';\n"
                   "create or replace function public.contract_fail(reason text) returns void language plpgsql as "
                   "$f$ begin raise exception '%', reason using hint = 'contract hint'; end $f$;\n"
                   "grant execute on function public.contract_add(integer, integer) to anon, authenticated;\n"
                   "grant execute on function public.contract_fail(text) to anon, authenticated;\n")
                   .arg(suffix, alice->id, bob->id);
        backend.sql(sql);
    }

    // Deleting the accounts destroys their clients; the pointers are reset to null afterwards.
    static void TearDownTestSuite() {
        delete alice;
        delete bob;
        alice = bob = nullptr;
    }

    // Clients of the two suite users, valid only between SetUpTestSuite and TearDownTestSuite.
    supa::SupabaseClient& a() { return *alice->client; }
    supa::SupabaseClient& b() { return *bob->client; }

    static inline Account* alice = nullptr;
    static inline Account* bob = nullptr;
    static inline QString suffix;
    static inline QString category;
};

} // namespace

// Each case builds its query only when it runs, so a case that throws is recorded and the loop
// moves on to the next one.
TEST_F(BackendContract, ReadsGetTheirExpectedRows) {
    const QString s = suffix;
    // Runs a query and returns one column of its rows; key names that column.
    auto titles = [&](supa::Query q, const char* key = "title") { return column(runTask(q.execute()).rows(), key); };
    struct Case {
        const char* name;
        std::function<supa::Query()> query;
        QStringList expected;
        // When false, both lists are sorted before comparing, so row order does not matter.
        bool ordered;
        const char* key;
    };
    const QString fw = QStringLiteral("A-") + s;
    // Seed values behind the expected lists: Course 3, 2 and 1 were created 1, 2 and 3 days ago.
    // Course 1's topics have durations T0 0, T1 10, T2 null and T3 30, so duration descending with
    // nulls last gives T3, T1, T0, T2. gt 0 and lt 3 leave order_index 1 and 2, and range(1, 2)
    // skips one row and returns two.
    const QList<Case> cases = {
        {"order desc, newest first",
         [&] { return a().from("courses").select("title").like("title", "Course %" + s).order("created_at", supa::Desc); },
         {"Course 3 " + s, "Course 2 " + s, "Course 1 " + s}, true, "title"},
        {"eq on an embedded inner join",
         [&] { return a().from("courses").select("title, competition_frameworks!inner(code)").eq("competition_frameworks.code", fw).order("title"); },
         {"Course 1 " + s, "Course 2 " + s}, true, "title"},
        {"neq and is null",
         [&] { return a().from("courses").select("title").like("title", "%" + s).neq("title", "Orphan " + s).is("video_url", supa::IsValue::Null).order("title"); },
         {"Course 1 " + s, "Course 3 " + s}, true, "title"},
        {"not is null",
         [&] { return a().from("courses").select("title").like("title", "%" + s).filter(Cond::not_(Cond::is("video_url", supa::IsValue::Null))); },
         {"Course 2 " + s}, true, "title"},
        {"gt gte lt lte",
         [&] { return a().from("topics").select("title").like("title", "%Course 1 " + s).gt("order_index", 0).lte("order_index", 3).lt("order_index", 3).gte("order_index", 1).order("order_index"); },
         {"T1 Course 1 " + s, "T2 Course 1 " + s}, true, "title"},
        {"order nullslast over two columns, limit",
         [&] { return a().from("topics").select("title").like("title", "%Course 1 " + s).order("duration_minutes", supa::Desc, supa::NullsLast).order("order_index").limit(4); },
         {"T3 Course 1 " + s, "T1 Course 1 " + s, "T0 Course 1 " + s, "T2 Course 1 " + s}, true, "title"},
        {"range is offset and limit",
         [&] { return a().from("topics").select("title").like("title", "%Course 1 " + s).order("order_index").range(1, 2); },
         {"T1 Course 1 " + s, "T2 Course 1 " + s}, true, "title"},
        {"in",
         [&] { return a().from("projects").select("project_name").like("project_name", "%" + s).in("project_status", supa::toValues({"planning", "active"})); },
         {"P1 " + s, "P2 " + s}, false, "project_name"},
        {"ov and cs on text arrays",
         [&] { return a().from("projects").select("project_name").like("project_name", "%" + s).ov("tags", supa::toValues({"led", "python"})); },
         {"P1 " + s, "P2 " + s}, false, "project_name"},
        {"cs",
         [&] { return a().from("projects").select("project_name").like("project_name", "%" + s).cs("tags", supa::toValues({"arduino", "led"})); },
         {"P1 " + s}, false, "project_name"},
        {"or with nested and",
         [&] {
             // P3 matches the completed branch, P1 matches the nested and (planning with tag led),
             // and P2 is active, so it matches neither.
             return a().from("projects").select("project_name").like("project_name", "%" + s).or_({
                 Cond::eq("project_status", "completed"),
                 Cond::and_({Cond::eq("project_status", "planning"), Cond::cs("tags", supa::toValues({"led"}))}),
             });
         },
         {"P1 " + s, "P3 " + s}, false, "project_name"},
        {"ilike, order nullslast",
         [&] { return a().from("posts").select("caption").ilike("caption", "%" + s).order("created_at", supa::Desc, supa::NullsLast); },
         {"third " + s, "second " + s, "first " + s}, true, "caption"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList got;
        try {
            // c.query() is called inside the try, so an error while building the query is caught
            // as well as one while running it.
            got = titles(c.query(), c.key);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        EXPECT_EQ(c.ordered ? got : sorted(got), c.ordered ? c.expected : sorted(c.expected));
    }
}

// Every hostile title must be matched as a literal by eq, neq and in, by an escaped ilike pattern
// inside an or, and by an escaped ilike on the description.
TEST_F(BackendContract, HostileFilterValuesMatchLiterally) {
    for (const QString& text : kHostile) {
        SCOPED_TRACE(text.toStdString());
        // Scoped to this run's category, so only the 15 seeded rows are candidates.
        auto base = [&] { return a().from("searchable_content").select("title").eq("category", category); };
        EXPECT_EQ(column(runTask(base().eq("title", text).execute()).rows(), "title"), QStringList{text});
        // neq must return every other row in the category: 12 + 3 - 1 = 14.
        EXPECT_EQ(column(runTask(base().neq("title", text).execute()).rows(), "title").size(), kHostile.size() + kDecoys.size() - 1);
        EXPECT_EQ(column(runTask(base().in("title", {Value(text), Value("absent")}).execute()).rows(), "title"), QStringList{text});
        // escapeLike keeps % and _ in the text from acting as wildcards; unescaped, the _ in
        // under_score would also match the decoy underXscore.
        const QString pattern = QStringLiteral("%") + supa::escapeLike(text) + QStringLiteral("%");
        // The server reads '*' in a pattern as a wildcard, so that one text
        // may also match others; every other text matches itself only.
        const QStringList found = column(runTask(base().or_({Cond::ilike("title", pattern), Cond::and_({Cond::eq("description", "about " + text), Cond::eq("title", text)})}).execute()).rows(), "title");
        EXPECT_TRUE(found.contains(text));
        if (!text.contains(QLatin1Char('*'))) {
            EXPECT_EQ(found, QStringList{text});
        }
        // With no % around it, the escaped pattern has to match exactly one description, the one
        // written for this text.
        EXPECT_EQ(column(runTask(base().ilike("description", QStringLiteral("about ") + supa::escapeLike(text)).execute()).rows(), "title"),
                  QStringList{text});
    }
}

// Checks the JSON shape of embeds: an aliased to-one embed is an object, an inner join drops rows
// with no match, a count embed is an array holding one object with count, and a left join keeps
// the unmatched row.
TEST_F(BackendContract, EmbeddedResourcesHaveTheirShapes) {
    const QString s = suffix;
    // The same profile is embedded three ways: by foreign-key constraint name, by the user_id
    // column and by table name; each alias becomes that embed's key in the result.
    const QJsonArray posts = runTask(a().from("posts")
                                         .select("caption, by_constraint:profiles!posts_user_id_fkey(full_name), "
                                                 "by_column:user_id(username), profiles(full_name)")
                                         .in("caption", supa::toValues({"first " + s, "second " + s, "third " + s}))
                                         .order("created_at")
                                         .execute())
                                 .rows();
    ASSERT_EQ(posts.size(), 3);
    const QJsonObject first = posts.first().toObject();
    EXPECT_EQ(first.value("by_constraint").toObject().value("full_name").toString(), QStringLiteral("Alice A"));
    EXPECT_EQ(first.value("by_column").toObject().value("username").toString(), "alice_" + s);
    // Ordered by created_at, so index 0 is alice's first post and index 1 is bob's second.
    EXPECT_EQ(posts.at(1).toObject().value("profiles").toObject().value("full_name").toString(), QStringLiteral("Bob B"));

    const QJsonArray courses = runTask(a().from("courses")
                                           .select("*, competition_frameworks!inner(id, name, code), topics:topics(count)")
                                           .like("title", "%" + s)
                                           .order("created_at", supa::Desc)
                                           .execute())
                                   .rows();
    EXPECT_EQ(column(courses, "title"), (QStringList{"Course 3 " + s, "Course 2 " + s, "Course 1 " + s}))
        << "the inner join leaves out the course without a framework";
    ASSERT_EQ(courses.size(), 3);
    // Descending order puts Course 1 at index 2 with its four topics, and Course 3 at index 0 with
    // none.
    EXPECT_EQ(courses.at(2).toObject().value("topics").toArray().first().toObject().value("count").toInt(), 4);
    EXPECT_EQ(courses.at(0).toObject().value("topics").toArray().first().toObject().value("count").toInt(), 0);
    // Course 3 belongs to framework B.
    EXPECT_EQ(courses.at(0).toObject().value("competition_frameworks").toObject().value("code").toString(), "B-" + s);

    // To-many embeds are arrays; a left join keeps the orphan with null.
    const QJsonObject orphan = runTask(a().from("courses").select("title, competition_frameworks(name), topics(title)").eq("title", "Orphan " + s).single());
    EXPECT_TRUE(orphan.value("competition_frameworks").isNull());
    EXPECT_EQ(orphan.value("topics").toArray(), QJsonArray());
}

// Covers exact counts, paging and single-row reads, plus the error when exactly one row is
// required but zero or several match.
TEST_F(BackendContract, CountsRangesAndSingleRows) {
    const QString s = suffix;
    const supa::PostgrestResponse counted =
        runTask(a().from("searchable_content").select("id").eq("category", category).count().head().execute());
    EXPECT_EQ(counted.count, kHostile.size() + kDecoys.size());
    EXPECT_TRUE(counted.rows().isEmpty());

    const supa::PostgrestResponse page =
        runTask(a().from("topics").select("title").like("title", "%Course 1 " + s).order("order_index").range(0, 1).count().execute());
    EXPECT_EQ(page.count, 4);
    EXPECT_EQ(page.rows().size(), 2);
    EXPECT_EQ(page.status, 206);

    EXPECT_EQ(runTask(a().from("courses").select("title").eq("title", "Course 1 " + s).single()).value("title").toString(),
              "Course 1 " + s);
    // maybeSingle gives an empty optional for zero rows instead of an error.
    EXPECT_FALSE(runTask(a().from("courses").select("title").eq("title", "nothing " + s).maybeSingle()).has_value());
    EXPECT_TRUE(runTask(a().from("courses").select("title").eq("title", "Course 2 " + s).maybeSingle()).has_value());

    // single with zero rows, single with several rows and maybeSingle with several rows must each
    // fail with 406 and PGRST116.
    for (auto error : {restError(a().from("courses").select("title").eq("title", "nothing " + s).single()),
                       restError(a().from("courses").select("title").like("title", "Course %" + s).single()),
                       restError(a().from("courses").select("title").like("title", "Course %" + s).maybeSingle())}) {
        EXPECT_EQ(error.status(), 406);
        EXPECT_EQ(error.code(), QStringLiteral("PGRST116"));
    }
}

// Insert, upsert, update and delete each return or leave exactly the rows expected; the topics
// added here are removed again at the end.
TEST_F(BackendContract, WritesReturnWhatTheyChanged) {
    const QString s = suffix;
    // One row, read back as a single object with an embed.
    const QJsonObject post = runTask(a().from("posts")
                                         .insert(QJsonObject{{"user_id", alice->id}, {"caption", "new " + s}})
                                         .select("post_id, caption, likes_count, profiles!posts_user_id_fkey(full_name)")
                                         .single());
    EXPECT_EQ(post.value("caption").toString(), "new " + s);
    EXPECT_EQ(post.value("likes_count").toInt(), 0);
    EXPECT_EQ(post.value("profiles").toObject().value("full_name").toString(), QStringLiteral("Alice A"));

    // Many rows in one request; a key missing from one object becomes null.
    const QString courseId = runTask(a().from("courses").select("id").eq("title", "Course 3 " + s).single()).value("id").toString();
    const QJsonArray topics{QJsonObject{{"course_id", courseId}, {"title", "N0 " + s}, {"order_index", 0}, {"duration_minutes", 5}},
                            QJsonObject{{"course_id", courseId}, {"title", "N1 " + s}, {"order_index", 1}}};
    // Both objects go in one request; N1 has no duration_minutes, so it comes back null.
    const QJsonArray inserted = runTask(a().from("topics").insert(topics).select("title, duration_minutes").execute()).rows();
    ASSERT_EQ(inserted.size(), 2);
    EXPECT_TRUE(inserted.at(1).toObject().value("duration_minutes").isNull());

    // Upsert merges on the primary key, then on a named unique column.
    const QString sp = QStringLiteral("student_profiles");
    runTask(a().from(sp).upsert(QJsonObject{{"user_id", alice->id}, {"skill_level", "Beginner"}}).execute());
    // The second upsert on the same user_id replaces the skill level instead of adding a row,
    // leaving the single value Advanced.
    runTask(a().from(sp).upsert(QJsonObject{{"user_id", alice->id}, {"skill_level", "Advanced"}}).execute());
    const QJsonArray spRows = runTask(a().from(sp).select("skill_level").eq("user_id", alice->id).execute()).rows();
    EXPECT_EQ(column(spRows, "skill_level"), QStringList{QStringLiteral("Advanced")});
    // Conflict is resolved on username: alice's username already exists, so her row is merged,
    // city is set, and full_name stays.
    const QJsonObject merged = runTask(a().from("profiles")
                                           .upsert(QJsonObject{{"id", alice->id}, {"username", "alice_" + s}, {"city", "Arusha"}}, "username")
                                           .select("full_name, city")
                                           .single());
    EXPECT_EQ(merged.value("city").toString(), QStringLiteral("Arusha"));
    EXPECT_EQ(merged.value("full_name").toString(), QStringLiteral("Alice A")) << "merge keeps the other columns";

    // Update and delete touch only the filtered rows.
    const QJsonArray updated = runTask(a().from("topics").update(QJsonObject{{"notes", "n"}}).eq("course_id", courseId).like("title", "N% " + s).select("title").execute()).rows();
    EXPECT_EQ(updated.size(), 2);
    runTask(a().from("topics").del().eq("course_id", courseId).eq("title", "N0 " + s).execute());
    EXPECT_EQ(column(runTask(a().from("topics").select("title").eq("course_id", courseId).execute()).rows(), "title"),
              QStringList{"N1 " + s});
    // Deletes the remaining topic, leaving Course 3 with no topics again.
    runTask(a().from("topics").del().eq("course_id", courseId).execute());
}

// Bob's reads and writes on alice's rows must yield nothing or an error; the results are then
// checked through alice's client.
TEST_F(BackendContract, OneUserCannotReadOrChangeAnothersPrivateRows) {
    const QString s = suffix;
    runTask(a().from("student_profiles").upsert(QJsonObject{{"user_id", alice->id}, {"skill_level", "Advanced"}}).execute());
    // Bob gets an empty result rather than an error.
    EXPECT_TRUE(runTask(b().from("student_profiles").select("*").eq("user_id", alice->id).execute()).rows().isEmpty());

    // Updates and deletes of rows that are not theirs change nothing.
    EXPECT_TRUE(runTask(b().from("projects").update(QJsonObject{{"project_status", "hijacked"}}).eq("project_name", "P1 " + s).select("id").execute()).rows().isEmpty());
    // Course 1 was created by alice; the delete raises no error, and the lines after it confirm
    // the row is still there.
    runTask(b().from("courses").del().eq("title", "Course 1 " + s).execute());
    EXPECT_EQ(runTask(a().from("projects").select("project_status").eq("project_name", "P1 " + s).single()).value("project_status").toString(),
              QStringLiteral("planning"));
    EXPECT_TRUE(runTask(a().from("courses").select("id").eq("title", "Course 1 " + s).maybeSingle()).has_value());

    // Writing a row in someone else's name is refused.
    const supa::PostgrestException refused = restError(b().from("projects").insert(QJsonObject{
        {"project_name", "Forged " + s}, {"project_description", "d"}, {"project_category", "c"},
        {"difficulty_level", "easy"}, {"creator_id", alice->id}}).execute());
    // 403 with the PostgreSQL code 42501, insufficient privilege.
    EXPECT_EQ(refused.status(), 403);
    EXPECT_EQ(refused.code(), QStringLiteral("42501"));
}

TEST_F(BackendContract, ErrorsAndRemoteProcedures) {
    const QString s = suffix;
    struct Case {
        const char* name;
        std::function<QCoro::Task<supa::PostgrestResponse>()> request;
        int status;
        QString code;
    };
    // Server codes (PGRST…) mixed with PostgreSQL SQLSTATE codes, such as 23505 for a unique
    // violation and 22P02 for text that cannot be converted to the column's type.
    const QList<Case> cases = {
        {"unknown column on insert", [&] { return a().from("posts").insert(QJsonObject{{"user_id", alice->id}, {"nope", 1}}).execute(); }, 400, "PGRST204"},
        {"unique violation", [&] { return b().from("profiles").update(QJsonObject{{"username", "alice_" + s}}).eq("id", bob->id).execute(); }, 409, "23505"},
        {"unknown table", [&] { return a().from("no_such_table").select("*").execute(); }, 404, "PGRST205"},
        {"bad uuid in a filter", [&] { return a().from("courses").select("id").eq("id", "not-a-uuid").execute(); }, 400, "22P02"},
        {"raised in a procedure", [&] { return a().rpc("contract_fail", QJsonObject{{"reason", "no, (really)"}}).execute(); }, 400, "P0001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const supa::PostgrestException e = restError(c.request());
        EXPECT_EQ(e.status(), c.status);
        EXPECT_EQ(e.code(), c.code);
    }
    // The reason has a comma and parentheses, and must come back unchanged as the message,
    // together with the hint that contract_fail sets.
    const supa::PostgrestException raised = restError(a().rpc("contract_fail", QJsonObject{{"reason", "no, (really)"}}).execute());
    EXPECT_EQ(raised.message(), QStringLiteral("no, (really)"));
    EXPECT_EQ(raised.hint(), QStringLiteral("contract hint"));

    EXPECT_EQ(runTask(a().rpc("contract_add", QJsonObject{{"a", 40}, {"b", 2}}).execute()).data, QJsonValue(42));
    // contract_add's b defaults to 1, so passing only a = 41 also gives 42.
    EXPECT_EQ(runTask(a().rpc("contract_add", QJsonObject{{"a", 41}}).execute()).data, QJsonValue(42));
}

// One account goes through sign-up, sign-out, a failed and a good sign-in, then two restarts that
// share one storage key; at the end the console must contain none of the secrets.
TEST_F(BackendContract, AuthRoundTripAcrossRestartsWithoutPrintingSecrets) {
    // Captures console output for the whole test; it is checked at the end.
    base::ConsoleCapture console;
    const QString storageKey = QStringLiteral("contract-auth-") + uniqueSuffix();
    const QString email = QStringLiteral("carol.") + suffix + QStringLiteral("@example.org");
    QList<supa::AuthChangeEvent> events;
    // Owns the auth listener; declared before the first client and destroyed after it.
    QObject context;

    // Kept outside the block so its tokens can still be compared after the first client is gone.
    std::optional<supa::Session> firstSession;
    {
        supa::SupabaseClient client(options(storageKey));
        runTask(client.auth().restoreSession());
        client.auth().onAuthStateChange()->listen(&context, [&](const supa::AuthState& st) { events.append(st.event); });
        const supa::AuthResponse up = runTask(client.auth().signUp(
            email, kPassword,
            QJsonObject{{"full_name", "Carol"}, {"role", "student"}, {"legal_consent_accepted", true},
                        {"terms_version", "1.0.0"}, {"privacy_version", "1.0.0"}}));
        ASSERT_TRUE(up.session.has_value());
        EXPECT_EQ(up.session->user.email, email);
        EXPECT_EQ(up.session->user.userMetadata.value("full_name").toString(), QStringLiteral("Carol"));
        // The sign-up's consent was recorded by the backend.
        EXPECT_EQ(runTask(client.from("legal_acceptances").select("terms_version").eq("user_id", up.session->user.id).execute()).rows().size(), 1);
        runTask(client.auth().signOut());
        EXPECT_FALSE(client.auth().currentSession().has_value());

        try {
            runTask(client.auth().signInWithPassword(email, QStringLiteral("wrong password")));
            ADD_FAILURE() << "a wrong password must fail";
        } catch (const supa::AuthException& e) {
            EXPECT_EQ(e.status(), 400);
            EXPECT_EQ(e.code(), QStringLiteral("invalid_credentials"));
        }
        firstSession = runTask(client.auth().signInWithPassword(email, kPassword)).session;
        ASSERT_TRUE(firstSession.has_value());
        // Waits until all four events have arrived before the client is destroyed at the end of
        // the block.
        ASSERT_TRUE(waitUntil([&] { return events.size() == 4; }));
    }
    // Expected order: initial session, sign-in from sign-up, sign-out, password sign-in; the
    // failed attempt adds no event.
    EXPECT_EQ(events, (QList<supa::AuthChangeEvent>{supa::AuthChangeEvent::InitialSession, supa::AuthChangeEvent::SignedIn,
                                                    supa::AuthChangeEvent::SignedOut, supa::AuthChangeEvent::SignedIn}));

    // A restart restores the session from the credential store.
    supa::SupabaseClient restarted(options(storageKey));
    runTask(restarted.auth().restoreSession());
    ASSERT_TRUE(restarted.auth().currentSession().has_value());
    EXPECT_EQ(restarted.auth().currentSession()->refreshToken, firstSession->refreshToken);
    EXPECT_EQ(restarted.auth().currentUser()->email, email);

    // Refresh rotates the refresh token and the new pair works.
    const supa::Session refreshed = runTask(restarted.auth().refreshSession());
    EXPECT_NE(refreshed.refreshToken, firstSession->refreshToken);
    // Setting role to null removes that key, while full_name from sign-up survives the merge.
    const supa::User merged = runTask(restarted.auth().updateUser(QJsonObject{{"onboarding_completed", true}, {"role", QJsonValue::Null}}));
    EXPECT_EQ(merged.userMetadata.value("full_name").toString(), QStringLiteral("Carol"));
    EXPECT_TRUE(merged.userMetadata.value("onboarding_completed").toBool());
    EXPECT_FALSE(merged.userMetadata.contains("role"));
    // current() holds the latest event, which the update sets to UserUpdated.
    EXPECT_EQ(restarted.auth().onAuthStateChange()->current()->event, supa::AuthChangeEvent::UserUpdated);

    // The store now holds the rotated pair and the merged metadata.
    supa::SupabaseClient again(options(storageKey));
    runTask(again.auth().restoreSession());
    ASSERT_TRUE(again.auth().currentSession().has_value());
    EXPECT_EQ(again.auth().currentSession()->refreshToken, refreshed.refreshToken);
    EXPECT_TRUE(again.auth().currentUser()->userMetadata.value("onboarding_completed").toBool());
    runTask(again.auth().signOut());

    // Nothing secret reached the console.
    auto& backend = testing_support::LocalBackend::instance();
    // Both token pairs are checked, since the refresh replaced the first pair.
    for (const QString& secret : {kPassword, backend.anonKey(), firstSession->accessToken, firstSession->refreshToken,
                                  refreshed.accessToken, refreshed.refreshToken})
        EXPECT_FALSE(console.contains(secret));
}

// Email confirmation is switched on for this test only: sign-up then yields a user without a
// session, the consent row is still written, and signing in is refused.
TEST_F(BackendContract, SignUpAwaitingConfirmationHasNoSessionButKeepsTheConsent) {
    auto& backend = testing_support::LocalBackend::instance();
    backend.sql(QStringLiteral("update auth.settings set confirm_email = true"));
    // Its destructor turns confirmation off again when the test ends, even after a failed ASSERT
    // returns early, so the other tests can sign up without confirming.
    struct Restore {
        ~Restore() { testing_support::LocalBackend::instance().sql(QStringLiteral("update auth.settings set confirm_email = false")); }
    } restore;

    supa::SupabaseClient client(options(QStringLiteral("contract-confirm-") + uniqueSuffix()));
    runTask(client.auth().restoreSession());
    const QString email = QStringLiteral("dan.") + suffix + QStringLiteral("@example.org");
    const supa::AuthResponse r = runTask(client.auth().signUp(
        email, kPassword,
        QJsonObject{{"full_name", "Dan"}, {"legal_consent_accepted", true}, {"terms_version", "1.0.0"}, {"privacy_version", "1.0.0"}}));
    EXPECT_FALSE(r.session.has_value());
    ASSERT_TRUE(r.user.has_value());
    EXPECT_EQ(r.user->email, email);
    EXPECT_FALSE(client.auth().currentSession().has_value());
    // backend.sql returns its result as text, so the count is compared with "1".
    EXPECT_EQ(backend.sql(QStringLiteral("select count(*) from public.legal_acceptances where user_id = '%1'").arg(r.user->id)),
              QStringLiteral("1"));
    try {
        runTask(client.auth().signInWithPassword(email, kPassword));
        ADD_FAILURE() << "an unconfirmed address must not sign in";
    } catch (const supa::AuthException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("email_not_confirmed"));
    }
}
