// The home page's pieces as a user sees them: breakpoints, the carousel's
// timing and the search dialog's handling of answers.
#include "core/widgets/home/app_drawer.h"
#include "core/widgets/home/global_search_widget.h"
#include "core/widgets/home/home_cards.h"
#include "core/widgets/home/main_content.h"
#include "core/widgets/home/modern_stat_card.h"
#include "core/widgets/home/personalized_student_section.h"
#include "core/widgets/home/stats_grid.h"
#include "core/widgets/screen_directory.h"
#include "core/widgets/widget_test_helpers.h"
#include "platform/ui/carousel.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "platform/ui/ratio_grid_layout.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include "platform/base/async.h"
#include <QDialog>
#include <QLineEdit>
#include <QToolButton>

using namespace testing_support;

namespace {

// Shared fixture for the home-page tests. Every test starts from the same feature flavour, and
// ScreenDirectory is reset so each test's screens start from the test defaults.
class HomeWidgets : public ::testing::Test {
protected:
    // The flavour is installed before any widget is built. RailEntriesFollowTheFlavour shows that
    // the rail takes its entries from the flavour in force when it is constructed.
    void SetUp() override {
        installFlavour({Feature::socialFeed, Feature::virtualLabs, Feature::personalProfile});
        ScreenDirectory::resetForTests();
    }

    // The welcome banner as the navigator's root page, shown; its carousel.
    ui::Carousel* showBanner(ui::Navigator& nav) {
        // The size is set before show() so the banner first lays out at desktop width. The root
        // builder hands back the banner made here, so the helper still holds a pointer to return
        // its carousel. settle() lets show and layout events run before the caller inspects
        // anything.
        nav.resize(1200, 800);
        auto* banner = new ModernWelcomeBanner;
        nav.setRootBuilder([banner] { return banner; });
        nav.show();
        settle();
        return banner->carousel();
    }
};

// A search whose answers the test releases one by one, in any order.
struct ControlledSearch {
    // One search call: the text it was given, whether the test has released it, and the results it
    // will return.
    struct Pending {
        QString text;
        bool released = false;
        QList<SearchResult> answer;
    };
    // Records in call order, so answer(i) refers to the i-th text sent. They are shared so the
    // waiting coroutine and the test see the same record.
    QList<std::shared_ptr<Pending>> calls;

    // Each call records itself at once, then polls every 2 ms until answer() releases it. Answers
    // therefore arrive in whatever order the test chooses. The lambda captures this, so the
    // ControlledSearch must outlive every call made through it.
    GlobalSearchWidget::SearchFunction function() {
        return [this](QString text) -> QCoro::Task<QList<SearchResult>> {
            auto pending = std::make_shared<Pending>();
            pending->text = text;
            calls.append(pending);
            while (!pending->released) co_await base::delay(std::chrono::milliseconds(2));
            co_return pending->answer;
        };
    }
    // The answer is stored before the flag is set, so a woken coroutine never returns an empty
    // list. The predicate is never true, so waitUntil spins the event loop for the full 20 ms.
    // That covers several 2 ms polls, so the coroutine returns and the widget receives the
    // results.
    void answer(int call, QList<SearchResult> results) {
        calls[call]->answer = std::move(results);
        calls[call]->released = true;
        waitUntil([] { return false; }, std::chrono::milliseconds(20));
    }
};

// The id is built from the title, so distinct titles give distinct ids; all other fields are
// fixed.
SearchResult hit(const QString& type, const QString& title, QString description = {}, std::optional<QStringList> tags = {}) {
    return SearchResult{"id-" + title, type, title, description, "cat", tags, "/x"};
}

} // namespace

