/*
 * Checks how the collections behave in a real database opened on a temporary directory: the unique
 * post id index, which rejects a new record with a taken key but lets a record with the same id be
 * replaced; exact, case-sensitive keys; and sorted queries that still work after the database is
 * closed and reopened. The LocalDatabase fixture opens all collection schemas once per test, and
 * reopen() lets a test check data after the database was closed.
 */
#include "core/storage/collections.h"
#include "platform/objectdb/database.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace storage;
using objectdb::Query;
using objectdb::WriteTxn;

namespace {

class LocalDatabase : public ::testing::Test {
protected:
    // A temporary directory that could not be created stops the test before any database is opened
    // in it.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        reopen();
    }
    // The old handle is released before the database is opened again on the same directory, so the
    // two never have it open at once.
    void reopen() {
        db.reset();
        db = objectdb::Database::open(dir.path(), QStringLiteral("default"), allCollectionSchemas());
    }
    // Builds a post with only a post id, a like count and a fixed member; the id is left for put
    // to assign.
    static LocalPost post(const QString& postId, qint64 likes) {
        LocalPost p;
        p.postId = postId;
        p.likesCount = likes;
        p.userId = QStringLiteral("u-1");
        return p;
    }
    QTemporaryDir dir;
    std::unique_ptr<objectdb::Database> db;
};

} // namespace

// A second put with a new id and the same post id throws UniqueViolation, but a put carrying the
// stored id replaces that record. "P-1" counts as a different key, so the index is case-sensitive:
// the result is 2 records, with 3 likes under the first id.
TEST_F(LocalDatabase, PostIdIsUniqueButAStoredPostCanBeReplaced) {
    auto posts = db->collection<LocalPost>();
    LocalPost stored = post(QStringLiteral("p-1"), 1);
    db->writeTxnSync([&](WriteTxn& txn) { posts.put(txn, stored); });
    // put writes the assigned id back into the record, which the replacement below reuses.
    ASSERT_NE(stored.id, objectdb::kAutoIncrement);

    LocalPost duplicate = post(QStringLiteral("p-1"), 2);
    EXPECT_THROW(db->writeTxnSync([&](WriteTxn& txn) { posts.put(txn, duplicate); }), objectdb::UniqueViolation);

    LocalPost replacement = post(QStringLiteral("p-1"), 3);
    replacement.id = stored.id;
    LocalPost otherCase = post(QStringLiteral("P-1"), 4);
    db->writeTxnSync([&](WriteTxn& txn) {
        posts.put(txn, replacement);
        posts.put(txn, otherCase);
    });
    EXPECT_EQ(posts.count(), 2u);
    EXPECT_EQ(posts.get(stored.id)->likesCount, 3);
    EXPECT_EQ(posts.count(Query().textEquals(LocalPostProp::postId, QStringLiteral("p-1"))), 1u);
}

// The three URLs differ only by case or a trailing slash, yet all three are stored, so no two of
// them collide on the videoUrl index; removeWhere reports how many records it removed.
TEST_F(LocalDatabase, UrlKeysAreExact) {
    auto videos = db->collection<DownloadedVideo>();
    std::vector<DownloadedVideo> batch(3);
    batch[0].videoUrl = QStringLiteral("https://cdn/v.mp4");
    batch[1].videoUrl = QStringLiteral("https://cdn/V.mp4");
    batch[2].videoUrl = QStringLiteral("https://cdn/v.mp4/");
    for (auto& v : batch) v.courseId = QStringLiteral("c-1");
    db->writeTxnSync([&](WriteTxn& txn) { videos.putAll(txn, batch); });
    EXPECT_EQ(videos.count(Query().textEquals(DownloadedVideoProp::courseId, QStringLiteral("c-1"))), 3u);
    db->writeTxnSync([&](WriteTxn& txn) {
        EXPECT_EQ(videos.removeWhere(txn, Query().textEquals(DownloadedVideoProp::courseId, QStringLiteral("c-1"))), 3u);
    });
    EXPECT_EQ(videos.count(), 0u);
}

// (i * 7) % 12 is a permutation of 0..11 because 7 and 12 share no factor, so the twelve times are
// distinct but out of insertion order.
TEST_F(LocalDatabase, SortsUsedByTheLocalStoreAndReopen) {
    auto posts = db->collection<LocalPost>();
    auto ops = db->collection<PendingOperation>();
    std::vector<LocalPost> batch;
    for (int i = 0; i < 12; ++i) {
        batch.push_back(post(QStringLiteral("p-%1").arg(i), i));
        batch.back().timestamp = objectdb::DateTime::fromUsecsSinceEpoch(qint64((i * 7) % 12) * 1'000'001);
    }
    std::vector<PendingOperation> queue(3);
    for (int i = 0; i < 3; ++i) {
        // createdAt falls as i rises (1000, 999, 998), so queue[2] is the oldest and queue[0] the
        // newest.
        queue[std::size_t(i)].createdAt = objectdb::DateTime::fromUsecsSinceEpoch(1000 - i);
        queue[std::size_t(i)].entityType = QStringLiteral("profile");
    }
    db->writeTxnSync([&](WriteTxn& txn) {
        posts.putAll(txn, batch);
        ops.putAll(txn, queue);
    });
    // The collections are fetched again from the reopened database before they are queried.
    reopen();
    posts = db->collection<LocalPost>();
    ops = db->collection<PendingOperation>();

    const auto newest = posts.find(Query().sortBy(LocalPostProp::timestamp, objectdb::Order::Descending).limit(10));
    ASSERT_EQ(newest.size(), 10u);
    // A strict comparison holds because every timestamp is distinct.
    for (std::size_t i = 1; i < newest.size(); ++i) EXPECT_GT(newest[i - 1].timestamp, newest[i].timestamp);
    // The newest of the times 0..11 × 1,000,001 µs is 11 × 1,000,001.
    EXPECT_EQ(newest.front().timestamp.usecsSinceEpoch(), 11 * 1'000'001);

    // sortBy with no order given sorts ascending, so the oldest createdAt comes first.
    const auto oldestFirst = ops.find(Query().sortBy(PendingOperationProp::createdAt));
    ASSERT_EQ(oldestFirst.size(), 3u);
    EXPECT_EQ(oldestFirst.front().id, queue[2].id);
    EXPECT_EQ(oldestFirst.back().id, queue[0].id);
    EXPECT_EQ(oldestFirst.front().entityType, QStringLiteral("profile"));
}
