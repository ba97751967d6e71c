// The forum list, the post sheet and a post page on a real X display with
// the application theme, wide and narrow. Set TALLOWYN_SCREENSHOT_DIR to keep
// the pictures.
#include "forum_fixture.h"

#include "features/edtech_hub/forum/create_post_dialog.h"
#include "features/edtech_hub/forum/post_detail_screen.h"
#include "features/edtech_hub/forum/social_forum_screen.h"
#include "flavour/flavor_config.h"
#include "platform/ui/fonts.h"
#include "support/layout_check.h"
#include "support/screenshot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace forum_testing;

namespace {

class ForumScreenshots : public ForumTest {
protected:
    // The flavour, bundled fonts and application theme are installed before the base fixture's
    // SetUp runs, so they are in place for anything that setup builds.
    void SetUp() override {
        installFlavour({Feature::virtualLabs});
        ui::loadBundledFonts();
        FlavorConfig::instance().theme->applyTo(*qApp);
        ForumTest::SetUp();
    }
};

} // namespace

// Seeds two members, one course and four posts, then for each window size captures the list, the
// new-post sheet, the same sheet after a rejected post, and the LED post page.
TEST_F(ForumScreenshots, ListSheetAndPostWideAndNarrow) {
    const QString baraka = member(QStringLiteral("baraka_o"));
    const QString amina = member(QStringLiteral("amina_k"));
    const QString course = addCourse(QStringLiteral("Introduction to Electronics"));
    // The pinned welcome post is nine days old, while the other posts are hours or days old, so
    // the capture shows a pinned post that is not the newest.
    const QString welcome = addPost({.userId = baraka, .title = "Welcome to the community forum",
                                     .content = "Introduce yourself, ask questions and show what you are building. "
                                                "Be kind and help each other.",
                                     .age = "9 days", .pinned = true});
    const QString led = addPost({.userId = amina, .title = "Why does my LED burn out?",
                                 .content = "I connected an LED straight to a 9 V battery and it flashed once. "
                                            "Which resistor should I use, and how do I work it out?",
                                 .category = "question", .age = "3 hours", .courseId = course});
    addPost({.userId = baraka, .title = "Our line-following robot",
             .content = "After two weekends of tuning, our robot finally follows the black line around the whole track.",
             .category = "showcase", .age = "2 days"});
    // A title and body far longer than the others, to show how a list card handles text that must
    // wrap or be cut.
    addPost({.userId = amina, .title = "A very long question title about choosing between a stepper motor and a servo "
                                        "for the arm of our competition robot, and the driver board that goes with it",
             .content = "We have tried both. The stepper holds its position well but gets hot and draws a lot of current "
                        "from our battery pack, while the servo is lighter but jitters when the arm is fully extended. "
                        "Has anyone measured the current of either under load? Any advice on drivers, gearing and "
                        "power supplies is welcome, as are pictures of arms that worked for you in past seasons.",
             .category = "question", .age = "5 hours", .courseId = course});
    // Three likes on the welcome post and twelve on the LED post give the cards two different
    // counts.
    addLikes(welcome, 3);
    addLikes(led, 12);
    // Two comments on the LED post, back-dated two hours and one hour from localtimestamp; the
    // doubled quote in Ohm''s is SQL's escape for an apostrophe, and %1, %2 and %3 become the LED
    // post, baraka and amina.
    backend().sql(QStringLiteral("insert into public.forum_comments (post_id, user_id, content, created_at) values"
                                 " ('%1', '%2', 'Use about 330 ohms in series; work it out with Ohm''s law.', localtimestamp - interval '2 hours'),"
                                 " ('%1', '%3', 'Thank you, it works now!', localtimestamp - interval '1 hour')")
                      .arg(led, baraka, amina));

    // Each pass opens its own window at the given size and destroys it at the end, so the narrow
    // pass starts from a fresh screen, not from the wide one's state.
    for (const auto& [width, height, tag] : {std::tuple{1400, 900, "wide"}, std::tuple{480, 860, "narrow"}}) {
        auto* forum = open<SocialForumScreen>([] { return new SocialForumScreen; }, QSize(width, height));
        ASSERT_NE(forum, nullptr);
        // Wait for the forum to finish loading, then give it a fixed 200 ms before checking for
        // clipped text and saving the picture.
        ASSERT_TRUE(waitUntil([&] { return !forum->isLoading(); }));
        QTest::qWait(200);
        // cutOffTexts must find no clipped labels; the tag streamed after the check says which
        // size failed.
        EXPECT_EQ(testing_support::cutOffTexts(forum), QStringList()) << tag;
        testing_support::saveScreenshot(window.get(), QStringLiteral("forum-%1-list.png").arg(tag));

        click(forum->newPostButton());
        CreatePostDialog* sheet = nullptr;
        // The lambda assigns sheet as it searches, and also waits until the sheet's course list
        // holds one entry, matching the single course added above, so the capture shows loaded
        // courses.
        ASSERT_TRUE(waitUntil([&] { return (sheet = window->findChild<CreatePostDialog*>()) && sheet->courses().size() == 1; }));
        QTest::qWait(300);
        // Only the title is filled; the content stays empty so the post attempt below is refused.
        sheet->titleField()->setText(QStringLiteral("Which sensor for soil moisture?"));
        settle();
        testing_support::saveScreenshot(window.get(), QStringLiteral("forum-%1-sheet.png").arg(tag));
        click(sheet->postButton());  // content missing: the message under the field
        settle();
        testing_support::saveScreenshot(window.get(), QStringLiteral("forum-%1-sheet-invalid.png").arg(tag));
        // Popping the sheet returns to the list before the post card is clicked.
        window->pop();
        settle();

        // Clicks the card whose postTitle label reads the LED title; findChild assumes every
        // postCard holds a postTitle label.
        for (QWidget* card : forum->findChildren<QWidget*>(QStringLiteral("postCard")))
            if (card->findChild<QLabel*>(QStringLiteral("postTitle"))->text() == "Why does my LED burn out?") click(card);
        settle();
        // currentPage is cast to the detail screen; a null result means the click did not open the
        // post page.
        auto* post = qobject_cast<PostDetailScreen*>(window->currentPage());
        ASSERT_NE(post, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !post->isLoadingComments(); }));
        QTest::qWait(200);
        EXPECT_EQ(testing_support::cutOffTexts(post), QStringList()) << tag;
        testing_support::saveScreenshot(window.get(), QStringLiteral("forum-%1-post.png").arg(tag));
        // Destroying the window ends this pass, and settle lets the pending work run before the
        // next size opens.
        window.reset();
        settle();
    }
}

