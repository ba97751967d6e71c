// A process killed (SIGKILL) while it queues or replays operations leaves a
// local database that opens with every committed operation, and a replay
// that, run again, sends nothing twice.
//
// The killed process is this test program itself, started with a filter that
// selects one of the CrashChild tests and an environment that tells it what
// to do; run normally, those tests skip.
#include "sync_fixture.h"

#include "platform/base/console.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>

using namespace storage;
using namespace sync_testing;
using testing_support::runTask;

namespace {
constexpr const char* kDirVar = "TALLOWYN_CRASH_DIR";
constexpr int kReplayPairs = 100;

QString postId(int i) { return QStringLiteral("00000000-0000-0000-0000-%1").arg(i, 12, 10, QLatin1Char('0')); }

void tell(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Starts this program as a child running `test`, and kills it once `lines`
// lines of its output satisfy `enough`. Returns everything it printed.
QStringList runAndKill(const QString& test, const QString& dir, std::function<bool(const QStringList&)> enough) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kDirVar), dir);
    auto& backend = testing_support::LocalBackend::instance();
    env.insert(QStringLiteral("TALLOWYN_CRASH_URL"), backend.url());
    env.insert(QStringLiteral("TALLOWYN_CRASH_KEY"), backend.anonKey());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CrashChild.") + test});
    EXPECT_TRUE(child.waitForStarted());
    QStringList lines;
    QByteArray pending;
    bool killed = false;
    while (child.state() == QProcess::Running && !killed) {
        child.waitForReadyRead(100);
        pending += child.readAllStandardOutput();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            lines << QString::fromUtf8(pending.left(nl));
            pending.remove(0, nl + 1);
        }
        if (enough(lines)) {
            child.kill();  // SIGKILL
            killed = true;
        }
    }
    child.waitForFinished();
    EXPECT_TRUE(killed) << "the child ended before it was killed";
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    pending += child.readAllStandardOutput();
    for (const auto& l : pending.split('\n'))
        if (!l.isEmpty()) lines << QString::fromUtf8(l);
    return lines;
}

int countPrefix(const QStringList& lines, const QString& prefix) {
    int n = 0;
    for (const auto& l : lines) n += l.startsWith(prefix);
    return n;
}
} // namespace

// ---- the killed children ----

TEST(CrashChild, Queue) {
    const QString dir = qEnvironmentVariable(kDirVar);
    if (dir.isEmpty()) GTEST_SKIP() << "runs only as the child of a crash test";
    IsarService::setDocumentsDirectoryForTests(dir);
    runTask(IsarService::instance().initialize());
    for (int i = 0; i < 1'000'000; ++i) {
        PendingOperation op =
            queued(OperationType::update, "profile", QString::number(i), QJsonObject{{"n", i}}, i);
        runTask(IsarService::instance().addPendingOperation(op));
        tell(QStringLiteral("committed ") + QString::number(i));
    }
}

TEST(CrashChild, Replay) {
    const QString dir = qEnvironmentVariable(kDirVar);
    if (dir.isEmpty()) GTEST_SKIP() << "runs only as the child of a crash test";
    IsarService::setDocumentsDirectoryForTests(dir);
    runTask(IsarService::instance().initialize());
    runTask(SupabaseManager::instance().initializeForTests(qEnvironmentVariable("TALLOWYN_CRASH_URL"),
                                                           qEnvironmentVariable("TALLOWYN_CRASH_KEY")));
    runTask(SupabaseManager::instance().client().auth().signInWithPassword("ada@example.org", kPassword));
    ConnectivityService::instance().setSource(std::make_unique<net::ManualConnectivitySource>());
    runTask(ConnectivityService::instance().initialize());
    base::ConsoleCapture console;  // lines still reach standard output
    runTask(SyncService::instance().syncAll());
    tell(QStringLiteral("finished"));
}

// ---- the tests ----

TEST(SyncCrash, KilledWhileQueueingKeepsEveryCommittedOperation) {
    QTemporaryDir dir;
    const QStringList lines = runAndKill(QStringLiteral("Queue"), dir.path(),
                                         [](const QStringList& l) { return countPrefix(l, "committed ") >= 300; });
    const int reported = countPrefix(lines, "committed ");
    ASSERT_GE(reported, 300);

    IsarService::resetForTests();
    IsarService::setDocumentsDirectoryForTests(dir.path());
    runTask(IsarService::instance().initialize());
    const auto queue = runTask(IsarService::instance().getPendingOperations());
    // Every reported commit is there, in order, once; at most the one in
    // flight when the kill came follows them.
    ASSERT_GE(int(queue.size()), reported);
    ASSERT_LE(int(queue.size()), reported + 1);
    for (std::size_t i = 0; i < queue.size(); ++i) ASSERT_EQ(queue[i].entityId, QString::number(qulonglong(i)));
    // And the database still takes writes.
    PendingOperation more = queued(OperationType::update, "profile", "more", QJsonObject{}, 2'000'000);
    runTask(IsarService::instance().addPendingOperation(more));
    EXPECT_EQ(runTask(IsarService::instance().getPendingOperations()).size(), queue.size() + 1);
    IsarService::resetForTests();
    IsarService::setDocumentsDirectoryForTests(QString());
}

TEST_F(SyncTest, KilledWhileReplayingSendsNothingTwice) {
    std::vector<PendingOperation> original;
    original.push_back(queued(OperationType::create, "profile", userId,
                              QJsonObject{{"id", userId}, {"full_name", "v-start"}}, 0));
    for (int i = 1; i <= kReplayPairs; ++i) {
        original.push_back(queued(OperationType::update, "profile", userId,
                                  QJsonObject{{"full_name", QStringLiteral("v%1").arg(i)}}, 2 * i - 1));
        original.push_back(queued(OperationType::create, "post", std::nullopt,
                                  QJsonObject{{"post_id", postId(i)}, {"user_id", userId}, {"caption", "c"}}, 2 * i));
    }
    for (const auto& op : original) runTask(store().addPendingOperation(op));
    IsarService::resetForTests();  // the child opens the same files

    const QStringList lines = runAndKill(QStringLiteral("Replay"), dir.path(), [](const QStringList& l) {
        return countPrefix(l, "✅ Processed pending operation: ") >= 40;
    });
    ASSERT_GE(countPrefix(lines, "✅ Processed pending operation: "), 40);
    ASSERT_FALSE(lines.contains("finished"));

    IsarService::setDocumentsDirectoryForTests(dir.path());
    runTask(IsarService::instance().initialize());
    const auto remaining = runTask(store().getPendingOperations());
    // What is left is the tail of the queue, untouched.
    ASSERT_LT(remaining.size(), original.size());
    const std::size_t done = original.size() - remaining.size();
    for (std::size_t i = 0; i < remaining.size(); ++i) {
        EXPECT_EQ(remaining[i].jsonData, original[done + i].jsonData);
        EXPECT_EQ(remaining[i].createdAt, original[done + i].createdAt);
    }

    sync();  // this process finishes the replay, repeating at most the one in flight
    EXPECT_TRUE(runTask(store().getPendingOperations()).empty());
    EXPECT_EQ(backend().sql("select count(*) from posts"), QString::number(kReplayPairs));
    EXPECT_EQ(backend().sql("select count(distinct post_id) from posts"), QString::number(kReplayPairs));
    EXPECT_EQ(backend().sql("select full_name from profiles where id = '" + userId + "'"),
              QStringLiteral("v%1").arg(kReplayPairs));
}
