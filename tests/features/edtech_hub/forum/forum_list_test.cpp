// The forum list as a member sees it: posts newest first with their badges,
// pinned and course boxes, the filters and empty texts, the fallback read
// when the joined read fails for real, and members' texts shown literally.
#include "forum_fixture.h"

#include "features/edtech_hub/forum/post_detail_screen.h"
#include "features/edtech_hub/forum/social_forum_screen.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/pull_to_refresh.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

using namespace forum_testing;

namespace {

// Only cards visible within the window count, sorted by y, so the list follows on-screen order top
// to bottom whatever order the cards were created or reused in.
QList<QWidget*> cards(const SocialForumScreen* screen) {
    QList<QWidget*> out;
    for (QWidget* card : screen->findChildren<QWidget*>(QStringLiteral("postCard")))
        if (card->isVisibleTo(screen->window())) out << card;
    std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    return out;
}

// A missing label gives an empty string, so an absent part compares equal to "".
QString textOf(const QWidget* card, const char* name) {
    auto* label = card->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QString();
}

// Whether the card shows its part called `name`.
bool shows(const QWidget* card, const char* name) {
    // A part counts as shown only if it exists and is visible relative to the card.
    const QWidget* part = card->findChild<QWidget*>(QString::fromLatin1(name));
    return part && part->isVisibleTo(card);
}

QStringList titles(const SocialForumScreen* screen) {
    QStringList out;
    for (QWidget* card : cards(screen)) out << textOf(card, "postTitle");
    return out;
}

QWidget* cardTitled(const SocialForumScreen* screen, const QString& title) {
    for (QWidget* card : cards(screen))
        if (textOf(card, "postTitle") == title) return card;
    return nullptr;
}

// Revokes a privilege of the signed-in role for one test, restoring it after.
struct Revoked {
    // Revokes read access on the table in the constructor and grants it back in the destructor, so
    // the revocation lasts exactly as long as the enclosing block; two objects in one block are
    // restored in reverse order.
    explicit Revoked(QString table) : table(std::move(table)) {
        LocalBackend::instance().sql(QStringLiteral("revoke select on public.%1 from authenticated").arg(this->table));
    }
    ~Revoked() { LocalBackend::instance().sql(QStringLiteral("grant select on public.%1 to authenticated").arg(table)); }
    QString table;
};

class ForumList : public ForumTest {
protected:
    SocialForumScreen* openForum(QSize size = QSize(1000, 900)) {
        auto* screen = open<SocialForumScreen>([] { return new SocialForumScreen; }, size);
        // The null check inside the predicate keeps a failed cast from being dereferenced while
        // waiting.
        EXPECT_TRUE(waitUntil([&] { return screen && !screen->isLoading(); }));
        settle();
        return screen;
    }
    void reload(SocialForumScreen* screen) {
        // Runs the screen's load to completion directly, without pulling to refresh.
        runTask(screen->_loadPosts());
        settle();
    }
};

} // namespace

