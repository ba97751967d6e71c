// The course, topic, framework, progress and category records: link rules,
// strict typing, the category label, progress and lesson text.
#include "features/edtech_hub/models/course_links.h"
#include "features/edtech_hub/models/course_model.h"
#include "features/edtech_hub/models/curriculum_categories.h"
#include "platform/base/app_exception.h"
#include "platform/base/console.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/network_image.h"
#include "support/run_task.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// Mirrors the public storage URL the link rules should build: objectUrl("course_images",
// "abc.jpg") gives kUrl + "/storage/v1/object/public/course_images/abc.jpg".
const QString kUrl = QStringLiteral("https://backend.example");
QString objectUrl(const QString& bucket, const QString& name) {
    return kUrl + QStringLiteral("/storage/v1/object/public/") + bucket + QLatin1Char('/') + name;
}

// The link rules ask the process-wide client for public URLs.
class CourseRecords : public ::testing::Test {
protected:
    // Runs once per suite. A client already initialised in the process is reused; otherwise one is
    // set up without session saving or token refresh, and runTask waits for it.
    static void SetUpTestSuite() {
        if (supa::SupabaseClient::isInitialized()) return;
        supa::ClientOptions options;
        options.url = kUrl;
        options.anonKey = QStringLiteral("anon");
        options.persistSession = false;
        options.autoRefreshToken = false;
        testing_support::runTask(supa::SupabaseClient::initialize(options));
    }
    // Each test starts without the override, so the value one test sets cannot change another's
    // placeholder.
    void SetUp() override { qunsetenv("PLACEHOLDER_IMAGE_URL"); }
};

// Copies row and applies changes, but a change whose value is the string "<absent>" removes the
// key. This lets one table test a missing key beside a null or empty one; with(kCourse, {{"title",
// "<absent>"}}) drops only the title.
QJsonObject with(QJsonObject row, const QJsonObject& changes) {
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value() == QJsonValue(QStringLiteral("<absent>"))) row.remove(it.key());
        else row.insert(it.key(), it.value());
    }
    return row;
}

const QJsonObject kCourse{{"id", "c1"}, {"title", "Electronics"}, {"created_at", "2026-02-03T04:05:06.789"}};
const QJsonObject kTopic{{"id", "t1"}, {"course_id", "c1"}, {"title", "Circuits"}};

} // namespace

TEST_F(CourseRecords, CourseImageAndVideoRules) {
    struct Case { QJsonValue image; QString expected; };
    const Case images[] = {
        {QJsonValue(), course_links::kShippedPlaceholder},
        {QStringLiteral("<absent>"), course_links::kShippedPlaceholder},
        {QStringLiteral(""), course_links::kShippedPlaceholder},
        {QStringLiteral("https://cdn.example/a.png"), QStringLiteral("https://cdn.example/a.png")},
        {QStringLiteral("http://cdn.example/a.png"), QStringLiteral("http://cdn.example/a.png")},
        {QStringLiteral("abc.jpg"), objectUrl("course_images", "abc.jpg")},
        {QStringLiteral("HTTPS-logo.png"), objectUrl("course_images", "HTTPS-logo.png")},  // the prefix test is case-sensitive
    };
    for (const Case& c : images)
        EXPECT_EQ(CourseModel::fromJson(with(kCourse, {{"image_url", c.image}})).imageUrl, c.expected) << c.image.toString().toStdString();

    // The environment variable replaces the shipped placeholder for a course with no image.
    qputenv("PLACEHOLDER_IMAGE_URL", "https://img.example/none.png");
    EXPECT_EQ(CourseModel::fromJson(kCourse).imageUrl, "https://img.example/none.png");

    // A course video that is empty or missing gives no URL, and a bare name resolves into
    // course_videos, unlike the topic videos below.
    EXPECT_EQ(CourseModel::fromJson(with(kCourse, {{"video_url", ""}})).videoUrl, std::nullopt);
    EXPECT_EQ(CourseModel::fromJson(kCourse).videoUrl, std::nullopt);
    const QString bare = QStringLiteral("0b7f5c3e-4a4f-4c1e-9a55-3b0d2c1f0e9a.mp4");
    EXPECT_EQ(CourseModel::fromJson(with(kCourse, {{"video_url", bare}})).videoUrl, objectUrl("course_videos", bare));
    EXPECT_EQ(CourseModel::fromJson(with(kCourse, {{"video_url", "https://v.example/a.mp4"}})).videoUrl,
              "https://v.example/a.mp4");
}

