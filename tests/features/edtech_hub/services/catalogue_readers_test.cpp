// The offline-first catalogue readers against the local backend and a real
// local store: what online reads cache, what offline reads return without a
// request, and the fallbacks after a failure.
#include "edtech_fixture.h"

#include "features/edtech_hub/services/course_cache.h"
#include "platform/base/console.h"

using namespace edtech_testing;

namespace {

// Fixed ids let the tests filter by framework and read a course's topics.
const QString kCustom = QStringLiteral("aaaaaaaa-0000-0000-0000-000000000001");
const QString kWro = QStringLiteral("aaaaaaaa-0000-0000-0000-000000000002");
const QString kFll = QStringLiteral("aaaaaaaa-0000-0000-0000-000000000003");
const QString kElectronics = QStringLiteral("cccccccc-0000-0000-0000-000000000001");
const QString kRobots = QStringLiteral("cccccccc-0000-0000-0000-000000000002");

// Three frameworks (one inactive besides), categories, three courses (one of
// them with topics) and a course whose framework row is missing.
void seedCatalogue(LocalBackend& backend) {
    // Seeds four frameworks, one of them inactive with a random id. Electronics sits under Custom
    // with an age category and a complexity level. Robots sits under WRO with a WRO age category,
    // which is set by the update. Orphan has no framework. Electronics gets topics "Lesson 0" to
    // "Lesson 3", whose order index i runs 0 to 3 and whose duration is 10i minutes.
    backend.sql(QStringLiteral(
        "insert into competition_frameworks (id, name, code, description, is_active) values "
        " ('%1', 'Custom Curriculum', 'CUSTOM', 'Ours', true), ('%2', 'World Robot Olympiad', 'WRO', 'Robots', true),"
        " ('%3', 'FIRST LEGO League', 'FLL', 'Teams', true), (gen_random_uuid(), 'Old', 'OLD', '', false);"
        "insert into custom_age_categories (id, name, age_min, age_max) values ('dddddddd-0000-0000-0000-000000000001', 'Young Engineers', 10, 13);"
        "insert into custom_complexity_levels (id, name, level_number) values ('dddddddd-0000-0000-0000-000000000002', 'Builder', 2);"
        "insert into wro_age_categories (id, name) values ('dddddddd-0000-0000-0000-000000000003', 'Junior');"
        "insert into courses (id, title, description, image_url, framework_id, custom_age_category_id, custom_complexity_level_id, created_at) values"
        " ('%4', 'Electronics', 'Circuits', '', '%1', 'dddddddd-0000-0000-0000-000000000001', 'dddddddd-0000-0000-0000-000000000002', '2026-01-01T10:00:00'),"
        " ('%5', 'Robots', 'Build', 'robots.jpg', '%2', null, null, '2026-01-02T10:00:00');"
        "update courses set wro_age_category_id = 'dddddddd-0000-0000-0000-000000000003' where id = '%5';"
        "insert into courses (title, framework_id, created_at) values ('Orphan', null, '2026-01-03T10:00:00');"
        "insert into topics (course_id, title, order_index, duration_minutes) select '%4', 'Lesson ' || i, i, 10 * i"
        " from generate_series(0, 3) i;")
                    .arg(kCustom, kWro, kFll, kElectronics, kRobots));
}

// Keeps the courses' order, so comparing the results checks the sort order too.
QStringList titles(const QList<CourseModel>& courses) {
    QStringList out;
    for (const auto& c : courses) out << c.title;
    return out;
}

QStringList topicTitles(const QList<TopicModel>& topics) {
    QStringList out;
    for (const auto& t : topics) out << t.title;
    return out;
}

} // namespace

class CatalogueReaders : public EdtechBackendTest {
protected:
    void SetUp() override {
        EdtechBackendTest::SetUp();
        seedCatalogue(backend());
        // The learner signs up after seeding, so every read is made while signed in.
        signUp(QStringLiteral("learner@example.org"));
    }
};