TEST_F(ForumList, PostsNewestFirstWithBadgesPinAndCourse) {
    const QString amina = member(QStringLiteral("amina"));
    const QString course = addCourse(QStringLiteral("Introduction to Electronics"));
    addPost({.userId = amina, .title = "How do I wire a motor?", .category = "question", .age = "3 hours"});
    addPost({.userId = amina, .title = "Our rover", .category = "showcase", .age = "2 hours", .courseId = course});
    addPost({.userId = amina, .title = "Welcome", .age = "1 hour", .pinned = true});  // category left to the default
    addPost({.userId = amina, .title = "Club news", .category = "announcement", .age = "4 hours"});
    // In newest-first order a null created_at comes first, so this row is processed as row 0,
    // logged as an error and left out of the list.
    const QString broken = addPost({.userId = amina, .title = "No time", .age = "5 hours"});  // read first: nulls lead
    backend().sql(QStringLiteral("update public.forum_posts set created_at = null where id = '%1'").arg(broken));

    base::ConsoleCapture console;
    SocialForumScreen* screen = openForum();
    ASSERT_NE(screen, nullptr);
    // Four posts remain, ordered as their ages put them.
    EXPECT_EQ(titles(screen), QStringList({"Welcome", "Our rover", "How do I wire a motor?", "Club news"}));
    EXPECT_TRUE(console.contains(QStringLiteral("❌ Error processing post 0: "))) << console.text().toStdString();
    EXPECT_TRUE(console.contains(QStringLiteral("❌ Post data was: ")));
    EXPECT_TRUE(console.contains(QStringLiteral("🎉 Successfully loaded 4 posts")));
    // The posts statistic counts the four loaded posts, not the five rows.
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("statValue_Posts"))->text(), "4");
    // A single bad row is only logged; no message bar appears.
    EXPECT_TRUE(bars.isEmpty());

    const struct {
        const char* title;
        const char* badge;
        QColor colour;
        bool pinned;
        const char* course;
        const char* age;
    } expected[] = {
        {"Welcome", "Discussion", QColor(0x21, 0x96, 0xF3), true, "", "1h ago"},
        {"Our rover", "Showcase", QColor(0x4C, 0xAF, 0x50), false, "Introduction to Electronics", "2h ago"},
        {"How do I wire a motor?", "Question", QColor(0xFF, 0x98, 0x00), false, "", "3h ago"},
        {"Club news", "Announcement", QColor(0x9E, 0x9E, 0x9E), false, "", "4h ago"},
    };
    for (const auto& e : expected) {
        QWidget* card = cardTitled(screen, e.title);
        ASSERT_NE(card, nullptr) << e.title;
        QWidget* badge = card->findChild<QWidget*>(QStringLiteral("categoryBadge"));
        EXPECT_EQ(textOf(badge, "categoryLabel"), e.badge) << e.title;
        EXPECT_EQ(badge->property("badgeColor").toString(), e.colour.name()) << e.title;
        EXPECT_EQ(shows(card, "pinnedBadge"), e.pinned) << e.title;
        // The first character of the expected course title is tested, so the course box must show
        // exactly when a course title is expected.
        EXPECT_EQ(shows(card, "courseBox"), *e.course != 0) << e.title;
        EXPECT_EQ(textOf(card, "courseTitle"), e.course) << e.title;
        EXPECT_EQ(textOf(card, "postAge"), e.age) << e.title;
        EXPECT_EQ(textOf(card, "postAuthor"), "amina");
    }
    EXPECT_TRUE(showsText(cardTitled(screen, "Welcome"), "Pinned"));
}

