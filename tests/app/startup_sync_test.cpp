// The start-up listener as the application wires it: a driven network change
// starts the real sync against the local backend.
#include "app/startup.h"
#include "core/storage/sync_fixture.h"
#include "platform/base/console.h"

#include <QTest>

using namespace sync_testing;
using net::ConnectionKind;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {
class StartupSyncTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        // Driving the source offline and waiting until the service reports offline means the wifi
        // change each test makes later reaches the listener as a change from offline to online.
        source->setKind(ConnectionKind::none);
        ASSERT_TRUE(waitUntil([] { return !ConnectivityService::instance().isOnline(); }));
        const StartupSteps steps = defaultStartupSteps();
        // The lambda captures steps by value because the local copy ends when SetUp returns, while
        // the listener keeps being called during the test.
        steps.listenToConnectivity([steps](bool online) { onConnectivityStatus(online, steps); });
    }
    // Both conditions are needed: the success line alone could be counted while a later sync is
    // still running, and isSyncing alone is also false before any sync has started.
    static bool idle(const base::ConsoleCapture& console, int runs) {
        return console.count("✅ Sync completed successfully") == runs && !SyncService::instance().isSyncing();
    }
};
} // namespace

TEST_F(StartupSyncTest, OneSyncPerReturnToOnlineWhileSignedIn) {
    runTask(store().addPendingOperation(
        queued(storage::OperationType::create, "profile", userId, QJsonObject{{"id", userId}, {"full_name", "Queued"}}, 1)));
    base::ConsoleCapture console;
    source->setKind(ConnectionKind::wifi);
    // Waiting for exactly one completion also covers the queued profile operation being pushed,
    // which the backend query below confirms.
    ASSERT_TRUE(waitUntil([&] { return idle(console, 1); }));
    EXPECT_EQ(console.lines().mid(0, 3), (QStringList{"📡 Connection status changed: ONLINE",
                                                      "📡 Back online - starting sync...", "🔄 Starting full sync..."}));
    EXPECT_EQ(backend().sql("select full_name from profiles where id = '" + userId + "'"), "Queued");

    // Flapping: the second return to online finds the first sync still running.
    console.clear();
    // Four changes with no wait between them produce two offline and two online notifications, so
    // the second online one arrives while the sync started by the first is still running.
    source->setKind(ConnectionKind::none);
    source->setKind(ConnectionKind::wifi);
    source->setKind(ConnectionKind::none);
    source->setKind(ConnectionKind::ethernet);
    // After console.clear, one completion line with nothing syncing means the second online
    // notification started no sync of its own; the start-line count below confirms it.
    ASSERT_TRUE(waitUntil([&] { return idle(console, 1); }));
    EXPECT_EQ(console.count("📡 Back online - starting sync..."), 2);
    EXPECT_EQ(console.count("📴 Offline - sync paused"), 2);
    EXPECT_EQ(console.count("🔄 Starting full sync..."), 1);
}

TEST_F(StartupSyncTest, NoSyncWhileSignedOut) {
    runTask(SupabaseManager::instance().client().auth().signOut());
    base::ConsoleCapture console;
    source->setKind(ConnectionKind::wifi);
    // The back-online line is printed even when signed out, so waiting for it shows the listener
    // ran.
    ASSERT_TRUE(waitUntil([&] { return console.count("📡 Back online - starting sync...") == 1; }));
    // The short wait gives any sync the listener might start time to print; the exact list below
    // then shows that nothing after the back-online line was printed.
    QTest::qWait(50);
    EXPECT_EQ(console.lines(), (QStringList{"📡 Connection status changed: ONLINE", "📡 Back online - starting sync..."}));
    EXPECT_FALSE(SyncService::instance().isSyncing());
}