TEST_F(CourseRecords, TopicVideoAndPdfRules) {
    // warned says whether reading the row prints the filename warning exactly once.
    struct Case { QString stored; std::optional<QString> expected; bool warned; };
    const QString bare = QStringLiteral("0b7f5c3e.mp4");
    // For topics, a name with a folder resolves into course_videos. A name with no folder and
    // drive paths stay as stored and print the warning.
    const Case videos[] = {
        {QStringLiteral(""), std::nullopt, false},
        {QStringLiteral("https://v.example/a.mp4"), QStringLiteral("https://v.example/a.mp4"), false},
        {QStringLiteral("lessons/a.mp4"), objectUrl("course_videos", "lessons/a.mp4"), false},
        {bare, bare, true},                                            // stays bare in the record
        {QStringLiteral("C:/videos/a.mp4"), QStringLiteral("C:/videos/a.mp4"), true},
        {QStringLiteral("D:\\a.mp4"), QStringLiteral("D:\\a.mp4"), true},
    };
    for (const Case& c : videos) {
        // A fresh capture per case, so count() sees only that one read's output.
        base::ConsoleCapture console;
        const TopicModel topic = TopicModel::fromJson(with(kTopic, {{"video_url", c.stored}}));
        EXPECT_EQ(topic.videoUrl, c.expected) << c.stored.toStdString();
        EXPECT_EQ(console.count(QStringLiteral("⚠️ Video URL is just a filename or local path: ") + c.stored),
                  c.warned ? 1 : 0);
    }
    // Where it is played or downloaded, a bare object name is its public URL.
    EXPECT_EQ(TopicModel::fromJson(with(kTopic, {{"video_url", bare}})).playableVideoUrl(), objectUrl("course_videos", bare));
    EXPECT_EQ(course_links::resolveTopicVideoUrl("https://v.example/a.mp4"), "https://v.example/a.mp4");
    EXPECT_EQ(course_links::resolveTopicVideoUrl("C:/videos/a.mp4"), "C:/videos/a.mp4");
    // A path beginning with / comes back unchanged, as a drive path does.
    EXPECT_EQ(course_links::resolveTopicVideoUrl("/etc/passwd"), "/etc/passwd");
    EXPECT_EQ(TopicModel::fromJson(kTopic).playableVideoUrl(), std::nullopt);

    base::ConsoleCapture console;
    // Null and empty entries are dropped, a full URL is kept and a path with a folder resolves
    // into course_pdfs. A bare filename is kept with one warning, leaving three entries in order.
    const QJsonArray pdfs{QJsonValue(), "", "https://d.example/a.pdf", "notes/b.pdf", "c.pdf"};
    EXPECT_EQ(TopicModel::fromJson(with(kTopic, {{"pdf_urls", pdfs}})).pdfUrls,
              QStringList({"https://d.example/a.pdf", objectUrl("course_pdfs", "notes/b.pdf"), "c.pdf"}));
    EXPECT_EQ(console.count("⚠️ PDF URL is just a filename: c.pdf"), 1);
    // A string, a number or a missing key in place of the array gives an empty list, not an error.
    for (const QJsonValue& notAList : {QJsonValue("a.pdf"), QJsonValue(3), QJsonValue(QStringLiteral("<absent>"))})
        EXPECT_TRUE(TopicModel::fromJson(with(kTopic, {{"pdf_urls", notAList}})).pdfUrls.isEmpty());
}