// Boundary pairs such as 1024/1023 and 1200/1199 pin each breakpoint. The stats grid has 4 columns
// from 1024, 2 from 600 and 1 below 600. Recommendations have 4 from 1200, 3 from 900, 2 from 600
// and 1 below.
TEST_F(HomeWidgets, GridColumnsFollowTheAvailableWidth) {
    const struct {
        int width, stats, recommendations;
    } cases[] = {{1300, 4, 4}, {1200, 4, 4}, {1199, 4, 3}, {1024, 4, 3}, {1023, 2, 3},
                 {900, 2, 3},  {899, 2, 2},  {600, 2, 2},  {599, 1, 1}};
    for (const auto& c : cases) {
        // Streaming the width names the failing case in the failure message.
        EXPECT_EQ(StatsGrid::columnsForWidth(c.width), c.stats) << c.width;
        EXPECT_EQ(PersonalizedStudentSection::columnsForWidth(c.width), c.recommendations) << c.width;
    }
    // The grid really lays out that many cells per row, 24 apart, at a 2.2 ratio.
    QWidget host;
    // The layout takes the stats grid's own column rule, so it uses the same breakpoints as the
    // table above.
    ui::RatioGridLayout grid(&StatsGrid::columnsForWidth, 2.2, 24, &host);
    QList<QWidget*> cells;
    for (int i = 0; i < 4; ++i) {
        cells.append(new QWidget(&host));
        grid.addWidget(cells.last());
    }
    // At 1024 there are 4 columns, so all four cells share one row. Each cell is (1024 - 3*24) / 4
    // = 238 wide and about 238 / 2.2 ≈ 108 high.
    grid.setGeometry(QRect(0, 0, 1024, grid.heightForWidth(1024)));
    EXPECT_EQ(cells[3]->y(), cells[0]->y());
    EXPECT_NEAR(cells[0]->width() / double(cells[0]->height()), 2.2, 0.02);
    // At 1023 there are 2 columns. The third cell wraps to the second row, one cell height plus
    // the 24 spacing down from y = 0.
    grid.setGeometry(QRect(0, 0, 1023, grid.heightForWidth(1023)));
    EXPECT_EQ(cells[1]->y(), cells[0]->y());
    EXPECT_EQ(cells[2]->y(), cells[0]->height() + 24);
    // At 599 there is one column: four rows of int(599 / 2.2) = 272 plus three gaps, 4*272 + 3*24
    // = 1160. The truncation to int is part of the expected height.
    EXPECT_EQ(grid.heightForWidth(599), 4 * int(599 / 2.2) + 3 * 24);
}

// 1024 itself still stacks, so the switch to side by side happens strictly above 1024. A fresh
// MainContent is built per case so no earlier layout carries over.
TEST_F(HomeWidgets, ReportsCardsStackUpTo1024AndStandSideBySideAbove) {
    const struct {
        int width;
        bool sideBySide;
    } cases[] = {{1024, false}, {1025, true}, {700, false}, {1400, true}};
    for (const auto& c : cases) {
        MainContent home;
        home.resize(c.width, 2400);
        home.show();
        settle();
        EXPECT_EQ(home.reportsSideBySide(), c.sideBySide) << c.width;
        if (c.sideBySide) {
            EXPECT_EQ(home.reportsCard()->y(), home.insightsCard()->y());
            // Side by side, the reports card is about twice as wide as the insights card; a ratio
            // within 0.1 of 2.0 allows for rounding.
            EXPECT_NEAR(home.reportsCard()->width() / double(home.insightsCard()->width()), 2.0, 0.1);
        } else {
            EXPECT_GT(home.insightsCard()->y(), home.reportsCard()->y());
        }
    }
}

// The student section loads asynchronously, and with no profile it ends hidden. The gaps are then
// 32 below the banner and 64 below the quick actions, measured from each widget's bottom edge.
TEST_F(HomeWidgets, HomeWithoutStudentProfileKeepsBothGaps) {
    MainContent home;
    home.resize(1200, 2400);
    home.show();
    // Waiting for loading to finish first means the gaps are measured on the final layout, not the
    // loading state.
    ASSERT_TRUE(waitUntil([&] { return !home.studentSection()->isLoading(); }));
    settle();
    EXPECT_FALSE(home.studentSection()->isVisible());
    // The quick actions are found by object name; the ASSERT stops the test before a null pointer
    // is dereferenced.
    auto* actions = home.findChild<QWidget*>("quickActions");
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(home.statsGrid()->y() - (actions->y() + actions->height()), 64);
    EXPECT_EQ(actions->y() - (home.banner()->y() + home.banner()->height()), 32);
}

// Cards 2 and 3 and card 0's title and "+0%" change are checked right after construction, before
// any load finishes. Only cards 0 and 1 are checked again after loading.
TEST_F(HomeWidgets, StatsGridFallsBackToZerosAndFixedCards) {
    StatsGrid grid;
    const auto cards = grid.cards();
    ASSERT_EQ(cards.size(), 4);
    EXPECT_EQ(cards[0]->title(), "New Donors (Month)");
    EXPECT_EQ(cards[0]->change(), "+0%");
    EXPECT_EQ(cards[2]->value(), "3");
    EXPECT_FALSE(cards[2]->isPositive());
    EXPECT_EQ(cards[3]->value(), "125");
    // Without a backend the service answers zeros.
    ASSERT_TRUE(waitUntil([&] { return !grid.isLoading(); }));
    EXPECT_EQ(cards[0]->value(), "0");
    EXPECT_EQ(cards[1]->value(), "0");
}

