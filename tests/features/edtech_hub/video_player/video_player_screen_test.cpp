// The full-screen video page with headless players on a generated clip.
#include "features/edtech_hub/video_player/video_player_screen.h"
#include "platform/base/async.h"
#include "platform/base/console.h"
#include "platform/media/media_test_support.h"
#include "platform/media/mpv_player.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;
using testing_support::waitUntil;

namespace {

// True only for a visible label whose whole text equals text.
bool showsText(const QWidget& root, const QString& text) {
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisible() && label->text() == text) return true;
    return false;
}

// Returns an empty string when the errorMessage label is missing or hidden, so tests can compare
// the result without extra checks.
QString shownError(const QWidget& root) {
    auto* label = root.findChild<QLabel*>("errorMessage");
    return label && label->isVisible() ? label->text() : QString();
}

class VideoPlayerScreenTest : public ::testing::Test {
protected:
    void SetUp() override { media_testing::useHeadlessPlayers(); }
    // Every player must be closed within ten seconds of the test's end, so a test that leaks a
    // player fails here.
    void TearDown() override { EXPECT_TRUE(media::MediaLayer::waitForAllClosed(10s)); }

    // An empty lookup is the default, which leaves no downloaded copy to find.
    std::unique_ptr<VideoPlayerScreen> open(const QString& url, VideoPlayerScreen::LocalVideoLookup lookup = {}) {
        auto screen = std::make_unique<VideoPlayerScreen>(url, QStringLiteral("Lesson 1"), std::move(lookup));
        screen->resize(800, 600);
        screen->show();
        return screen;
    }
};

} // namespace

// The key is whatever follows the first "/public/", or else the last two path segments with the
// query dropped. Segments are percent-decoded only after splitting. An address with no usable path
// comes back unchanged.
TEST(VideoPlayerLookupKeyTest, KeyFollowsPublicSegmentOrLastTwoSegments) {
    const std::pair<QString, QString> cases[] = {
        {"https://x.example/storage/v1/object/public/course_videos/x.mp4", "course_videos/x.mp4"},
        {"https://x.example/storage/v1/object/public/a/public/b.mp4", "a/public/b.mp4"},
        {"https://x.example/storage/v1/object/public", "object/public"},
        {"https://x.example/media/videos/x.mp4?t=1", "videos/x.mp4"},
        {"x.mp4", "x.mp4"},
        {"/home/u/downloads/videos/x.mp4", "videos/x.mp4"},
        {"https://x.example", "https://x.example"},
        {"https://x.example/a%20b/c%20d.mp4", "a b/c d.mp4"},
        // An encoded slash belongs to its segment; it does not split it.
        {"https://x.example/media/videos/a%2Fb.mp4", "videos/a/b.mp4"},
        {"https://x.example/storage/v1/object/public/course_videos%2Fx.mp4", "course_videos/x.mp4"},
        {"http://[broken", "http://[broken"},
    };
    for (const auto& [url, key] : cases) EXPECT_EQ(VideoPlayerScreen::lookupKey(url), key) << url.toStdString();
}

TEST_F(VideoPlayerScreenTest, PlaysTheDownloadedCopyWhenTheLookupFindsOne) {
    base::ConsoleCapture console;
    const QString clip = media_testing::clipPath();
    QStringList keys;
    // The 10 ms delay keeps the lookup pending long enough to see the loading text first; only the
    // key "course_videos/clip.mp4" finds a copy.
    auto lookup = [&](const QString& key) -> QCoro::Task<std::optional<QString>> {
        keys << key;
        co_await base::delay(10ms);
        if (key == QLatin1String("course_videos/clip.mp4")) co_return clip;
        co_return std::nullopt;
    };
    const QString url = "https://storage.example.invalid/storage/v1/object/public/course_videos/clip.mp4";
    auto screen = open(url, lookup);
    EXPECT_TRUE(showsText(*screen, "Loading video..."));
    ASSERT_TRUE(waitUntil([&] { return screen->state().isInitialized; }));

    // The lookup runs exactly once, with the key taken from the public storage URL.
    EXPECT_EQ(keys, QStringList{"course_videos/clip.mp4"});
    EXPECT_EQ(screen->player()->source(), clip);
    EXPECT_FALSE(showsText(*screen, "Loading video..."));
    EXPECT_TRUE(screen->findChild<QLabel*>("videoTitle")->isVisible());
    EXPECT_EQ(screen->findChild<QLabel*>("videoUrl")->toolTip(), url);
    // The exact log lines show the offline branch was taken and nothing else was logged.
    EXPECT_EQ(console.lines(), (QStringList{"🎬 Initializing video player", "✅ Playing offline video from: " + clip,
                                            "✅ Video initialized successfully"}));
    ASSERT_TRUE(waitUntil([&] { return screen->player()->isPlaying(); }));
}

