// The course and topic viewers on a real X display with the application
// theme, wide and narrow. Set TALLOWYN_SCREENSHOT_DIR to keep the pictures.
#include "viewer_fixture.h"

#include "flavour/flavor_config.h"
#include "platform/ui/fonts.h"
#include "support/layout_check.h"
#include "support/screenshot.h"

#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

using namespace viewer_testing;
using testing_support::saveScreenshot;

namespace {

class ViewerScreenshots : public ViewerTest {
protected:
    void SetUp() override {
        // Flavour, fonts and theme are set before the base SetUp builds the navigator, so the
        // window is created with the theme already applied.
        testing_support::installFlavour({Feature::virtualLabs});
        ui::loadBundledFonts();
        FlavorConfig::instance().theme->applyTo(*qApp);
        ViewerTest::SetUp();
        // Only topic 1 gets a video and rich notes (heading, emphasis, list, quote, table). The
        // course gets an intro video.
        backend().sql(QStringLiteral("update topics set video_url = 'lessons/gears.mp4', notes = "
                                     "'<h2>Gear ratios</h2><p>A <strong>small</strong> gear turning a <em>large</em> one trades speed for force.</p>"
                                     "<ul><li>Count the teeth</li><li>Divide</li></ul><blockquote>Try it with two LEGO gears.</blockquote>"
                                     "<table><thead><tr><th>Driver</th><th>Driven</th><th>Ratio</th></tr></thead>"
                                     "<tbody><tr><td>8</td><td>24</td><td>1:3</td></tr></tbody></table>' where id = '%1'")
                          .arg(topicId(1)));
        backend().sql(QStringLiteral("update courses set video_url = 'https://videos.example/intro.mp4' where id = '%1'").arg(kCourse));
    }
};

} // namespace

TEST_F(ViewerScreenshots, CourseAndTopicWideAndNarrow) {
    // A learner signs up and completes two of the five topics, so the progress tab has something
    // to show.
    signUp("ada@example.org");
    runTask(service.markTopicComplete(topicId(1), kCourse));
    runTask(service.markTopicComplete(topicId(2), kCourse));
    // Both sizes run the same steps. Each pass must end back at the root page for the next
    // openCourse to work, which is why it closes with pops.
    for (const auto& [width, height, tag] : {std::tuple{1400, 900, "wide"}, std::tuple{480, 860, "narrow"}}) {
        nav->resize(width, height);
        settle();
        CourseDetailScreen* screen = openCourse();
        ASSERT_NE(screen, nullptr);
        QTest::qWait(200);
        saveScreenshot(nav.get(), QStringLiteral("course-%1-content.png").arg(tag));
        screen->tabs()->setCurrentIndex(1);
        settle();
        // Opens the first notes row on the notes tab before its picture is taken.
        screen->tabPage(1)->findChildren<QPushButton*>("notesRowToggle").at(0)->click();
        settle();
        saveScreenshot(nav.get(), QStringLiteral("course-%1-notes.png").arg(tag));
        screen->tabs()->setCurrentIndex(2);
        settle();
        saveScreenshot(nav.get(), QStringLiteral("course-%1-progress.png").arg(tag));
        screen->tabs()->setCurrentIndex(0);
        settle();
        // Scrolling to the bottom of the range captures the collapsed header. The offset is then
        // reset to 0 so the cards are back in view for the clicks.
        screen->view()->setScrollOffset(screen->view()->scrollArea()->verticalScrollBar()->maximum());
        settle();
        saveScreenshot(nav.get(), QStringLiteral("course-%1-collapsed.png").arg(tag));
        screen->view()->setScrollOffset(0);
        settle();
        // The first card's page is saved as the video picture; in SetUp only topic 1 was given a
        // video.
        click(cards(screen)[0]);
        // Waits until the pushed topic page exists and has finished checking its quiz.
        ASSERT_TRUE(waitUntil([&] { return topicPage() && !topicPage()->isCheckingQuiz(); }));
        settle();
        saveScreenshot(nav.get(), QStringLiteral("topic-%1-video.png").arg(tag));
        nav->pop();
        settle();
        click(cards(screen)[2]);
        ASSERT_TRUE(waitUntil([&] { return topicPage() && !topicPage()->isCheckingQuiz(); }));
        settle();
        saveScreenshot(nav.get(), QStringLiteral("topic-%1-plain.png").arg(tag));
        // The first pop removes the topic page and the second removes the course sheet, leaving
        // the root page.
        nav->pop();
        nav->pop();
        settle();
    }
}

TEST_F(ViewerScreenshots, LongTitlesStayInsideTheWindow) {
    // An unbroken run of 330 'w' characters cannot wrap, so it tests elision. It has no quotes, so
    // it can go into the SQL string as is.
    const QString longTitle = QStringLiteral("Sensors and Motors ") + QString(330, QLatin1Char('w'));
    backend().sql(QStringLiteral("update topics set title = '%1' where id = '%2'").arg(longTitle, topicId(1)));
    backend().sql(QStringLiteral("update courses set title = '%1' where id = '%2'").arg(longTitle, kCourse));
    // The creator is signed in, so the topic is completed as the creator.
    signInAs(QStringLiteral("creator@example.org"));  // with "Manage Quizzes"
    runTask(service.markTopicComplete(topicId(1), kCourse));
    for (const auto& [width, height, tag] : {std::tuple{1400, 900, "wide"}, std::tuple{480, 860, "narrow"}}) {
        SCOPED_TRACE(tag);
        nav->resize(width, height);
        settle();
        CourseDetailScreen* screen = openCourse();
        ASSERT_NE(screen, nullptr);
        settle();
        // The screen must fit the window width and no text may be cut off.
        EXPECT_LE(screen->width(), width);
        EXPECT_EQ(testing_support::cutOffTexts(nav.get()), QStringList());
        saveScreenshot(nav.get(), QStringLiteral("course-%1-long-titles.png").arg(tag));
        click(cards(screen)[0]);
        ASSERT_TRUE(waitUntil([&] { return topicPage() && !topicPage()->isCheckingQuiz(); }));
        settle();
        EXPECT_LE(topicPage()->width(), width);
        EXPECT_EQ(testing_support::cutOffTexts(nav.get()), QStringList());
        saveScreenshot(nav.get(), QStringLiteral("topic-%1-long-titles.png").arg(tag));
        nav->pop();
        nav->pop();
        settle();
    }
}
