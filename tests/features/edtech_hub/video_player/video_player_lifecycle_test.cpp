// Opening and closing playing pages gives back the process's threads and
// memory. Runs as its own process with one malloc arena (see CMakeLists):
// with glibc's default of an arena per thread, each short-lived libmpv thread
// leaves arena pages resident, which would hide a real leak among them.
#include "features/edtech_hub/video_player/video_player_screen.h"
#include "platform/media/media_test_support.h"
#include "platform/media/mpv_player.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <malloc.h>

#include <memory>

using namespace std::chrono_literals;
using testing_support::waitUntil;

namespace {

// Threads of this process other than Qt's shared worker pool, whose idle
// threads come and go on their own.
int threadCount() {
    int count = 0;
    const QString tasks = QStringLiteral("/proc/self/task/");
    for (const QString& id : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + id + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "Thread (pooled)") continue;
        ++count;
    }
    return count;
}

long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

void openPlayCloseOnce() {
    auto screen = std::make_unique<VideoPlayerScreen>(media_testing::clipPath(), QStringLiteral("Lesson 1"));
    screen->resize(800, 600);
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return screen->player() && screen->player()->isPlaying(); }));
    QTest::qWait(300);
    screen.reset();
    ASSERT_TRUE(media::MediaLayer::waitForAllClosed(10s));
}

} // namespace

TEST(VideoPlayerLifecycleTest, ThreadsAndMemoryReturnAfterPlayingPagesClose) {
    media_testing::useHeadlessPlayers();
    openPlayCloseOnce(); // libraries, codecs and fonts load once
    QTest::qWait(500);   // and threads of the start-up settle
    malloc_trim(0);
    const int threadsBefore = threadCount();
    const long memoryBefore = residentKb();

    for (int i = 0; i < 8; ++i) {
        openPlayCloseOnce();
        EXPECT_TRUE(waitUntil([&] { return threadCount() <= threadsBefore; }, 5s))
            << "cycle " << i << ": " << threadCount() << " threads, " << threadsBefore << " before";
    }
#ifndef __SANITIZE_ADDRESS__ // its quarantine holds freed memory on purpose
    malloc_trim(0);
    const long growthKb = residentKb() - memoryBefore;
    EXPECT_LT(growthKb, 4 * 1024) << "resident memory grew by " << growthKb << " kB";
#else
    Q_UNUSED(memoryBefore);
#endif
}
