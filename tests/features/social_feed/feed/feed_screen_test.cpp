// The social page's Feed tab as a user sees it, against the local backend
// and a local store in a temporary folder, with a picker the test answers.
#include "core/storage/isar_service.h"
#include "core/storage/local_post.h"
#include "features/social_feed/feed/feed_list.h"
#include "features/social_feed/feed/post_card.h"
#include "features/social_feed/feed/social_feed_screen.h"
#include "features/social_feed/feed/post_comments_section.h"
#include "features/social_feed/feed_fixture.h"
#include "features/social_feed/slow_proxy.h"
#include "platform/base/console.h"
#include "platform/ui/media_picker.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/pull_to_refresh.h"
#include "platform/ui/tap_frame.h"
#include "platform/ui/text_runs_label.h"

#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

using namespace social_testing;
using testing_support::click;
using testing_support::runTask;
using testing_support::settle;
using testing_support::visibleTexts;
using testing_support::waitUntil;

namespace {

// Each test gets a fresh local store in its own temporary folder and a second member, Cyd, whose
// posts the feed shows. The screen is built only when a test calls open().
class FeedScreen : public FeedTest {
protected:
    void SetUp() override {
        FeedTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // The store is reset and pointed at the temporary folder before initialize(), so the cache
        // opens there and starts empty instead of reusing another test's files.
        IsarService::resetForTests();
        IsarService::setDocumentsDirectoryForTests(dir.path());
        runTask(IsarService::instance().initialize());
        // Cyd is signed up as a separate member, so the posts seeded for him are someone else's
        // posts as Blue River sees them.
        other = std::make_unique<Member>(signUp(QStringLiteral("Cyd Maker"), QStringLiteral("cyd")));
    }
    void TearDown() override {
        // The picker answer is cleared first, so a lambda holding this test's locals cannot be
        // called after they are gone. The screen goes before the base teardown deletes dialogs and
        // signs out, and the store is reset last, once nothing uses it.
        ui::setPickSource({});
        screen.reset();
        FeedTest::TearDown();
        IsarService::resetForTests();
        IsarService::setDocumentsDirectoryForTests(QString());
    }

    // `count` posts by Cyd, "post 1" the oldest, one minute apart.
    void seedPosts(int count) {
        // created_at is one day ago plus n minutes, so the highest number is the newest: with 25
        // posts, "post 25" heads the feed and "post 1" ends it.
        backend().sql(QStringLiteral("insert into public.posts (user_id, caption, created_at) "
                                     "select '%1', 'post ' || n, localtimestamp - interval '1 day' + n * interval '1 minute' "
                                     "from generate_series(1, %2) n")
                          .arg(other->id)
                          .arg(count));
    }
    // Writes straight to the local store, three days old and a minute apart, so "cached N" with
    // the highest N is the newest. The ids "cached-N" cannot match a backend post.
    void cachePosts(int count) {
        std::vector<storage::LocalPost> posts;
        for (int n = 1; n <= count; ++n) {
            storage::LocalPost p;
            p.postId = QStringLiteral("cached-%1").arg(n);
            p.userId = other->id;
            p.caption = QStringLiteral("cached %1").arg(n);
            p.timestamp = objectdb::DateTime::fromQDateTime(QDateTime::currentDateTime().addDays(-3).addSecs(n * 60));
            p.userFullName = QStringLiteral("Cyd Maker");
            posts.push_back(p);
        }
        runTask(IsarService::instance().cachePosts(posts));
    }
    // The screen starts loading as soon as it is shown, so seed or cache posts before calling
    // this.
    SocialFeedScreen* open(QSize size = QSize(480, 900)) {
        screen = std::make_unique<SocialFeedScreen>();
        screen->resize(size);
        screen->show();
        return screen.get();
    }
    static QStringList captions(const SocialFeedScreen* s) {
        QStringList out;
        for (const PostModel& p : s->posts()) out << p.caption;
        return out;
    }
    // Settling first lets card heights finish changing, so maximum() is final. Going to 0 and back
    // makes the scroll bar's value really change, so the view reacts even when it already sat at
    // the end.
    void scrollToEnd() {
        settle();
        QScrollBar* bar = screen->scrollArea()->verticalScrollBar();
        bar->setValue(0);
        bar->setValue(bar->maximum());
    }
    // The text the screen's message bar shows now, used for error and success checks.
    QString bar() const { return ui::MessageBarHost::of(screen.get())->currentText(); }

