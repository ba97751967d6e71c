// The libmpv player without picture or sound output, on a generated clip.
#include "platform/media/media_test_support.h"
#include "platform/media/mpv_player.h"
#include "platform/media/source_policy.h"
#include "platform/media/video_view.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <clocale>
#include <memory>

using namespace std::chrono_literals;
using media::MpvPlayer;
using media::PlayerError;
using media::SourceRefused;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// Each player test starts with headless defaults and ends only once the layer reports every player
// closed within 10 s.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override { media_testing::useHeadlessPlayers(); }
    void TearDown() override { EXPECT_TRUE(media::MediaLayer::waitForAllClosed(10s)); }
};

} // namespace

// Runs first: nothing has initialised the layer yet in this process.
TEST(MediaLayerTest, InitializeSetsNumericLocaleOnceAndStaysUsable) {
    // Start from a numeric locale other than plain C; initialize must switch LC_NUMERIC to C, and
    // a second call must not throw.
    std::setlocale(LC_NUMERIC, "C.UTF-8");
    media::MediaLayer::initialize();
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_TRUE(media::MediaLayer::isInitialized());
    EXPECT_NO_THROW(media::MediaLayer::initialize());
}

TEST(SourcePolicyTest, AllowsNetworkStreamsAndFilesInsideTheRootOnly) {
    const QString root = media_testing::downloadsDir();
    const QString clip = media_testing::clipPath();
    QDir().mkpath(root + "/inner");
    // A symlink inside the root that points outside it; the policy must refuse it even though its
    // path lies under the root.
    QFile::link("/etc/hostname", root + "/inner/escape.mp4");
    media::SourcePolicy policy(root);

    struct Case {
        QString source;
        bool allowed;
    };
    // Allowed: the clip by path or by file URL, a file under the root that does not exist yet, and
    // http or https in any letter case. Refused: other schemes, remote file hosts and UNC paths,
    // paths that leave the root by .. or a symlink, the root itself, relative paths, a URL without
    // a host, embedded newlines, and the empty string.
    const Case cases[] = {
        {clip, true},
        {QUrl::fromLocalFile(clip).toString(), true},
        {root + "/videos/not-downloaded-yet.mp4", true},
        {"https://cdn.example.org/storage/v1/object/public/course_videos/a.mp4", true},
        {"HTTP://127.0.0.1:8080/a.mp4", true},
        {"edl://%10%" + clip, false},
        {"lavfi://testsrc", false},
        {"av://lavfi:testsrc", false},
        {"ytdl://abc", false},
        {"memory://abc", false},
        {"ftp://host/a.mp4", false},
        {"file://fileserver/share/a.mp4", false},
        {"\\\\fileserver\\share\\a.mp4", false},
        {"//fileserver/share/a.mp4", false},
        {"/etc/hostname", false},
        {root + "/../outside.mp4", false},
        {root + "/inner/escape.mp4", false},
        {root, false},
        {"clip.mp4", false},
        {"https://", false},
        {"https://host/a.mp4\nlavfi://x", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(policy.allows(c.source), c.allowed) << c.source.toStdString();

    // resolve turns a file URL into the plain local path.
    EXPECT_EQ(policy.resolve(QUrl::fromLocalFile(clip).toString()), clip);
    EXPECT_FALSE(media::SourcePolicy().allows(clip)) << "no root, no local files";
}

TEST_F(PlayerTest, LoadsAndReportsDurationPauseSeekAndVolume) {
    MpvPlayer player;
    // open is a coroutine; runTask drives it for up to 20 s, and the clip is loaded when it
    // returns.
    runTask(player.open(media_testing::clipPath()), 20s);
    EXPECT_TRUE(player.isLoaded());
    ASSERT_TRUE(waitUntil([&] { return player.duration() > 0; }));
    // The clip made by clipPath lasts 3 s.
    EXPECT_NEAR(player.duration(), 3.0, 0.2);
    ASSERT_TRUE(waitUntil([&] { return player.isPlaying() && player.position() > 0; }));

    QSignalSpy paused(&player, &MpvPlayer::pausedChanged);
    player.pause();
    ASSERT_TRUE(waitUntil([&] { return player.isPaused(); }));
    EXPECT_FALSE(player.isPlaying());

    player.seek(2.0);
    // The seek has to land within 50 ms of 2 s.
    ASSERT_TRUE(waitUntil([&] { return std::abs(player.position() - 2.0) < 0.05; }));

    player.setVolume(40);
    ASSERT_TRUE(waitUntil([&] { return player.volume() == 40; }));
    player.setVolume(250);
    ASSERT_TRUE(waitUntil([&] { return player.volume() == 100; })) << "volume is capped at 100";

    player.play();
    ASSERT_TRUE(waitUntil([&] { return player.isPlaying(); }));
}

TEST_F(PlayerTest, ReachesTheEndAndReplaysFromTheStart) {
    MpvPlayer player;
    QSignalSpy ended(&player, &MpvPlayer::endReached);
    runTask(player.open(media_testing::clipPath()), 20s);
    // Seeking to 2.5 s in a 3 s clip leaves half a second to play to the end.
    player.seek(2.5);
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }, 10s));
    EXPECT_TRUE(player.isEnded());
    EXPECT_FALSE(player.isPlaying());

    player.play();
    // Playing after the end starts again from the beginning, so the position falls below 2 s.
    ASSERT_TRUE(waitUntil([&] { return player.isPlaying() && player.position() < 2.0; }));
}

