// The post card's texts and like debounce, the stories strip and the story
// viewer's gestures, as a user sees and clicks them.
#include "features/social_feed/feed/post_card.h"
#include "features/social_feed/feed/stories_section.h"
#include "features/social_feed/feed/story_viewer_screen.h"
#include "features/social_feed/feed/video_player_widget.h"
#include "platform/media/card_video_view.h"
#include "platform/media/mpv_player.h"
#include "platform/media/media_test_support.h"
#include "features/social_feed/feed_fixture.h"
#include "platform/base/clock.h"
#include "platform/base/console.h"
#include "platform/ui/circle_avatar.h"
#include "platform/ui/tap_frame.h"
#include "platform/ui/text_runs_label.h"

#include <QLabel>

using namespace std::chrono_literals;
#include <QTest>
#include <QToolButton>

using namespace social_testing;
using testing_support::click;
using testing_support::settle;
using testing_support::visibleTexts;
using testing_support::waitUntil;

namespace {

// Builds a post created 2 hours and 1 minute ago (7260 s), which the card must render as "2H AGO";
// the author's full name "blue river" drives both the caption prefix and the avatar letters "BR".
PostModel post(qint64 likes, qint64 comments, const QString& caption, const QString& userId = QStringLiteral("someone")) {
    PostModel p;
    p.postId = QStringLiteral("00000000-0000-0000-0000-000000000001");
    p.userId = userId;
    p.caption = caption;
    p.likesCount = likes;
    p.commentsCount = comments;
    p.createdAt = QDateTime::currentDateTime().addSecs(-2 * 3600 - 60);
    UserProfileInfo author;
    author.fullName = QStringLiteral("blue river");
    p.profiles = author;
    return p;
}

// Every story shares one fixed media URL; the caption is assigned only when one is given, so
// captionless stories keep the model's default. For example, minutesAgo 10 yields the viewer's "10
// minutes ago".
StoryModel story(const QString& user, const QString& name, int minutesAgo, const QString& caption = {}) {
    StoryModel s;
    s.userId = user;
    s.userName = name;
    s.mediaUrl = QStringLiteral("http://127.0.0.1:1/none.jpg");
    s.createdAt = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
    if (!caption.isEmpty()) s.caption = caption;
    return s;
}

// Clicks at a horizontal fraction of the widget's width, centred vertically; on the 480×800
// viewer, 0.9 lands at (432, 400) and 0.5 at (240, 400).
void pressAt(QWidget* w, qreal xFraction) {
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(int(w->width() * xFraction), w->height() / 2));
}

class PostCards : public FeedTest {};

// Each case builds the card with zero comments and then calls setPost with the real counts, so the
// texts must follow setPost and not only the constructor.
TEST_F(PostCards, TextsFollowThePost) {
    struct Case {
        qint64 likes, comments;
        const char* caption;
        const char* likesLine;      // nullptr: hidden
        const char* link;           // nullptr: hidden
        bool captionShown;
    };
    // Covers the hidden state at zero, the singular forms at one, and the plural and "View all"
    // forms, with a caption that must stay literal text.
    const Case cases[] = {
        {0, 0, "", nullptr, nullptr, false},
        {1, 1, "Hello", "1 like", "View 1 comment", true},
        {2, 12, "<i>not markup</i>", "2 likes", "View all 12 comments", true},
    };
    for (const Case& c : cases) {
        PostCard card(post(c.likes, 0, QString::fromUtf8(c.caption)), {}, {}, {});
        card.setPost(post(c.likes, c.comments, QString::fromUtf8(c.caption)));
        card.resize(480, 900);
        card.show();
        settle();
        const QStringList texts = visibleTexts(&card);
        // With no expected line, it searches for "-", which the card should not show, so
        // contains() must equal whether a likes line is expected.
        EXPECT_EQ(texts.contains(QString::fromUtf8(c.likesLine ? c.likesLine : "-")), c.likesLine != nullptr) << c.likes;
        if (c.link) {
            EXPECT_TRUE(texts.contains(QString::fromUtf8(c.link))) << c.comments;
        }
        EXPECT_TRUE(texts.contains("2H AGO")) << texts.join('|').toStdString();
        EXPECT_TRUE(texts.contains("blue river"));
        auto* caption = card.findChild<ui::TextRunsLabel*>(QStringLiteral("caption"));
        EXPECT_EQ(caption->isVisibleTo(&card), c.captionShown);
        if (c.captionShown) {
            // The caption reads author name, a space, then the caption as given, so "<i>not
            // markup</i>" must appear verbatim rather than as italics.
            EXPECT_EQ(caption->plainText(), QStringLiteral("blue river ") + QString::fromUtf8(c.caption));
        }
        EXPECT_EQ(card.findChild<ui::CircleAvatar*>(QStringLiteral("authorAvatar"))->letters(), "BR");
    }
}

