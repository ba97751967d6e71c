/*
 * Tests the local storage service against a real database in a temporary directory. Each fixture
 * test resets the singleton, points it at a fresh directory and initialises it. It then drives the
 * async methods through runTask and checks the stored records, their read order and the exact
 * console lines. Small builders make records with fixed keys and times counted in minutes from one
 * fixed instant. keys() reduces a result list to strings so that order can be compared. One test
 * runs without initialize to check that every method fails the same way.
 */
#include "core/storage/isar_service.h"

#include "platform/base/app_exception.h"
#include "platform/base/console.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>

using namespace storage;
using objectdb::DateTime;
using testing_support::runTask;

namespace {

// Times are a fixed microsecond instant plus whole minutes, so records differ only in order: at(2)
// is 120,000,000 µs after at(0).
DateTime at(int minutes) { return DateTime::fromUsecsSinceEpoch(qint64(1'700'000'000'000'000) + qint64(minutes) * 60'000'000); }

LocalCourse course(const QString& id, int minutes, const QString& title = QStringLiteral("t")) {
    LocalCourse c;
    c.courseId = id;
    c.title = title;
    c.createdAt = at(minutes);
    return c;
}

LocalPost post(const QString& id, int minutes, qint64 likes = 0) {
    LocalPost p;
    p.postId = id;
    p.userId = QStringLiteral("u-1");
    p.timestamp = at(minutes);
    p.likesCount = likes;
    return p;
}

LocalTopic topic(const QString& id, const QString& courseId, qint64 order) {
    LocalTopic t;
    t.topicId = id;
    t.courseId = courseId;
    t.orderIndex = order;
    return t;
}

// Only the id and code vary; the name is derived from the id and the remaining constructor
// arguments are fixed.
LocalFramework framework(const QString& id, const QString& code) {
    return LocalFramework(id, QStringLiteral("name ") + id, code, QString(), std::nullopt, std::nullopt, true, 0);
}

// entityId tells operations apart and createdAt sets their place in the queue.
PendingOperation operation(int minutes, const QString& entityId) {
    PendingOperation op;
    op.type = OperationType::update;
    op.entityType = QStringLiteral("profile");
    op.entityId = entityId;
    op.jsonData = QStringLiteral("{}");
    op.createdAt = at(minutes);
    return op;
}

// Maps each record through key in order, so comparing the result checks both contents and order.
template <class T, class F>
QStringList keys(const std::vector<T>& records, F key) {
    QStringList out;
    for (const auto& r : records) out << key(r);
    return out;
}

// Each test starts with an initialised service on an empty temporary directory, and the singleton
// is reset afterwards.
class IsarServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        IsarService::resetForTests();
        IsarService::setDocumentsDirectoryForTests(dir.path());
        runTask(service().initialize());
    }
    void TearDown() override {
        IsarService::resetForTests();
        IsarService::setDocumentsDirectoryForTests(QString());
    }
    static IsarService& service() { return IsarService::instance(); }
    QTemporaryDir dir;
};

} // namespace

// Every listed operation must throw AppException with the exact not-initialised text; i in the
// messages tells which one failed. Nothing is printed and the directory stays empty, so no file is
// created before initialize.
TEST(IsarServiceNotOpen, EveryOperationRaisesTheNotInitialisedErrorAndWritesNothing) {
    QTemporaryDir dir;
    IsarService::resetForTests();
    IsarService::setDocumentsDirectoryForTests(dir.path());
    auto& s = IsarService::instance();
    // Each call is wrapped in a coroutine so runTask can drive it and its exception surfaces at
    // runTask.
    const std::vector<std::function<QCoro::Task<void>()>> operations = {
        [&]() -> QCoro::Task<void> { co_await s.saveFrameworks({}); },
        [&]() -> QCoro::Task<void> { co_await s.getAllFrameworks(); },
        [&]() -> QCoro::Task<void> { co_await s.updateFrameworkCourseCount(QStringLiteral("f"), 1); },
        [&]() -> QCoro::Task<void> { co_await s.getAllCourses(); },
        [&]() -> QCoro::Task<void> {
            std::vector<LocalCourse> courses{course(QStringLiteral("c"), 0)};
            co_await s.saveCourses(courses);
        },
        [&]() -> QCoro::Task<void> { co_await s.clearAndSaveCourses({}); },
        [&]() -> QCoro::Task<void> { co_await s.clearAndSaveTopics(QStringLiteral("c"), {}); },
        [&]() -> QCoro::Task<void> { co_await s.getTopicsForCourse(QStringLiteral("c")); },
        [&]() -> QCoro::Task<void> {
            LocalProfile profile;
            co_await s.saveProfile(profile);
        },
        [&]() -> QCoro::Task<void> { co_await s.getProfile(QStringLiteral("u")); },
        [&]() -> QCoro::Task<void> {
            PendingOperation op = operation(0, QStringLiteral("u"));
            co_await s.addPendingOperation(op);
        },
        [&]() -> QCoro::Task<void> { co_await s.getPendingOperations(); },
        [&]() -> QCoro::Task<void> { co_await s.removePendingOperation(1); },
        [&]() -> QCoro::Task<void> { co_await s.cachePosts({}); },
        [&]() -> QCoro::Task<void> { co_await s.cacheComments({}); },
        [&]() -> QCoro::Task<void> { co_await s.trimOldPosts(); },
        [&]() -> QCoro::Task<void> { co_await s.getCachedPosts(); },
        [&]() -> QCoro::Task<void> { co_await s.hasCachedPosts(); },
        [&]() -> QCoro::Task<void> { co_await s.savePosts({}); },
    };
    base::ConsoleCapture console;
    for (std::size_t i = 0; i < operations.size(); ++i) {
        try {
            runTask(operations[i]());
            ADD_FAILURE() << "operation " << i << " did not raise";
        } catch (const base::AppException& e) {
            EXPECT_EQ(base::errorText(e), "Exception: LocalDB not initialized. Call initialize() first") << i;
        }
    }
    // The raw database accessor fails the same way.
    EXPECT_THROW(s.isar(), base::AppException);
    EXPECT_TRUE(console.lines().isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    IsarService::resetForTests();
    IsarService::setDocumentsDirectoryForTests(QString());
}

// A second initialize keeps the same Database object and prints nothing.
TEST_F(IsarServiceTest, ASecondInitializeOpensNothingAndPrintsNothing) {
    objectdb::Database* first = &service().isar();
    base::ConsoleCapture console;
    runTask(service().initialize());
    EXPECT_EQ(&service().isar(), first);
    EXPECT_TRUE(console.lines().isEmpty());
}

TEST_F(IsarServiceTest, SaveCoursesUpsertsByCourseIdAndReadsNewestFirst) {
    runTask(service().saveCourses({course("a", 1, "old A"), course("b", 3)}));
    const auto before = runTask(service().getAllCourses());
    ASSERT_EQ(before.size(), 2u);
    // Courses are read newest first: "b" at minute 3 precedes "a" at minute 1, so "a" is at index
    // 1.
    const objectdb::Id idOfA = before[1].id;

    base::ConsoleCapture console;
    // "a" is replaced in place; "c" is new; a list holding one key twice ends as one record (the later one).
    runTask(service().saveCourses({course("a", 1, "new A"), course("c", 2), course("c", 2, "second c")}));
    // The count is the length of the list passed in, including the duplicate, not the number of
    // records stored.
    EXPECT_EQ(console.lines(), QStringList{"✅ Saved/Updated 3 courses to local storage"});

    const auto after = runTask(service().getAllCourses());
    // Read order follows createdAt: b at minute 3, c at 2, a at 1.
    EXPECT_EQ(keys(after, [](const LocalCourse& c) { return *c.courseId; }), (QStringList{"b", "c", "a"}));
    // The replaced record keeps the id it had before.
    EXPECT_EQ(after[2].id, idOfA);
    EXPECT_EQ(after[2].title, "new A");
    EXPECT_EQ(after[1].title, "second c");

    console.clear();
    // An empty list changes nothing but still prints its line with 0.
    runTask(service().saveCourses({}));
    EXPECT_EQ(runTask(service().getAllCourses()).size(), 3u);
    EXPECT_EQ(console.lines(), QStringList{"✅ Saved/Updated 0 courses to local storage"});
}

TEST_F(IsarServiceTest, ReplacingACollectionIsAllOrNothing) {
    runTask(service().saveFrameworks({framework("f1", "ZZ"), framework("f2", "AA")}));
    // Saved as ZZ then AA, they are read back as AA then ZZ.
    EXPECT_EQ(keys(runTask(service().getAllFrameworks()), [](const LocalFramework& f) { return f.code; }),
              (QStringList{"AA", "ZZ"}));

    runTask(service().clearAndSaveCourses({course("a", 1), course("b", 2)}));
    base::ConsoleCapture console;
    // Two records with one key violate the unique index: the delete is rolled back too.
    EXPECT_THROW(runTask(service().clearAndSaveCourses({course("x", 1), course("x", 2)})), objectdb::UniqueViolation);
    // A duplicate framework id fails the same way and leaves the cached frameworks untouched.
    EXPECT_THROW(runTask(service().saveFrameworks({framework("f9", "A"), framework("f9", "B")})),
                 objectdb::UniqueViolation);
    EXPECT_TRUE(console.lines().isEmpty());  // the closing line follows only a commit
    // The courses a and b from before the failed calls remain.
    EXPECT_EQ(runTask(service().getAllCourses()).size(), 2u);
    EXPECT_EQ(runTask(service().getAllFrameworks()).size(), 2u);

    runTask(service().clearAndSaveCourses({}));
    runTask(service().saveFrameworks({}));
    // Empty replacements commit and print, and clear their collections.
    EXPECT_EQ(console.lines(), (QStringList{"✅ Cleared and saved 0 courses", "✅ Saved 0 frameworks to cache"}));
    EXPECT_TRUE(runTask(service().getAllCourses()).empty());
    EXPECT_TRUE(runTask(service().getAllFrameworks()).empty());
}

TEST_F(IsarServiceTest, UpdateFrameworkCourseCountTouchesOnlyACachedFramework) {
    runTask(service().saveFrameworks({framework("f1", "A")}));
    const auto before = runTask(service().getAllFrameworks()).front();
    runTask(service().updateFrameworkCourseCount("f1", 7));
    // An id that is not cached raises nothing and adds no record.
    runTask(service().updateFrameworkCourseCount("missing", 3));
    const auto all = runTask(service().getAllFrameworks());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, before.id);
    EXPECT_EQ(all[0].courseCount, 7);
    // The framework keeps its id, and its sync time is not earlier than before.
    EXPECT_GE(all[0].lastSyncedAt, before.lastSyncedAt);
}

TEST_F(IsarServiceTest, TopicsAreReplacedPerCourseAndReadInOrder) {
    runTask(service().clearAndSaveTopics("c1", {topic("t1", "c1", 2), topic("t2", "c1", 0)}));
    runTask(service().clearAndSaveTopics("c2", {topic("t3", "c2", 0)}));
    base::ConsoleCapture console;
    runTask(service().clearAndSaveTopics("c1", {topic("t4", "c1", 5), topic("t5", "c1", 1), topic("t6", "c1", 3)}));
    EXPECT_EQ(console.lines(), QStringList{"✅ Cleared and saved 3 topics for course c1"});
    // Topics are read by orderIndex, so 1, 3, 5 gives t5, t6, t4; the earlier t1 and t2 are gone.
    EXPECT_EQ(keys(runTask(service().getTopicsForCourse("c1")), [](const LocalTopic& t) { return *t.topicId; }),
              (QStringList{"t5", "t6", "t4"}));
    // Replacing c1's topics leaves c2's untouched.
    EXPECT_EQ(keys(runTask(service().getTopicsForCourse("c2")), [](const LocalTopic& t) { return *t.topicId; }),
              QStringList{"t3"});
    // A topic id cached under another course conflicts: nothing of the call is stored.
    EXPECT_THROW(runTask(service().clearAndSaveTopics("c1", {topic("t3", "c1", 0)})), objectdb::UniqueViolation);
    // The failed call leaves c1's three topics as they were.
    EXPECT_EQ(runTask(service().getTopicsForCourse("c1")).size(), 3u);
}

TEST_F(IsarServiceTest, SaveProfileTwiceKeepsOneRecordUnderTheFirstId) {
    LocalProfile profile;
    profile.userId = QStringLiteral("user-1");
    profile.fullName = QStringLiteral("First");
    base::ConsoleCapture console;
    runTask(service().saveProfile(profile));
    const auto first = runTask(service().getProfile("user-1"));
    ASSERT_TRUE(first);
    // Later log lines are checked against this stored id.
    const QString id = QString::number(first->id);
    EXPECT_EQ(console.lines(), (QStringList{"📝 No existing profile found, creating new for userId: user-1",
                                            "✅ Profile saved successfully with LocalDB ID: " + id,
                                            "✅ Found profile with LocalDB ID: " + id + " for userId: user-1"}));

    console.clear();
    profile.fullName = QStringLiteral("Second");
    profile.id = 999;  // whatever the caller carries, the stored id wins
    runTask(service().saveProfile(profile));
    EXPECT_EQ(console.lines(), (QStringList{"📝 Found existing profile with LocalDB ID: " + id,
                                            "📝 Updating profile for userId: user-1",
                                            "📝 Profile LocalDB ID set to: " + id,
                                            "✅ Profile saved successfully with LocalDB ID: " + id}));
    // Both saves left a single profile record.
    EXPECT_EQ(service().isar().collection<LocalProfile>().count(), 1u);
    EXPECT_EQ(runTask(service().getProfile("user-1"))->fullName, "Second");

    console.clear();
    EXPECT_FALSE(runTask(service().getProfile("User-1")));  // keys are case-sensitive
    EXPECT_EQ(console.lines(), QStringList{"ℹ️ No profile found for userId: User-1"});
}

TEST_F(IsarServiceTest, AProfileThatGrowsTheMapPrintsEachLineOnce) {
    // 2 MB do not fit the fresh 1 MiB map: the write runs again in a grown one.
    LocalProfile profile;
    profile.userId = QStringLiteral("user-big");
    profile.skillsInterests = QString(2 * 1024 * 1024, QLatin1Char('s'));
    // The map size is read before the save so that its growth can be checked.
    const std::size_t mapBefore = service().isar().mapSize();
    base::ConsoleCapture console;
    runTask(service().saveProfile(profile));
    ASSERT_GT(service().isar().mapSize(), mapBefore);
    const auto stored = service().isar().collection<LocalProfile>().find(objectdb::Query());
    ASSERT_EQ(stored.size(), 1u);
    // Each line appears once, so the rerun of the write in the grown map prints nothing again.
    EXPECT_EQ(console.lines(),
              (QStringList{"📝 No existing profile found, creating new for userId: user-big",
                           "✅ Profile saved successfully with LocalDB ID: " + QString::number(stored.front().id)}));
}

TEST_F(IsarServiceTest, QueueReadsOldestFirstAndRemovesById) {
    // Operations are added at minutes 5, 1, 3 and read oldest first as 1, 3, 5.
    for (int minutes : {5, 1, 3}) runTask(service().addPendingOperation(operation(minutes, QString::number(minutes))));
    auto queue = runTask(service().getPendingOperations());
    EXPECT_EQ(keys(queue, [](const PendingOperation& o) { return *o.entityId; }), (QStringList{"1", "3", "5"}));

    // Removes the middle entry, the one for "3".
    runTask(service().removePendingOperation(queue[1].id));
    runTask(service().removePendingOperation(123456));  // not stored: nothing
    queue = runTask(service().getPendingOperations());
    EXPECT_EQ(keys(queue, [](const PendingOperation& o) { return *o.entityId; }), (QStringList{"1", "5"}));
}

TEST_F(IsarServiceTest, PostsAreUpsertedByPostIdAndReadTenNewest) {
    base::ConsoleCapture console;
    std::vector<LocalPost> posts;
    // Posts p0 to p11 at minutes 0 to 11.
    for (int i = 0; i < 12; ++i) posts.push_back(post(QStringLiteral("p%1").arg(i), i));
    runTask(service().cachePosts(posts));
    // Both save paths update by postId: p3 gets 40 likes and p4 gets 50, and the count stays at
    // 12.
    runTask(service().savePosts({post("p3", 3, 40)}));
    runTask(service().cachePosts({post("p4", 4, 50)}));
    EXPECT_EQ(service().isar().collection<LocalPost>().count(), 12u);

    const auto cached = runTask(service().getCachedPosts());
    // Only the ten newest by timestamp are returned, so p1 and p0 are left out.
    EXPECT_EQ(keys(cached, [](const LocalPost& p) { return *p.postId; }),
              (QStringList{"p11", "p10", "p9", "p8", "p7", "p6", "p5", "p4", "p3", "p2"}));
    // Index 7 is p4 and index 8 is p3, each carrying its updated likes.
    EXPECT_EQ(cached[7].likesCount, 50);
    EXPECT_EQ(cached[8].likesCount, 40);
    EXPECT_TRUE(runTask(service().hasCachedPosts()));
    // savePosts printed no line; cachePosts and the read each printed one.
    EXPECT_EQ(console.lines(), (QStringList{"✅ Cached 12 posts", "✅ Cached 1 posts", "📦 Retrieved 10 cached posts"}));
}

TEST_F(IsarServiceTest, TrimKeepsTheHundredNewestPosts) {
    EXPECT_FALSE(runTask(service().hasCachedPosts()));
    std::vector<LocalPost> posts;
    // 100 posts at minutes 1 to 100.
    for (int i = 0; i < 100; ++i) posts.push_back(post(QStringLiteral("p%1").arg(i), i + 1));
    runTask(service().savePosts(posts));

    base::ConsoleCapture console;
    runTask(service().trimOldPosts());
    // At exactly 100 posts, trimming removes nothing and prints nothing.
    EXPECT_TRUE(console.lines().isEmpty());
    EXPECT_EQ(service().isar().collection<LocalPost>().count(), 100u);

    // A 101st post at minute 0 is the oldest, so trimming removes exactly it.
    runTask(service().savePosts({post("oldest", 0)}));
    runTask(service().trimOldPosts());
    EXPECT_EQ(console.lines(), QStringList{"🗑️ Trimmed 1 old posts"});
    auto& db = service().isar();
    EXPECT_EQ(db.collection<LocalPost>().count(), 100u);
    EXPECT_EQ(db.collection<LocalPost>().count(objectdb::Query().textEquals(LocalPostProp::postId, "oldest")), 0u);
}

TEST_F(IsarServiceTest, CommentsAreReplacedUnderTheSameId) {
    // The comment is added with an auto-increment id; its stored id is recorded next.
    runTask(service().cacheComments({LocalComment{objectdb::kAutoIncrement, "c1"}}));
    const objectdb::Id first = service().isar().collection<LocalComment>().find().front().id;
    base::ConsoleCapture console;
    runTask(service().cacheComments({LocalComment{objectdb::kAutoIncrement, "c1"}, LocalComment{objectdb::kAutoIncrement, "c2"}}));
    EXPECT_EQ(console.lines(), QStringList{"✅ Cached 2 comments"});
    const auto all = service().isar().collection<LocalComment>().find();
    ASSERT_EQ(all.size(), 2u);
    // Caching c1 again keeps the id it was first given.
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const LocalComment& c) { return c.id == first && c.commentId == "c1"; }));
}

// resetForTests keeps the documents directory set in SetUp, so initialize reopens the same files.
TEST_F(IsarServiceTest, CachedDataSurvivesReopening) {
    runTask(service().saveCourses({course("a", 1)}));
    runTask(service().addPendingOperation(operation(1, "u")));
    IsarService::resetForTests();
    runTask(IsarService::instance().initialize());
    EXPECT_EQ(runTask(service().getAllCourses()).size(), 1u);
    EXPECT_EQ(runTask(service().getPendingOperations()).size(), 1u);
}
