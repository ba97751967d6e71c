/*
 * Tests the connectivity service singleton against a manual source that starts on wifi and that
 * each test drives with setKind or setFailing. The service reports online before initialize, takes
 * its first reading during initialize, and after that emits connectionStatus and prints one
 * console line only when the online/offline state flips.
 */
#include "core/storage/connectivity_service.h"
#include "platform/base/console.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

using net::ConnectionKind;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {
class ConnectivityServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConnectivityService::resetForTests();
        auto src = std::make_unique<net::ManualConnectivitySource>(ConnectionKind::wifi);
        // The raw pointer is taken before the move because setSource takes ownership; the tests
        // drive the source through it.
        source = src.get();
        ConnectivityService::instance().setSource(std::move(src));
    }
    void TearDown() override { ConnectivityService::resetForTests(); }
    net::ManualConnectivitySource* source = nullptr;
};
} // namespace

TEST_F(ConnectivityServiceTest, OnlineBeforeInitializeAndFirstStatusReachesNoLaterListener) {
    auto& service = ConnectivityService::instance();
    EXPECT_TRUE(service.isOnline());
    source->setKind(ConnectionKind::none);
    // The source already reports none when initialize runs, so the first reading is offline
    // although the service said online just before.
    runTask(service.initialize());
    EXPECT_FALSE(service.isOnline());

    QSignalSpy spy(&service, &ConnectivityService::connectionStatus);  // subscribes after initialize
    // Any queued emission of the initial status would be delivered here; none may reach a listener
    // that subscribed afterwards.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(ConnectivityServiceTest, PublishesEachChangeOnceWithItsLine) {
    auto& service = ConnectivityService::instance();
    runTask(service.initialize());
    QSignalSpy spy(&service, &ConnectivityService::connectionStatus);
    base::ConsoleCapture console;

    source->setKind(ConnectionKind::none);
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 1; }));
    EXPECT_FALSE(spy.at(0).at(0).toBool());
    EXPECT_EQ(console.lines(), QStringList{"📡 Connection status changed: OFFLINE"});

    source->setKind(ConnectionKind::ethernet);
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 2; }));
    EXPECT_TRUE(spy.at(1).at(0).toBool());
    EXPECT_EQ(console.count("📡 Connection status changed: ONLINE"), 1);

    source->setKind(ConnectionKind::wifi);  // another kind, still online: nothing
    // Absence of a signal cannot be polled for, so a short fixed wait is used instead.
    QTest::qWait(20);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(console.lines().size(), 2);
}

TEST_F(ConnectivityServiceTest, AFailingQueryCountsAsOffline) {
    auto& service = ConnectivityService::instance();
    runTask(service.initialize());
    QSignalSpy spy(&service, &ConnectivityService::connectionStatus);
    // The source is set to fail before the kind changes, so the query that setKind triggers fails
    // and is published as offline even though wifi is reported.
    source->setFailing(true);
    source->setKind(ConnectionKind::wifi);
    ASSERT_TRUE(waitUntil([&] { return spy.count() == 1; }));
    EXPECT_FALSE(service.isOnline());
}