// `me` owns the post in the first pass only; the follow option must appear in both passes, while
// the delete option appears only for one's own post.
TEST_F(PostCards, OnlyOnesOwnPostOffersDelete) {
    for (const bool mine : {true, false}) {
        PostCard card(post(0, 0, QStringLiteral("x"), mine ? me : QStringLiteral("someone else")), {}, {}, {});
        card.resize(480, 900);
        card.show();
        card._showPostOptions();
        ASSERT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }));
        QStringList options;
        // Options are identified by each row's accessible name, not by its label text.
        for (auto* row : ui::activeModal()->findChildren<ui::TapFrame*>(QStringLiteral("option"))) options << row->accessibleName();
        EXPECT_EQ(options.contains("Delete Post"), mine);
        EXPECT_TRUE(options.contains("Follow blue river"));
        // Tapping the first option dismisses the sheet, so the next pass waits on a fresh modal
        // instead of finding this one.
        click(ui::activeModal()->findChildren<ui::TapFrame*>(QStringLiteral("option")).first());
        ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));
    }
}

// Two taps 100 ms apart count as one like, while taps 400 ms apart count as two, so the debounce
// window falls between those gaps.
TEST_F(PostCards, LikeTapsWithin300MsRunOnce) {
    for (const auto& [gapMs, expected] : {std::pair{100, 1}, std::pair{400, 2}}) {
        int likes = 0;
        PostCard card(post(0, 0, QStringLiteral("x")), [&] { ++likes; }, {}, {});
        card.show();
        auto* like = card.findChild<QToolButton*>(QStringLiteral("likeButton"));
        click(like);
        // Idling runs the event loop for the gap, so the card's timers advance between the two
        // taps.
        social_testing::idle(std::chrono::milliseconds(gapMs));
        click(like);
        EXPECT_EQ(likes, expected) << gapMs;
    }
}

class FeedVideo : public FeedTest {};

// Uploads a real clip under the user's own folder in the "videos" bucket, then plays it from its
// public URL with headless players.
TEST_F(FeedVideo, PlaysAStoredClipOnTapAndRefusesOtherAddresses) {
    media_testing::useHeadlessPlayers();
    Member amina = signUp(QStringLiteral("Amina Njeri"));
    auto bucket = amina.client->storage().from(QStringLiteral("videos"));
    const QString name = amina.id + QStringLiteral("/videos/clip.mp4");
    testing_support::runTask(bucket.upload(name, media_testing::clipPath()));

    VideoPlayerWidget video(bucket.getPublicUrl(name));
    video.resize(400, 400);
    video.show();
    // Allows up to 30 s, because either outcome ends the wait and only initialization counts as a
    // pass.
    ASSERT_TRUE(waitUntil([&] { return video.isInitialized() || video.hasFailed(); }, 30s));
    ASSERT_TRUE(video.isInitialized());
    // Loading alone must not start playback; the first tap plays the clip and the second pauses
    // it.
    EXPECT_FALSE(video.videoView()->isPlaying());   // no autoplay
    click(video.videoView());
    EXPECT_TRUE(waitUntil([&] { return video.videoView()->isPlaying(); }));
    click(video.videoView());
    EXPECT_TRUE(waitUntil([&] { return !video.videoView()->isPlaying(); }));

    // A file URL, two non-network player protocols and a bare path must each be refused, show the
    // failure text and log the initialization error.
    for (const char* hostile : {"file:///etc/passwd", "edl://%3%/etc/passwd", "lavfi://sine", "/etc/hostname"}) {
        // The capture is scoped to one pass, so each log check sees only the widget built in that
        // pass.
        base::ConsoleCapture console;
        VideoPlayerWidget refused(QString::fromUtf8(hostile));
        refused.show();
        ASSERT_TRUE(waitUntil([&] { return refused.isInitialized() || refused.hasFailed(); })) << hostile;
        EXPECT_TRUE(refused.hasFailed()) << hostile;
        EXPECT_TRUE(visibleTexts(&refused).contains("Failed to load video")) << hostile;
        EXPECT_TRUE(console.contains(QStringLiteral("Error initializing video: "))) << hostile;
    }
}

class Stories : public FeedTest {};

