// Project and search records, the statistics text and the month bound.
#include "core/widgets/projects/project_model.h"
#include "core/widgets/projects/project_service.h"
#include "core/widgets/projects/search_result.h"
#include "platform/base/app_exception.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

namespace {

// projectRow returns a valid project row holding the seven keys every case starts from, then
// applies `overrides` in turn. A normal value replaces or adds its key, while the sentinel text
// "<absent>" removes the key instead. A test can therefore tell a missing field apart from a null
// one. For example, {{"created_at", "<absent>"}} gives a row with no created_at, and
// {{"project_status", QJsonValue()}} gives one whose status is null.
QJsonObject projectRow(QJsonObject overrides = {}) {
    QJsonObject row{{"id", "p1"},
                    {"created_at", "2026-03-04T10:11:12.123456+00:00"},
                    {"updated_at", "2026-03-04T10:11:12+00:00"},
                    {"project_name", "Solar Tracker"},
                    {"project_description", "Follow the sun"},
                    {"project_category", "Robotics"},
                    {"difficulty_level", "Beginner"}};
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        // The match is on that exact string only, so QJsonValue() (null) falls through to insert
        // and stays a distinct case.
        if (it.value() == QJsonValue("<absent>")) row.remove(it.key());
        else row.insert(it.key(), it.value());
    }
    return row;
}

} // namespace

// A null optional field falls back to a default: status "planning", public true, featured false,
// and donor count and goal 0. With a goal of 0 and funding of 120.5, fundingPercentage must give 0
// instead of dividing by zero.
TEST(ProjectModelTest, ReadsRowWithDefaultsForNulls) {
    const ProjectModel p = ProjectModel::fromJson(projectRow({{"project_status", QJsonValue()},
                                                              {"is_public", QJsonValue()},
                                                              {"is_featured", QJsonValue()},
                                                              {"donor_count", QJsonValue()},
                                                              {"funding_goal", QJsonValue()},
                                                              {"current_funding", 120.5},
                                                              {"estimated_duration_weeks", 6},
                                                              {"team_members", QJsonArray{QJsonObject{{"user_id", "u"}, {"role", "lead"}}}},
                                                              {"components_needed", QJsonArray{QJsonObject{{"name", "Servo"}, {"quantity", 2}, {"estimated_cost", 4.5}}}}}));
    EXPECT_EQ(p.projectStatus, "planning");
    EXPECT_TRUE(p.isPublic);
    EXPECT_FALSE(p.isFeatured);
    EXPECT_EQ(p.donorCount, 0);
    EXPECT_EQ(p.fundingGoal, 0);
    EXPECT_EQ(p.fundingPercentage(), 0);
    EXPECT_EQ(p.estimatedDurationWeeks, 6);
    // ASSERT_TRUE stops the test before the optional lists are dereferenced if they came back
    // empty.
    ASSERT_TRUE(p.teamMembers);
    EXPECT_EQ(p.teamMembers->first().role, "lead");
    ASSERT_TRUE(p.componentsNeeded);
    EXPECT_EQ(p.componentsNeeded->first().quantity, 2);
    // The row's created_at has six fractional digits (.123456), and only the 123 milliseconds are
    // expected to survive parsing.
    EXPECT_EQ(p.createdAt.toUTC().time().msec(), 123);
}

// Each case changes a single key of an otherwise valid row, and fromJson must throw
// base::AppException for each one. `what` names the case in the failure message.
TEST(ProjectModelTest, RejectsMalformedRows) {
    const struct {
        const char* what;
        QJsonObject overrides;
    } cases[] = {
        {"missing created_at", {{"created_at", "<absent>"}}},
        {"integer id", {{"id", 7}}},
        {"unparsable date", {{"updated_at", "yesterday"}}},
        {"fractional weeks", {{"estimated_duration_weeks", 2.5}}},
        {"non-text tag", {{"tags", QJsonArray{"ok", 3}}}},
        {"fractional sdg goal", {{"sdg_goals", QJsonArray{4, 1.5}}}},
        {"null project name", {{"project_name", QJsonValue()}}},
        {"text funding", {{"funding_goal", "lots"}}},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(ProjectModel::fromJson(projectRow(c.overrides)), base::AppException) << c.what;
    }
}

// The cases expect raised / goal × 100 held to 0..100. So 250/500 gives 50, 900/500 (180) gives
// 100 and -10/500 (-2) gives 0. A goal of zero or below gives 0.
TEST(ProjectModelTest, FundingPercentageIsClamped) {
    const struct {
        double raised, goal, expected;
    } cases[] = {{250, 500, 50}, {900, 500, 100}, {-10, 500, 0}, {100, 0, 0}, {100, -5, 0}};
    for (const auto& c : cases) {
        ProjectModel p = ProjectModel::fromJson(projectRow());
        p.currentFunding = c.raised;
        p.fundingGoal = c.goal;
        EXPECT_DOUBLE_EQ(p.fundingPercentage(), c.expected) << c.raised << "/" << c.goal;
    }
}

