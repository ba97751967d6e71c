/*
 * End-to-end tests of SyncService::syncAll against the local backend. Each test fills the local
 * pending-operation queue and caches through IsarService, or seeds backend rows by SQL. It then
 * runs a sync and checks three things: the console lines SyncService prints, the queue left
 * behind, and backend and cached rows. The run replays queued operations in createdAt order. It
 * then refreshes the profile, courses and posts, and the tests pin how failures in either phase
 * are kept, retried or skipped.
 */
#include "sync_fixture.h"

#include "platform/base/console.h"

#include <QJsonArray>

using namespace storage;
using namespace sync_testing;
using testing_support::runTask;

namespace {
QJsonObject profileRow(const QString& id, const QString& fullName) {
    // City is an explicit null so a replayed create writes the full row shape the profiles table
    // expects.
    return QJsonObject{{"id", id}, {"full_name", fullName}, {"city", QJsonValue::Null}};
}

// A minimal cached post whose likesCount differs from the backend's, so the test can see the
// refresh overwrite it.
LocalPost cachedPost(const QString& postId, qint64 likes) {
    LocalPost post;
    post.postId = postId;
    post.userId = QStringLiteral("someone");
    post.likesCount = likes;
    return post;
}
} // namespace

TEST_F(SyncTest, ReplaysTheQueueInOrderThenRefreshesTheCaches) {
    const QString bobPost = QStringLiteral("00000000-0000-0000-0000-0000000000b1");
    backend().sql(QStringLiteral("insert into courses (id, title, description, image_url, created_at) values "
                                 "('00000000-0000-0000-0000-0000000000c1', 'Old', 'd', 'i', '2026-01-01T10:00:00.123456'),"
                                 "('00000000-0000-0000-0000-0000000000c2', 'New', 'd', 'i', '2026-01-02T10:00:00')"));
    // Queued in another order than created: the replay follows createdAt.
    const std::vector<PendingOperation> queue = {
        queued(OperationType::update, "profile", userId, QJsonObject{{"full_name", "Ada Final"}, {"city", "Nairobi"}}, 2),
        queued(OperationType::create, "profile", userId, profileRow(userId, "Ada Offline"), 1),
        queued(OperationType::create, "post", std::nullopt,
               QJsonObject{{"post_id", bobPost}, {"user_id", userId}, {"caption", "from the road"}, {"likes_count", 4}}, 3),
        queued(OperationType::delete_, "profile", userId, QJsonObject{}, 4),
        queued(OperationType::like, "post", bobPost, QJsonObject{}, 5),
        queued(OperationType::update, "post", bobPost, QJsonObject{{"caption", "never sent"}}, 6),
        queued(OperationType::create, "comment", std::nullopt, QJsonObject{{"x", 1}}, 7),
    };
    // The list is deliberately out of createdAt order (2,1,3,…) to show the replay sorts by
    // createdAt, not insertion.
    for (const auto& op : queue) runTask(store().addPendingOperation(op));
    // A post already cached is refreshed in place (its like counter too: the
    // backend keeps it equal to the post's likes, none here, whatever the
    // replayed row said).
    runTask(store().cachePosts({cachedPost(bobPost, 9)}));

    // Capture starts just before the sync, so only its output is compared.
    base::ConsoleCapture console;
    sync();

    // One processed line per queued operation, in createdAt order. The delete, the post update and
    // the comment create are reported processed too, yet the backend checks below still find the
    // profile and the original caption.
    const QStringList expected = {
        "🔄 Starting full sync...",
        "✅ Processed pending operation: OperationType.create",
        "✅ Processed pending operation: OperationType.update",
        "✅ Processed pending operation: OperationType.create",
        "✅ Processed pending operation: OperationType.delete",
        "✅ Processed pending operation: OperationType.like",
        "✅ Processed pending operation: OperationType.update",
        "✅ Processed pending operation: OperationType.create",
        "✅ Profile synced",
        "✅ Saved/Updated 2 courses to local storage",
        "✅ Courses synced: 2",
        "✅ Posts synced: 1",
        "✅ Sync completed successfully",
    };
    QStringList lines = console.lines();
    // Lines whose count or wording depends on detail (📝 traces, profile lookups) are dropped so
    // the comparison pins only the sequence of steps.
    lines.removeIf([](const QString& l) { return l.startsWith("📝") || l.startsWith("✅ Found profile") ||
                                                 l.startsWith("ℹ️ No profile") || l.startsWith("✅ Profile saved"); });
    EXPECT_EQ(lines, expected);
    // Every operation was removed from the queue after replay, and the syncing flag is cleared at
    // the end.
    EXPECT_TRUE(runTask(store().getPendingOperations()).empty());
    EXPECT_FALSE(SyncService::instance().isSyncing());

    EXPECT_EQ(backend().sql("select full_name || '/' || city from profiles where id = '" + userId + "'"), "Ada Final/Nairobi");
    EXPECT_EQ(backend().sql("select caption from posts where post_id = '" + bobPost + "'"), "from the road");

    const auto profile = runTask(store().getProfile(userId));
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->fullName, "Ada Final");
    EXPECT_EQ(profile->city, "Nairobi");
    EXPECT_FALSE(profile->needsSync);

    const auto courses = runTask(store().getAllCourses());
    ASSERT_EQ(courses.size(), 2u);
    // Courses come back newest first, so "New" (Jan 2) precedes "Old" (Jan 1).
    EXPECT_EQ(courses[0].title, "New");
    // Course times are kept as the client writes them: local, without a zone.
    EXPECT_EQ(courses[1].createdAt.usecsSinceEpoch(),
              QDateTime(QDate(2026, 1, 1), QTime(10, 0), Qt::LocalTime).toMSecsSinceEpoch() * 1000 + 123456);
    // Columns absent from the backend row fall back to defaults: zero topics and no framework
    // name.
    EXPECT_EQ(courses[1].topicsCount, 0);
    EXPECT_FALSE(courses[1].frameworkName);

    const auto posts = store().isar().collection<LocalPost>().find();
    ASSERT_EQ(posts.size(), 1u);
    // Zero, not the 9 cached or the 4 replayed, because the backend has no likes rows for this
    // post.
    EXPECT_EQ(posts[0].likesCount, 0);
    EXPECT_EQ(posts[0].userFullName, "Ada Final");  // from the embedded author row
    EXPECT_EQ(posts[0].userAvatarUrl, std::nullopt);
    EXPECT_EQ(posts[0].caption, "from the road");
}