    QTemporaryDir dir;
    std::unique_ptr<Member> other;
    std::unique_ptr<SocialFeedScreen> screen;
};

// The same, with the backend behind a proxy that can hold answers back.
class FeedScreenBehindProxy : public FeedScreen {
protected:
    // The proxy is made before the base SetUp, so backendUrl(), which reads it, has something to
    // return at any point during setup.
    void SetUp() override {
        proxy = std::make_unique<SlowProxy>(QUrl(backend().url()));
        FeedScreen::SetUp();
    }
    // The proxy outlives the base teardown, which still signs out and may send requests along the
    // proxied route.
    void TearDown() override {
        FeedScreen::TearDown();
        proxy.reset();
    }
    QString backendUrl() override { return proxy->url(); }

    std::unique_ptr<SlowProxy> proxy;
};

// Twelve posts are cached and 25 are on the backend. The cache shows its newest ten, the backend's
// first page replaces them, and two more scrolls fetch pages of 10 and 5 before the end.
TEST_F(FeedScreen, CacheFirstThenPagesUntilTheEnd) {
    cachePosts(12);
    seedPosts(25);
    base::ConsoleCapture console;
    open();
    ASSERT_TRUE(waitUntil([&] { return !screen->posts().isEmpty(); }));
    // The ten newest cached posts come first, before the backend answers.
    EXPECT_EQ(screen->posts().size(), 10);
    EXPECT_EQ(screen->posts().first().caption, "cached 12");
    // Loading has finished and the list begins with the backend's newest post, so the cached list
    // has been replaced while staying at ten posts.
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && captions(screen.get()).value(0) == "post 25"; }));
    EXPECT_EQ(screen->posts().size(), 10);
    EXPECT_TRUE(screen->feedList()->progressRow()->isVisible());

    scrollToEnd();
    ASSERT_TRUE(waitUntil([&] { return screen->posts().size() == 20; }));
    scrollToEnd();
    ASSERT_TRUE(waitUntil([&] { return screen->posts().size() == 25; }));
    settle();
    // The third page brought 5 posts, fewer than the limit of 10, which ends paging and hides the
    // progress row.
    EXPECT_FALSE(screen->hasMore());
    EXPECT_FALSE(screen->feedList()->progressRow()->isVisible());
    EXPECT_EQ(captions(screen.get()).last(), "post 1");
    // Page 3 is asked for once, even though the view stays at the end after it arrives.
    EXPECT_EQ(console.count(QStringLiteral("Fetching posts: page=3, limit=10")), 1);
    // Cards are built only near the view.
    EXPECT_LT(screen->feedList()->builtCards(), 25);
    // Every page went into the cache.
    EXPECT_TRUE(waitUntil([&] { return console.count(QStringLiteral("✅ Cached 5 posts")) == 1; }));
}

// Ten posts fill the first page exactly, so the list only learns there is no more when page 2
// comes back empty. After that, repeated scrolls to the end must not ask again.
TEST_F(FeedScreen, ExactlyTenPostsAskForPageTwoOnce) {
    seedPosts(10);
    base::ConsoleCapture console;
    open();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->posts().size() == 10; }));
    for (int i = 0; i < 4; ++i) {
        scrollToEnd();
        social_testing::idle(200ms);
    }
    EXPECT_EQ(console.count(QStringLiteral("Fetching posts: page=2, limit=10")), 1);
    EXPECT_FALSE(screen->feedList()->progressRow()->isVisible());
    EXPECT_EQ(screen->posts().size(), 10);
}

