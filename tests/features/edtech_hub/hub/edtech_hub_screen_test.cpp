// The ed-tech hub as a user sees it: the tab's title, the menu, the three
// pages made together and kept alive, and how the dashboard opens it.
#include "app/screen_registry.h"
#include "core/screens/dashboard/dashboard_screen.h"
#include "core/widgets/home/app_drawer.h"
#include "core/widgets/placeholder_page.h"
#include "core/widgets/widget_test_helpers.h"
#include "features/edtech_hub/courses/course_list_screen.h"
#include "features/edtech_hub/forum/social_forum_screen.h"
#include "features/edtech_hub/hub/edtech_hub_screen.h"
#include "platform/base/console.h"
#include "features/edtech_hub/leaderboard/leaderboard_screen.h"
#include "platform/ui/navigator.h"

#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// The three tabs in menu order. visiblePages walks them in this order.
constexpr EdTechScreen kTabs[] = {EdTechScreen::courses, EdTechScreen::socialForum, EdTechScreen::leaderboard};

// The pages a user can see right now.
QStringList visiblePages(const EdtechHubScreen& hub) {
    // Labels each visible page by its type. A page that is none of the three screen types is read
    // as a PlaceholderPage, and its title is used as the label.
    QStringList out;
    for (EdTechScreen tab : kTabs)
        if (hub.page(tab)->isVisible())
            out << (qobject_cast<CourseListScreen*>(hub.page(tab))      ? QStringLiteral("Courses")
                    : qobject_cast<SocialForumScreen*>(hub.page(tab)) ? QStringLiteral("Social Forum")
                    : qobject_cast<LeaderboardScreen*>(hub.page(tab)) ? QStringLiteral("Leaderboard")
                                                                      : qobject_cast<PlaceholderPage*>(hub.page(tab))->title());
    return out;
}

// Triggers the menu action whose text matches exactly, then settles. A missing label records a
// failure but lets the test go on.
void choose(EdtechHubScreen& hub, const QString& label) {
    for (QAction* entry : hub.menu()->actions())
        if (entry->text() == label) {
            entry->trigger();
            settle();
            return;
        }
    ADD_FAILURE() << "no menu entry " << label.toStdString();
}

} // namespace

TEST(EdtechHubScreen, OpensOnEachTabWithAllThreePagesMade) {
    const struct { EdTechScreen tab; const char* title; } cases[] = {
        {EdTechScreen::courses, "Courses"}, {EdTechScreen::socialForum, "Social Forum"},
        {EdTechScreen::leaderboard, "Leaderboard"}};
    for (const auto& c : cases) {
        // A hub is built directly on each tab in turn; its title has to follow the starting tab.
        EdtechHubScreen hub(c.tab);
        hub.resize(900, 700);
        hub.show();
        settle();
        EXPECT_EQ(hub.title(), c.title);
        EXPECT_TRUE(showsText(&hub, c.title));
        // The hidden pages are built too, not only the visible one.
        for (EdTechScreen tab : kTabs) ASSERT_NE(hub.page(tab), nullptr) << "every page exists from the start";
        EXPECT_EQ(visiblePages(hub), QStringList{c.title});
    }
    EXPECT_EQ(toString(EdTechScreen::socialForum), "EdTechScreen.socialForum");
}

TEST(EdtechHubScreen, MenuSwitchesTabsAndKeepsEveryPage) {
    base::ConsoleCapture console;
    // Counting this console line shows how often the forum's post load ran.
    const QString forumLoads = QStringLiteral("🔄 Starting to load posts...");
    EdtechHubScreen hub(EdTechScreen::courses);
    hub.resize(900, 700);
    hub.show();
    settle();
    QStringList labels;
    // Every entry must carry an icon. The labels are collected in menu order for the comparison
    // below.
    for (QAction* entry : hub.menu()->actions()) {
        labels << entry->text();
        EXPECT_FALSE(entry->icon().isNull());
    }
    EXPECT_EQ(labels, QStringList({"Courses", "Social Forum", "Leaderboard"}));
    EXPECT_EQ(hub.menuButton()->popupMode(), QToolButton::InstantPopup);

    QWidget* courses = hub.page(EdTechScreen::courses);
    QWidget* forum = hub.page(EdTechScreen::socialForum);
    // A dynamic property marks this page object. If it is still there after switching away and
    // back, the hub kept the page instead of rebuilding it.
    courses->setProperty("state", "as the user left it");
    choose(hub, "Social Forum");
    EXPECT_EQ(hub.title(), "Social Forum");
    EXPECT_EQ(visiblePages(hub), QStringList{"Social Forum"});
    choose(hub, "Courses");
    EXPECT_EQ(hub.title(), "Courses");
    EXPECT_EQ(hub.page(EdTechScreen::courses), courses) << "switching back shows the same page, not a new one";
    EXPECT_EQ(courses->property("state").toString(), "as the user left it");
    EXPECT_EQ(hub.page(EdTechScreen::socialForum), forum);
    // Choosing the tab that is already shown leaves only that page visible.
    choose(hub, "Courses");
    EXPECT_EQ(visiblePages(hub), QStringList{"Courses"});
    // After several switches the stack still holds exactly three pages, so no switch added a page.
    EXPECT_EQ(hub.findChild<QStackedWidget*>()->count(), 3);
    choose(hub, "Social Forum");
    settle();
    EXPECT_EQ(console.count(forumLoads), 1) << "the forum loads once, when the hub opens, not on every switch";
}