TEST_F(CourseRecords, ReadsDefaultsAndTextForms) {
    // A numeric id and framework_id are read as their text, "42" and "7", and a missing title and
    // topics_count become empty text and 0. A missing created_at becomes the current time, allowed
    // 5 seconds of slack.
    const CourseModel course = CourseModel::fromJson({{"id", 42}, {"created_by", "u1"}, {"framework_id", 7}});
    EXPECT_EQ(course.id, "42");
    EXPECT_EQ(course.title, "");
    EXPECT_EQ(course.topicsCount, 0);
    EXPECT_EQ(course.frameworkId, "7");
    EXPECT_LE(qAbs(course.createdAt.secsTo(QDateTime::currentDateTime())), 5) << "missing created_at is now";
    // A timestamp without a zone is read as local time, milliseconds included.
    EXPECT_EQ(CourseModel::fromJson(kCourse).createdAt, QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6, 789), Qt::LocalTime));

    const TopicModel topic = TopicModel::fromJson({{"duration_minutes", 45}});
    // A missing id or course_id reads as the text "null", not as empty text.
    EXPECT_EQ(topic.id, "null");
    EXPECT_EQ(topic.courseId, "null");
    // duration_minutes becomes a minutes duration; without it the duration is empty, as the last
    // check of this block shows.
    EXPECT_EQ(topic.duration, std::chrono::minutes(45));
    EXPECT_FALSE(topic.isCompleted);
    EXPECT_EQ(topic.orderIndex, 0);
    EXPECT_EQ(TopicModel::fromJson(kTopic).duration, std::nullopt);

    const FrameworkModel framework = FrameworkModel::fromJson({{"id", "f"}, {"code", "WRO"}});
    EXPECT_TRUE(framework.isActive);
    EXPECT_EQ(framework.name, "");
}

// A value of the wrong JSON kind, a fraction where a whole number belongs, or an unparseable
// timestamp fails the whole record with base::AppException instead of falling back to a default.
// Fields named unkept here are checked the same way.
TEST_F(CourseRecords, WrongTypesFailTheRead) {
    struct Case { const char* what; std::function<void()> read; };
    const Case cases[] = {
        {"number title", [] { CourseModel::fromJson(with(kCourse, {{"title", 3}})); }},
        {"text topics_count", [] { CourseModel::fromJson(with(kCourse, {{"topics_count", "4"}})); }},
        {"fractional topics_count", [] { CourseModel::fromJson(with(kCourse, {{"topics_count", 4.5}})); }},
        {"bad created_at", [] { CourseModel::fromJson(with(kCourse, {{"created_at", "yesterday"}})); }},
        {"unkept difficulty_level", [] { CourseModel::fromJson(with(kCourse, {{"difficulty_level", 2}})); }},
        {"unkept target_age_min", [] { CourseModel::fromJson(with(kCourse, {{"target_age_min", "ten"}})); }},
        {"number pdf element", [] { TopicModel::fromJson(with(kTopic, {{"pdf_urls", QJsonArray{"a/b.pdf", 5}}})); }},
        {"text is_completed", [] { TopicModel::fromJson(with(kTopic, {{"is_completed", "yes"}})); }},
        {"text duration", [] { TopicModel::fromJson(with(kTopic, {{"duration_minutes", "45"}})); }},
        {"number framework name", [] { FrameworkModel::fromJson({{"name", 1}}); }},
        {"bad last_accessed", [] { CourseProgress::fromJson({{"last_accessed", "soon"}}); }},
        {"text completed_topics", [] { CourseProgress::fromJson({{"completed_topics", "3"}}); }},
        {"text age_min", [] { FllDivision::fromJson({{"age_min", "8"}}); }},
        {"unkept display_order", [] { WroCompetitionCategory::fromJson({{"display_order", "1"}}); }},
        {"text duration_min_hours", [] { CustomComplexityLevel::fromJson({{"duration_min_hours", "2"}}); }},
    };
    for (const Case& c : cases) EXPECT_THROW(c.read(), base::AppException) << c.what;
    // Keys read as "any value" never fail.
    EXPECT_NO_THROW(CourseModel::fromJson(with(kCourse, {{"fll_division_id", 3}, {"tags", QJsonArray{1, "a"}}})));
}