TEST_F(FeedScreen, AFailedPageIsAskedForAgainAndAFailedLoadKeepsTheCache) {
    seedPosts(25);
    base::ConsoleCapture console;
    open();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->posts().size() == 10; }));
    // Revoking read rights makes the next page request fail on the backend without touching the
    // posts already shown.
    backend().sql(QStringLiteral("revoke select on public.posts from authenticated"));
    scrollToEnd();
    ASSERT_TRUE(waitUntil([&] { return bar().startsWith("Failed to load posts: "); }));
    // The cards built at the end may still change the list's height, and a
    // move of the view near the end asks once more: let that happen, then
    // nothing may ask again by itself.
    social_testing::idle(300ms);
    // Counted after the quiet period, so the next check catches only requests that repeat on their
    // own.
    const int asked = console.count(QStringLiteral("Fetching posts: page=2, limit=10"));
    social_testing::idle(300ms);
    EXPECT_EQ(console.count(QStringLiteral("Fetching posts: page=2, limit=10")), asked) << "asked for again in a loop";
    backend().sql(QStringLiteral("grant select on public.posts to authenticated"));
    social_testing::idle(100ms);
    scrollToEnd();
    // With rights back, only a scroll asks again, and the failed page 2 is fetched under the same
    // page number.
    ASSERT_TRUE(waitUntil([&] { return screen->posts().size() == 20; }));
    EXPECT_EQ(console.count(QStringLiteral("Fetching posts: page=2, limit=10")), asked + 1);
    // Index 10 is the first post of page 2, since page 1 held posts 25 down to 16.
    EXPECT_EQ(captions(screen.get()).value(10), "post 15");

    // Offline, in effect: the first load fails and the cached posts stay.
    screen.reset();
    cachePosts(12);
    // clearPosts empties the store, including the pages the earlier screen cached, so after the
    // next call it holds only the twelve "cached N" posts.
    runTask(IsarService::instance().clearPosts());
    cachePosts(12);
    backend().sql(QStringLiteral("revoke select on public.posts from authenticated"));
    open();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && bar().startsWith("Failed to load posts: "); }));
    backend().sql(QStringLiteral("grant select on public.posts to authenticated"));
    // The failed load leaves the ten newest cached posts in place instead of emptying the list.
    EXPECT_EQ(screen->posts().size(), 10);
    EXPECT_EQ(screen->posts().first().caption, "cached 12");
}

TEST_F(FeedScreen, LikeShowsAtOnceAndTheReloadUndoesARefusal) {
    seedPosts(1);
    open();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->posts().size() == 1; }));
    const QString id = screen->posts().first().postId;

    // _likePost changes the post in the list before its request returns, so the liked state and
    // count are checked right after the call, while the returned task is still pending.
    auto like = screen->_likePost(id);
    EXPECT_TRUE(screen->posts().first().isLikedByMe);   // before the backend answers
    EXPECT_EQ(screen->posts().first().likesCount, 1);
    ASSERT_TRUE(waitUntil([&] { return like.isReady(); }));
    EXPECT_TRUE(screen->posts().first().isLikedByMe);

    // With delete refused, the unlike shows at once, fails on the backend and is reported. The
    // reload that follows brings back the liked state and the count of one.
    backend().sql(QStringLiteral("revoke delete on public.post_likes from authenticated"));
    auto unlike = screen->_likePost(id);
    EXPECT_FALSE(screen->posts().first().isLikedByMe);
    ASSERT_TRUE(waitUntil([&] { return bar().startsWith("Failed to update like: "); }));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->posts().first().isLikedByMe; }));
    backend().sql(QStringLiteral("grant delete on public.post_likes to authenticated"));
    EXPECT_EQ(screen->posts().first().likesCount, 1);
}

TEST_F(FeedScreen, SignedOutLikeAndPostOnlyTellTheUser) {
    seedPosts(1);
    open();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->posts().size() == 1; }));
    const PostModel before = screen->posts().first();
    signOut();
    // Signed out, the like only reports the message and leaves the post unliked; the add button
    // likewise opens no dialog.
    runTask(screen->_likePost(before.postId));
    EXPECT_EQ(bar(), "Please log in to like posts");
    EXPECT_FALSE(screen->posts().first().isLikedByMe);
    ui::MessageBarHost::of(screen.get())->clear();
    click(screen->addButton());
    ASSERT_TRUE(waitUntil([&] { return bar() == "Please log in to create posts"; }));
    EXPECT_EQ(ui::activeModal(), nullptr);
}