// Stories are grouped by userId, and Bob comes first because his newest story (5 min) is newer
// than Ada's newest (10 min).
TEST_F(Stories, StripGroupsByUserNewestFirst) {
    QList<StoryModel> stories{story("b", "Bob", 5), story("a", "Ada", 10), story("a", "Ada", 20), story("a", "Ada", 30)};
    StoriesSection strip(stories, {});
    strip.show();
    const auto items = strip.findChildren<ui::TapFrame*>(QStringLiteral("storyItem"));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->accessibleName(), "Bob");
    EXPECT_EQ(items[1]->accessibleName(), "Ada");
    // Bob's single story gets no badge, while Ada's three stories show a badge reading "3".
    EXPECT_EQ(items[0]->findChild<QLabel*>(QStringLiteral("storyBadge")), nullptr);
    ASSERT_NE(items[1]->findChild<QLabel*>(QStringLiteral("storyBadge")), nullptr);
    EXPECT_EQ(items[1]->findChild<QLabel*>(QStringLiteral("storyBadge"))->text(), "3");
    EXPECT_NE(strip.findChild<ui::TapFrame*>(QStringLiteral("addStory")), nullptr);

    // An empty list still offers the add-story tile, with no story items.
    StoriesSection empty({}, {});
    EXPECT_TRUE(empty.findChildren<ui::TapFrame*>(QStringLiteral("storyItem")).isEmpty());
    EXPECT_NE(empty.findChild<ui::TapFrame*>(QStringLiteral("addStory")), nullptr);

    QWidget* opened = nullptr;
    // The strip hands the opened viewer over through viewerOpened; tapping Ada starts her viewer
    // at index 0 of 3, so the counter reads "1/3".
    QObject::connect(&strip, &StoriesSection::viewerOpened, [&](QWidget* v) { opened = v; });
    click(items[1]);
    ASSERT_NE(opened, nullptr);
    auto* viewer = static_cast<StoryViewerScreen*>(opened);
    EXPECT_EQ(viewer->currentIndex(), 0);
    EXPECT_TRUE(visibleTexts(viewer).contains("1/3"));
    viewer->_closeViewer();
}

TEST_F(Stories, ViewerTapsHoldsCounterCaptionAndClose) {
    QList<StoryModel> stories{story("a", "Ada", 10, "First light"), story("a", "Ada", 20), story("a", "Ada", 30)};
    // Index 0 is the only story with a caption, so the caption band is expected only there.
    auto viewer = std::make_unique<StoryViewerScreen>(stories, 0);
    viewer->resize(480, 800);
    viewer->show();
    settle();
    EXPECT_TRUE(visibleTexts(viewer.get()).contains("1/3"));
    EXPECT_TRUE(visibleTexts(viewer.get()).contains("First light"));
    EXPECT_TRUE(visibleTexts(viewer.get()).contains("10 minutes ago"));

    // Left taps step back, right taps step forward and the middle toggles pause; stepping back
    // from index 0 does nothing.
    pressAt(viewer.get(), 0.1);            // left third of the first story: nothing
    EXPECT_EQ(viewer->currentIndex(), 0);
    pressAt(viewer.get(), 0.5);            // middle: pause
    EXPECT_TRUE(viewer->isPaused());
    // While paused, progress must stay exactly equal after 300 ms.
    const qreal paused = viewer->progress();
    social_testing::idle(300ms);
    EXPECT_EQ(viewer->progress(), paused);
    pressAt(viewer.get(), 0.5);            // middle again: resume from there
    EXPECT_FALSE(viewer->isPaused());
    // Resuming continues from the frozen value instead of restarting the bar.
    EXPECT_TRUE(waitUntil([&] { return viewer->progress() > paused; }));

    // Index 1 has no caption, so the first story's text must be gone.
    pressAt(viewer.get(), 0.9);
    ASSERT_TRUE(waitUntil([&] { return viewer->currentIndex() == 1; }));
    EXPECT_FALSE(visibleTexts(viewer.get()).contains("First light"));   // no caption: no band
    // Holding pauses; letting go resumes.
    QTest::mousePress(viewer.get(), Qt::LeftButton, {}, QPoint(240, 400));
    social_testing::idle(700ms);
    EXPECT_TRUE(viewer->isPaused());   // the press toggled, the hold kept it
    QTest::mouseRelease(viewer.get(), Qt::LeftButton, {}, QPoint(240, 400));
    EXPECT_FALSE(viewer->isPaused());

    // Advancing to the last of three stories shows "3/3".
    pressAt(viewer.get(), 0.9);
    ASSERT_TRUE(waitUntil([&] { return viewer->currentIndex() == 2; }));
    EXPECT_TRUE(visibleTexts(viewer.get()).contains("3/3"));
    bool closed = false;
    QObject::connect(viewer.get(), &StoryViewerScreen::closed, [&] { closed = true; });
    pressAt(viewer.get(), 0.9);            // past the last: closes
    EXPECT_TRUE(closed);
    EXPECT_TRUE(viewer->isDisposed());
    // Nothing moves after closing, however long the timers had left.
    const int index = viewer->currentIndex();
    social_testing::idle(400ms);
    viewer->_nextStory();
    viewer->_togglePause();
    EXPECT_EQ(viewer->currentIndex(), index);
}

} // namespace
