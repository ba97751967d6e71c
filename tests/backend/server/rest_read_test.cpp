// Reads through the REST grammar: select lists, embeds, filters, logic trees,
// ordering, paging, counts and singular answers, each row a request and what
// must come back.

#include "test_data.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// The seeded data is created once for the whole suite and shared. Every test here only reads, so
// no test can change what the next one sees.
class RestReadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { data = new TestData(seedTestData()); }
    static void TearDownTestSuite() {
        delete data;
        data = nullptr;
    }
    // Issues a REST read as data->ada, adding any extra headers after her bearer.
    static HttpReply get(const QString& path, Headers headers = {}) {
        return httpCall("GET", "/rest/v1/" + path, {}, bearer(data->ada.accessToken, std::move(headers)));
    }
    // Returns project_name values in row order, so the comparisons also check the ordering.
    static QStringList names(const HttpReply& reply) {
        QStringList out;
        for (const QJsonValue& row : reply.json().toArray())
            out.append(row.toObject()["project_name"].toString());
        return out;
    }
    static TestData* data;
};
TestData* RestReadTest::data = nullptr;

// Aliases rename columns, and spaces around names are ignored. Embeds can be named by column, by
// foreign key name or through an alias. A to-one embed is an object and a to-many embed an array.
// (count) gives [{"count":n}]. With !inner, a parent without a match is dropped, while a plain
// filtered embed becomes null and the parent stays. Embed order and limit apply inside the embed
// only.
TEST_F(RestReadTest, SelectsShapeRowsAndEmbedRelatedOnes) {
    struct Case {
        QString query;
        QByteArray expected;
    } cases[] = {
        {QStringLiteral("projects?select=name:project_name,project_status&id=eq.%1").arg(TestData::solar),
         R"([{"name":"Solar Kit","project_status":"active"}])"},
        {"projects?select=%20project_name%20,%20tags%20&id=eq.00000000-0000-0000-0000-000000000002",
         R"([{"project_name":"Water Filter","tags":["water"]}])"},
        {"posts?select=caption,profiles:user_id(full_name)&post_id=eq.00000000-0000-0000-0000-0000000000a1",
         R"([{"caption":"hello","profiles":{"full_name":"Ada"}}])"},
        {"posts?select=caption,profiles!posts_user_id_fkey(username)&post_id=eq.00000000-0000-0000-0000-0000000000a2",
         R"([{"caption":"world","profiles":{"username":"bob"}}])"},
        {"posts?select=author:profiles!posts_user_id_fkey(full_name)&post_id=eq.00000000-0000-0000-0000-0000000000a2",
         R"([{"author":{"full_name":"Bob"}}])"},
        {"posts?select=post_id,profiles(full_name)&order=created_at.asc&limit=1",
         R"([{"post_id":"00000000-0000-0000-0000-0000000000a1","profiles":{"full_name":"Ada"}}])"},
        {"courses?select=title,topics:topics(count)&order=title",
         R"([{"title":"Course One","topics":[{"count":2}]},{"title":"Course Two","topics":[{"count":0}]}])"},
        {"courses?select=title,competition_frameworks!inner(code)",
         R"([{"title":"Course One","competition_frameworks":{"code":"WRO"}}])"},
        {"courses?select=title,competition_frameworks!inner(code)&competition_frameworks.code=eq.FLL", "[]"},
        {"courses?select=title,competition_frameworks(code)&competition_frameworks.code=eq.FLL&order=title",
         R"([{"title":"Course One","competition_frameworks":null},{"title":"Course Two","competition_frameworks":null}])"},
        {"courses?select=title,topics(title)&topics.order=order_index.desc&topics.limit=1&title=eq.Course%20One",
         R"([{"title":"Course One","topics":[{"title":"Topic Two"}]}])"},
        {"competition_frameworks?select=code,courses(title)&code=eq.FLL", R"([{"code":"FLL","courses":[]}])"},
        {"profiles?select=username,posts(caption)&posts.order=created_at.desc&username=eq.ada",
         R"([{"username":"ada","posts":[{"caption":null},{"caption":"hello"}]}])"},
    };
    for (const Case& c : cases) {
        const HttpReply reply = get(c.query);
        EXPECT_EQ(reply.status, 200) << c.query.toStdString() << " " << reply.body.constData();
        // QJsonArray equality compares values and row order but ignores key order inside objects.
        EXPECT_EQ(reply.json(), QJsonDocument::fromJson(c.expected).array())
            << c.query.toStdString() << " -> " << reply.body.constData();
    }
}