TEST_F(FeedScreen, PhotoAndVideoPostsGoOnTop) {
    seedPosts(2);
    // A real PNG serves as the photo. The clip is 2048 'v' bytes under an .mp4 name.
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString photo = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(picture.save(photo));
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    {
        QFile f(clip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2048, 'v'));
    }
    QList<ui::PickKind> asked;
    // The test answers each pick itself: it records the kind asked for and returns the clip for
    // video picks and the picture otherwise.
    ui::setPickSource([&](ui::PickKind kind, QWidget*) -> QCoro::Task<QStringList> {
        asked.append(kind);
        co_return QStringList{kind == ui::PickKind::video ? clip : photo};
    });
    open();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->posts().size() == 2; }));

    // Opens the chooser with the add button and taps the row whose accessible name is choice. It
    // then waits for the post dialog that replaces the chooser, fills its caption and presses Post
    // or Cancel.
    const auto create = [&](const QString& choice, const QString& caption, bool post) {
        click(screen->addButton());
        EXPECT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }));
        QDialog* chooser = ui::activeModal();
        for (auto* row : chooser->findChildren<ui::TapFrame*>())
            if (row->accessibleName() == choice) click(row);
        EXPECT_TRUE(waitUntil([&] { return ui::activeModal() && ui::activeModal() != chooser; }));
        QDialog* dialog = ui::activeModal();
        dialog->findChild<QPlainTextEdit*>(QStringLiteral("captionField"))->setPlainText(caption);
        click(button(dialog, post ? QStringLiteral("Post") : QStringLiteral("Cancel")));
    };

    // A cancelled video post still asks the picker but leaves the backend at two posts.
    create(QStringLiteral("Video"), QStringLiteral("nothing"), false);
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));
    settle();
    EXPECT_EQ(backend().sql(QStringLiteral("select count(*) from public.posts")), "2");

    // The caption is stored without its surrounding spaces, and the new post goes to the top with
    // an image.
    create(QStringLiteral("Photo"), QStringLiteral("  Solar cart  "), true);
    ASSERT_TRUE(waitUntil([&] { return screen->posts().size() == 3; }));
    EXPECT_EQ(screen->posts().first().caption, "Solar cart");
    EXPECT_TRUE(screen->posts().first().hasImage());
    EXPECT_EQ(bar(), "Post created successfully!");

    create(QStringLiteral("Video"), QStringLiteral("Rover run"), true);
    ASSERT_TRUE(waitUntil([&] { return screen->posts().size() == 4; }));
    EXPECT_TRUE(screen->posts().first().hasVideo());
    EXPECT_FALSE(screen->posts().first().hasImage());
    // Three picks in order, the cancelled one included.
    EXPECT_EQ(asked, QList<ui::PickKind>({ui::PickKind::video, ui::PickKind::image, ui::PickKind::video}));
    EXPECT_EQ(backend().sql(QStringLiteral("select count(*) from public.posts")), "4");
}

