// 10,000 LocalPost records written in one transaction and read back by id,
// through the object database and through SQLite (one table of blobs holding
// the very same objects). Then queries over 100,000 posts of 500 members: one
// post by its unique post id, one member's newest 20 and the newest 20
// overall, through the engine's indexes and through SQLite with the same
// indexes (a unique one on the post id, one on (member, time), one on time).

#include "core/storage/local_post.h"
#include "platform/objectdb/database.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Record count for the write and read benchmarks; each reports items processed as iterations ×
// kRecords, so the rate shown is per record.
constexpr int kRecords = 10000;

// All posts belong to one member, with distinct post ids and rising times; ids are not set here
// but filled in by the write that stores them.
std::vector<storage::LocalPost> makePosts() {
    std::vector<storage::LocalPost> posts(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        auto& p = posts[std::size_t(i)];
        // Pads i to 12 digits with zeros, e.g. i = 7 gives eleven zeros then 7, so every post id
        // has the same length.
        p.postId = QStringLiteral("6f1c2a9e-0b7d-4e8a-9c51-%1").arg(i, 12, 10, QLatin1Char('0'));
        p.userId = QStringLiteral("1d0e7b52-77aa-4c8e-b1f4-3a6c2e9d8f10");
        p.caption = QStringLiteral("Built a solar-powered water pump with the makerspace team, post number %1").arg(i);
        p.imageUrl = QStringLiteral("https://example.invalid/storage/v1/object/public/posts/%1.jpg").arg(i);
        p.userFullName = QStringLiteral("Amina Wanjiru");
        p.likesCount = i % 97;
        p.commentsCount = i % 13;
        // Posts lie 1,000,003 µs apart, e.g. post 2 is 2,000,006 µs after post 0, so time order
        // equals index order.
        p.timestamp = objectdb::DateTime::fromUsecsSinceEpoch(1'700'000'000'000'000 + qint64(i) * 1'000'003);
    }
    return posts;
}

std::unique_ptr<objectdb::Database> openPosts(const QString& dir) {
    // Opens the engine with only the LocalPost schema, so its offsets are those LocalPost alone
    // gets.
    return objectdb::Database::open(dir, QStringLiteral("default"), {storage::localPostSchema()});
}

// Only writeTxnSync is timed: building the posts, opening the database, the count check and the
// close all run while timing is paused.
void ObjectDb_Write10000InOneTransaction(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto posts = makePosts();
        auto db = openPosts(dir.path());
        auto collection = db->collection<storage::LocalPost>();
        state.ResumeTiming();
        db->writeTxnSync([&](objectdb::WriteTxn& txn) { collection.putAll(txn, posts); });
        state.PauseTiming();
        // A short count throws, ending the run instead of reporting a figure for a partial write.
        if (collection.count() != kRecords) throw std::runtime_error("lost records");
        // Closes the database while timing is still paused and before dir removes its files at the
        // end of the iteration.
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void ObjectDb_Read10000ById(benchmark::State& state) {
    QTemporaryDir dir;
    auto posts = makePosts();
    auto db = openPosts(dir.path());
    auto collection = db->collection<storage::LocalPost>();
    // One untimed write before the loop; putAll fills each post's id, which the loop then uses to
    // read it back.
    db->writeTxnSync([&](objectdb::WriteTxn& txn) { collection.putAll(txn, posts); });
    for (auto _ : state) {
        // One read transaction per iteration covers all 10,000 gets, as the single BEGIN/COMMIT
        // does in the SQLite read.
        auto txn = db->readTxn();
        qint64 likes = 0;
        // Summing likesCount makes each get decode its object, and DoNotOptimize keeps the sum, so
        // the reads cannot be dropped.
        for (const auto& p : posts) likes += collection.get(txn, p.id)->likesCount;
        benchmark::DoNotOptimize(likes);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// Holds one SQLite connection and creates the blob table; id is an INTEGER PRIMARY KEY, so
// inserting NULL gives the next rowid.
struct Sqlite {
    sqlite3* db = nullptr;
    // relaxed: write-ahead log without a sync at each commit; else SQLite's defaults.
    Sqlite(const QString& path, bool relaxed) {
        // Open failure throws, so a benchmark stops instead of running on a connection that failed
        // to open.
        if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) throw std::runtime_error("sqlite open");
        if (relaxed) {
            exec("PRAGMA journal_mode=WAL");
            exec("PRAGMA synchronous=NORMAL");
        }
        exec("CREATE TABLE IF NOT EXISTS posts (id INTEGER PRIMARY KEY, object BLOB NOT NULL)");
    }
    ~Sqlite() { sqlite3_close(db); }
    void exec(const char* sql) {
        // Only for statements that return no rows; any error throws with SQLite's message.
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    }
};

// Serialises like the engine's batch put: one buffer from the summed estimates.
void writeSqlite(Sqlite& s, std::vector<storage::LocalPost>& posts, const objectdb::OffsetList& offsets) {
    // First pass sums the estimates, e.g. three posts estimated at 100, 120 and 90 bytes give a
    // 310-byte buffer; the second pass serialises each post into its own part of it.
    std::vector<std::size_t> estimates(posts.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < posts.size(); ++i) total += estimates[i] = storage::_localPostEstimateSize(posts[i], offsets);
    std::vector<std::uint8_t> buffer(total);
    s.exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(s.db, "INSERT INTO posts (id, object) VALUES (NULL, ?)", -1, &insert, nullptr);
    std::size_t pos = 0;
    for (std::size_t i = 0; i < posts.size(); ++i) {
        // Each writer gets its own post's estimate as capacity and the static size offsets.back(),
        // as the engine lays out an object.
        objectdb::ObjectWriter writer(buffer.data() + pos, estimates[i], offsets.back());
        storage::_localPostSerialize(posts[i], writer, offsets);
        // SQLITE_STATIC is enough because buffer outlives every step; only writer.size() bytes are
        // stored, not the estimate.
        sqlite3_bind_blob(insert, 1, buffer.data() + pos, int(writer.size()), SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(s.db));
        sqlite3_reset(insert);
        // Keeps the assigned rowid, which the read benchmark uses to fetch each post.
        posts[i].id = sqlite3_last_insert_rowid(s.db);
        // Advances by the bytes actually written, so the next object starts right after this one
        // and its start is never past this one's estimate.
        pos += writer.size();
    }
    sqlite3_finalize(insert);
    s.exec("COMMIT");
}

// Opens a throwaway engine database only to learn the offsets it assigns to LocalPost; the list is
// returned by value, so it outlives the database and directory destroyed on return.
objectdb::OffsetList postOffsets() {
    QTemporaryDir dir;
    return openPosts(dir.path())->collection<storage::LocalPost>().offsets();
}

void Sqlite_Write10000InOneTransaction(benchmark::State& state) {
    const auto offsets = postOffsets();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto posts = makePosts();
        // Argument 1 turns on the relaxed mode; opening and closing the connection stay outside
        // the timed part.
        auto s = std::make_unique<Sqlite>(dir.filePath(QStringLiteral("posts.db")), state.range(0) == 1);
        state.ResumeTiming();
        writeSqlite(*s, posts, offsets);
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void Sqlite_Read10000ById(benchmark::State& state) {
    const auto offsets = postOffsets();
    QTemporaryDir dir;
    auto posts = makePosts();
    Sqlite s(dir.filePath(QStringLiteral("posts.db")), state.range(0) == 1);
    // Fills the table once and sets every post's id to its rowid for the lookups below.
    writeSqlite(s, posts, offsets);
    sqlite3_stmt* select = nullptr;
    // Prepared once and reused through bind, step and reset for every lookup.
    sqlite3_prepare_v2(s.db, "SELECT object FROM posts WHERE id = ?", -1, &select, nullptr);
    for (auto _ : state) {
        // The explicit transaction makes the 10,000 selects share one read transaction instead of
        // one each.
        s.exec("BEGIN");
        qint64 likes = 0;
        for (const auto& p : posts) {
            sqlite3_bind_int64(select, 1, p.id);
            if (sqlite3_step(select) != SQLITE_ROW) throw std::runtime_error("missing row");
            // The blob pointer holds only until the statement is stepped or reset, so the object
            // is decoded before sqlite3_reset.
            const objectdb::ObjectReader reader(static_cast<const std::uint8_t*>(sqlite3_column_blob(select, 0)),
                                                std::size_t(sqlite3_column_bytes(select, 0)));
            likes += storage::_localPostDeserialize(p.id, reader, offsets).likesCount;
            sqlite3_reset(select);
        }
        s.exec("COMMIT");
        benchmark::DoNotOptimize(likes);
    }
    sqlite3_finalize(select);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// --- queries over 100,000 posts ---

constexpr int kManyPosts = 100000;
constexpr int kMembers = 500;
constexpr int kNewest = 20;

// Same 12-digit zero padding as in makePosts, so post ids and member ids have fixed length.
QString postIdOf(int i) { return QStringLiteral("6f1c2a9e-0b7d-4e8a-9c51-%1").arg(i, 12, 10, QLatin1Char('0')); }
QString memberOf(int m) { return QStringLiteral("1d0e7b52-77aa-4c8e-b1f4-%1").arg(m, 12, 10, QLatin1Char('0')); }

// Posts whose times are not in id order, as a cache filled page by page is.
std::vector<storage::LocalPost> makeManyPosts() {
    std::vector<storage::LocalPost> posts(kManyPosts);
    // The fixed seed gives every run the same members and times, so the figures and the
    // result-count checks repeat.
    QRandomGenerator random(43);
    for (int i = 0; i < kManyPosts; ++i) {
        auto& p = posts[std::size_t(i)];
        p.postId = postIdOf(i);
        // 100,000 posts over 500 members gives about 200 posts per member.
        p.userId = memberOf(int(random.bounded(kMembers)));
        p.caption = QStringLiteral("Built a solar-powered water pump with the makerspace team, post number %1").arg(i);
        p.imageUrl = QStringLiteral("https://example.invalid/storage/v1/object/public/posts/%1.jpg").arg(i);
        p.userFullName = QStringLiteral("Amina Wanjiru");
        p.likesCount = i % 97;
        // Times fall at random within 2^30 ms; two posts can share a time, so the SQLite queries
        // order by id after timestamp.
        p.timestamp = objectdb::DateTime::fromUsecsSinceEpoch(1'700'000'000'000'000 + qint64(random.bounded(1 << 30)) * 1000);
    }
    return posts;
}

// Both stores, filled once for all the query benchmarks.
struct ManyPosts {
    QTemporaryDir dir;
    std::unique_ptr<objectdb::Database> db;
    std::unique_ptr<Sqlite> sqlite;
    objectdb::OffsetList offsets;

    // Fills the engine first so putAll assigns ids, then inserts the same posts into SQLite under
    // those ids, with post_id, user_id and timestamp as indexed columns beside the blob.
    ManyPosts() {
        auto posts = makeManyPosts();
        db = openPosts(dir.path());
        auto collection = db->collection<storage::LocalPost>();
        db->writeTxnSync([&](objectdb::WriteTxn& txn) { collection.putAll(txn, posts); });
        // The engine's offsets, kept for decoding the SQLite blobs the same way the engine decodes
        // its objects.
        offsets = collection.offsets();

        // The same temporary directory holds both stores; SQLite runs in the relaxed mode.
        sqlite = std::make_unique<Sqlite>(dir.filePath(QStringLiteral("posts.db")), true);
        Sqlite& s = *sqlite;
        // UNIQUE on post_id gives SQLite its unique post id index, matching the engine's unique
        // postId index.
        s.exec("CREATE TABLE many (id INTEGER PRIMARY KEY, post_id TEXT UNIQUE, user_id TEXT NOT NULL, "
               "timestamp INTEGER NOT NULL, object BLOB NOT NULL)");
        s.exec("CREATE INDEX many_user_time ON many (user_id, timestamp)");
        s.exec("CREATE INDEX many_time ON many (timestamp)");
        s.exec("BEGIN");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(s.db, "INSERT INTO many VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
        std::vector<std::uint8_t> buffer;
        for (const auto& p : posts) {
            // One buffer is reused and resized to each post's estimate.
            buffer.resize(storage::_localPostEstimateSize(p, offsets));
            objectdb::ObjectWriter writer(buffer.data(), buffer.size(), offsets.back());
            storage::_localPostSerialize(p, writer, offsets);
            // These copies and the buffer change with each row, hence SQLITE_TRANSIENT below,
            // which makes SQLite copy the bound bytes.
            const QByteArray postId = p.postId->toUtf8(), userId = p.userId.toUtf8();
            sqlite3_bind_int64(insert, 1, p.id);
            sqlite3_bind_text(insert, 2, postId.constData(), int(postId.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, userId.constData(), int(userId.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 4, p.timestamp.usecsSinceEpoch());
            sqlite3_bind_blob(insert, 5, buffer.data(), int(writer.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(s.db));
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        s.exec("COMMIT");
        // ANALYZE collects statistics for SQLite's query planner before any query is timed.
        s.exec("ANALYZE");
    }
    // Built once on first use by whichever query benchmark runs first; each benchmark calls it
    // before its timing loop, so the filling is never timed.
    static ManyPosts& instance() {
        static ManyPosts many;
        return many;
    }
};

// The posts a SQLite statement returns, read as the engine reads them.
std::vector<storage::LocalPost> sqlitePosts(sqlite3_stmt* select, const objectdb::OffsetList& offsets) {
    std::vector<storage::LocalPost> posts;
    while (sqlite3_step(select) == SQLITE_ROW) {
        const objectdb::ObjectReader reader(static_cast<const std::uint8_t*>(sqlite3_column_blob(select, 1)),
                                            std::size_t(sqlite3_column_bytes(select, 1)));
        posts.push_back(storage::_localPostDeserialize(sqlite3_column_int64(select, 0), reader, offsets));
    }
    sqlite3_reset(select);
    return posts;
}

void check(std::size_t found, std::size_t expected) {
    // A wrong result count throws, so no figure is reported for a query that returned the wrong
    // rows.
    if (found != expected) throw std::runtime_error("wrong number of posts");
}

void ObjectDb_100k_OnePostByUniqueId(benchmark::State& state) {
    auto& many = ManyPosts::instance();
    auto collection = many.db->collection<storage::LocalPost>();
    int i = 0;
    for (auto _ : state) {
        const auto post = collection.findFirst(
            objectdb::Query().textEquals(storage::LocalPostProp::postId, postIdOf(i = (i + 7919) % kManyPosts)));
        check(post ? 1 : 0, 1);
        benchmark::DoNotOptimize(post);
    }
}

void Sqlite_100k_OnePostByUniqueId(benchmark::State& state) {
    auto& many = ManyPosts::instance();
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(many.sqlite->db, "SELECT id, object FROM many WHERE post_id = ?", -1, &select, nullptr);
    int i = 0;
    for (auto _ : state) {
        const QByteArray postId = postIdOf(i = (i + 7919) % kManyPosts).toUtf8();
        // SQLITE_STATIC holds because postId lives until sqlitePosts has stepped and reset the
        // statement.
        sqlite3_bind_text(select, 1, postId.constData(), int(postId.size()), SQLITE_STATIC);
        const auto posts = sqlitePosts(select, many.offsets);
        check(posts.size(), 1);
        benchmark::DoNotOptimize(posts);
    }
    sqlite3_finalize(select);
}

void ObjectDb_100k_MemberNewest20(benchmark::State& state) {
    auto& many = ManyPosts::instance();
    auto collection = many.db->collection<storage::LocalPost>();
    int m = 0;
    for (auto _ : state) {
        // Stepping by 7 modulo 500 cycles through all 500 members, because 7 and 500 share no
        // factor.
        const auto posts = collection.find(objectdb::Query()
                                               .textEquals(storage::LocalPostProp::userId, memberOf(m = (m + 7) % kMembers))
                                               .sortBy(storage::LocalPostProp::timestamp, objectdb::Order::Descending)
                                               .limit(kNewest));
        // Under the fixed seed every member queried has at least 20 posts; otherwise check throws.
        check(posts.size(), kNewest);
        benchmark::DoNotOptimize(posts);
    }
}

void Sqlite_100k_MemberNewest20(benchmark::State& state) {
    auto& many = ManyPosts::instance();
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(many.sqlite->db,
                       "SELECT id, object FROM many WHERE user_id = ? ORDER BY timestamp DESC, id LIMIT 20", -1,
                       &select, nullptr);
    int m = 0;
    for (auto _ : state) {
        const QByteArray userId = memberOf(m = (m + 7) % kMembers).toUtf8();
        sqlite3_bind_text(select, 1, userId.constData(), int(userId.size()), SQLITE_STATIC);
        const auto posts = sqlitePosts(select, many.offsets);
        check(posts.size(), kNewest);
        benchmark::DoNotOptimize(posts);
    }
    sqlite3_finalize(select);
}

void ObjectDb_100k_Newest20(benchmark::State& state) {
    auto& many = ManyPosts::instance();
    auto collection = many.db->collection<storage::LocalPost>();
    for (auto _ : state) {
        // No filter: the time index alone has to yield the 20 newest of all 100,000.
        const auto posts = collection.find(
            objectdb::Query().sortBy(storage::LocalPostProp::timestamp, objectdb::Order::Descending).limit(kNewest));
        check(posts.size(), kNewest);
        benchmark::DoNotOptimize(posts);
    }
}

void Sqlite_100k_Newest20(benchmark::State& state) {
    auto& many = ManyPosts::instance();
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(many.sqlite->db, "SELECT id, object FROM many ORDER BY timestamp DESC, id LIMIT 20", -1,
                       &select, nullptr);
    for (auto _ : state) {
        // The statement has no parameters, so it is stepped and reset with no binding.
        const auto posts = sqlitePosts(select, many.offsets);
        check(posts.size(), kNewest);
        benchmark::DoNotOptimize(posts);
    }
    sqlite3_finalize(select);
}

} // namespace

// Millisecond units for the 10,000-record runs and microsecond units for the single queries below.
BENCHMARK(ObjectDb_Write10000InOneTransaction)->Unit(benchmark::kMillisecond);
// Argument 0: SQLite's default settings; 1: write-ahead log, synchronous=NORMAL.
BENCHMARK(Sqlite_Write10000InOneTransaction)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ObjectDb_Read10000ById)->Unit(benchmark::kMillisecond);
BENCHMARK(Sqlite_Read10000ById)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Each engine figure beside its SQLite reference.
BENCHMARK(ObjectDb_100k_OnePostByUniqueId)->Unit(benchmark::kMicrosecond);
BENCHMARK(Sqlite_100k_OnePostByUniqueId)->Unit(benchmark::kMicrosecond);
BENCHMARK(ObjectDb_100k_MemberNewest20)->Unit(benchmark::kMicrosecond);
BENCHMARK(Sqlite_100k_MemberNewest20)->Unit(benchmark::kMicrosecond);
BENCHMARK(ObjectDb_100k_Newest20)->Unit(benchmark::kMicrosecond);
BENCHMARK(Sqlite_100k_Newest20)->Unit(benchmark::kMicrosecond);

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