TEST_F(HomeWidgets, StatCardsShowTheirMessages) {
    QWidget window;
    window.resize(1200, 800);
    auto* grid = new StatsGrid(&window);
    // The window has no layout, so the grid is given an explicit geometry to make its cards
    // clickable.
    grid->setGeometry(0, 0, 1200, 300);
    window.show();
    const struct {
        int card;
        const char* message;
    } cases[] = {{0, "Navigating to donors..."}, {2, "Inventory alerts coming soon"}, {3, "Team management coming soon"}};
    for (const auto& c : cases) {
        // Clearing before each click means currentText reflects only that card's message. Card 1
        // is not in the table.
        ui::MessageBarHost::of(&window)->clear();
        click(grid->cards()[c.card]);
        EXPECT_EQ(ui::MessageBarHost::of(&window)->currentText(), c.message);
    }
}

// tick() advances one step synchronously, so the test does not wait 5 s per slide. Six ticks walk
// 0002, 0006, 0007, 0008, 0012 and wrap back to 0001, the first image. Each tick starts the 800 ms
// slide, which is why isSliding() is true right after it.
TEST_F(HomeWidgets, CarouselRunsForwardEveryFiveSecondsAndWraps) {
    ui::Navigator nav;
    ui::Carousel* carousel = showBanner(nav);
    EXPECT_TRUE(carousel->isAutoPlaying());
    EXPECT_EQ(carousel->interval(), 5000);
    EXPECT_EQ(carousel->slideDuration(), 800);
    ASSERT_EQ(carousel->images().size(), 6);
    EXPECT_TRUE(carousel->images().first().endsWith("slider assets/0001.jpg"));

    const QStringList expected = {"0002", "0006", "0007", "0008", "0012", "0001"};
    for (const QString& name : expected) {
        carousel->tick();
        EXPECT_TRUE(carousel->isSliding());
        EXPECT_TRUE(carousel->images().at(carousel->currentIndex()).contains(name)) << name.toStdString();
    }
}

TEST_F(HomeWidgets, CarouselHoldsItsPictureWhileCovered) {
    ui::Navigator nav;
    ui::Carousel* carousel = showBanner(nav);

    // A pushed screen covers the banner: ticks are skipped, and the timer
    // stops until the banner is shown again.
    EXPECT_TRUE(carousel->isTimerRunning());
    // Pushing a page over the root stops the timer immediately. The explicit ticks that follow
    // must leave the index at 0.
    nav.push(new QWidget, "/store");
    EXPECT_FALSE(carousel->isTimerRunning());
    carousel->tick();
    carousel->tick();
    EXPECT_EQ(carousel->currentIndex(), 0);
    // Popping restarts the timer, and the next tick moves to index 1.
    nav.pop();
    EXPECT_TRUE(carousel->isTimerRunning());
    carousel->tick();
    EXPECT_EQ(carousel->currentIndex(), 1);

    // A minimised window stops it too, a slide included.
    nav.setWindowState(Qt::WindowMinimized);
    // The tick just before left an 800 ms slide in progress. Minimising both stops the timer and
    // ends that slide.
    EXPECT_FALSE(carousel->isTimerRunning());
    EXPECT_FALSE(carousel->isSliding());
    nav.setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(carousel->isTimerRunning());

    // So does a dialog.
    auto* dialog = new QDialog(&nav);
    // showDialog returns a task that finishes when the dialog closes. settle() lets the dialog
    // actually appear before the tick is tried.
    auto shown = ui::showDialog(dialog);
    settle();
    carousel->tick();
    EXPECT_EQ(carousel->currentIndex(), 1);
    ui::closeDialog(dialog);
    // runTask drives the dialog's task to completion, so the carousel sees the dialog gone before
    // the next tick, which moves to 2.
    runTask(std::move(shown));
    carousel->tick();
    EXPECT_EQ(carousel->currentIndex(), 2);
}