TEST_F(CatalogueReaders, OnlineReadsFillTheCacheAndOfflineReadsSendNothing) {
    base::ConsoleCapture console;
    const QList<CourseModel> online = runTask(service.getCourses());
    // Robots, created on 2 January, comes before Electronics, created on 1 January.
    EXPECT_EQ(titles(online), QStringList({"Robots", "Electronics"})) << "newest first; the orphan is left out";
    EXPECT_EQ(online[1].topicsCount, 4);
    EXPECT_EQ(online[0].topicsCount, 0);
    // A custom course joins its age category and complexity level with " - ". The WRO course shows
    // only its age category.
    EXPECT_EQ(online[1].categoryDisplay(), "Young Engineers - Builder");
    EXPECT_EQ(online[0].categoryDisplay(), "Junior");
    EXPECT_EQ(online[0].frameworkCode, "WRO");
    // The bare file name "robots.jpg" is resolved to a public storage URL under course_images.
    EXPECT_TRUE(online[0].imageUrl.endsWith("/storage/v1/object/public/course_images/robots.jpg"));
    EXPECT_EQ(online[1].createdAt, QDateTime(QDate(2026, 1, 1), QTime(10, 0), Qt::LocalTime)) << "read back as written";
    // Each line appears exactly once. The cache starts empty (0 found), then two courses are
    // fetched and saved.
    for (const char* line : {"📥 Fetching courses (framework: all)...", "📡 Online status: true",
                             "💾 Found 0 courses in local cache (filtered: false)", "🌐 ONLINE MODE - Fetching from Supabase...",
                             "✅ Fetched 2 courses from Supabase", "✅ Cleared and saved 2 courses", "💾 Cached 2 courses locally"})
        EXPECT_EQ(console.count(QString::fromUtf8(line)), 1) << line;

    const auto cached = runTask(store().getAllCourses());
    ASSERT_EQ(cached.size(), 2u);
    EXPECT_EQ(cached[0].imageUrl, online[0].imageUrl) << "the cache holds resolved URLs";
    const QList<TopicModel> topics = runTask(service.getTopicsForCourse(kElectronics));
    EXPECT_EQ(topicTitles(topics), QStringList({"Lesson 0", "Lesson 1", "Lesson 2", "Lesson 3"}));
    const QList<FrameworkStats> frameworks = runTask(service.getFrameworkStats());
    // Three active frameworks are returned, and the inactive "Old" one is left out.
    ASSERT_EQ(frameworks.size(), 3);

    goOffline();
    console.clear();
    // All four reads below must leave this count unchanged.
    const int before = requestsSent();
    const QList<CourseModel> offline = runTask(service.getCourses());
    const QList<CourseModel> offlineWro = runTask(service.getCourses(kWro));
    const QList<TopicModel> offlineTopics = runTask(service.getTopicsForCourse(kElectronics));
    const QList<FrameworkStats> offlineFrameworks = runTask(service.getFrameworkStats());
    EXPECT_EQ(requestsSent(), before) << "offline reads send no request";
    EXPECT_EQ(titles(offline), titles(online));
    // Offline, the Custom course shows its framework name instead of its category names.
    EXPECT_EQ(offline[1].categoryDisplay(), "Custom Curriculum") << "category names are not cached";
    EXPECT_EQ(titles(offlineWro), QStringList({"Robots"}));
    EXPECT_EQ(offlineTopics, topics);
    ASSERT_EQ(offlineFrameworks.size(), 3);
    EXPECT_EQ(offlineFrameworks[0].code, "CUSTOM");
    // The offline count of 1 comes from the one cached Custom course.
    EXPECT_EQ(offlineFrameworks[0].courseCount, 1);
    EXPECT_EQ(console.count("📴 OFFLINE MODE - Returning 2 cached courses"), 1);
    EXPECT_EQ(console.count("📴 OFFLINE - Returning cached topics"), 1);
    EXPECT_EQ(console.count("📴 OFFLINE - Using cached frameworks: 3"), 1);

    // Offline with nothing cached: empty lists and the warning.
    EXPECT_TRUE(runTask(service.getCourses(QStringLiteral("no-such-framework"))).isEmpty());
    // An unknown framework returns an empty list with a warning and sends no request.
    EXPECT_EQ(console.count("⚠️ No cached courses available for framework: no-such-framework"), 1);
    EXPECT_EQ(requestsSent(), before);
}

TEST_F(CatalogueReaders, BackendFailureFallsBackToTheCacheAndSaysWhy) {
    // These three online reads fill the cache that the failing reads fall back to.
    runTask(service.getCourses());
    runTask(service.getTopicsForCourse(kElectronics));
    runTask(service.getFrameworkStats());

    // The service still counts as online, so the reads try the stopped server and take the
    // after-error path, not the offline one.
    backend().stopServer();
    base::ConsoleCapture console;
    const QList<CourseModel> courses = runTask(service.getCourses(kCustom));
    const QList<TopicModel> topics = runTask(service.getTopicsForCourse(kElectronics));
    const QList<FrameworkStats> frameworks = runTask(service.getFrameworkStats());
    // The server is restarted right after the three reads, before any check.
    backend().restartServer();

    EXPECT_EQ(titles(courses), QStringList({"Electronics"})) << "the fallback keeps the framework filter";
    EXPECT_EQ(topics.size(), 4);
    EXPECT_EQ(frameworks.size(), 3);
    EXPECT_TRUE(console.contains("❌ Error fetching courses: "));
    EXPECT_EQ(console.count("📴 Returning 1 cached courses after error"), 1);
    EXPECT_TRUE(console.contains("❌ Error fetching topics: "));
    EXPECT_EQ(console.count("📴 Returning 4 cached topics after error"), 1);
    EXPECT_TRUE(console.contains("Error fetching frameworks: "));
    // The frameworks failure is logged twice: once by itself, and once wrapped inside the
    // framework-stats error.
    EXPECT_TRUE(console.contains("❌ Error fetching framework stats: Exception: Failed to fetch frameworks: "));
    EXPECT_EQ(console.count("📴 Returning 3 cached frameworks after error"), 1);
}