TEST_F(ForumList, RowLinesOnlyWithDetailOutputAndInRowOrder) {
    const QString amina = member(QStringLiteral("amina"));
    // 1200 rows, with Post 700's date cleared, so the row without a date sorts first and is
    // dropped.
    constexpr int kPosts = 1200;  // more than one slice of rows is built at a time
    backend().sql(QStringLiteral("insert into public.forum_posts (user_id, title, content, created_at)"
                                 " select '%1', 'Post ' || i, 'Words', localtimestamp - i * interval '1 minute'"
                                 " from generate_series(1, %2) i")
                      .arg(amina)
                      .arg(kPosts));
    backend().sql(QStringLiteral("update public.forum_posts set created_at = null where title = 'Post 700'"));

    // The same load runs twice, first with detail output off and then on, checking which lines
    // each mode writes.
    for (const bool detail : {false, true}) {
        base::setConsoleDetail(detail);
        base::ConsoleCapture console;
        SocialForumScreen* screen = openForum();
        // Detail is turned off right after the load has finished, so only the load's own lines are
        // detailed.
        base::setConsoleDetail(false);
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(screen->posts().size(), kPosts - 1) << "the row without a date is left out";
        EXPECT_EQ(screen->posts().first().title, "Post 1");
        EXPECT_EQ(screen->posts().last().title, QStringLiteral("Post %1").arg(kPosts));
        // The summary lines appear exactly once in either mode: the response length counts all
        // 1200 rows, and the loaded count is 1199.
        EXPECT_EQ(console.count(QStringLiteral("📊 Response length: %1").arg(kPosts)), 1);
        EXPECT_EQ(console.count(QStringLiteral("🎉 Successfully loaded %1 posts").arg(kPosts - 1)), 1);
        EXPECT_TRUE(console.contains(QStringLiteral("❌ Error processing post 0: "))) << "nulls come first";
        EXPECT_EQ(console.contains(QStringLiteral("✅ Full query response: ")), detail);

        // With detail output every row has its two lines, in row order, the
        // failed row's error lines at its place.
        QStringList rowLines;
        for (const QString& line : console.lines())
            if (line.startsWith(QStringLiteral("🔍 Processing post ")) || line.startsWith(QStringLiteral("✅ Post ")) ||
                line.startsWith(QStringLiteral("❌ Error processing post ")))
                rowLines << line.section(QLatin1Char(':'), 0, 0);
        QStringList expected;
        // With detail, row 0 (the dateless post) logs its processing line and then its error, and
        // rows 1 to 1199 each log processing then processed; without detail only the error line
        // appears.
        if (detail) {
            expected << QStringLiteral("🔍 Processing post 0") << QStringLiteral("❌ Error processing post 0");
            for (int i = 1; i < kPosts; ++i)
                expected << QStringLiteral("🔍 Processing post %1").arg(i) << QStringLiteral("✅ Post %1 processed").arg(i);
        } else {
            expected << QStringLiteral("❌ Error processing post 0");
        }
        EXPECT_EQ(rowLines, expected);
        // Row index 1199 is the last row, titled Post 1200.
        EXPECT_TRUE(console.contains(QStringLiteral("✅ Post 1199 processed: Post 1200")) || !detail);
        if (detail) {
            // The whole answer, put together again from its slices.
            const QString prefix = QStringLiteral("✅ Full query response: ");
            QString full;
            for (const QString& line : console.lines())
                if (line.startsWith(prefix)) full = line.mid(prefix.size());
            const QJsonArray rows = QJsonDocument::fromJson(full.toUtf8()).array();
            ASSERT_EQ(rows.size(), kPosts);
            // Row 0 is Post 700, then Post 1 to 699, then Post 701 onward; i < 700 ? i : i + 1
            // maps an index to its number, so index 700 is Post 701.
            EXPECT_EQ(rows.at(0)[QStringLiteral("title")].toString(), QStringLiteral("Post 700"));
            for (int i = 1; i < kPosts; ++i)
                ASSERT_EQ(rows.at(i)[QStringLiteral("title")].toString(), QStringLiteral("Post %1").arg(i < 700 ? i : i + 1))
                    << i;
        }
        // Closing the window before the second pass makes it open a fresh screen.
        window.reset();
        settle();
    }
}

TEST_F(ForumList, FiltersWorkOnTheLoadedPostsAndSayWhenNothingMatches) {
    const QString amina = member(QStringLiteral("amina"));
    SocialForumScreen* screen = openForum();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(showsText(screen, "No posts yet"));
    EXPECT_TRUE(showsText(screen, "Be the first to start a conversation!"));
    EXPECT_TRUE(bars.isEmpty()) << "an empty forum is not an error";

    addPost({.userId = amina, .title = "Q1", .category = "question", .age = "1 hour"});
    addPost({.userId = amina, .title = "D1", .category = "discussion", .age = "2 hours"});
    // "misc" belongs to no filter except "all".
    addPost({.userId = amina, .title = "Odd", .category = "misc", .age = "3 hours"});
    reload(screen);
    // Counted after the reload, so any request sent while filtering would show up.
    const int requestsBefore = requestsSent();
    const struct {
        const char* filter;
        QStringList titles;
    } cases[] = {
        {"questions", {"Q1"}},
        {"discussions", {"D1"}},
        {"showcases", {}},
        {"all", {"Q1", "D1", "Odd"}},
    };
    for (const auto& c : cases) {
        click(screen->findChild<QPushButton*>(QStringLiteral("filter_") + c.filter));
        settle();
        EXPECT_EQ(screen->selectedCategory(), c.filter);
        EXPECT_EQ(titles(screen), c.titles) << c.filter;
        EXPECT_EQ(showsText(screen, "No posts in this category yet."), c.titles.isEmpty()) << c.filter;
        // The posts statistic stays at three under every filter.
        EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("statValue_Posts"))->text(), "3") << "counts all loaded posts";
    }
    EXPECT_EQ(requestsSent(), requestsBefore) << "filtering sends no query";

    click(screen->findChild<QPushButton*>(QStringLiteral("filter_showcases")));
    // The chosen filter must survive a reload and still show the empty text.
    reload(screen);
    EXPECT_EQ(screen->selectedCategory(), "showcases") << "the filter survives a reload";
    EXPECT_TRUE(showsText(screen, "No posts in this category yet."));
}