TEST_F(HomeWidgets, CarouselTimerDrivesPagesInRealTime) {
    ui::Carousel carousel;
    carousel.resize(400, 300);
    carousel.setImages({":/assets/slider assets/0001.jpg", ":/assets/slider assets/0002.jpg"});
    carousel.show();
    // Real timers here: a 40 ms interval and a 10 ms linear slide. With two images, waiting for
    // index 1 and then 0 proves it both advances and wraps.
    carousel.startAutoPlay(40, 10, QEasingCurve::Linear);
    ASSERT_TRUE(waitUntil([&] { return carousel.currentIndex() == 1; }, std::chrono::seconds(2)));
    ASSERT_TRUE(waitUntil([&] { return carousel.currentIndex() == 0; }, std::chrono::seconds(2)));
}

// The banner is 400 wide in every case, yet the panel follows the window's width. It is hidden at
// 700 and below, shown from 701.
TEST_F(HomeWidgets, BannerLogoPanelFollowsTheWindowWidth) {
    const struct {
        int window;
        bool shown;
    } cases[] = {{700, false}, {701, true}, {1200, true}, {500, false}};
    for (const auto& c : cases) {
        QWidget window;
        window.resize(c.window, 600);
        auto* banner = new ModernWelcomeBanner(&window);
        banner->setGeometry(0, 0, 400, 300);  // the page is narrower than the window
        window.show();
        settle();
        // isVisibleTo(banner) checks the panel's own visibility relative to the banner,
        // independent of whether the window is on screen.
        EXPECT_EQ(banner->logoPanel()->isVisibleTo(banner), c.shown) << c.window;
    }
}

TEST_F(HomeWidgets, BannerIgnoresPointerInput) {
    QWidget window;
    window.resize(1000, 600);
    auto* banner = new ModernWelcomeBanner(&window);
    banner->setGeometry(0, 0, 1000, 300);
    window.show();
    settle();
    // A press, drag and release across the banner from x 100 to 400 must neither change the slide
    // nor start a slide animation.
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(&window, QPoint(400, 100));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(400, 100));
    EXPECT_EQ(banner->carousel()->currentIndex(), 0);
    EXPECT_FALSE(banner->carousel()->isSliding());
    // The banner's figures stay on show after the drag.
    EXPECT_TRUE(showsText(banner, "24"));
    EXPECT_TRUE(showsText(banner, "1.2K"));
}

// Dashboard and Logout are always present; the other entries appear only for their features, in a
// fixed order.
TEST_F(HomeWidgets, RailEntriesFollowTheFlavour) {
    const struct {
        QList<Feature> features;
        QStringList labels;
    } cases[] = {
        {{}, {"Dashboard", "Logout"}},
        {{Feature::virtualLabs}, {"Dashboard", "Radezov Aziz", "Logout"}},
        {{Feature::socialFeed, Feature::virtualLabs, Feature::personalProfile},
         {"Dashboard", "Social Feed", "Radezov Aziz", "Profile", "Logout"}},
        {{Feature::personalProfile, Feature::donorManagement, Feature::inventory},
         {"Dashboard", "Donor Management", "Inventory", "Profile", "Logout"}},
    };
    for (const auto& c : cases) {
        installFlavour(c.features);
        QList<int> tapped;
        // The first argument is the selected entry index: 0 highlights Dashboard here, and 2
        // highlights the hub entry in the next test.
        AppDrawer rail(0, [&](int i) { tapped.append(i); }, [](QString) {});
        EXPECT_EQ(rail.entryLabels(), c.labels);
        // The last entry, Logout, is never clicked. The hub entry is skipped because a click
        // expands it instead of reporting a tap.
        for (int i = 0; i < c.labels.size() - 1; ++i) {
            if (c.labels[i] == "Radezov Aziz") continue;  // expanded: opens its sub-entries
            click(rail.entry(c.labels[i]));
        }
        QList<int> expected;
        // Expected taps are the positions of the clicked entries in the label list. In the third
        // case, labels 0 to 3 minus the hub at 2 give {0, 1, 3}.
        for (int i = 0; i < c.labels.size() - 1; ++i) {
            if (c.labels[i] != "Radezov Aziz") expected.append(i);
        }
        EXPECT_EQ(tapped, expected);
        // Only the entry at the selected index is highlighted; Logout is not.
        EXPECT_TRUE(rail.entry("Dashboard")->property("highlighted").toBool());
        EXPECT_FALSE(rail.entry("Logout")->property("highlighted").toBool());
    }
}