class HubFromDashboard : public ::testing::Test {
protected:
    // Enables the features and clears the screen directory before installing the screens, so the
    // dashboard rail can build the hub. TearDown clears the directory again so later tests start
    // empty.
    void SetUp() override {
        installFlavour({Feature::socialFeed, Feature::virtualLabs, Feature::personalProfile});
        ScreenDirectory::resetForTests();
        installScreens();
    }
    void TearDown() override { ScreenDirectory::resetForTests(); }

    // Builds a navigator whose root is a dashboard, at the given width and a height of 900, then
    // returns that root page.
    DashboardScreen* open(int width) {
        nav = std::make_unique<ui::Navigator>();
        nav->resize(width, 900);
        nav->setRootBuilder([] { return new DashboardScreen; });
        nav->show();
        settle();
        return qobject_cast<DashboardScreen*>(nav->currentPage());
    }

    std::unique_ptr<ui::Navigator> nav;
};

TEST_F(HubFromDashboard, WideEmbedsANewHubOnTheChosenTab) {
    DashboardScreen* screen = open(1400);
    click(screen->rail()->entry("Radezov Aziz"));  // opens the sub-entries
    click(screen->rail()->entry("Courses"));
    settle();
    auto* hub = screen->currentPage()->findChild<EdtechHubScreen*>();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub->title(), "Courses");
    choose(*hub, "Social Forum");

    // A second rail choice builds a new hub that starts on Leaderboard, even though the old hub
    // had been switched to Social Forum.
    click(screen->rail()->entry("Leaderboard"));
    settle();
    auto* restarted = screen->currentPage()->findChild<EdtechHubScreen*>();
    ASSERT_NE(restarted, nullptr);
    EXPECT_EQ(restarted->initialScreen(), EdTechScreen::leaderboard);
    EXPECT_EQ(restarted->title(), "Leaderboard");
    EXPECT_EQ(visiblePages(*restarted), QStringList{"Leaderboard"});
    // Embedded in the wide dashboard, the hub pushes nothing onto the navigator.
    EXPECT_EQ(nav->depth(), 1);
    for (QToolButton* button : restarted->findChildren<QToolButton*>())
        EXPECT_NE(button->toolTip(), "Back") << "embedded in the dashboard, the hub has no way back";
}

TEST_F(HubFromDashboard, NarrowOpensAHubScreenAboveTheDashboard) {
    // At 480 wide the rail sits behind the menu button, so the button is clicked first.
    DashboardScreen* screen = open(480);
    click(screen->menuButton());
    click(screen->rail()->entry("Radezov Aziz"));
    click(screen->rail()->entry("Leaderboard"));
    settle();
    // In the narrow layout the hub is pushed as a second page above the dashboard.
    EXPECT_EQ(nav->depth(), 2);
    auto* hub = nav->currentPage()->findChild<EdtechHubScreen*>();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub->title(), "Leaderboard");
    EXPECT_EQ(visiblePages(*hub), QStringList{"Leaderboard"});
    for (EdTechScreen tab : kTabs) EXPECT_NE(hub->page(tab), nullptr);
    // One way back, in the hub's own bar.
    auto backs = nav->currentPage()->findChildren<QToolButton*>();
    // Keeps only the visible buttons whose tooltip is "Back".
    backs.removeIf([](QToolButton* b) { return b->toolTip() != "Back" || !b->isVisible(); });
    ASSERT_EQ(backs.size(), 1);
    // That single back button pops the hub and returns to the dashboard.
    click(backs.first());
    settle();
    EXPECT_EQ(nav->depth(), 1);
}