TEST_F(SyncTest, FailedReplaysStayQueuedAndTheRestGoesOn) {
    // Signing up Bob leaves the client signed in as Bob, hence the sign-in as Ada below.
    const QString bobId = signUp(QStringLiteral("bob@example.org"));
    backend().sql("insert into profiles (id, full_name) values ('" + bobId + "', 'Bob')");
    // Back to Ada: her queue holds operations that must not reach the backend.
    runTask(SupabaseManager::instance().client().auth().signInWithPassword("ada@example.org", kPassword));

    // Four operations that fail for different reasons: unparsable JSON, an update with no entity
    // id, and an update and a create aimed at another user's profile.
    PendingOperation badJson = queued(OperationType::create, "profile", userId, QJsonObject{}, 1);
    badJson.jsonData = QStringLiteral("{not json");
    const std::vector<PendingOperation> failing = {
        badJson,
        queued(OperationType::update, "profile", std::nullopt, QJsonObject{{"full_name", "x"}}, 2),
        queued(OperationType::update, "profile", bobId, QJsonObject{{"full_name", "Hijacked"}}, 3),
        queued(OperationType::create, "profile", bobId, profileRow(bobId, "Hijacked too"), 4),
    };
    for (const auto& op : failing) runTask(store().addPendingOperation(op));
    // The only operation that can succeed, created last, so it runs after all four failures.
    runTask(store().addPendingOperation(queued(OperationType::create, "profile", userId, profileRow(userId, "Ada"), 5)));
    const auto before = runTask(store().getPendingOperations());

    base::ConsoleCapture console;
    sync();
    // Each run tries all four failing operations again, so 2 runs × 4 failures = 8 failure lines
    // and one success.
    sync();  // tried again at every run
    EXPECT_EQ(console.count("✅ Processed pending operation: OperationType.create"), 1);
    int failures = 0;
    for (const auto& line : console.lines()) failures += line.startsWith("❌ Failed to process operation: ");
    EXPECT_EQ(failures, 8);

    const auto after = runTask(store().getPendingOperations());
    ASSERT_EQ(after.size(), 4u);
    // A failed replay leaves the entry untouched, retryCount included, and later entries still
    // run.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(after[i], before[i]);  // unchanged, retryCount included
    EXPECT_EQ(backend().sql("select full_name from profiles where id = '" + bobId + "'"), "Bob");
    EXPECT_EQ(backend().sql("select full_name from profiles where id = '" + userId + "'"), "Ada");
}

TEST_F(SyncTest, AQueuedCreateOfAnExistingProfileIsApplied) {
    backend().sql("insert into profiles (id, full_name) values ('" + userId + "', 'Server')");
    // Both creates target an existing row, and each is applied over it; the later createdAt wins,
    // so "Second" remains.
    runTask(store().addPendingOperation(queued(OperationType::create, "profile", userId, profileRow(userId, "First"), 1)));
    runTask(store().addPendingOperation(queued(OperationType::create, "profile", userId, profileRow(userId, "Second"), 2)));
    sync();
    EXPECT_TRUE(runTask(store().getPendingOperations()).empty());
    EXPECT_EQ(backend().sql("select full_name from profiles where id = '" + userId + "'"), "Second");
}