TEST_F(ForumList, FallsBackToPlainReadAndAuthorLookupThenShowsTheError) {
    const QString amina = member(QStringLiteral("amina"));
    const QString course = addCourse(QStringLiteral("Robot Building Basics"));
    addPost({.userId = amina, .title = "With course", .category = "showcase", .courseId = course});

    {   // The joined read fails (courses cannot be read): plain read and the profiles lookup.
        // With courses unreadable the joined read fails, and the fallback reads posts plainly and
        // looks up authors separately, so the author still shows but the course box does not.
        Revoked courses(QStringLiteral("courses"));
        base::ConsoleCapture console;
        SocialForumScreen* screen = openForum();
        EXPECT_EQ(titles(screen), QStringList{"With course"});
        EXPECT_EQ(textOf(cards(screen).value(0), "postAuthor"), "amina");
        EXPECT_FALSE(shows(cards(screen).value(0), "courseBox"));
        EXPECT_TRUE(console.contains(QStringLiteral("❌ ERROR loading posts: ")));
        EXPECT_TRUE(console.contains(QStringLiteral("✅ Loaded 1 profiles")));
        EXPECT_TRUE(console.contains(QStringLiteral("🎉 Fallback successful: loaded 1 posts")));
        // A fallback that succeeds shows no message bar.
        EXPECT_TRUE(bars.isEmpty());
    }
    {   // Authors cannot be looked up either: "Unknown User" with an initial.
        Revoked courses(QStringLiteral("courses"));
        // With profiles also revoked, the author lookup fails too and the card shows "Unknown
        // User".
        Revoked profiles(QStringLiteral("profiles"));
        base::ConsoleCapture console;
        SocialForumScreen* screen = openForum();
        EXPECT_EQ(titles(screen), QStringList{"With course"});
        EXPECT_EQ(textOf(cards(screen).value(0), "postAuthor"), "Unknown User");
        EXPECT_TRUE(console.contains(QStringLiteral("⚠️ Could not load profiles: ")));
    }
    {   // Both reads fail: the red message with the first error, and the empty state.
        // With posts unreadable both reads fail; the bar shows an error naming forum_posts and the
        // list falls back to its empty state.
        Revoked posts(QStringLiteral("forum_posts"));
        base::ConsoleCapture console;
        SocialForumScreen* screen = openForum();
        EXPECT_TRUE(console.contains(QStringLiteral("❌ Fallback also failed: ")));
        ASSERT_FALSE(bars.isEmpty());
        EXPECT_TRUE(bars.last().startsWith("Error loading posts: ")) << bars.last().toStdString();
        EXPECT_TRUE(bars.last().contains("forum_posts")) << bars.last().toStdString();
        EXPECT_TRUE(showsText(screen, "No posts yet"));
    }
}

TEST_F(ForumList, MembersTextsShowLiterally) {
    const QString amina = member(QStringLiteral("amina"));
    // Markup, including an image on a local port, must show as literal text and never be
    // interpreted.
    const QString markup = QStringLiteral("<b>bold</b> <img src=\"http://127.0.0.1:9/x.png\"> &amp;");
    const QString rtl = QStringLiteral("مرحبا بالجميع في المنتدى");
    // "longword" repeated 1280 times is 10240 characters with no space to break at.
    const QString huge = QString(QStringLiteral("longword")).repeated(1280);  // 10 kB without a space
    addPost({.userId = amina, .title = markup, .content = huge, .age = "1 hour"});
    addPost({.userId = amina, .title = rtl, .content = markup, .age = "2 hours"});

    // A narrow window makes the long text's width matter.
    SocialForumScreen* screen = openForum(QSize(480, 900));
    ASSERT_EQ(titles(screen), QStringList({markup, rtl}));
    for (QWidget* card : cards(screen)) {
        for (QLabel* label : card->findChildren<QLabel*>())
            if (!label->text().isEmpty()) {
                // Every non-empty label on a card must use plain text format.
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
            }
        EXPECT_LE(card->width(), screen->width()) << "a long text never widens the card";
    }
    // The content label holds the whole text, not a shortened copy.
    EXPECT_EQ(textOf(cards(screen).value(0), "postContent"), huge);

    // The detail page must show the same title literally, with all its labels in plain text.
    click(cards(screen).value(0));
    settle();
    auto* detail = qobject_cast<PostDetailScreen*>(window->currentPage());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->findChild<QLabel*>(QStringLiteral("postTitle"))->text(), markup);
    for (QLabel* label : detail->findChildren<QLabel*>())
        if (!label->text().isEmpty()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
        }
    EXPECT_LE(detail->findChild<QWidget*>(QStringLiteral("postContent"))->width(), detail->width());
}