// embed=not.is.null keeps parents that have related rows and embed=is.null keeps those without.
// The same tests work inside or=.
TEST_F(RestReadTest, EmbedPresenceFiltersActAsSemiAndAntiJoins) {
    struct Case {
        QString query;
        QStringList titles;
    } cases[] = {
        {"courses?select=title,competition_frameworks(code)&competition_frameworks=not.is.null", {"Course One"}},
        {"courses?select=title,competition_frameworks(code)&competition_frameworks=is.null", {"Course Two"}},
        {"courses?select=title,topics(title)&topics=not.is.null", {"Course One"}},
        // The embed's own filters decide what counts as present.
        {"courses?select=title,competition_frameworks(code)&competition_frameworks.code=eq.FLL"
         "&competition_frameworks=not.is.null",
         {}},
        {"courses?select=title,competition_frameworks(code)&order=title"
         "&or=(competition_frameworks.not.is.null,title.eq.Course%20Two)",
         {"Course One", "Course Two"}},
    };
    for (const Case& c : cases) {
        const HttpReply reply = get(c.query);
        EXPECT_EQ(reply.status, 200) << c.query.toStdString() << " " << reply.body.constData();
        QStringList titles;
        for (const QJsonValue& row : reply.json().toArray())
            titles.append(row.toObject()["title"].toString());
        EXPECT_EQ(titles, c.titles) << c.query.toStdString() << " -> " << reply.body.constData();
    }
}

// Each filter is appended to a read ordered by created_at ascending, so the expected lists are in
// creation order. The lists pin the seed values: gt.200 leaves out Secret Lab but gte.200 adds it,
// so its goal is exactly 200. lt.500 leaves out Solar Kit while lte.500 adds it, so its goal is
// exactly 500.
TEST_F(RestReadTest, FiltersAndOrderSelectTheRightRows) {
    const QString weird = TestData::weirdName;
    struct Case {
        QString filter;
        QStringList expected;
    } cases[] = {
        {"project_status=eq.active", {"Solar Kit", "Secret Lab"}},
        {"project_status=neq.active", {"Drone", "Water Filter"}},
        {"funding_goal=gt.200", {"Water Filter", "Solar Kit"}},
        {"funding_goal=gte.200", {"Water Filter", "Solar Kit", "Secret Lab"}},
        {"funding_goal=lt.500", {"Drone", "Secret Lab"}},
        {"funding_goal=lte.500", {"Drone", "Solar Kit", "Secret Lab"}},
        {"project_name=ilike.*LAB*", {"Secret Lab"}},
        {"project_name=like.S*", {"Solar Kit", "Secret Lab"}},
        {"project_status=is.null", {weird}},
        {"tags=is.null", {"Drone"}},
        {"is_public=is.false", {"Secret Lab"}},
        {"project_status=not.is.null&is_public=is.true", {"Drone", "Water Filter", "Solar Kit"}},
        {"project_category=in.(water,robotics)", {"Drone", "Water Filter", "Secret Lab"}},
        {"project_category=not.in.(water,robotics)", {weird, "Solar Kit"}},
        {"project_name=in.(" + enc(R"("Weird, (name) \"q\" \\ * % +")") + ",Drone)", {weird, "Drone"}},
        {"tags=ov.{water,lab}", {"Water Filter", "Secret Lab"}},
        {"tags=cs.{solar}", {"Solar Kit"}},
        {"tags=cs." + enc(R"({"a,b"})"), {weird}},
        {"or=(project_status.eq.planning,and(project_category.eq.robotics,is_public.is.false))",
         {"Water Filter", "Secret Lab"}},
        {"not.or=(project_status.eq.active,project_status.is.null)", {"Drone", "Water Filter"}},
        {"or=(project_category.in.(energy,misc),funding_goal.gt.900)", {weird, "Water Filter", "Solar Kit"}},
        {"project_name=eq." + enc(weird), {weird}},
        {"project_status=in.(planning,active)&limit=2&offset=1", {"Solar Kit", "Secret Lab"}},
    };
    for (const Case& c : cases) {
        const HttpReply reply = get("projects?select=project_name&order=created_at.asc&" + c.filter);
        EXPECT_EQ(reply.status, 200) << c.filter.toStdString() << " " << reply.body.constData();
        EXPECT_EQ(names(reply), c.expected) << c.filter.toStdString();
    }

    // Descending order puts the weird project's null status first unless nullslast is given.
    // nullsfirst on funding_goal puts it first again.
    struct OrderCase {
        QString order;
        QStringList expected;
    } orders[] = {
        {"project_category.asc,created_at.desc", {"Solar Kit", weird, "Secret Lab", "Drone", "Water Filter"}},
        {"project_status.desc.nullslast,created_at.asc", {"Water Filter", "Drone", "Solar Kit", "Secret Lab", weird}},
        {"project_status.desc,created_at.asc", {weird, "Water Filter", "Drone", "Solar Kit", "Secret Lab"}},
        {"funding_goal.asc.nullsfirst,project_name", {weird, "Drone", "Secret Lab", "Solar Kit", "Water Filter"}},
    };
    for (const OrderCase& c : orders) {
        const HttpReply reply = get("projects?select=project_name&order=" + c.order);
        EXPECT_EQ(names(reply), c.expected) << c.order.toStdString();
    }
}