TEST_F(SyncTest, TheRefreshKeepsAnOfflineEditUntilItReachedTheBackend) {
    backend().sql("insert into profiles (id, full_name) values ('" + userId + "', 'Server')");
    struct Case {
        const char* name;
        bool needsSync;
        bool queueFailingUpdate;
    };
    // Either a needsSync flag on the cached profile or any pending operation keeps the refresh
    // from overwriting an offline edit.
    for (const Case c : {Case{"flagged", true, false}, Case{"queued", false, true}}) {
        SCOPED_TRACE(c.name);
        LocalProfile local;
        local.userId = userId;
        local.fullName = QStringLiteral("Offline edit");
        local.needsSync = c.needsSync;
        runTask(store().saveProfile(local));
        if (c.queueFailingUpdate)  // an update the backend refuses: the edit stays queued
            runTask(store().addPendingOperation(
                queued(OperationType::update, "profile", userId, QJsonObject{{"no_such_column", 1}}, 1)));
        sync();
        EXPECT_EQ(runTask(store().getProfile(userId))->fullName, "Offline edit");
        // Once nothing is pending the refresh stores the backend's row again.
        for (const auto& op : runTask(store().getPendingOperations())) runTask(store().removePendingOperation(op.id));
        local.needsSync = false;
        runTask(store().saveProfile(local));
        sync();
        EXPECT_EQ(runTask(store().getProfile(userId))->fullName, "Server");
    }
}

TEST_F(SyncTest, AnOfflineEditThatReachedTheBackendIsNoLongerHeldBack) {
    backend().sql("insert into profiles (id, full_name) values ('" + userId + "', 'Server')");
    LocalProfile local;
    local.userId = userId;
    local.fullName = QStringLiteral("Offline edit");
    local.needsSync = true;
    runTask(store().saveProfile(local));
    runTask(store().addPendingOperation(
        queued(OperationType::update, "profile", userId, QJsonObject{{"full_name", "Offline edit"}}, 1)));
    sync();
    EXPECT_EQ(backend().sql("select full_name from profiles where id = '" + userId + "'"), "Offline edit");
    // The replayed edit no longer holds the refresh back: the cache follows the backend again.
    const auto cached = runTask(store().getProfile(userId));
    ASSERT_TRUE(cached);
    // A successful replay leaves the cached profile with needsSync cleared, so the next refresh is
    // free to overwrite it.
    EXPECT_FALSE(cached->needsSync);
    backend().sql("update profiles set full_name = 'Changed elsewhere' where id = '" + userId + "'");
    sync();
    EXPECT_EQ(runTask(store().getProfile(userId))->fullName, "Changed elsewhere");
}

TEST_F(SyncTest, AFailedRefreshStoresNothingOfItAndTheNextStepsStillRun) {
    // The schema is loosened so the backend can hold a course whose null description makes the
    // courses refresh fail.
    backend().sql("alter table courses alter column description drop not null");
    backend().sql("insert into courses (title, description, image_url) values ('ok', 'd', 'i'), ('bad', null, 'i')");
    // One cached default course; the count of one afterwards shows the failed refresh stored
    // nothing.
    runTask(store().saveCourses({LocalCourse{}}));
    base::ConsoleCapture console;
    sync();
    // The schema is restored straight after the sync, before any assertion can stop the test.
    backend().sql("delete from courses; alter table courses alter column description set not null");
    EXPECT_TRUE(console.contains("❌ Courses sync failed: "));
    // The posts step still runs after the courses failure, and the run still ends with its success
    // line.
    EXPECT_EQ(console.count("✅ Posts synced: 0"), 1);
    EXPECT_EQ(console.count("✅ Sync completed successfully"), 1);
    EXPECT_EQ(runTask(store().getAllCourses()).size(), 1u);
    // A signed-in user without a profile row: nothing stored, nothing printed.
    EXPECT_FALSE(console.contains("Profile sync"));
    EXPECT_FALSE(console.contains("Profile synced"));
}

TEST_F(SyncTest, DoesNothingOfflineOrWhileRunningAndReportsAClosedStore) {
    base::ConsoleCapture console;
    source->setKind(net::ConnectionKind::none);
    // The service learns of the change asynchronously, so the test waits before syncing.
    ASSERT_TRUE(testing_support::waitUntil([] { return !ConnectivityService::instance().isOnline(); }));
    console.clear();
    sync();
    // Offline, syncAll returns without printing anything.
    EXPECT_TRUE(console.lines().isEmpty());

    source->setKind(net::ConnectionKind::wifi);
    ASSERT_TRUE(testing_support::waitUntil([] { return ConnectivityService::instance().isOnline(); }));
    console.clear();
    // The task is kept, not awaited. It has started and set the syncing flag, so the sync() call
    // that follows returns at once.
    auto first = SyncService::instance().syncAll();  // suspends at its first request
    EXPECT_TRUE(SyncService::instance().isSyncing());
    sync();                                          // absorbed
    runTask(std::move(first));
    EXPECT_EQ(console.count("🔄 Starting full sync..."), 1);
    EXPECT_FALSE(SyncService::instance().isSyncing());

    // The store is reset but not reinitialized, so syncAll hits a closed store. It prints the
    // exception and still clears the syncing flag.
    IsarService::resetForTests();  // the store never opened
    console.clear();
    sync();
    EXPECT_EQ(console.lines(), (QStringList{"🔄 Starting full sync...",
                                            "❌ Sync failed: Exception: LocalDB not initialized. Call initialize() first"}));
    EXPECT_FALSE(SyncService::instance().isSyncing());
}