// Only the writable keys appear, in the row's order; id, created_at and updated_at are left out.
// Fields with no value are written as null rather than dropped, and project_status writes its
// default.
TEST(ProjectModelTest, ToJsonWritesAllWritableKeysInTheRowsOrderAndNoId) {
    const base::OrderedJsonObject json = ProjectModel::fromJson(projectRow()).toJson();
    EXPECT_EQ(json.keys(),
              (QStringList{"project_name", "project_description", "project_category", "difficulty_level",
                           "estimated_duration_weeks", "required_budget", "current_funding", "funding_goal",
                           "components_needed", "tools_required", "skills_required", "learning_outcomes",
                           "target_audience", "project_status", "creator_id", "team_members", "project_image_url",
                           "documentation_url", "video_url", "github_repo_url", "views_count", "likes_count",
                           "donor_count", "location", "impact_area", "sdg_goals", "tags", "is_featured", "is_public"}));
    EXPECT_TRUE(json.value("tools_required").isNull());
    EXPECT_TRUE(json.value("team_members").isNull());
    EXPECT_EQ(json.value("project_status").toString(), "planning");

    // Money keeps its fraction; nested records keep their own key order.
    const ProjectModel p = ProjectModel::fromJson(projectRow(
        {{"required_budget", 250}, {"current_funding", 12.5},
         {"team_members", QJsonArray{QJsonObject{{"user_id", "u"}, {"role", "lead"}}}},
         {"components_needed", QJsonArray{QJsonObject{{"name", "Servo"}, {"quantity", 2}, {"estimated_cost", 4}}}}}));
    // The serialised text is checked by substring to pin down number formatting and key order.
    // Money always carries a fraction (250 becomes 250.0, the default goal becomes 0.0), while
    // counts such as views_count stay integers. Nested objects write their absent fields as null.
    const QByteArray text = p.toJson().toJson();
    EXPECT_TRUE(text.contains(R"("required_budget":250.0,"current_funding":12.5,"funding_goal":0.0,)")) << text.toStdString();
    EXPECT_TRUE(text.contains(
        R"("components_needed":[{"name":"Servo","quantity":2,"estimated_cost":4.0,"description":null,"purchase_url":null}])"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(R"("team_members":[{"user_id":"u","role":"lead","name":null,"avatar_url":null}])"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(R"("views_count":0,)"));
    // The text is the same object the ordered view holds.
    EXPECT_EQ(QJsonDocument::fromJson(text).object(), p.toJson().toJsonObject());
}

// A null description becomes "", and null tags stay without a value. A null navigation_url or
// category, a numeric title, tags that are not an array of strings, or a missing id each throw.
TEST(SearchResultTest, ConversionRules) {
    const QJsonObject good{{"id", "s1"}, {"content_type", "donor"}, {"title", "Acme"}, {"description", QJsonValue()},
                           {"category", "Funding"}, {"tags", QJsonValue()}, {"navigation_url", "/donors/1"}};
    const SearchResult r = SearchResult::fromJson(good);
    EXPECT_EQ(r.description, "");
    EXPECT_FALSE(r.tags.has_value());

    const struct {
        const char* key;
        QJsonValue value;
    } bad[] = {{"navigation_url", QJsonValue()}, {"category", QJsonValue()}, {"title", 5},
               {"tags", "one"}, {"tags", QJsonArray{"a", 1}}, {"id", "<absent>"}};
    for (const auto& b : bad) {
        // Each bad case starts from a fresh copy of the good row, so exactly one key differs.
        QJsonObject row = good;
        if (b.value == QJsonValue("<absent>")) row.remove(b.key);
        else row.insert(b.key, b.value);
        EXPECT_THROW(SearchResult::fromJson(row), base::AppException) << b.key;
    }
}

// The cases expect month / total as a whole percent with a leading plus, rounded so that halves go
// up. So 3/7 (42.86) gives "+43%" and 1/8 (12.5) gives "+13%". A zero total gives "+0%".
TEST(DashboardStatsTest, PercentageText) {
    const struct {
        qint64 month, total;
        const char* text;
    } cases[] = {{0, 0, "+0%"}, {3, 7, "+43%"}, {7, 7, "+100%"}, {1, 8, "+13%"}, {0, 5, "+0%"}};
    for (const auto& c : cases) EXPECT_EQ(DashboardStats::percentageText(c.month, c.total), c.text);
}

TEST(DashboardStatsTest, MonthBoundIsTakenInUtc) {
    // 01:00 on 1 April in a zone three hours ahead is still March in UTC.
    const QDateTime local(QDate(2025, 4, 1), QTime(1, 0), QTimeZone(3 * 3600));
    EXPECT_EQ(ProjectService::monthStartUtc(local), "2025-03-01T00:00:00.000Z");
    // The last second of March in UTC still maps to 1 March, so the bound never moves on to the
    // next month.
    const QDateTime utc(QDate(2025, 3, 31), QTime(23, 59, 59), Qt::UTC);
    EXPECT_EQ(ProjectService::monthStartUtc(utc), "2025-03-01T00:00:00.000Z");
}