TEST_F(RestReadTest, HostileSearchTextMatchesLiterally) {
    // Escapes backslashes and double quotes, wraps the text in "%...%" quotes, and asks for any of
    // title, description or category to match without case. For "b(c)" the pattern is "%b(c)%".
    // The titles are sorted, so the order of the answer does not matter.
    auto search = [](const QString& text) {
        QString quoted = text;
        quoted.replace("\\", "\\\\").replace("\"", "\\\"");
        const QString pattern = "\"%" + quoted + "%\"";
        const QString filter = "(title.ilike." + pattern + ",description.ilike." + pattern + ",category.ilike." + pattern + ")";
        QStringList titles;
        const HttpReply reply = get("searchable_content?select=*&limit=20&or=" + enc(filter));
        EXPECT_EQ(reply.status, 200) << text.toStdString() << " " << reply.body.constData();
        for (const QJsonValue& row : reply.json().toArray())
            titles.append(row.toObject()["title"].toString());
        titles.sort();
        return titles;
    };
    // Inside a pattern the backslash is the pattern's own escape character,
    // as in any LIKE; the rest of the text is matched as typed.
    EXPECT_EQ(search(R"x(a,b(c)"d)x"), QStringList{R"x(a,b(c)"d\e)x"});
    EXPECT_EQ(search("b(c)"), QStringList{R"x(a,b(c)"d\e)x"});
    EXPECT_EQ(search("plus+sign"), QStringList{"100% * plus+sign"});
    EXPECT_EQ(search("SOLAR"), QStringList{"Solar power"});
    // Commas, a dot-operator and a closing parenthesis inside the quoted pattern do not change the
    // logic tree. They simply match nothing.
    EXPECT_EQ(search("nothing,like.this)"), QStringList{});

    // eq. and a quoted in.() list, given the exact title, each return just that row.
    for (const QString& title : {QStringLiteral(R"x(a,b(c)"d\e)x"), QStringLiteral("100% * plus+sign")}) {
        const HttpReply eq = get("searchable_content?select=title&title=eq." + enc(title));
        EXPECT_EQ(eq.json(), (QJsonArray{QJsonObject{{"title", title}}})) << title.toStdString();
        QString quoted = title;
        quoted.replace("\\", "\\\\").replace("\"", "\\\"");
        const HttpReply in = get("searchable_content?select=title&title=in." + enc("(\"" + quoted + "\",other)"));
        EXPECT_EQ(in.json(), (QJsonArray{QJsonObject{{"title", title}}})) << title.toStdString();
    }
}

TEST_F(RestReadTest, CountsRangesAndHeadRequests) {
    const Headers exact{{"Prefer", "count=exact"}};
    HttpReply all = get("projects?select=id&project_status=in.(planning,active)", exact);
    EXPECT_EQ(all.status, 200);
    EXPECT_EQ(all.header("Content-Range"), "0-2/3");

    HttpReply page = get("projects?select=id&project_status=in.(planning,active)&limit=1", exact);
    EXPECT_EQ(page.status, 206);
    EXPECT_EQ(page.header("Content-Range"), "0-0/3");

    // HEAD carries the count headers but no body.
    HttpReply head = httpCall("HEAD", "/rest/v1/project_donors?select=donor_id", {},
                              bearer(data->ada.accessToken, exact));
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.isEmpty());
    EXPECT_EQ(head.header("Content-Range"), "0-2/3");

    HttpReply month = httpCall("HEAD", "/rest/v1/project_donors?select=donor_id&created_at=gte.2026-01-01T00:00:00.000Z",
                               {}, bearer(data->ada.accessToken, exact));
    EXPECT_EQ(month.header("Content-Range"), "0-1/2");

    HttpReply none = get("projects?select=id&project_status=eq.archived", exact);
    EXPECT_EQ(none.status, 200);
    EXPECT_EQ(none.header("Content-Range"), "*/0");
    EXPECT_EQ(get("projects?select=id&project_status=eq.archived").header("Content-Range"), "*/*");

    HttpReply ranged = get("projects?select=id&order=created_at", {{"Range-Unit", "items"}, {"Range", "1-2"}, {"Prefer", "count=exact"}});
    EXPECT_EQ(ranged.status, 206);
    EXPECT_EQ(ranged.header("Content-Range"), "1-2/5");
    EXPECT_EQ(ranged.json().toArray().size(), 2);

    HttpReply past = get("projects?select=id&offset=10", exact);
    EXPECT_EQ(past.status, 416);
    EXPECT_EQ(past.code(), "PGRST103");
}

// With the object Accept type, a single row comes back as a bare object with that content type.
// Five rows or zero rows both give 406 PGRST116, with the row count in details and a null hint.
TEST_F(RestReadTest, SingularAnswersNeedExactlyOneRow) {
    const Headers object{{"Accept", "application/vnd.pgrst.object+json"}};
    const HttpReply one = get(QStringLiteral("projects?select=project_name&id=eq.%1").arg(TestData::solar), object);
    EXPECT_EQ(one.status, 200);
    EXPECT_EQ(one.json(), (QJsonObject{{"project_name", "Solar Kit"}}));
    EXPECT_TRUE(one.header("Content-Type").startsWith("application/vnd.pgrst.object+json"));

    for (const auto& [query, rows] : {std::pair{QStringLiteral("projects?select=id"), 5},
                                      std::pair{QStringLiteral("projects?select=id&project_name=eq.none"), 0}}) {
        const HttpReply reply = get(query, object);
        EXPECT_EQ(reply.status, 406) << query.toStdString();
        EXPECT_EQ(reply.code(), "PGRST116");
        EXPECT_EQ(reply.json()["details"].toString(), QStringLiteral("The result contains %1 rows").arg(rows));
        EXPECT_TRUE(reply.json()["hint"].isNull());
    }
}

TEST_F(RestReadTest, RowLevelSecurityLimitsWhatEachCallerReads) {
    // Ada's student profile is hers alone.
    EXPECT_EQ(get("student_profiles?select=user_id").json().toArray().size(), 1);
    // Bob's token reads no student profile and only his own row in users.
    const HttpReply bobs = httpCall("GET", "/rest/v1/student_profiles?select=*", {}, bearer(data->bob.accessToken));
    EXPECT_EQ(bobs.status, 200);
    EXPECT_EQ(bobs.json(), QJsonArray());
    const HttpReply bobUsers = httpCall("GET", "/rest/v1/users?select=id", {}, bearer(data->bob.accessToken));
    EXPECT_EQ(bobUsers.json(), (QJsonArray{QJsonObject{{"id", data->bob.id}}}));

    // Without a session only public projects show, and nothing private at all.
    const HttpReply anon = httpCall("GET", "/rest/v1/projects?select=project_name&order=created_at", {});
    // Without a session, 4 of the 5 projects show, and Secret Lab, the one with is_public false,
    // is missing.
    EXPECT_EQ(names(anon).size(), 4);
    EXPECT_FALSE(names(anon).contains("Secret Lab"));
    EXPECT_EQ(httpCall("GET", "/rest/v1/users?select=id", {}).json(), QJsonArray());
    EXPECT_EQ(httpCall("GET", "/rest/v1/legal_acceptances?select=id", {}).json(), QJsonArray());

    // The service key sees everything.
    const HttpReply service = httpCall("GET", "/rest/v1/student_profiles?select=user_id", {},
                                       bearer(LocalBackend::instance().serviceRoleKey()));
    // The service key also finds exactly one student profile, so Ada's is the only one there is.
    EXPECT_EQ(service.json().toArray().size(), 1);
}

} // namespace
