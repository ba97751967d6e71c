// Real frames through libmpv's render API in the view (needs a display: runs
// under Xvfb with Mesa's software OpenGL).
#include "platform/media/media_test_support.h"
#include "platform/media/mpv_player.h"
#include "platform/media/video_view.h"
#include "support/run_task.h"

#include <QImage>
#include <QSet>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::runTask;
using testing_support::waitUntil;

namespace {

// Share of pixels that are not (nearly) black, and how many colours appear.
std::pair<double, int> pictureContent(const QImage& image) {
    // Only every second pixel in each direction is sampled; a pixel counts as lit when its channel
    // sum exceeds 60, and colours are counted after masking each channel to its upper four bits so
    // near shades merge.
    int lit = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) + qGreen(p) + qBlue(p) > 60) ++lit;
            colours.insert(p & 0xF0F0F0);
        }
    }
    // Matches the loop's sample count for odd sizes too: a width of 5 visits x = 0, 2, 4, and (5 +
    // 1) / 2 = 3; an empty image gives 0 samples and a share of 0.0.
    const int samples = ((image.height() + 1) / 2) * ((image.width() + 1) / 2);
    return {samples ? double(lit) / samples : 0.0, int(colours.size())};
}

} // namespace

// Opens a real clip, pauses after half a second of playback, then checks the pixels in the view's
// GL surface and that the seek slider follows the player.
TEST(VideoViewRenderTest, DrawsRealFramesAndFollowsThePlayer) {
    media::MediaLayer::initialize();
    media::PlayerOptions options;
    // The null audio output lets the test run where no sound device exists.
    options.audioOutput = QStringLiteral("null");
    media::MpvPlayer player(options, media::SourcePolicy(media_testing::downloadsDir()));
    ASSERT_TRUE(player.rendersVideo());

    QWidget window;
    window.resize(480, 360);
    auto* view = new media::VideoView(&player, &window);
    view->setGeometry(window.rect());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_NE(view->surface(), nullptr);

    runTask(player.open(media_testing::clipPath()), 20s);
    EXPECT_TRUE(view->surface()->isAttached());
    ASSERT_TRUE(waitUntil([&] { return player.isPlaying() && player.position() > 0.5; }));
    player.pause();
    ASSERT_TRUE(waitUntil([&] { return player.isPaused(); }));
    // Gives the view time to draw the paused frame before the framebuffer is read.
    QTest::qWait(200);

    const QImage frame = view->surface()->grabFramebuffer();
    ASSERT_FALSE(frame.isNull());
    const auto [lit, colours] = pictureContent(frame);
    EXPECT_GT(lit, 0.3) << "mostly black frame";
    EXPECT_GT(colours, 8) << "too few colours for the test picture";

    // The controls follow the player.
    auto* seekBar = view->findChild<QSlider*>("seekSlider");
    // The slider works in milliseconds, so its maximum should be near the clip length of about
    // 3000 and its value the position times 1000.
    EXPECT_NEAR(seekBar->maximum(), 3000, 200);
    EXPECT_NEAR(seekBar->value(), player.position() * 1000, 100);
}
