// The main screen as a user sees it: pages and rail entries per flavour, the
// width breakpoints, the hub's tabs and the profile header's texts.
#include "core/screens/dashboard/dashboard_screen.h"
#include "core/widgets/home/app_drawer.h"
#include "core/widgets/home/main_content.h"
#include "core/widgets/placeholder_page.h"
#include "core/widgets/screen_directory.h"
#include "core/widgets/widget_test_helpers.h"
#include "platform/ui/navigator.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QToolButton>

using namespace testing_support;

namespace {

// Three features, which give the four pages Dashboard, Social Feed, Radezov Aziz and Personal
// Profile (see the second case below). SetUp installs them, so a test that does not install its
// own flavour runs with these.
const QList<Feature> kManagement = {Feature::socialFeed, Feature::virtualLabs, Feature::personalProfile};

class DashboardTest : public ::testing::Test {
protected:
    // Runs before each test. It installs the default flavour and resets the directory so no
    // factory set by an earlier test stays in place. It then swaps the hub factory for one that
    // counts each hub it builds and tags it "hub" so hub() can find it.
    void SetUp() override {
        installFlavour(kManagement);
        ScreenDirectory::resetForTests();
        hubsMade = 0;
        ScreenDirectory::instance().edtechHub = [this](EdTechScreen tab) -> QWidget* {
            ++hubsMade;
            auto* page = new PlaceholderPage(edTechScreenTitle(tab), false);
            page->setObjectName("hub");
            return page;
        };
    }

    // Builds a fresh navigator with a dashboard as its root. Assigning to nav destroys the
    // previous navigator, and the screen it held goes with it. The height stays 900, so only the
    // width decides the breakpoint. settle() lets layout and queued events run before the page is
    // read. The result is null if the current page is not a DashboardScreen.
    DashboardScreen* open(int width) {
        nav = std::make_unique<ui::Navigator>();
        nav->resize(width, 900);
        nav->setRootBuilder([] { return new DashboardScreen; });
        nav->show();
        settle();
        return qobject_cast<DashboardScreen*>(nav->currentPage());
    }

    // The hub page shown on the dashboard, or null.
    PlaceholderPage* hub(DashboardScreen* screen) {
        // Found by the object name the factory in SetUp gives each hub. The result is null when
        // the selected page holds no hub.
        auto* page = screen->currentPage()->findChild<PlaceholderPage*>("hub");
        return page;
    }

    // Owns the window under test; each open() replaces it.
    std::unique_ptr<ui::Navigator> nav;
    // Counts the factory's calls, so a test can tell a rebuilt hub from a reused one.
    int hubsMade = 0;
};

} // namespace

TEST_F(DashboardTest, PagesAndRailIndicesFollowTheFlavour) {
    const struct {
        QList<Feature> features;
        QStringList titles;
    } cases[] = {
        {{}, {"Dashboard"}},
        {kManagement, {"Dashboard", "Social Feed", "Radezov Aziz", "Personal Profile"}},
        {{Feature::virtualLabs}, {"Dashboard", "Radezov Aziz"}},
        {{Feature::inventory, Feature::hrAndPayroll, Feature::donorManagement, Feature::monitoringAndEvaluation},
         {"Dashboard", "Donor Management", "HR & Payroll", "Monitoring & Evaluation", "Inventory"}},
    };
    // The flavour is installed before open(), so every case gets a new dashboard built from its
    // own feature list.
    for (const auto& c : cases) {
        installFlavour(c.features);
        DashboardScreen* screen = open(1280);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->pageTitles(), c.titles);
        EXPECT_EQ(screen->appBarTitle(), "Dashboard");
        EXPECT_NE(screen->currentPage()->findChild<MainContent*>(), nullptr);
        // Every rail entry opens the page with its own index.
        const QStringList rail = screen->rail()->entryLabels();
        // One entry per page plus Logout. For example, kManagement has 4 titles and so 5 entries.
        EXPECT_EQ(rail.size(), c.titles.size() + 1);
        EXPECT_EQ(rail.last(), "Logout");
        for (int i = 0; i < c.titles.size(); ++i) {
            click(screen->rail()->entry(rail[i]));
            // The hub entry is skipped: clicking it expands sub-entries instead of selecting a
            // page, so the index and title checks do not apply to it.
            if (c.titles[i] == "Radezov Aziz") continue;  // the expanded entry opens its sub-entries
            EXPECT_EQ(screen->selectedIndex(), i) << rail[i].toStdString();
            EXPECT_EQ(screen->appBarTitle(), c.titles[i]);
            EXPECT_TRUE(screen->rail()->entry(rail[i])->property("highlighted").toBool());
        }
        if (c.titles.contains("Inventory")) {
            click(screen->rail()->entry("Inventory"));
            EXPECT_TRUE(showsText(screen->currentPage(), "Inventory Page"));
        }
    }
}

