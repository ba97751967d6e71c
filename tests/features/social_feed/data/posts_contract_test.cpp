// Posts, likes, uploads and comments through SocialFeedApiService against the
// local backend, with three members acting at once.
#include "features/social_feed/data/social_feed_api_service.h"
#include "features/social_feed/social_backend.h"
#include "platform/base/app_exception.h"
#include "platform/base/clock.h"
#include "platform/base/console.h"
#include "platform/base/relative_time.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace social_testing;
using testing_support::runTask;

namespace {

// Fixture shared by every posts test. The three members live for the whole suite, while the posts
// table is emptied before each test, so each test seeds only the rows it needs.
class SocialPosts : public ::testing::Test {
protected:
    // Members are signed up once per suite, after the backend data is reset, so all tests share
    // the same accounts. Bob gets no username, and later tests show his posts and comments
    // labelled with his full name, while Ada's show "@ada".
    static void SetUpTestSuite() {
        backend().resetData();
        ada = new Member(signUp(QStringLiteral("Ada Lovelace"), QStringLiteral("ada")));
        bob = new Member(signUp(QStringLiteral("Bob Tinker")));
        cyd = new Member(signUp(QStringLiteral("Cyd Maker"), QStringLiteral("cyd")));
    }
    // Frees the members made in SetUpTestSuite. Their order does not matter, since each is a
    // separate heap object.
    static void TearDownTestSuite() {
        delete ada;
        delete bob;
        delete cyd;
    }
    // Only posts are cleared per test. Members and their profiles stay, and comments tied to a
    // deleted post go with it, as the comments test checks at its end.
    void SetUp() override { backend().sql(QStringLiteral("delete from public.posts")); }

    // `count` posts by Ada, "post 1" the oldest, one minute apart.
    static void seedPosts(int count) {
        // With count 3 this inserts "post 1" to "post 3", one, two and three minutes after a fixed
        // base timestamp. Newest-first order is then post 3, post 2, post 1. With count 0 the
        // series is empty and nothing is inserted.
        backend().sql(QStringLiteral(
                          "insert into public.posts (user_id, caption, image_url, created_at) "
                          "select '%1', 'post ' || n, 'https://example.org/' || n || '.jpg', "
                          "timestamp '2025-05-01 10:00' + n * interval '1 minute' from generate_series(1, %2) n")
                          .arg(ada->id)
                          .arg(count));
    }
    // The caption is spliced into the SQL text unescaped, so it must contain no single quote.
    // Seeded captions are unique because each takes its own series number.
    static QString postId(const QString& caption) {
        return backend().sql(QStringLiteral("select post_id from public.posts where caption = '%1'").arg(caption));
    }
    // The backend returns text, which is converted with toInt. A missing row gives an empty
    // string, which converts to 0.
    static int likesCount(const QString& id) {
        return backend().sql(QStringLiteral("select likes_count from public.posts where post_id = '%1'").arg(id)).toInt();
    }

