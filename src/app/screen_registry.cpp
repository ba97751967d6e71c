#include "app/screen_registry.h"

#include "core/widgets/screen_directory.h"
#include "features/donor_management/donor_management_screen.h"
#include "features/monitoring_evaluation/monitoring_evaluation_screen.h"
#include "features/profile/profile_screen.h"
#include "features/social_feed/feed/social_feed_screen.h"

void installScreens() {
    ScreenDirectory& screens = ScreenDirectory::instance();
    screens.donorManagement = []() -> QWidget* { return new DonorManagementScreen; };
    screens.monitoringAndEvaluation = []() -> QWidget* { return new MonitoringAndEvaluationScreen; };
    screens.profile = []() -> QWidget* { return new ProfileScreen; };
    screens.socialFeed = []() -> QWidget* { return new SocialFeedScreen; };
}
