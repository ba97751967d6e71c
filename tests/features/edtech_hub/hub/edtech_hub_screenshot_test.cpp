// The hub inside the dashboard on a real X display with the application
// theme, wide (embedded) and narrow (its own screen). Set
// TALLOWYN_SCREENSHOT_DIR to keep the pictures.
#include "app/screen_registry.h"
#include "core/screens/dashboard/dashboard_screen.h"
#include "core/widgets/home/app_drawer.h"
#include "core/widgets/widget_test_helpers.h"
#include "features/edtech_hub/hub/edtech_hub_screen.h"
#include "flavour/flavor_config.h"
#include "platform/ui/fonts.h"
#include "platform/ui/navigator.h"
#include "support/screenshot.h"

#include <QDir>
#include <QImage>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// Loads the bundled fonts and applies the theme to the application before any screen is built, so
// the pictures use the application's look.
class HubScreenshots : public ::testing::Test {
protected:
    void SetUp() override {
        installFlavour({Feature::socialFeed, Feature::virtualLabs, Feature::personalProfile});
        ui::loadBundledFonts();
        FlavorConfig::instance().theme->applyTo(*qApp);
        ScreenDirectory::resetForTests();
        installScreens();
    }
    void TearDown() override { ScreenDirectory::resetForTests(); }

    // Builds a fresh navigator with a dashboard root at the given size and settles it before
    // returning the dashboard.
    DashboardScreen* open(int width, int height) {
        nav = std::make_unique<ui::Navigator>();
        nav->resize(width, height);
        nav->setRootBuilder([] { return new DashboardScreen; });
        nav->show();
        settle();
        return qobject_cast<DashboardScreen*>(nav->currentPage());
    }
    std::unique_ptr<ui::Navigator> nav;
};

} // namespace

TEST_F(HubScreenshots, WideAndNarrow) {
    DashboardScreen* wide = open(1400, 900);
    // This entry has to be expanded before its sub-entries can be clicked.
    click(wide->rail()->entry("Radezov Aziz"));
    click(wide->rail()->entry("Courses"));
    settle();
    auto* hub = wide->currentPage()->findChild<EdtechHubScreen*>();
    ASSERT_NE(hub, nullptr);
    saveScreenshot(nav.get(), "hub-wide-courses.png");
    // Pops the hub's menu just below its button, using the button's bottom-left corner mapped to
    // global coordinates.
    hub->menu()->popup(hub->menuButton()->mapToGlobal(QPoint(0, hub->menuButton()->height())));
    settle();
    saveScreenshot(hub->menu(), "hub-menu.png");
    // The menu is hidden before the next picture, so it does not cover the leaderboard.
    hub->menu()->hide();
    // Switches pages inside the same embedded hub, not through the rail.
    hub->selectScreen(EdTechScreen::leaderboard);
    settle();
    saveScreenshot(nav.get(), "hub-wide-leaderboard.png");

    // Replacing nav destroys the wide navigator before the narrow one is built.
    DashboardScreen* narrow = open(480, 860);
    click(narrow->menuButton());
    click(narrow->rail()->entry("Radezov Aziz"));
    click(narrow->rail()->entry("Social Forum"));
    settle();
    // The narrow layout must have pushed the hub above the dashboard before the picture is taken.
    ASSERT_EQ(nav->depth(), 2);
    saveScreenshot(nav.get(), "hub-narrow-forum.png");
}