    // Static inline pointers let the static seeding helpers and every test reach the same members.
    // They stay null until SetUpTestSuite runs.
    static inline Member* ada = nullptr;
    static inline Member* bob = nullptr;
    static inline Member* cyd = nullptr;
};

TEST_F(SocialPosts, PagesOfTenNewestFirst) {
    // One row of the paging table: rows stored, page asked for, items expected, the expected
    // hasMore flag, and the expected first caption.
    struct Case {
        int stored;
        int page;
        int items;
        bool hasMore;
        const char* first;   // caption of the first item, or nullptr
    };
    // Pages hold ten posts, newest first. For 25 rows, page 1 is post 25 to post 16 and page 2 is
    // post 15 to post 6, so page 3 has five items starting at "post 5" with nothing more. With
    // exactly 10 rows, page 1 expects hasMore true even though page 2 comes back empty.
    const Case cases[] = {
        {0, 1, 0, false, nullptr},
        {9, 1, 9, false, "post 9"},
        {10, 1, 10, true, "post 10"},
        {10, 2, 0, false, nullptr},
        {25, 1, 10, true, "post 25"},
        {25, 3, 5, false, "post 5"},
    };
    SocialFeedApiService feed(*ada->client);
    for (const Case& c : cases) {
        // SetUp runs once per test, not once per case, so the table is cleared here before each
        // case is seeded.
        backend().sql(QStringLiteral("delete from public.posts"));
        seedPosts(c.stored);
        // The capture is scoped to one iteration, so the count below sees only this case's fetch.
        base::ConsoleCapture console;
        const PaginatedResponse<PostModel> page = runTask(feed.fetchPosts(c.page));
        const QString label = QStringLiteral("%1 rows, page %2").arg(c.stored).arg(c.page);
        EXPECT_EQ(page.items.size(), c.items) << label.toStdString();
        EXPECT_EQ(page.hasMore, c.hasMore) << label.toStdString();
        if (c.first) {
            EXPECT_EQ(page.items.value(0).caption, QString::fromUtf8(c.first)) << label.toStdString();
        }
        // Each fetch must log its page and the limit of ten exactly once.
        EXPECT_EQ(console.count(QStringLiteral("Fetching posts: page=%1, limit=10").arg(c.page)), 1);
    }
    // The author comes through the named relation, with the username.
    const PaginatedResponse<PostModel> page = runTask(feed.fetchPosts(1));
    // The last case left 25 rows, so this page should not be empty. ASSERT stops the test before
    // first() runs on an empty list.
    ASSERT_FALSE(page.items.isEmpty());
    EXPECT_EQ(page.items.first().displayName(), "@ada");
    // "AL" comes from the first letters of "Ada" and "Lovelace" in the joined profile.
    EXPECT_EQ(page.items.first().profiles->initials(), "AL");
}

TEST_F(SocialPosts, LikesFromTwoMembersAndTwoSessionsOfOne) {
    seedPosts(2);
    const QString post = postId(QStringLiteral("post 2"));
    // A second signed-in client for the same member, standing for another window. Likes belong to
    // the member, not the session.
    auto adaElsewhere = secondSession(*ada);
    SocialFeedApiService adaHere(*ada->client), adaThere(*adaElsewhere), bobFeed(*bob->client);

    struct Step {
        SocialFeedApiService* who;
        bool liked;
        int count;
    };
    // Trace: Ada likes, giving 1. Bob likes, giving 2. Ada's other session toggles off her
    // existing like, giving 1. Ada likes again, giving 2. Bob unlikes, giving 1. Only Ada's like
    // on "post 2" remains.
    const Step steps[] = {
        {&adaHere, true, 1},
        {&bobFeed, true, 2},
        {&adaThere, false, 1},   // already liked in the other window: the toggle removes it
        {&adaHere, true, 2},
        {&bobFeed, false, 1},
    };
    // The index only labels failing expectations with their step.
    int i = 0;
    for (const Step& s : steps) {
        const LikeResult r = runTask(s.who->toggleLike(post));
        EXPECT_EQ(r.isLiked, s.liked) << "step " << i;
        EXPECT_EQ(r.likesCount, s.count) << "step " << i;
        ++i;
    }
    // Page 1 is newest first, so items[0] is "post 2", which Ada liked, and items[1] is "post 1",
    // which nobody liked.
    const auto adaPage = runTask(adaHere.fetchPosts(1));
    const auto cydPage = runTask(SocialFeedApiService(*cyd->client).fetchPosts(1));
    ASSERT_EQ(adaPage.items.size(), 2);
    EXPECT_TRUE(adaPage.items[0].isLikedByMe);
    EXPECT_FALSE(adaPage.items[1].isLikedByMe);
    EXPECT_EQ(adaPage.items[0].likesCount, 1);
    // isLikedByMe is computed per viewer, so Cyd sees the post Ada liked as not liked by him.
    EXPECT_FALSE(cydPage.items[0].isLikedByMe);

    // The procedures only recount; nobody can move the counter by calling them
    // or by writing it.
    const QJsonObject args{{QStringLiteral("post_id"), post}};
    for (int n = 0; n < 3; ++n) {
        runTask(cyd->client->rpc(QStringLiteral("increment_likes_count"), args).execute());
        runTask(bob->client->rpc(QStringLiteral("decrement_likes_count"), args).execute());
    }
    // After six procedure calls from two other members, the counter still equals the single stored
    // like.
    EXPECT_EQ(likesCount(post), 1);
    const QJsonObject fake{{QStringLiteral("likes_count"), 500}, {QStringLiteral("comments_count"), 40}};
    // The outcome of the direct update is discarded. The test judges only what is stored
    // afterwards, so it passes whether the update fails or changes nothing.
    runTask(ignoring(ada->client->from(QStringLiteral("posts")).update(fake).eq(QStringLiteral("post_id"), post).execute()));
    EXPECT_EQ(likesCount(post), 1);
    // No comment exists on the post, so the forged 40 must not stick and the counter stays "0".
    EXPECT_EQ(backend().sql(QStringLiteral("select comments_count from public.posts where post_id = '%1'").arg(post)), "0");
    // The counter of 1 matches exactly one like row in the likes table.
    EXPECT_EQ(backend().sql(QStringLiteral("select count(*) from public.post_likes where post_id = '%1'").arg(post)), "1");
}

// Only members read posts (the row rule of `posts`): signed out, the first
// page comes back empty and final, though posts are stored, and nothing can
// be written.
TEST_F(SocialPosts, SignedOutReadsNoPostsAndWritesNothing) {
    // Three posts are stored, so the empty page below comes from the row rule, not from an empty
    // table.
    seedPosts(3);
    // A client that never signed in.
    auto anonymous = makeClient();
    SocialFeedApiService feed(*anonymous);
    EXPECT_FALSE(feed.isAuthenticated());
    EXPECT_FALSE(feed.currentUserId().has_value());
    const auto page = runTask(feed.fetchPosts(1));
    EXPECT_TRUE(page.items.isEmpty());
    EXPECT_FALSE(page.hasMore);
    // A signed-in member sees all three posts, which confirms they are there.
    EXPECT_EQ(runTask(SocialFeedApiService(*cyd->client).fetchPosts(1)).items.size(), 3);
    const QString post = postId(QStringLiteral("post 1"));
    // errorOf turns the failed task into its message text. Every write below fails with the same
    // message.
    EXPECT_EQ(errorOf(ignoring(feed.toggleLike(post))), "Exception: User not authenticated");
    EXPECT_EQ(errorOf(ignoring(feed.createPost(QStringLiteral("x"), QStringLiteral("https://e/1.jpg"), std::nullopt))),
              "Exception: User not authenticated");
    EXPECT_EQ(errorOf(ignoring(feed.uploadImage(QStringLiteral("/tmp/a.png")))), "Exception: User not authenticated");
    EXPECT_EQ(errorOf(ignoring(feed.addComment(post, QStringLiteral("hi")))), "Exception: User not authenticated");
    // Still three posts: none of the refused calls wrote a row.
    EXPECT_EQ(backend().sql(QStringLiteral("select count(*) from public.posts")), "3");
}

TEST_F(SocialPosts, CreatePostNeedsMediaAndReadsBackWithTheAuthor) {
    SocialFeedApiService feed(*bob->client);
    base::ConsoleCapture console;
    // Neither an image nor a video URL is given, so creation is refused.
    EXPECT_EQ(errorOf(ignoring(feed.createPost(QStringLiteral("nothing"), std::nullopt, std::nullopt))),
              "Exception: Post must have either image or video");
    EXPECT_TRUE(console.contains(QStringLiteral("Error creating post: Exception: Post must have either image or video")));
    // The refusal is logged but the "Creating post for user" line never appears, so the media
    // check runs before that step.
    EXPECT_FALSE(console.contains(QStringLiteral("Creating post for user")));
    // Nothing was inserted by the refused call.
    EXPECT_EQ(backend().sql(QStringLiteral("select count(*) from public.posts")), "0");

    // A video URL alone is enough media for a post.
    const PostModel post = runTask(feed.createPost(QStringLiteral("Solar cart"), std::nullopt,
                                                   QStringLiteral("https://example.org/v.mp4")));
    EXPECT_EQ(post.userId, bob->id);
    EXPECT_EQ(post.caption, "Solar cart");
    EXPECT_TRUE(post.hasVideo());
    // Bob has no username, so the display name falls back to his full name.
    EXPECT_EQ(post.displayName(), "Bob Tinker");
    EXPECT_EQ(post.likesCount, 0);
    EXPECT_FALSE(post.isLikedByMe);
    // Written as local time, read back as written: "Just now" in any zone.
    EXPECT_EQ(post.timeAgo(), "Just now");
    // The returned time must lie within a minute of the local clock.
    EXPECT_LT(qAbs(post.createdAt.secsTo(QDateTime::currentDateTime())), 60);
    const auto page = runTask(feed.fetchPosts(1));
    ASSERT_EQ(page.items.size(), 1);
    // The list read returns the same timestamp the create returned, so the time round-trips
    // without a shift.
    EXPECT_EQ(page.items[0].createdAt, post.createdAt);
    EXPECT_TRUE(console.contains(QStringLiteral("Post created successfully")));
}

TEST_F(SocialPosts, UploadsStreamAllowedFilesAndRefuseTheRest) {
    // The temporary directory and the files written into it are removed when the test ends.
    QTemporaryDir dir;
    // Writes the bytes to a file in the temporary directory and returns its full path. EXPECT_TRUE
    // does not abort, so the path is returned even when opening failed.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    SocialFeedApiService feed(*cyd->client);
    const QByteArray picture("\x89PNG\r\n\x1a\nnot really a picture", 28);
    // The name has two dots and an upper-case extension. Only the part after the last dot is used,
    // and its case is kept as "PNG".
    const QString url = runTask(feed.uploadImage(write(QStringLiteral("cat.photo.PNG"), picture)));
    // The expected URL is the public images bucket, then Cyd's id, then "posts", then thirteen
    // digits, then the extension exactly as given.
    const QRegularExpression shape(QStringLiteral("/storage/v1/object/public/images/%1/posts/\\d{13}\\.PNG$").arg(cyd->id));
    EXPECT_TRUE(shape.match(url).hasMatch()) << url.toStdString();

    // The public URL is fetched with a plain network manager, spinning a local event loop until
    // the reply finishes. This proves the stored bytes and the served content type.
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // The download must match the uploaded bytes exactly.
    EXPECT_EQ(reply->readAll(), picture);
    // The content type is lower-case "image/png" even though the extension was upper case.
    EXPECT_EQ(reply->header(QNetworkRequest::ContentTypeHeader).toString(), "image/png");
    // The manager owns the reply. deleteLater frees it once control returns to an event loop.
    reply->deleteLater();

    // Videos go to the public videos bucket, under the member's id and a "videos" folder.
    const QString video = runTask(feed.uploadVideo(write(QStringLiteral("clip.mp4"), QByteArray(4096, 'v'))));
    EXPECT_TRUE(video.contains(QStringLiteral("/public/videos/%1/videos/").arg(cyd->id))) << video.toStdString();

    const QString big = write(QStringLiteral("huge.mp4"), QByteArray());
    // Resizing an empty file to one byte over the limit gives the size check a file it must
    // refuse, without the test writing that data itself.
    QFile(big).resize(SocialFeedApiService::kMaxUploadBytes + 1);
    struct Refused {
        QString path;
        bool video;
        const char* error;
    };
    // Cases: a name with no dot; a path whose only dots are in the folder part; an executable
    // offered as video; a picture whose last extension is not a video one; an allowed name whose
    // file does not exist; and an allowed video that is too big.
    const Refused refused[] = {
        {write(QStringLiteral("noextension"), picture), false, "Only pictures of type"},
        {dir.filePath(QStringLiteral("a.dir.v2")) + QStringLiteral("\\file"), false, "Only pictures of type"},
        {write(QStringLiteral("script.exe"), picture), true, "Only videos of type"},
        {write(QStringLiteral("clip.mp4.png"), picture), true, "Only videos of type"},
        {dir.filePath(QStringLiteral("missing.png")), false, "The file cannot be read"},
        {big, true, "The file is too large to upload"},
    };
    // Object count taken before the refusals. None of them may add a stored object.
    const QString before = backend().sql(QStringLiteral("select count(*) from storage.objects"));
    for (const Refused& r : refused) {
        base::ConsoleCapture console;
        const QString error = errorOf(r.video ? ignoring(feed.uploadVideo(r.path)) : ignoring(feed.uploadImage(r.path)));
        EXPECT_TRUE(error.contains(QString::fromUtf8(r.error))) << r.path.toStdString() << ": " << error.toStdString();
        // Each refusal is also logged, with a prefix that matches the upload kind.
        EXPECT_TRUE(console.contains(r.video ? QStringLiteral("Error uploading video: ") : QStringLiteral("Error uploading image: ")));
    }
    EXPECT_EQ(backend().sql(QStringLiteral("select count(*) from storage.objects")), before);
}

TEST_F(SocialPosts, CommentsNewestFirstAndTheCounterStaysTrue) {
    seedPosts(1);
    const QString post = postId(QStringLiteral("post 1"));
    SocialFeedApiService adaFeed(*ada->client), bobFeed(*bob->client);
    // A post without comments yields an empty list, not an error.
    EXPECT_TRUE(runTask(adaFeed.fetchComments(post)).isEmpty());

    const CommentModel first = runTask(bobFeed.addComment(post, QStringLiteral("First!")));
    EXPECT_EQ(first.comment, "First!");
    EXPECT_EQ(first.userId, bob->id);
    ASSERT_TRUE(first.authorProfile.has_value());
    EXPECT_EQ(first.authorProfile->displayName(), "Bob Tinker");
    // Another member hammering the procedure moves nothing.
    const QJsonObject args{{QStringLiteral("post_id"), post}};
    // Four increments from a member who wrote nothing leave the counter at Bob's single comment.
    for (int n = 0; n < 4; ++n) runTask(cyd->client->rpc(QStringLiteral("increment_comments_count"), args).execute());
    EXPECT_EQ(backend().sql(QStringLiteral("select comments_count from public.posts where post_id = '%1'").arg(post)), "1");
    // Moves Bob's comment an hour back, so Ada's next comment is strictly newer and the
    // newest-first order below is fixed.
    backend().sql(QStringLiteral("update public.post_comments set created_at = created_at - interval '1 hour'"));

    base::ConsoleCapture console;
    runTask(adaFeed.addComment(post, QStringLiteral("<b>Second</b>")));
    // Adding a comment through the service raises the counter by one, to match the two rows.
    EXPECT_EQ(backend().sql(QStringLiteral("select comments_count from public.posts where post_id = '%1'").arg(post)), "2");
    EXPECT_TRUE(console.contains(QStringLiteral("✅ Comment count incremented")));
    // The log shows the inserted JSON with post_id first and user_id second, and Ada's id as the
    // author.
    EXPECT_TRUE(console.contains(QStringLiteral("📤 Inserting comment data: {\"post_id\":\"%1\",\"user_id\":\"%2\",\"comment\":")
                                     .arg(post, ada->id)));

    // Bob reads both comments. Ada's is newer and comes first, with her joined profile showing
    // "@ada".
    const QList<CommentModel> comments = runTask(bobFeed.fetchComments(post));
    ASSERT_EQ(comments.size(), 2);
    EXPECT_EQ(comments[0].comment, "<b>Second</b>");
    EXPECT_EQ(comments[0].authorProfile->displayName(), "@ada");
    // The markup in Ada's comment is stored and returned as plain text, unchanged.
    EXPECT_EQ(comments[1].comment, "First!");

    // Comments go with their post.
    backend().sql(QStringLiteral("delete from public.posts where post_id = '%1'").arg(post));
    // Deleting the post removed its comments too.
    EXPECT_EQ(backend().sql(QStringLiteral("select count(*) from public.post_comments")), "0");
}

TEST_F(SocialPosts, CommentsAreWrittenOnlyAsOneself) {
    seedPosts(1);
    const QString post = postId(QStringLiteral("post 1"));
    const QJsonObject forged{{QStringLiteral("post_id"), post}, {QStringLiteral("user_id"), ada->id},
                             {QStringLiteral("comment"), QStringLiteral("forged")}};
    // Bob's client tries to insert a comment naming Ada as the author. The backend refuses it with
    // a PostgrestException.
    EXPECT_THROW(runTask(bob->client->from(QStringLiteral("post_comments")).insert(forged).execute()),
                 supa::PostgrestException);
    base::ConsoleCapture console;
    // A malformed post id makes fetchComments return an empty list instead of throwing, and it
    // logs the failure with the id.
    EXPECT_TRUE(runTask(SocialFeedApiService(*cyd->client).fetchComments(QStringLiteral("not-a-uuid"))).isEmpty());
    EXPECT_TRUE(console.contains(QStringLiteral("❌ ERROR fetching comments for post not-a-uuid: ")));
}

} // namespace
