// The page on a real display (Xvfb): the video appears in its frame. Leaves
// screenshots of the player and error views in /tmp for a look by eye.
#include "features/edtech_hub/video_player/video_player_screen.h"
#include "platform/media/media_test_support.h"
#include "platform/media/mpv_player.h"
#include "platform/media/video_view.h"
#include "support/run_task.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::waitUntil;

TEST(VideoPlayerScreenRenderTest, ShowsTheVideoInThePage) {
    // Players use the null audio output, so no sound device is needed. The source policy accepts
    // the downloads directory where the clip lives.
    media::MediaLayer::initialize();
    media::PlayerOptions options;
    options.audioOutput = QStringLiteral("null");
    media::MediaLayer::setDefaultOptions(options);
    media::MediaLayer::setDefaultSourcePolicy(media::SourcePolicy(media_testing::downloadsDir()));

    VideoPlayerScreen screen(media_testing::clipPath(), QStringLiteral("Introduction to Robotics: Sensors and Motors"));
    screen.resize(960, 720);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    // Waits past one second of playback so real frames have been drawn, not just the first black
    // one.
    ASSERT_TRUE(waitUntil([&] { return screen.state().isInitialized && screen.player()->position() > 1.0; }, 20s));
    // Pausing holds the picture still while the framebuffer is grabbed.
    screen.player()->pause();
    ASSERT_TRUE(waitUntil([&] { return screen.player()->isPaused(); }));
    QTest::qWait(300);

    const QImage frame = screen.videoView()->surface()->grabFramebuffer();
    // Samples every fourth pixel in both directions, width * height / 16 samples, and requires
    // more than a quarter of them brighter than gray 30. For an 800x600 surface that is 30000
    // samples, of which more than 7500 must be lit.
    int lit = 0;
    for (int y = 0; y < frame.height(); y += 4)
        for (int x = 0; x < frame.width(); x += 4)
            if (qGray(frame.pixel(x, y)) > 30) ++lit;
    EXPECT_GT(lit, frame.width() * frame.height() / 16 / 4) << "the video area is mostly black";
    screen.grab().save(QStringLiteral("/tmp/video_player_page.png"));

    // Nothing listens on the closed port, so this page must end in its error view.
    VideoPlayerScreen failing(QStringLiteral("http://127.0.0.1:%1/course_videos/intro.mp4").arg(media_testing::closedPort()),
                              QStringLiteral("Course Introduction"));
    failing.resize(960, 720);
    failing.show();
    ASSERT_TRUE(waitUntil([&] { return failing.state().hasError; }, 20s));
    QTest::qWait(100);
    failing.grab().save(QStringLiteral("/tmp/video_player_error.png"));
}