// addPost gives three comments by Blue River, so the section has them loaded before it is opened.
TEST_F(FeedScreen, OnesOwnCommentShowsAtOnceInTheOpenSectionAndTheSheet) {
    const QString post = addPost(other->id, 3, QStringLiteral("Robot arm"));
    open();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->posts().size() == 1; }));
    PostCard* card = nullptr;
    // Cards are built only near the view, so the test looks for the visible card that holds this
    // post.
    ASSERT_TRUE(waitUntil([&] {
        for (PostCard* c : screen->findChildren<PostCard*>())
            if (c->post().postId == post && c->isVisible()) card = c;
        return card != nullptr && card->commentsSection()->comments().size() == 3;
    }));
    PostCommentsSection* section = card->commentsSection();
    // Gathers the text of each comment label shown under root; each reads as the author's name
    // followed by the comment.
    const auto shownComments = [&](const QWidget* root) {
        QStringList out;
        for (auto* label : root->findChildren<ui::TextRunsLabel*>(QStringLiteral("commentText")))
            if (label->isVisibleTo(root)) out << label->plainText();
        return out;
    };
    click(section->commentLink());
    ASSERT_TRUE(waitUntil([&] { return shownComments(section).size() == 3; }));
    idle(400ms);   // the section grows in over 300 ms

    click(section->findChild<ui::TapFrame*>(QStringLiteral("addCommentBox")));
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }));
    ui::activeModal()->findChild<QPlainTextEdit*>(QStringLiteral("commentField"))->setPlainText(QStringLiteral("Mine too"));
    click(button(ui::activeModal(), QStringLiteral("Post")));
    ASSERT_TRUE(waitUntil([&] { return bar() == "Comment added!"; }));
    settle();
    EXPECT_EQ(screen->posts().first().commentsCount, 4);
    // The new comment comes first, with its author's name, and the section's link now counts four.
    EXPECT_EQ(shownComments(section).value(0), "Blue River Mine too");
    EXPECT_TRUE(visibleTexts(section).contains("View all 4 comments"));

    auto* all = section->findChild<ui::TapFrame*>(QStringLiteral("allCommentsLink"));
    ASSERT_NE(all, nullptr);
    click(all);
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }));
    EXPECT_EQ(shownComments(ui::activeModal()).size(), 4);
    EXPECT_EQ(shownComments(ui::activeModal()).value(0), "Blue River Mine too");
    ui::closeDialog(ui::activeModal());
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));

    // Closed, the link counts what the section lists.
    section->_toggleComments();
    settle();
    EXPECT_TRUE(section->commentLink()->isVisible());
    EXPECT_TRUE(visibleTexts(section->commentLink()).contains("View all 4 comments"));
    EXPECT_EQ(section->comments().size(), 4);
}

// Page 2 is held at the proxy while a refresh reloads page 1. On release, its stale answer must be
// dropped, and later scrolls must still page through all 25 in order.
TEST_F(FeedScreenBehindProxy, APageAskedForBeforeARefreshNeverJoinsTheFreshList) {
    seedPosts(25);
    open();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->posts().size() == 10; }));
    // Matches only the page 2 request, whose offset skips the first ten posts.
    proxy->hold({QByteArrayLiteral("/rest/v1/posts?"), QByteArrayLiteral("offset=10")});
    scrollToEnd();
    ASSERT_TRUE(waitUntil([&] { return proxy->held() == 1; }));
    runTask(screen->refresh());
    EXPECT_EQ(screen->posts().size(), 10);
    proxy->release();
    // After the release, the late page 2 answer must leave the refreshed list at ten.
    idle();
    EXPECT_EQ(screen->posts().size(), 10);

    scrollToEnd();
    ASSERT_TRUE(waitUntil([&] { return screen->posts().size() == 20; }));
    scrollToEnd();
    ASSERT_TRUE(waitUntil([&] { return screen->posts().size() == 25; }));
    idle();
    QStringList expected;
    for (int n = 25; n >= 1; --n) expected << QStringLiteral("post %1").arg(n);
    // 25 down to 1, none twice, shows the stale page neither joined the list nor shifted the later
    // pages.
    EXPECT_EQ(captions(screen.get()), expected);
}

// With no posts the feed shows its empty message. Tabs 1 to 3 hide the add button, and going back
// to tab 0 shows it again.
TEST_F(FeedScreen, TheAddButtonBelongsToTheFeedTab) {
    open();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    EXPECT_TRUE(visibleTexts(screen.get()).contains("No posts yet. Be the first to share!"));
    EXPECT_TRUE(screen->addButton()->isVisible());
    for (int tab = 1; tab < 4; ++tab) {
        screen->selectTab(tab);
        EXPECT_FALSE(screen->addButton()->isVisible()) << tab;
    }
    screen->selectTab(0);
    EXPECT_TRUE(screen->addButton()->isVisible());
}

} // namespace