TEST_F(HomeWidgets, RailCollapsesAndHidesTheHubSubEntries) {
    QList<int> tapped;
    QStringList subs;
    // In the default flavour the hub entry sits at index 2, so it starts highlighted.
    AppDrawer rail(2, [&](int i) { tapped.append(i); }, [&](QString s) { subs.append(s); });
    rail.show();
    EXPECT_TRUE(rail.entry("Radezov Aziz")->property("highlighted").toBool());
    // Expanded, a click on the hub only opens its sub-entries. The tap callback stays empty, and
    // sub-entries report their route keys through the second callback.
    click(rail.entry("Radezov Aziz"));
    EXPECT_TRUE(rail.isVirtualLabsExpanded());
    EXPECT_TRUE(tapped.isEmpty());
    click(rail.entry("Leaderboard"));
    click(rail.entry("Social Forum"));
    EXPECT_EQ(subs, (QStringList{"leaderboard", "social_forum"}));

    // Collapsing also closes the hub's sub-list and switches every entry to its short, possibly
    // two-line, label.
    rail._toggleDrawer();
    EXPECT_FALSE(rail.isExpanded());
    EXPECT_FALSE(rail.isVirtualLabsExpanded());
    EXPECT_EQ(rail.entryLabels(), (QStringList{"DASH\nBRD", "SOCIAL", "R-AZIZ", "PROFILE", "LOG\nOUT"}));
    // The width change is animated, so the test waits up to 2 s for the collapsed width.
    ASSERT_TRUE(waitUntil([&] { return rail.width() == AppDrawer::kCollapsedWidth; }, std::chrono::seconds(2)));
    // Collapsed, the hub entry selects its page directly.
    click(rail.entry("R-AZIZ"));
    // Collapsed, the hub entry reports its index like any other entry, and its sub-entries do not
    // exist.
    EXPECT_EQ(tapped, QList<int>{2});
    EXPECT_EQ(rail.entry("Leaderboard"), nullptr);

    // Re-expanding does not reopen the sub-list, so sub-entries such as Courses are still absent.
    rail._toggleDrawer();
    ASSERT_TRUE(waitUntil([&] { return rail.width() == AppDrawer::kExpandedWidth; }, std::chrono::seconds(2)));
    EXPECT_FALSE(rail.isVirtualLabsExpanded());
    EXPECT_EQ(rail.entry("Courses"), nullptr);
}

TEST_F(HomeWidgets, SearchShowsOnlyTheAnswerToTheNewestText) {
    QWidget window;
    window.resize(1200, 800);
    window.show();
    ControlledSearch search;
    auto* dialog = new GlobalSearchWidget(&window);
    dialog->setSearchFunctionForTests(search.function());
    dialog->show();
    EXPECT_TRUE(showsText(dialog, "Start typing to search"));

    // Whitespace-only text sends no search and keeps the placeholder.
    dialog->searchController()->setText("   ");
    EXPECT_TRUE(search.calls.isEmpty());
    EXPECT_TRUE(showsText(dialog, "Start typing to search"));

    // Each text change sends a search immediately. Two changes give two recorded calls with no
    // wait in between.
    dialog->searchController()->setText("r");
    dialog->searchController()->setText("ro ");
    ASSERT_EQ(search.calls.size(), 2);
    EXPECT_EQ(search.calls[1]->text, "ro ");  // sent as typed, trailing blank included
    EXPECT_TRUE(dialog->isSearching());

    // The second call is answered first. Its results replace the searching state.
    search.answer(1, {hit("project", "Robot arm")});
    settle();
    EXPECT_FALSE(dialog->isSearching());
    EXPECT_TRUE(showsText(dialog, "Robot arm"));
    // The older, slower answer arrives last and is dropped.
    search.answer(0, {hit("report", "Rainfall")});
    settle();
    EXPECT_TRUE(showsText(dialog, "Robot arm"));
    EXPECT_FALSE(showsText(dialog, "Rainfall"));

    // After clearing, a late answer is not shown either.
    dialog->searchController()->setText("x");
    // Clearing the text leaves the third call pending. Its late answer must not replace the
    // placeholder, and clearing sends no further search.
    click(dialog->findChild<QToolButton*>("clearButton"));
    search.answer(2, {hit("donor", "Late donor")});
    settle();
    EXPECT_TRUE(dialog->searchController()->text().isEmpty());
    EXPECT_TRUE(showsText(dialog, "Start typing to search"));
    EXPECT_EQ(search.calls.size(), 3);
    // The dialog is deleted while `search` is still alive. Left to its parent, it would be
    // destroyed only with the window, after `search`, whose `this` its search function captures.
    delete dialog;
}

