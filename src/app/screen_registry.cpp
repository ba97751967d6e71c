/*
 * Fills the ScreenDirectory's builder slots and the social feed's tab slots with lambdas that
 * construct each feature's screen, so code that knows only the directory can open those screens
 * without depending on the features. Every call of a builder constructs a new widget; builders
 * that need data take the model by const reference and pass it to the screen's constructor. The
 * map view's tile address template is also set here from the application settings. Each assignment
 * replaces whatever the slot held before, so a later call installs the same builders again.
 */
#include "app/screen_registry.h"

#include "core/screens/makerspace_products/maker_space_screen.h"
#include "core/widgets/cart/cart_icon_widget.h"
#include "core/widgets/checkout/cart_screen.h"
#include "core/widgets/projects/create_project_screen.h"
#include "core/widgets/projects/project_details_screen.h"
#include "core/widgets/screen_directory.h"
#include "features/donor_management/donor_management_screen.h"
#include "features/edtech_hub/authoring/add_course_screen.h"
#include "features/edtech_hub/authoring/edit_course_screen.h"
#include "features/edtech_hub/course_detail/course_detail_screen.h"
#include "features/edtech_hub/hub/edtech_hub_screen.h"
#include "features/hr_payroll/hr_payroll_landing_screen.h"
#include "features/monetization/monetization_dashboard.h"
#include "features/monitoring_evaluation/monitoring_evaluation_screen.h"
#include "features/profile/profile_screen.h"
#include "features/social_feed/chat/chat_list_screen.h"
#include "features/social_feed/chat/discover_tab.h"
#include "features/social_feed/feed/social_feed_screen.h"
#include "features/social_feed/profile/social_profile_screen.h"
#include "flavour/app_settings.h"
#include "platform/map/map_view.h"

void installScreens() {
    // One shared directory: these assignments change what every later lookup through it builds.
    ScreenDirectory& screens = ScreenDirectory::instance();
    screens.edtechHub = [](EdTechScreen initialScreen) -> QWidget* { return new EdtechHubScreen(initialScreen); };
    screens.donorManagement = []() -> QWidget* { return new DonorManagementScreen; };
    screens.monitoringAndEvaluation = []() -> QWidget* { return new MonitoringAndEvaluationScreen; };
    screens.profile = []() -> QWidget* { return new ProfileScreen; };
    screens.socialFeed = []() -> QWidget* { return new SocialFeedScreen; };
    // The feed's tabs are held in a registry of their own on SocialFeedScreen, not in the
    // directory.
    SocialFeedScreen::tabs().discover = []() -> QWidget* { return new DiscoverTabContent; };
    SocialFeedScreen::tabs().chat = []() -> QWidget* { return new ChatListScreen; };
    SocialFeedScreen::tabs().profile = []() -> QWidget* { return new SocialProfileScreen; };
    screens.makerSpace = []() -> QWidget* { return new MakerSpaceScreen; };
    screens.cartIcon = []() -> QWidget* { return new CartIconWidget; };
    screens.cart = []() -> QWidget* { return new CartScreen; };
    screens.createProject = []() -> QWidget* { return new CreateProjectScreen; };
    screens.projectDetails = [](const ProjectModel& project) -> QWidget* { return new ProjectDetailsScreen(project); };
    screens.courseDetail = [](const CourseModel& course) -> QWidget* { return new CourseDetailScreen(course); };
    screens.addCourse = []() -> QWidget* { return new authoring::AddCourseScreen; };
    screens.editCourse = [](const CourseModel& course) -> QWidget* { return new authoring::EditCourseScreen(course); };
    screens.monetizationDashboard = []() -> QWidget* { return new MonetizationDashboard; };
    screens.hrPayrollLanding = []() -> QWidget* { return new HrPayrollLandingScreen; };
    // The setting is read once, here, so a later change to it has no effect until installScreens
    // runs again.
    map::MapView::setTileUrlTemplate(AppSettings::value(Setting::mapTileUrlTemplate));
}