// Every text is long or unbroken: a 60-letter name, a 330-letter word in the title, a
// 400-character link, thirty repeated sentences, a 300-letter course name and a 500-letter
// comment.
TEST_F(ForumScreenshots, LongTextsStayInsideThePostPage) {
    const QString author = member(QStringLiteral("maker_") + QString(60, QLatin1Char('m')));
    const QString title = QStringLiteral("Why does my robot ") + QString(330, QLatin1Char('w'));
    QString body = QStringLiteral("See https://example.org/") + QString(400, QLatin1Char('x')) + QStringLiteral(" first.\n");
    for (int i = 0; i < 30; ++i) body += QStringLiteral("The motor stalls whenever the battery runs below six volts. ");
    const QString course = addCourse(QStringLiteral("Robotics ") + QString(300, QLatin1Char('r')));
    const QString post = addPost({.userId = author, .title = title, .content = body, .category = "question",
                                  .courseId = course});
    // The %3 slot is not quoted in the template, so lit has to supply a complete SQL literal for
    // the comment text.
    backend().sql(QStringLiteral("insert into public.forum_comments (post_id, user_id, content) values ('%1', '%2', %3)")
                      .arg(post, author, lit(QString(500, QLatin1Char('c')))));

    for (const auto& [width, height, tag] : {std::tuple{1400, 900, "wide"}, std::tuple{480, 860, "narrow"}}) {
        // SCOPED_TRACE adds the size tag to every failure inside this pass.
        SCOPED_TRACE(tag);
        PostDetailScreen* page = openPost(title, QSize(width, height));
        ASSERT_NE(page, nullptr);
        // The page may not grow wider than the window it was opened in.
        EXPECT_LE(page->width(), width);
        // The whole window is checked for clipped text, not only the page.
        EXPECT_EQ(testing_support::cutOffTexts(window.get()), QStringList());
        testing_support::saveScreenshot(window.get(), QStringLiteral("forum-%1-post-long-texts.png").arg(tag));
        window.reset();
        settle();
    }
}