TEST_F(ForumList, ALongForumMakesCardsOnlyInViewAndShowsEveryPostAsTheListIsScrolled) {
    const QString amina = member(QStringLiteral("amina"));
    const QString gears = addCourse(QStringLiteral("Gears"));
    constexpr int kPosts = 300;
    // Every 7th post is pinned and every 5th links to Gears, so each post's parts can be predicted
    // from its number.
    backend().sql(QStringLiteral("insert into public.forum_posts (user_id, title, content, is_pinned, course_id, created_at)"
                                 " select '%1', 'Post ' || i, repeat('Words ', 1 + i % 40), i % 7 = 0,"
                                 " case when i % 5 = 0 then '%3'::uuid end,"
                                 " localtimestamp - i * interval '1 minute' from generate_series(1, %2) i")
                      .arg(amina)
                      .arg(kPosts)
                      .arg(gears));
    SocialForumScreen* screen = openForum(QSize(480, 800));
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->posts().size(), kPosts);
    EXPECT_EQ(titles(screen).first(), "Post 1");
    const auto madeCards = [&] {
        // Flushing pending deletions keeps cards already scheduled for deletion out of the count.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return screen->findChildren<QWidget*>(QStringLiteral("postCard")).size();
    };
    EXPECT_LT(madeCards(), 30) << "cards for the posts in view, not for all " << kPosts;

    // Page by page to the end, as Page Down does: every post passes by once,
    // in order, and the cards made stay few.
    QScrollBar* bar = screen->refreshArea()->verticalScrollBar();
    // A scroll range over 10000 shows the list reserves height for every post, not only for the
    // cards that exist.
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 10000; })) << "the list takes every post's height";
    QStringList seen;
    qsizetype mostCards = 0;
    // Twice the post count bounds the loop; it ends once the bar reaches its maximum.
    for (int step = 0; step < 2 * kPosts; ++step) {
        for (QWidget* card : cards(screen)) {
            const QString title = textOf(card, "postTitle");
            if (!seen.contains(title)) seen << title;
            // Cards are filled again for other posts: each shows its own post's parts.
            const int number = title.mid(5).toInt();
            EXPECT_EQ(shows(card, "pinnedBadge"), number % 7 == 0) << number;
            EXPECT_EQ(shows(card, "courseBox"), number % 5 == 0) << number;
            // Post 35 is a multiple of 5, so it must show Gears; Post 36 must show an empty course
            // title.
            EXPECT_EQ(textOf(card, "courseTitle"), number % 5 == 0 ? "Gears" : "") << number;
        }
        mostCards = std::max(mostCards, madeCards());
        if (bar->value() >= bar->maximum()) break;
        bar->setValue(bar->value() + bar->pageStep());
        settle();
    }
    QStringList expected;
    for (int i = 1; i <= kPosts; ++i) expected << QStringLiteral("Post %1").arg(i);
    // Every post must have passed by exactly once and in order.
    EXPECT_EQ(seen, expected);
    EXPECT_LT(mostCards, 30);
    // A card filled again for another post opens that post.
    QWidget* last = cards(screen).last();
    const QString lastTitle = textOf(last, "postTitle");
    // The last card on screen has been reused for a post far down the list, and it must open that
    // post.
    click(last);
    auto* detail = qobject_cast<PostDetailScreen*>(window->currentPage());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->findChild<QLabel*>(QStringLiteral("postTitle"))->text(), lastTitle);
    window->pop();
    settle();

    // Back at the top, the first post is where it was.
    bar->setValue(0);
    settle();
    EXPECT_EQ(titles(screen).first(), "Post 1");
    // Back at the top, the first card sits 16 pixels down, as it did before any scrolling.
    EXPECT_EQ(cards(screen).first()->y(), 16);
}