TEST_F(PlayerTest, PlaysOverHttp) {
    QFile clip(media_testing::clipPath());
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    // The clip's bytes are served over local HTTP, so the network path is tested without outside
    // access.
    media_testing::TinyHttpServer server("video/mp4", clip.readAll());
    MpvPlayer player;
    runTask(player.open(server.url("course_videos/clip.mp4")), 20s);
    ASSERT_TRUE(waitUntil([&] { return player.isPlaying(); }));
}

TEST_F(PlayerTest, MissingFileAndUnreachableUrlFailWithThePlayersMessage) {
    // A missing file under the root and a port with no listener: both pass the policy and fail
    // inside the player.
    const QString sources[] = {
        media_testing::downloadsDir() + "/videos/missing.mp4",
        QStringLiteral("http://127.0.0.1:%1/course_videos/a.mp4").arg(media_testing::closedPort()),
    };
    for (const QString& source : sources) {
        MpvPlayer player;
        QSignalSpy errors(&player, &MpvPlayer::errorOccurred);
        try {
            runTask(player.open(source), 20s);
            ADD_FAILURE() << "opened " << source.toStdString();
        } catch (const PlayerError& e) {
            ASSERT_EQ(errors.count(), 1);
            // The thrown message matches the single errorOccurred signal.
            EXPECT_EQ(e.message(), errors.at(0).at(0).toString());
            EXPECT_FALSE(e.message().isEmpty());
        }
        EXPECT_FALSE(player.isPlaying());
    }
}

TEST_F(PlayerTest, RefusedSourcesNeverReachThePlayer) {
    // A copy of the clip outside the downloads root, so the file exists yet must be refused.
    const QString outside = QDir::tempPath() + "/outside-clip.mp4";
    QFile::remove(outside);
    ASSERT_TRUE(QFile::copy(media_testing::clipPath(), outside));
    const QString sources[] = {outside, "lavfi://testsrc", "edl://" + media_testing::clipPath(),
                               "av://lavfi:sine"};
    for (const QString& source : sources) {
        MpvPlayer player;
        QSignalSpy loaded(&player, &MpvPlayer::loaded);
        EXPECT_THROW(runTask(player.open(source), 10s), SourceRefused) << source.toStdString();
        // Wait a little so that a late loaded signal would be caught.
        QTest::qWait(100);
        EXPECT_EQ(loaded.count(), 0);
    }
    QFile::remove(outside);
}

