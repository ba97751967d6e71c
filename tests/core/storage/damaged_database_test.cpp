// A damaged local database file never stops the application: opening reads
// the file in a child process first, sets a damaged file aside (kept, under a
// name that says so) and starts with a fresh database.
#include "core/storage/isar_service.h"

#include "platform/base/console.h"
#include "platform/objectdb/database.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>

#include <cerrno>
#include <functional>

using namespace storage;
using testing_support::runTask;

namespace {

// Where LMDB keeps what the damage below aims at, in a meta page (pages 0
// and 1; the one with the higher transaction id is current).
constexpr int kMetaPageSize = 40;    // the free store's md_pad holds the page size
// Offset of each meta page's transaction id; layoutOf compares this field on pages 0 and 1 to find
// the current meta page.
constexpr int kMetaMainRoot = 128;   // the main store's root page
constexpr int kMetaTxnId = 144;
// Number of bytes at the start of each page that the header-scribbling case overwrites.
constexpr int kPageHeader = 16;

// Byte geometry read from the file's current meta page; the damage cases multiply the root page
// number by the page size to get a byte offset.
struct Layout {
    qint64 pageSize = 0;
    qint64 mainRoot = 0;
};

// Takes the page size from page 0, then reads the main root from whichever meta page has the
// higher transaction id. For example, with 4096-byte pages and page 1 newer, the root is read at
// 4096 + 128. The file must hold at least both meta pages.
Layout layoutOf(const QByteArray& file) {
    const auto u32 = [&](qint64 at) { return qFromLittleEndian<quint32>(file.constData() + at); };
    const auto u64 = [&](qint64 at) { return qFromLittleEndian<quint64>(file.constData() + at); };
    const qint64 pageSize = u32(kMetaPageSize);
    // The comparison is strict, so equal transaction ids select page 0.
    const qint64 meta = u64(pageSize + kMetaTxnId) > u64(kMetaTxnId) ? pageSize : 0;
    return {pageSize, qint64(u64(meta + kMetaMainRoot))};
}

using Damage = std::function<void(QByteArray&)>;

// One test parameter. The name becomes the test-name suffix, with spaces turned to underscores,
// and the function rewrites the file's bytes in memory.
struct DamageCase {
    const char* name;
    Damage damage;
};

// Four kinds of damage, each run through the same parameterised test below.
const DamageCase kCases[] = {
    {"truncated", [](QByteArray& file) { file.truncate(file.size() / 2); }},
    {"zeroed page",
     [](QByteArray& file) {
         // Zeroes the whole main root page, which starts at mainRoot × pageSize bytes.
         const Layout l = layoutOf(file);
         std::fill_n(file.data() + l.mainRoot * l.pageSize, l.pageSize, '\0');
     }},
    {"scribbled page headers",
     [](QByteArray& file) {
         const Layout l = layoutOf(file);
         // Starts at page 2 so both meta pages stay intact, and stops before any page that would
         // run past the end of the file.
         for (qint64 page = 2; (page + 1) * l.pageSize <= file.size(); ++page)
             std::fill_n(file.data() + page * l.pageSize, kPageHeader, char(0xA5));
     }},
    {"random bytes",
     [](QByteArray& file) {
         const Layout l = layoutOf(file);
         // The fixed seed makes every run write the same 64 bytes at the start of the root page.
         QRandomGenerator random(31);
         for (int i = 0; i < 64; ++i) file[l.mainRoot * l.pageSize + i] = char(random.bounded(256));
     }},
};

// The 200-character caption makes 300 posts spread over many pages.
LocalPost post(int n) {
    LocalPost p;
    p.postId = QStringLiteral("post-%1").arg(n);
    p.userId = QStringLiteral("u-1");
    p.caption = QString(200, QLatin1Char('x'));
    return p;
}

// Each test gets its own temporary directory as the documents directory. The singleton is reset
// before and after each test so no open database carries over between cases.
class DamagedDatabaseTest : public ::testing::TestWithParam<DamageCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        IsarService::resetForTests();
        IsarService::setDocumentsDirectoryForTests(dir.path());
    }
    void TearDown() override {
        IsarService::resetForTests();
        IsarService::setDocumentsDirectoryForTests(QString());
    }
    QString file() const { return dir.filePath(QStringLiteral("default.mdb")); }
    // Names of the copies set aside beside the database, matched by the damaged-name pattern.
    QStringList setAside() const {
        return QDir(dir.path()).entryList({QStringLiteral("default.damaged-*.mdb")}, QDir::Files);
    }
    QTemporaryDir dir;
};

} // namespace