// The breakpoint sits at 768 px. 767 is narrow and 768 is wide, and the 500 and 1440 cases check
// each side far from the edge.
TEST_F(DashboardTest, WidthBreakpoints) {
    const struct {
        int width;
        bool wide;
    } cases[] = {{767, false}, {768, true}, {500, false}, {1440, true}};
    for (const auto& c : cases) {
        DashboardScreen* screen = open(c.width);
        EXPECT_EQ(screen->isWide(), c.wide) << c.width;
        EXPECT_EQ(screen->menuButton()->isVisibleTo(screen), !c.wide) << c.width;
        EXPECT_EQ(screen->rail()->isVisible(), c.wide) << c.width;
        if (c.wide) {
            EXPECT_EQ(screen->rail()->x(), 0);
            // On a wide screen the page starts no further left than the rail's expanded width, so
            // the rail never covers it.
            EXPECT_GE(screen->currentPage()->mapTo(screen, QPoint(0, 0)).x(), AppDrawer::kExpandedWidth);
        } else {
            // The rail lives in the drawer: the menu button opens it, a page tap closes it.
            click(screen->menuButton());
            EXPECT_TRUE(screen->isDrawerOpen());
            EXPECT_TRUE(screen->rail()->isVisible());
            // Empty space on the rail keeps the drawer open; the backdrop closes it.
            QTest::mouseClick(screen->rail(), Qt::LeftButton, {}, QPoint(150, screen->rail()->height() - 150));
            EXPECT_TRUE(screen->isDrawerOpen());
            // A point 20 px from the window's right edge, which lies outside the open drawer, so
            // childAt finds the backdrop there.
            const QPoint outside(screen->width() - 20, 400);
            QWidget* backdrop = screen->childAt(outside);
            ASSERT_NE(backdrop, nullptr);
            QTest::mouseClick(backdrop, Qt::LeftButton, {}, backdrop->mapFrom(screen, outside));
            EXPECT_FALSE(screen->isDrawerOpen());
            click(screen->menuButton());
            // Picking an entry both selects the page and closes the drawer.
            click(screen->rail()->entry("Social Feed"));
            EXPECT_FALSE(screen->isDrawerOpen());
            EXPECT_EQ(screen->appBarTitle(), "Social Feed");
        }
    }
    // Crossing the breakpoint moves the rail between the drawer and the row.
    DashboardScreen* screen = open(900);
    nav->resize(767, 900);
    settle();
    EXPECT_FALSE(screen->isWide());
    EXPECT_FALSE(screen->rail()->isVisible());
    nav->resize(768, 900);
    settle();
    EXPECT_TRUE(screen->isWide());
    EXPECT_TRUE(screen->rail()->isVisible());
}

// Switching pages destroys the old one, so at most the selected page is alive.
TEST_F(DashboardTest, OnlyTheSelectedPageExists) {
    DashboardScreen* screen = open(1280);
    // A QPointer turns null once the widget it tracks is deleted, which lets the test see that the
    // home page is gone.
    QPointer<MainContent> home = screen->currentPage()->findChild<MainContent*>();
    ASSERT_TRUE(home);
    click(screen->rail()->entry("Dashboard"));  // the page already shown stays
    EXPECT_TRUE(home);
    click(screen->rail()->entry("Profile"));
    settle();
    // Pages removed with deleteLater are only freed when deferred deletes are processed. Without
    // this call the QPointer would still be set.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(home);
    EXPECT_EQ(screen->appBarTitle(), "Personal Profile");
    click(screen->rail()->entry("Dashboard"));
    EXPECT_NE(screen->currentPage()->findChild<MainContent*>(), nullptr);
}

