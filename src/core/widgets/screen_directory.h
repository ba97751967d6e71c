#pragma once
// Builders of the screens that one module opens but another owns (the
// ed-tech hub, the social feed, the store and cart, the project form and
// details, the HR landing, the organisation pages and the personal profile).
// Every builder starts as a titled placeholder page; the composition root
// (`installScreens` in src/app) replaces them with the feature modules'
// screens, so core never includes a feature. Tests may swap a builder.

#include "core/widgets/projects/project_model.h"

#include <QString>

#include <functional>

class QWidget;
// The ed-tech course record (features/edtech_hub/models/course_model.h);
// only named here, so core includes no feature.
struct CourseModel;

// The tabs of the ed-tech hub, in order.
enum class EdTechScreen { courses, socialForum, leaderboard };

struct ScreenDirectory {
    std::function<QWidget*(EdTechScreen initialScreen)> edtechHub;
    std::function<QWidget*()> socialFeed;
    std::function<QWidget*()> makerSpace;
    std::function<QWidget*()> cartIcon;
    std::function<QWidget*()> cart;
    std::function<QWidget*()> createProject;
    std::function<QWidget*(const ProjectModel& project)> projectDetails;
    std::function<QWidget*()> hrPayrollLanding;
    std::function<QWidget*()> donorManagement;
    std::function<QWidget*()> monitoringAndEvaluation;
    std::function<QWidget*()> inventory;
    std::function<QWidget*()> profile;
    // The creator's earnings page, pushed by the social profile's "Earnings".
    std::function<QWidget*()> monetizationDashboard;
    // The course tooling the social profile's course studio opens.
    std::function<QWidget*(const CourseModel& course)> courseDetail;
    std::function<QWidget*()> addCourse;
    std::function<QWidget*(const CourseModel& course)> editCourse;

    static ScreenDirectory& instance();
    // Puts every builder back to its placeholder (tests only).
    static void resetForTests();
};

// The title of a hub tab as the hub's app bar shows it.
QString edTechScreenTitle(EdTechScreen screen);
// The text form of a tab: "EdTechScreen." followed by its name.
QString toString(EdTechScreen screen);