TEST_P(DamagedDatabaseTest, TheStoreOpensFreshAndTheDamagedFileIsKept) {
    // A database with a few hundred records over many pages, and a queued write.
    runTask(IsarService::instance().initialize());
    std::vector<LocalPost> posts;
    for (int n = 0; n < 300; ++n) posts.push_back(post(n));
    runTask(IsarService::instance().cachePosts(posts));
    PendingOperation op;
    op.entityType = QStringLiteral("profile");
    op.entityId = QStringLiteral("u-1");
    runTask(IsarService::instance().addPendingOperation(op));
    // The service is shut down before its file is read and rewritten below.
    IsarService::shutdown();

    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    // The file must exceed 20 pages of 4096 bytes, so halving it and the page damage both reach
    // real data pages.
    ASSERT_GT(bytes.size(), 20 * 4096);
    GetParam().damage(bytes);
    // Truncate makes the file hold exactly the damaged bytes, which matters when the damage
    // shortened them.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();

    // Captures printed lines for the checks below and for the failure message on the set-aside
    // count.
    base::ConsoleCapture console;
    ASSERT_NO_THROW(runTask(IsarService::instance().initialize()));
    ASSERT_TRUE(IsarService::instance().isInitialized());

    // The damaged file is kept, byte for byte, beside a fresh database.
    const QStringList kept = setAside();
    ASSERT_EQ(kept.size(), 1) << console.lines().join('\n').toStdString();
    QFile keptFile(dir.filePath(kept.first()));
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    // The set-aside copy must equal the damaged bytes written above.
    EXPECT_EQ(keptFile.readAll(), bytes);
    // The fresh database has neither the queued operation nor the 300 posts.
    EXPECT_TRUE(runTask(IsarService::instance().getPendingOperations()).empty());
    EXPECT_FALSE(runTask(IsarService::instance().hasCachedPosts()));
    runTask(IsarService::instance().cachePosts({post(1)}));
    EXPECT_TRUE(runTask(IsarService::instance().hasCachedPosts()));

    // The console says what happened, queued writes included.
    ASSERT_EQ(console.count(QStringLiteral("✅ LocalDB opened in ") + dir.path()), 1);
    const QStringList lines = console.lines();
    const auto said = std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("⚠️ LocalDB was damaged ("); });
    ASSERT_NE(said, lines.end()) << lines.join('\n').toStdString();
    // The warning names the path of the set-aside copy.
    EXPECT_TRUE(said->contains(dir.filePath(kept.first())));
    EXPECT_TRUE(said->contains("queued in the damaged file cannot be read")) << said->toStdString();

    // Opening again finds the fresh file sound: nothing more is set aside.
    IsarService::shutdown();
    // Reopening must find the fresh file sound: there is still one set-aside copy, and the post
    // cached after the recovery is still there.
    runTask(IsarService::instance().initialize());
    EXPECT_EQ(setAside().size(), 1);
    EXPECT_TRUE(runTask(IsarService::instance().hasCachedPosts()));
}

// Test names end in the case name, for example zeroed_page.
INSTANTIATE_TEST_SUITE_P(Damage, DamagedDatabaseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DamageCase>& info) {
                             QString name = QString::fromLatin1(info.param.name);
                             name.replace(QLatin1Char(' '), QLatin1Char('_'));
                             return name.toStdString();
                         });

// A file of 20000 'Z' bytes is not a database at all, yet it is set aside the same way and
// initialize still succeeds.
TEST(DamagedDatabase, AForeignFileIsSetAsideToo) {
    QTemporaryDir dir;
    IsarService::resetForTests();
    IsarService::setDocumentsDirectoryForTests(dir.path());
    QFile foreign(dir.filePath(QStringLiteral("default.mdb")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write(QByteArray(20000, 'Z'));
    foreign.close();
    runTask(IsarService::instance().initialize());
    EXPECT_TRUE(IsarService::instance().isInitialized());
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("default.damaged-*.mdb")}, QDir::Files).size(), 1);
    IsarService::resetForTests();
    IsarService::setDocumentsDirectoryForTests(QString());
}

// For ENOSPC and EROFS, initialize throws StorageUnavailable and stays uninitialised, prints
// nothing about damage, and leaves the file unrenamed and byte-for-byte unchanged.
TEST(StorageUnavailable, AFullDiskOrReadOnlyFolderKeepsTheFileInPlaceAndItsData) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    IsarService::resetForTests();
    IsarService::setDocumentsDirectoryForTests(dir.path());
    runTask(IsarService::instance().initialize());
    runTask(IsarService::instance().cachePosts({post(1), post(2)}));
    PendingOperation op;
    op.entityType = QStringLiteral("profile");
    op.entityId = QStringLiteral("u-1");
    runTask(IsarService::instance().addPendingOperation(op));
    IsarService::shutdown();
    const QString file = dir.filePath(QStringLiteral("default.mdb"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    for (const int error : {ENOSPC, EROFS}) {
        SCOPED_TRACE(error);
        objectdb::detail::injectStorageErrorForTests(error);
        base::ConsoleCapture console;
        EXPECT_THROW(runTask(IsarService::instance().initialize()), objectdb::StorageUnavailable);
        // The injection is cleared right after the failing call, so the checks and the next loop
        // pass run without it.
        objectdb::detail::injectStorageErrorForTests(0);
        EXPECT_FALSE(IsarService::instance().isInitialized());
        EXPECT_FALSE(console.lines().join('\n').contains(QStringLiteral("damaged")));
        // Only default.mdb matches, so nothing was copied or renamed beside it.
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("default*.mdb")}, QDir::Files), QStringList{"default.mdb"});
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
        f.close();
    }

    // Once there is room again, nothing was lost: the queued write is still there.
    runTask(IsarService::instance().initialize());
    EXPECT_EQ(runTask(IsarService::instance().getPendingOperations()).size(), 1u);
    EXPECT_TRUE(runTask(IsarService::instance().hasCachedPosts()));
    IsarService::resetForTests();
    IsarService::setDocumentsDirectoryForTests(QString());
}