TEST_F(CourseRecords, CategoryDisplay) {
    struct Case { QJsonObject names; QString expected; };
    // A custom age category counts only with a complexity level, joined by " - "; alone it falls
    // back to framework_name. wro_age_category beats fll_division even when empty, and with no
    // names the label is "Uncategorized".
    const Case cases[] = {
        {{{"custom_age_category", "Young Engineers"}, {"custom_complexity_level", "Builder"}, {"framework_name", "Custom"}},
         "Young Engineers - Builder"},
        {{{"custom_age_category", "Young Engineers"}, {"framework_name", "Custom"}}, "Custom"},
        {{{"wro_age_category", "Junior"}, {"fll_division", "Explore"}, {"framework_name", "WRO"}}, "Junior"},
        {{{"fll_division", "Challenge"}, {"framework_name", "FLL"}}, "Challenge"},
        {{{"wro_age_category", ""}, {"framework_name", "WRO"}}, ""},  // an empty name counts as present
        {{{"framework_name", "FLL"}}, "FLL"},
        {{}, "Uncategorized"},
    };
    for (const Case& c : cases) {
        QJsonObject row = kCourse;
        for (auto it = c.names.begin(); it != c.names.end(); ++it) row.insert(it.key(), it.value());
        EXPECT_EQ(CourseModel::fromJson(row).categoryDisplay(), c.expected);
    }
}