TEST_F(PlayerTest, PlaylistBehindAnAllowedUrlCannotOpenLocalFiles) {
    const QString outside = QDir::tempPath() + "/outside-clip.mp4";
    QFile::remove(outside);
    ASSERT_TRUE(QFile::copy(media_testing::clipPath(), outside));
    // The playlist is served over allowed HTTP but names a local file outside the root; opening
    // must fail and nothing must load.
    media_testing::TinyHttpServer server("audio/x-mpegurl",
                                         "#EXTM3U\n" + QUrl::fromLocalFile(outside).toEncoded() + "\n");
    MpvPlayer player;
    EXPECT_THROW(runTask(player.open(server.url("list.m3u")), 20s), PlayerError);
    EXPECT_FALSE(player.isLoaded());
    QFile::remove(outside);
}

TEST_F(PlayerTest, ClosingWhileOpeningEndsTheOpenAndTheCore) {
    // A server that accepts connections but never answers keeps the open pending.
    media_testing::TinyHttpServer silent("video/mp4", {}, false);
    auto player = std::make_unique<MpvPlayer>();
    bool failed = false;
    // The coroutine runs until it suspends on open; failed records the PlayerError raised when the
    // player goes away.
    auto task = [&]() -> QCoro::Task<void> {
        try {
            co_await player->open(silent.url("course_videos/slow.mp4"));
        } catch (const PlayerError&) {
            failed = true;
        }
    }();
    ASSERT_TRUE(waitUntil([&] { return player->isReady(); }));
    QTest::qWait(300); // libmpv is now waiting for the silent server
    EXPECT_FALSE(player->isLoaded());
    // Destroying the player mid-open must end the pending open with PlayerError and close its
    // core, leaving no live cores.
    player.reset();
    runTask(std::move(task), 5s);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(media::MediaLayer::waitForAllClosed(10s));
    EXPECT_EQ(media::MediaLayer::liveCores(), 0);
}

TEST_F(PlayerTest, ViewControlsDriveThePlayer) {
    MpvPlayer player;
    media::VideoView view(&player);
    view.resize(480, 320);
    view.show();
    EXPECT_EQ(view.surface(), nullptr) << "a player without video output gets no GL surface";
    runTask(player.open(media_testing::clipPath()), 20s);
    ASSERT_TRUE(waitUntil([&] { return player.isPlaying() && player.duration() > 0; }));
    auto* durationLabel = view.findChild<QLabel*>("durationLabel");
    // Either 0:02 or 0:03 is accepted, since the measured duration is about 3 s.
    EXPECT_TRUE(durationLabel->text() == "0:02" || durationLabel->text() == "0:03") << durationLabel->text().toStdString();

    auto* playPause = view.findChild<QToolButton*>("playPauseButton");
    EXPECT_EQ(playPause->toolTip(), "Pause");
    QTest::mouseClick(playPause, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return player.isPaused(); }));
    // The button's tooltip names the action a click would perform next.
    EXPECT_EQ(playPause->toolTip(), "Play");
    QTest::mouseClick(playPause, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return player.isPlaying(); }));

    auto* volume = view.findChild<QSlider*>("volumeSlider");
    // Home moves the volume slider to its minimum, which must set volume 0.
    QTest::keyClick(volume, Qt::Key_Home);
    ASSERT_TRUE(waitUntil([&] { return player.volume() == 0; }));

    auto* seekBar = view.findChild<QSlider*>("seekSlider");
    // End moves the seek slider to its end, so playback ends and the position label comes to match
    // the duration label.
    QTest::keyClick(seekBar, Qt::Key_End);
    ASSERT_TRUE(waitUntil([&] { return player.isEnded(); }));
    EXPECT_TRUE(waitUntil([&] { return view.findChild<QLabel*>("positionLabel")->text() == durationLabel->text(); }));
}