TEST_F(HomeWidgets, SearchCardsAndChoosingAHit) {
    QWidget window;
    window.resize(1200, 800);
    window.show();
    ControlledSearch search;
    auto* dialog = new GlobalSearchWidget(&window);
    dialog->setSearchFunctionForTests(search.function());
    QPointer<GlobalSearchWidget> alive(dialog);
    auto shown = ui::showDialog(dialog);

    dialog->searchController()->setText("a");
    search.answer(0, {hit("donor", "Acme Trust", "", QStringList{"a", "b", "c", "d", "e"}),
                      hit("event", "Open day", "Come along"), hit("project", "Kite")});
    settle();
    // Only one hit carries tags, so its five tags yield three chips.
    EXPECT_EQ(dialog->findChildren<QWidget*>("tagChip").size(), 3);
    // The empty description and the default one show no description widget; only "Come along"
    // does.
    EXPECT_EQ(dialog->findChildren<QWidget*>("resultDescription").size(), 1);
    const auto badges = dialog->findChildren<QLabel*>("typeBadge");
    QStringList badgeTexts;
    for (QLabel* b : badges) badgeTexts.append(b->text());
    EXPECT_EQ(badgeTexts, (QStringList{"DONOR", "EVENT", "PROJECT"}));
    // A lower-case type maps to its colour. The capitalised "Project" comes out grey.
    EXPECT_EQ(GlobalSearchWidget::_getColorForContentType("donor"), ui::Colors::green());
    EXPECT_EQ(GlobalSearchWidget::_getColorForContentType("Project"), ui::Colors::grey());
    EXPECT_EQ(GlobalSearchWidget::_getIconForContentType("event"), "search");

    // An unknown type closes the dialog without a message.
    auto cards = dialog->findChildren<QWidget*>("resultCard");
    // The cards follow the answer's order, so cards[1] is the event hit.
    ASSERT_EQ(cards.size(), 3);
    // The click closes the dialog, so runTask can finish the task returned by showDialog.
    click(cards[1]);
    runTask(std::move(shown));
    EXPECT_TRUE(ui::MessageBarHost::of(&window)->currentText().isEmpty());

    // A donor hit closes the dialog and names it.
    auto* second = new GlobalSearchWidget(&window);
    // A fresh controller is used, so the second dialog's first call is again index 0.
    ControlledSearch search2;
    second->setSearchFunctionForTests(search2.function());
    auto shown2 = ui::showDialog(second);
    second->searchController()->setText("a");
    search2.answer(0, {hit("donor", "Acme Trust")});
    settle();
    click(second->findChildren<QWidget*>("resultCard").first());
    runTask(std::move(shown2));
    // A donor hit's message is read after the dialog's task completes.
    EXPECT_EQ(ui::MessageBarHost::of(&window)->currentText(), "Navigating to donor: Acme Trust");
}

// The quick actions row is the navigator's root, so its messages go to the navigator's message bar
// host.
TEST_F(HomeWidgets, QuickActionMessagesAndProjectFormResult) {
    ui::Navigator nav;
    nav.resize(1200, 800);
    auto* row = new QuickActionsRow;
    nav.setRootBuilder([row] { return row; });
    nav.show();
    settle();
    auto* bars = ui::MessageBarHost::of(&nav);
    click(byAccessibleName(row, "Export Data"));
    EXPECT_EQ(bars->currentText(), "Export feature coming soon!");
    bars->clear();
    click(byAccessibleName(row, "Alerts"));
    EXPECT_EQ(bars->currentText(), "No new alerts");
    bars->clear();

    // The form closes with true: the home page confirms.
    click(byAccessibleName(row, "New Project"));
    // New Project pushes the form over the root, making the depth 2.
    ASSERT_EQ(nav.depth(), 2);
    // pop(true) hands true back to the row as the form's result.
    nav.pop(true);
    // The confirmation arrives only after the popped result reaches the row, so the test waits for
    // it.
    ASSERT_TRUE(waitUntil([&] { return !bars->currentText().isEmpty(); }));
    EXPECT_EQ(bars->currentText(), "Project created! Refreshing...");
    bars->clear();

    // Left without saving: nothing is shown.
    click(byAccessibleName(row, "New Project"));
    // A pop with no value leaves the row without a result, and it shows no message.
    nav.pop();
    settle();
    EXPECT_TRUE(bars->currentText().isEmpty());
}
