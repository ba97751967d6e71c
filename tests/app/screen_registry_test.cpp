/*
 * Checks that installScreens swaps each ScreenDirectory factory from a placeholder to its feature
 * screen. Before installation profile() yields a PlaceholderPage; after it, each factory's widget
 * is cast to the class expected. Every widget is owned by a unique_ptr within the test. The
 * directory is reset at both ends, so this installation does not carry over into other tests.
 */
#include "app/screen_registry.h"
#include "core/widgets/placeholder_page.h"
#include "core/widgets/projects/create_project_screen.h"
#include "core/widgets/projects/project_details_screen.h"
#include "core/widgets/screen_directory.h"
#include "features/donor_management/donor_management_screen.h"
#include "features/hr_payroll/hr_payroll_landing_screen.h"
#include "features/monetization/monetization_dashboard.h"
#include "features/monitoring_evaluation/monitoring_evaluation_screen.h"
#include "features/profile/profile_screen.h"
#include "features/social_feed/chat/chat_list_screen.h"
#include "features/social_feed/chat/discover_tab.h"
#include "features/social_feed/feed/social_feed_screen.h"
#include "features/social_feed/profile/social_profile_screen.h"

#include <gtest/gtest.h>

#include <memory>

// The dashboard reaches the feature modules only through the directory:
// before the composition root runs it builds placeholders, after it the
// real screens.
TEST(ScreenRegistry, ReplacesThePlaceholdersWithTheFeatureScreens) {
    // Starts from the placeholder state whatever an earlier test installed.
    ScreenDirectory::resetForTests();
    {
        // Scoped so the placeholder is destroyed before installScreens runs.
        const std::unique_ptr<QWidget> profile(ScreenDirectory::instance().profile());
        EXPECT_NE(qobject_cast<PlaceholderPage*>(profile.get()), nullptr);
    }
    installScreens();
    const std::unique_ptr<QWidget> donors(ScreenDirectory::instance().donorManagement());
    const std::unique_ptr<QWidget> monitoring(ScreenDirectory::instance().monitoringAndEvaluation());
    const std::unique_ptr<QWidget> profile(ScreenDirectory::instance().profile());
    EXPECT_NE(qobject_cast<DonorManagementScreen*>(donors.get()), nullptr);
    EXPECT_NE(qobject_cast<MonitoringAndEvaluationScreen*>(monitoring.get()), nullptr);
    EXPECT_NE(qobject_cast<ProfileScreen*>(profile.get()), nullptr);
    const std::unique_ptr<QWidget> form(ScreenDirectory::instance().createProject());
    EXPECT_NE(qobject_cast<CreateProjectScreen*>(form.get()), nullptr);
    // projectDetails takes a project; the id p-1 checks that the screen keeps the project it was
    // given.
    ProjectModel project;
    project.id = QStringLiteral("p-1");
    const std::unique_ptr<QWidget> details(ScreenDirectory::instance().projectDetails(project));
    auto* page = qobject_cast<ProjectDetailsScreen*>(details.get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->project().id, "p-1");
    const std::unique_ptr<QWidget> hr(ScreenDirectory::instance().hrPayrollLanding());
    EXPECT_NE(qobject_cast<HrPayrollLandingScreen*>(hr.get()), nullptr);
    const std::unique_ptr<QWidget> earnings(ScreenDirectory::instance().monetizationDashboard());
    EXPECT_NE(qobject_cast<MonetizationDashboard*>(earnings.get()), nullptr);
    // The social page: the feed first, then the three pages the root installs.
    const std::unique_ptr<QWidget> social(ScreenDirectory::instance().socialFeed());
    auto* shell = qobject_cast<SocialFeedScreen*>(social.get());
    ASSERT_NE(shell, nullptr);
    // Tabs 1 to 3 are cast; tab 0, the feed, is not.
    EXPECT_NE(qobject_cast<DiscoverTabContent*>(shell->tab(1)), nullptr);
    EXPECT_NE(qobject_cast<ChatListScreen*>(shell->tab(2)), nullptr);
    EXPECT_NE(qobject_cast<SocialProfileScreen*>(shell->tab(3)), nullptr);
    // A new shell starts on tab 0, and after selectTab(3) selectedTab must report 3.
    EXPECT_EQ(shell->selectedTab(), 0);
    shell->selectTab(3);
    EXPECT_EQ(shell->selectedTab(), 3);
    // Returns the directory to placeholders for the tests that follow.
    ScreenDirectory::resetForTests();
}