// On a wide screen a hub tab rebuilds the hub inside the dashboard instead of pushing a screen.
TEST_F(DashboardTest, WideHubTabsRecreateTheHub) {
    DashboardScreen* screen = open(1280);
    AppDrawer* rail = screen->rail();
    click(rail->entry("Radezov Aziz"));  // opens the sub-entries
    click(rail->entry("Social Forum"));
    EXPECT_EQ(screen->appBarTitle(), "Radezov Aziz");
    // The hub is the third page in kManagement, so its index is 2.
    EXPECT_EQ(screen->selectedIndex(), 2);
    ASSERT_NE(hub(screen), nullptr);
    EXPECT_EQ(hub(screen)->title(), "Social Forum");

    click(rail->entry("Leaderboard"));
    EXPECT_EQ(hub(screen)->title(), "Leaderboard");
    const int before = hubsMade;
    click(rail->entry("Leaderboard"));  // the same tab again makes a new hub
    EXPECT_EQ(hubsMade, before + 1);
    // The depth stays 1: the navigator pushed nothing, and the hub stays inside the dashboard.
    EXPECT_EQ(nav->depth(), 1);

    // The collapsed rail's hub entry re-creates the hub on its courses tab.
    rail->_toggleDrawer();
    click(rail->entry("R-AZIZ"));
    EXPECT_EQ(hub(screen)->title(), "Courses");
    EXPECT_EQ(screen->virtualLabsSubSection(), "courses");
}

// At 700 px the hub tab pushes its own screen. The dashboard keeps its selection and title, and
// its drawer is still open once the pushed screen is popped.
TEST_F(DashboardTest, NarrowHubTabPushesAHubScreenAndKeepsTheDrawerOpen) {
    DashboardScreen* screen = open(700);
    click(screen->menuButton());
    click(screen->rail()->entry("Radezov Aziz"));
    click(screen->rail()->entry("Social Forum"));
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_TRUE(showsText(nav->currentPage(), "Social Forum"));
    EXPECT_EQ(screen->selectedIndex(), 0);
    EXPECT_EQ(screen->appBarTitle(), "Dashboard");
    nav->pop();
    settle();
    EXPECT_TRUE(screen->isDrawerOpen());
}

TEST_F(DashboardTest, SubSectionTextsMapToHubTabs) {
    const struct {
        const char* text;
        EdTechScreen tab;
    } cases[] = {{"courses", EdTechScreen::courses},         {"social_forum", EdTechScreen::socialForum},
                 {"Social Forum", EdTechScreen::socialForum}, {"social forum", EdTechScreen::socialForum},
                 {"LEADERBOARD", EdTechScreen::leaderboard},  {"quizzes", EdTechScreen::courses}};
    for (const auto& c : cases) EXPECT_EQ(DashboardScreen::_getEdTechScreenFromSubSection(c.text), c.tab) << c.text;
}

TEST_F(DashboardTest, InitialsAndShortNames) {
    const struct {
        std::optional<QString> name;
        const char* initials;
        const char* shortName;
    } cases[] = {
        {QString("green river"), "GR", "green"}, {QString("green river lake"), "GR", "green"},
        {QString("green"), "G", "green"},        {QString(""), "U", "User"},
        {std::nullopt, "U", "User"},             {QString(" green  river"), "GR", ""},
        {QString("   "), "U", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DashboardScreen::initialsFor(c.name), c.initials) << c.name.value_or("<null>").toStdString();
        EXPECT_EQ(DashboardScreen::shortNameFor(c.name), c.shortName) << c.name.value_or("<null>").toStdString();
    }
}

TEST_F(DashboardTest, AppBarOpensSearchAndStore) {
    DashboardScreen* screen = open(1280);
    EXPECT_TRUE(screen->isLoadingProfile());  // no session: the header keeps its indicator
    QWidget* dialog = nullptr;
    // The dialog is captured through the signal, because the screen hands it out only when search
    // opens.
    QObject::connect(screen, &DashboardScreen::searchOpened, [&](QWidget* d) { dialog = d; });
    click(screen->searchButton());
    ASSERT_NE(dialog, nullptr);
    settle();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(showsText(dialog, "Start typing to search"));
    dialog->close();
    settle();

    EXPECT_EQ(screen->storeButton()->toolTip(), "MakerSpace Store");
    click(screen->storeButton());
    // The store opens as a pushed screen, which takes the navigator's depth to 2.
    EXPECT_EQ(nav->depth(), 2);
    EXPECT_TRUE(showsText(nav->currentPage(), "MakerSpace Store"));
}
