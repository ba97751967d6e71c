#include "app/screen_registry.h"

#include "core/screens/makerspace_products/maker_space_screen.h"
#include "core/widgets/cart_icon_widget.h"
#include "core/widgets/checkout/cart_screen.h"
#include "core/widgets/create_project_screen.h"
#include "core/widgets/project_details_screen.h"
#include "core/widgets/screen_directory.h"
#include "features/donor_management/donor_management_screen.h"
#include "features/edtech_hub/hub/edtech_hub_screen.h"
#include "features/monetization/monetization_dashboard.h"
#include "features/monitoring_evaluation/monitoring_evaluation_screen.h"
#include "features/profile/profile_screen.h"

void installScreens() {
    ScreenDirectory& screens = ScreenDirectory::instance();
    screens.edtechHub = [](EdTechScreen initialScreen) -> QWidget* { return new EdtechHubScreen(initialScreen); };
    screens.donorManagement = []() -> QWidget* { return new DonorManagementScreen; };
    screens.monitoringAndEvaluation = []() -> QWidget* { return new MonitoringAndEvaluationScreen; };
    screens.profile = []() -> QWidget* { return new ProfileScreen; };
    screens.makerSpace = []() -> QWidget* { return new MakerSpaceScreen; };
    screens.cartIcon = []() -> QWidget* { return new CartIconWidget; };
    screens.cart = []() -> QWidget* { return new CartScreen; };
    screens.createProject = []() -> QWidget* { return new CreateProjectScreen; };
    screens.projectDetails = [](const ProjectModel& project) -> QWidget* { return new ProjectDetailsScreen(project); };
    screens.monetizationDashboard = []() -> QWidget* { return new MonetizationDashboard; };
}
