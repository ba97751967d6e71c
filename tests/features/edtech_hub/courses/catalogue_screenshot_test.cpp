// The framework list and a framework's course grid on a real X display with
// the application theme, wide and narrow. Set TALLOWYN_SCREENSHOT_DIR to keep
// the pictures.
#include "catalogue_fixture.h"

#include "features/edtech_hub/courses/course_list_screen.h"
#include "features/edtech_hub/courses/framework_courses_screen.h"
#include "flavour/flavor_config.h"
#include "platform/ui/fonts.h"
#include "support/layout_check.h"
#include "support/screenshot.h"

using namespace catalogue_testing;
using testing_support::saveScreenshot;
using testing_support::settle;
using testing_support::waitUntil;

class CatalogueScreenshots : public CatalogueTest {
protected:
    void SetUp() override {
        testing_support::installFlavour({Feature::virtualLabs});
        ui::loadBundledFonts();
        FlavorConfig::instance().theme->applyTo(*qApp);
        CatalogueTest::SetUp();
    }
};

TEST_F(CatalogueScreenshots, FrameworksAndCourseGridWideAndNarrow) {
    // Three WRO courses, one with a video and one with a title long enough to wrap, plus one FLL
    // course for the framework list.
    addCourse(kWro, "Line Following Basics", QString(), "https://videos.example/line.mp4");
    addCourse(kWro, "Sensors and Loops");
    addCourse(kWro, "A course whose title is long enough to need two lines on a card");
    addCourse(kFll, "Robot Game Strategy");
    // Each pass calls open, which replaces the previous window, so the two widths start fresh.
    for (int width : {1400, 480}) {
        SCOPED_TRACE(width);
        auto* list = open<CourseListScreen>([] { return new CourseListScreen; }, QSize(width, 900));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !list->isLoading(); }));
        settle();
        // An empty list means no text on screen was cut off.
        EXPECT_EQ(testing_support::cutOffTexts(window.get()), QStringList());
        saveScreenshot(window.get(), QStringLiteral("catalogue-frameworks-%1.png").arg(width));

        // The grid gets WRO stats with a course count of 3, matching the seeding above. The result
        // of push is discarded and the grid's own loading flag is polled instead.
        auto* grid = new FrameworkCoursesScreen(FrameworkStats(kWro, "World Robot Olympiad", "WRO", 3, ""));
        (void)window->push(grid);
        ASSERT_TRUE(waitUntil([&] { return !grid->isLoading(); }));
        settle();
        EXPECT_EQ(testing_support::cutOffTexts(window.get()), QStringList());
        saveScreenshot(window.get(), QStringLiteral("catalogue-framework-grid-%1.png").arg(width));
    }
}