TEST_F(CourseRecords, ProgressAndCategoryFigures) {
    struct Case { QJsonObject row; double percentage; };
    // The percentage is completed over total times 100, or 0 when total_topics is 0 or missing. It
    // is not capped, so 5 of 4 gives 125, and 1 of 3 must match 100.0 / 3.0 within
    // EXPECT_DOUBLE_EQ's few units in the last place.
    const Case cases[] = {
        {{{"completed_topics", 3}, {"total_topics", 0}}, 0.0},
        {{{"completed_topics", 3}, {"total_topics", 4}}, 75.0},
        {{{"completed_topics", 5}, {"total_topics", 4}}, 125.0},
        {{{"completed_topics", 1}, {"total_topics", 3}}, 100.0 / 3.0},
        {{{"completed_topics", 2}}, 0.0},
        {{{"course_id", 9}, {"last_accessed", "2026-01-01T08:00:00"}, {"completed_topics", 1}, {"total_topics", 2}}, 50.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(CourseProgress::fromJson(c.row).progressPercentage, c.percentage);
    EXPECT_EQ(CourseProgress::fromJson({}).completedTopics, 0);

    // Age ranges read "min-max years" with missing ages as 0, so an empty row gives "0-0 years".
    EXPECT_EQ(FllDivision::fromJson({{"age_min", 10}, {"age_max", 13}}).ageRange(), "10-13 years");
    EXPECT_EQ(WroAgeCategory::fromJson({}).ageRange(), "0-0 years");
    EXPECT_EQ(CustomAgeCategory::fromJson({{"age_min", 6}, {"age_max", 9}, {"focus_area", "x"}}).ageRange(), "6-9 years");
    // The duration shows "min-max hours" only when both bounds are present; with one missing it is
    // "N/A", and an empty row's level number is 1.
    EXPECT_EQ(CustomComplexityLevel::fromJson({{"duration_min_hours", 2}, {"duration_max_hours", 4}}).durationDisplay(),
              "2-4 hours");
    EXPECT_EQ(CustomComplexityLevel::fromJson({{"duration_min_hours", 2}}).durationDisplay(), "N/A");
    EXPECT_EQ(CustomComplexityLevel::fromJson({}).levelNumber, 1);
    EXPECT_EQ(WroCompetitionCategory::fromJson({{"robot_type", "Autonomous"}}).robotType, "Autonomous");

    struct Look { QString code; QString icon; QColor color; };
    // The code picks icon and colour, matched case-sensitively, so "fll" gets the fallback
    // category icon in grey.
    const Look looks[] = {{"CUSTOM", "school", ui::Colors::blue()},
                          {"WRO", "precision_manufacturing", ui::Colors::orange()},
                          {"FLL", "engineering", ui::Colors::green()},
                          {"fll", "category", ui::Colors::grey()}};
    for (const Look& l : looks) {
        const FrameworkStats stats("id", "name", l.code, 3, "d");
        EXPECT_EQ(stats.icon, l.icon);
        EXPECT_EQ(stats.color.primary, l.color);
    }
}

TEST_F(CourseRecords, UnescapesOnlyTheLegacyWrapper) {
    // Only notes wrapped whole as <p><code>…</code><br/></p> lose the wrapper and have the known
    // entities inside decoded, once. Other HTML, even with code elements or entities, passes
    // through unchanged.
    struct Case { QString stored; QString shown; };
    const Case cases[] = {
        {"", ""},
        // The legacy wrapper: it goes, and escaped markup inside becomes markup.
        {"<p><code>&lt;h1&gt;Motors&lt;/h1&gt;&lt;p&gt;Tom &amp; Jerry&#39;s &quot;bot&quot;&#47;&#x27;x&#x27;&nbsp;!&lt;/p&gt;</code><br/></p>",
         "<h1>Motors</h1><p>Tom & Jerry's \"bot\"/'x' !</p>"},
        // A twice-escaped entity is decoded once only; unknown entities stay.
        {"<p><code>&amp;lt;b&amp;gt; &copy;</code><br/></p>", "&lt;b&gt; &copy;"},
        // The converter's HTML: its entities stand for text and stay escaped.
        {"<p>#include &lt;Servo.h&gt; &amp; more</p>", "<p>#include &lt;Servo.h&gt; &amp; more</p>"},
        {"<p><code>x</code></p>", "<p><code>x</code></p>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(course_links::unescapeHtml(c.stored), c.shown);
        // The notes field equals unescapeHtml's result, so the record applies it when reading;
        // missing notes read as empty text.
        EXPECT_EQ(TopicModel::fromJson(with(kTopic, {{"notes", c.stored}})).notes, c.shown);
    }
    EXPECT_EQ(TopicModel::fromJson(kTopic).notes, "");
}

TEST_F(CourseRecords, LocalPathRule) {
    struct Case { QString source; bool local; };
    // Local means a leading / or a drive letter of either case followed by a colon and a slash or
    // backslash. "C:" alone, the qrc: scheme, relative paths and empty text are not local.
    const Case cases[] = {{"/home/a/img.jpg", true},  {"C:\\Users\\a.jpg", true}, {"D:/videos/a.mp4", true},
                          {"x:\\", true},             {"https://a/b.jpg", false},  {"qrc:/assets/a.png", false},
                          {"C:", false},              {"relative/a.jpg", false},   {"", false}};
    for (const Case& c : cases) EXPECT_EQ(course_links::isLocalPath(c.source), c.local) << c.source.toStdString();
}

TEST_F(CourseRecords, ThePlaceholderPictureShipsWithTheApplication) {
    // Drawn from the application itself, so it shows offline.
    ui::NetworkImage image;
    // kCourse has no image_url and SetUp cleared the override, so this is the shipped placeholder.
    // It is loaded at once from the application's resources at 300 by 200, and a missing resource
    // fails just as quickly.
    image.setUrl(CourseModel::fromJson(kCourse).imageUrl);
    ASSERT_EQ(image.state(), ui::NetworkImage::State::loaded);
    EXPECT_EQ(image.image().size(), QSize(300, 200));
    image.setUrl(QStringLiteral("qrc:/assets/no-such-picture.png"));
    EXPECT_EQ(image.state(), ui::NetworkImage::State::failed);
}