TEST_F(CatalogueReaders, ARowOfTheWrongTypeFallsBackAndCachesNothingHalfRead) {
    ASSERT_EQ(runTask(service.getTopicsForCourse(kElectronics)).size(), 4);
    // One row the reader cannot take: a duration that is not a whole number.
    backend().sql("alter table topics alter column duration_minutes type text");
    // Lesson 0 is renamed so that a partly stored read would show "Renamed" instead of the cached
    // title.
    backend().sql(QStringLiteral("update topics set duration_minutes = 'forty' where order_index = 2; "
                                 "update topics set title = 'Renamed' where order_index = 0"));
    base::ConsoleCapture console;
    const QList<TopicModel> topics = runTask(service.getTopicsForCourse(kElectronics));
    // The bad value is cleared first so that the cast back to integer succeeds.
    backend().sql("update topics set duration_minutes = null where order_index = 2");
    backend().sql("alter table topics alter column duration_minutes type integer using duration_minutes::integer");

    EXPECT_EQ(topicTitles(topics), QStringList({"Lesson 0", "Lesson 1", "Lesson 2", "Lesson 3"}));
    EXPECT_TRUE(console.contains("❌ Error fetching topics: Exception: \"duration_minutes\" is not a whole number"));
    EXPECT_EQ(console.count("📴 Returning 4 cached topics after error"), 1);
    const auto cached = runTask(store().getTopicsForCourse(kElectronics));
    ASSERT_EQ(cached.size(), 4u);
    EXPECT_EQ(cached[0].title, "Lesson 0") << "the cache keeps the last complete read";
}

TEST_F(CatalogueReaders, FrameworkCountsComeFromTheCacheOrTheBackend) {
    // This adds five FLL courses and two WRO courses. With Robots, WRO now has 3.
    backend().sql(QStringLiteral("insert into courses (title, framework_id) select 'FLL ' || i, '%1' from generate_series(1, 5) i;"
                                 "insert into courses (title, framework_id) select 'WRO ' || i, '%2' from generate_series(1, 2) i;")
                      .arg(kFll, kWro));
    // Nothing cached: every count is the backend's.
    auto counts = [&] {
        QMap<QString, qint64> out;
        for (const FrameworkStats& f : runTask(service.getFrameworkStats())) out[f.code] = f.courseCount;
        return out;
    };
    // Nothing is cached yet, so every count is the backend's.
    EXPECT_EQ(counts(), (QMap<QString, qint64>{{"CUSTOM", 1}, {"FLL", 5}, {"WRO", 3}}));

    // The WRO courses are read (3 cached), then one more appears on the backend:
    // the card keeps the cached count until the framework's list is read again.
    ASSERT_EQ(runTask(service.getCourses(kWro)).size(), 3);
    backend().sql(QStringLiteral("insert into courses (title, framework_id) values ('WRO new', '%1')").arg(kWro));
    // The backend now holds 4 WRO courses, but the count stays at the 3 cached ones.
    EXPECT_EQ(counts().value("WRO"), 3);
    ASSERT_EQ(runTask(service.getCourses(kWro)).size(), 4);
    EXPECT_EQ(counts().value("WRO"), 4);
    const auto cachedFrameworks = runTask(store().getAllFrameworks());
    ASSERT_EQ(cachedFrameworks.size(), 3u);
    // The third cached framework is WRO, and it carries the count from the second read.
    EXPECT_EQ(cachedFrameworks[2].courseCount, 4);
    EXPECT_EQ(cachedFrameworks[2].frameworkId, kWro);
}

TEST_F(CatalogueReaders, CacheConversionsRoundTrip) {
    const QList<CourseModel> courses = runTask(service.getCourses());
    for (const CourseModel& course : courses) {
        CourseModel expected = course;
        // The category optionals are expected to be empty after the round trip because the cache
        // keeps no category names.
        expected.customAgeCategory = expected.customComplexityLevel = expected.wroAgeCategory = expected.fllDivision =
            std::nullopt;
        EXPECT_EQ(edtech::toCourseModel(edtech::toLocalCourse(course)), expected);
    }
    TopicModel topic = runTask(service.getTopicsForCourse(kElectronics)).at(1);
    // A creator is set only to show that converting to a local topic drops it.
    topic.createdBy = QStringLiteral("someone");
    TopicModel expected = topic;
    expected.createdBy = std::nullopt;
    EXPECT_EQ(edtech::toTopicModel(edtech::toLocalTopic(topic)), expected);
    storage::LocalCourse keyless;
    // A default LocalCourse has no key, so converting it throws an AppException.
    EXPECT_THROW(edtech::toCourseModel(keyless), base::AppException);
}