TEST_F(VideoPlayerScreenTest, StreamsTheGivenUrlWithoutADownloadedCopy) {
    QFile clip(media_testing::clipPath());
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    // Serves the clip's bytes over local HTTP, so the streaming branch plays a real file.
    media_testing::TinyHttpServer server("video/mp4", clip.readAll());
    base::ConsoleCapture console;
    const QString url = server.url("course_videos/clip.mp4");
    // A lookup that finds nothing makes the player stream the original URL.
    auto screen = open(url, [](const QString&) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    ASSERT_TRUE(waitUntil([&] { return screen->state().isInitialized; }));
    EXPECT_EQ(screen->player()->source(), url);
    EXPECT_EQ(console.count("🌐 Streaming online video from: " + url), 1);
}

// With a closed port the load fails. Each Retry click must destroy the old player at once and
// start a new one, which fails again with the same address in its message; two rounds show Retry
// can be repeated.
TEST_F(VideoPlayerScreenTest, UnreachableAddressShowsTheErrorAndRetryMakesANewPlayer) {
    base::ConsoleCapture console;
    const QString url = QStringLiteral("http://127.0.0.1:%1/course_videos/a.mp4").arg(media_testing::closedPort());
    auto screen = open(url);
    ASSERT_TRUE(waitUntil([&] { return screen->state().hasError; }));
    EXPECT_TRUE(showsText(*screen, "Failed to load video"));
    EXPECT_TRUE(showsText(*screen, "Supported formats: MP4, WebM, MKV, AVI, MOV"));
    EXPECT_TRUE(shownError(*screen).contains(url)) << shownError(*screen).toStdString();
    EXPECT_EQ(console.count("❌ Player error: " + shownError(*screen)), 1);
    EXPECT_FALSE(screen->state().isInitialized);

    for (int round = 0; round < 2; ++round) {
        QPointer<media::MpvPlayer> previous = screen->player();
        ASSERT_TRUE(previous);
        QTest::mouseClick(screen->findChild<QPushButton*>("retryButton"), Qt::LeftButton);
        EXPECT_TRUE(showsText(*screen, "Loading video..."));
        EXPECT_FALSE(showsText(*screen, "Failed to load video"));
        // previous is a QPointer, so it turns null as soon as the old player is destroyed by the
        // click.
        EXPECT_FALSE(previous) << "Retry disposes the old player";
        ASSERT_TRUE(waitUntil([&] { return screen->state().hasError; }));
        EXPECT_TRUE(screen->player());
        EXPECT_TRUE(showsText(*screen, "Failed to load video"));
        EXPECT_TRUE(shownError(*screen).contains(url));
    }
}

TEST_F(VideoPlayerScreenTest, MissingAndRefusedSourcesShowTheErrorView) {
    // A missing file under downloads fails to play with its path in the message. The lavfi scheme
    // and a UNC path are refused by the source policy, the latter without quoting the address.
    const std::pair<QString, QString> cases[] = {
        {media_testing::downloadsDir() + "/videos/gone.mp4", "Could not play " + media_testing::downloadsDir() + "/videos/gone.mp4"},
        {"lavfi://testsrc", "This video source is not allowed: lavfi://testsrc"},
        {"\\\\fileserver\\share\\a.mp4", "This video source is not allowed"},
    };
    for (const auto& [url, message] : cases) {
        auto screen = open(url);
        ASSERT_TRUE(waitUntil([&] { return screen->state().hasError; })) << url.toStdString();
        EXPECT_TRUE(showsText(*screen, "Failed to load video"));
        EXPECT_TRUE(shownError(*screen).contains(message)) << shownError(*screen).toStdString();
        // None of these sources ever gets a loaded player.
        EXPECT_FALSE(screen->player() && screen->player()->isLoaded());
    }
}

TEST_F(VideoPlayerScreenTest, CountsOnlySecondsSpentPlaying) {
    base::ConsoleCapture console;
    auto screen = open(media_testing::clipPath());
    // A tick before the video is open adds nothing.
    screen->onWatchTick();
    EXPECT_EQ(screen->state().secondsWatched, 0) << "nothing counts before the video is open";
    ASSERT_TRUE(waitUntil([&] { return screen->state().isInitialized && screen->player()->isPlaying(); }));

    // The screen's own one-second timer may tick while the test waits on a
    // slow machine: count from where it stands.
    const int start = screen->state().secondsWatched;
    // start is capped at 4, so 95 more ticks end at 99 seconds at most, which keeps the expected
    // tracking lines the same whatever start is.
    ASSERT_LE(start, 4);
    for (int i = 0; i < 95; ++i) screen->onWatchTick();
    EXPECT_EQ(screen->state().secondsWatched, start + 95);
    const QStringList tracking = console.lines().filter("📊");
    EXPECT_EQ(tracking, (QStringList{"📊 Updating view tracking: 0 minutes watched",
                                     "📊 Updating view tracking: 1 minutes watched",
                                     "📊 Updating view tracking: 1 minutes watched"}));

    // Once the player reports it is paused, further ticks must leave the count unchanged.
    screen->player()->pause();
    ASSERT_TRUE(waitUntil([&] { return screen->player()->isPaused(); }));
    const int atPause = screen->state().secondsWatched;
    for (int i = 0; i < 10; ++i) screen->onWatchTick();
    EXPECT_EQ(screen->state().secondsWatched, atPause);
}

TEST_F(VideoPlayerScreenTest, BackButtonAsksToClose) {
    auto screen = open(media_testing::clipPath());
    // Clicking Back only emits backRequested, exactly once.
    QSignalSpy back(screen.get(), &VideoPlayerScreen::backRequested);
    auto* button = screen->findChild<QToolButton*>("backButton");
    EXPECT_EQ(button->toolTip(), "Back");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(back.count(), 1);
}

TEST_F(VideoPlayerScreenTest, ClosingWhileOpeningLeavesNoPlayer) {
    // Closed while libmpv waits for a server that never answers.
    media_testing::TinyHttpServer silent("video/mp4", {}, false);
    auto screen = open(silent.url("course_videos/slow.mp4"));
    ASSERT_TRUE(waitUntil([&] { return screen->player() && screen->player()->isReady(); }));
    QTest::qWait(200);
    EXPECT_FALSE(screen->state().isInitialized);
    // Destroying the screen during that wait must still let every player close.
    screen.reset();
    EXPECT_TRUE(media::MediaLayer::waitForAllClosed(10s));

    // Closed during the local-store lookup: no player is made afterwards.
    auto lookup = [](const QString&) -> QCoro::Task<std::optional<QString>> {
        co_await base::delay(200ms);
        co_return media_testing::clipPath();
    };
    screen = open("https://x.example/public/course_videos/clip.mp4", lookup);
    QTest::qWait(50);
    screen.reset();
    QTest::qWait(500);
    EXPECT_EQ(media::MediaLayer::liveCores(), 0);
}

TEST_F(VideoPlayerScreenTest, TitleUrlAndErrorAreShownAsPlainText) {
    // An author's title and an address with markup, and the error that quotes it.
    const QString markup = R"(<img src="file:///etc/hostile.png"><b>x</b>)";
    // The lavfi scheme forces the error view, whose message quotes the address.
    VideoPlayerScreen screen("lavfi://" + markup, markup, {});
    screen.resize(800, 600);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.state().hasError; }));
    int holding = 0;
    for (QLabel* label : screen.findChildren<QLabel*>()) {
        // Labels that mention hostile.png in their text or tooltip must use plain text, and their
        // tooltips must not be taken as rich text containing an img tag.
        if (!label->text().contains("hostile.png") && !label->toolTip().contains("hostile.png")) continue;
        ++holding;
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        EXPECT_FALSE(Qt::mightBeRichText(label->toolTip()) && label->toolTip().contains("<img"));
    }
    EXPECT_GE(holding, 3);  // the title bar, the error message, the address
}
