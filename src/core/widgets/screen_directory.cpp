/*
 * Holds the one ScreenDirectory for the process. It is a function-local static, filled from
 * defaults() on first use, whose builders each return a new PlaceholderPage titled after its
 * screen. Code may later overwrite any builder through instance(), and resetForTests reassigns the
 * whole set. The file also maps EdTechScreen values to their hub titles and to their
 * "EdTechScreen.name" text.
 */
#include "core/widgets/screen_directory.h"

#include "core/widgets/placeholder_page.h"
#include "platform/ui/fonts.h"
#include "platform/ui/navigator.h"

#include <QToolButton>

namespace {

ScreenDirectory defaults() {
    ScreenDirectory d;
    d.edtechHub = [](EdTechScreen initial) -> QWidget* {
        auto* page = new PlaceholderPage(edTechScreenTitle(initial), false);
        // The requested tab is kept as the int property initialScreen so it can be read back from
        // the page; for example, leaderboard gives 2.
        page->setProperty("initialScreen", int(initial));
        return page;
    };
    d.socialFeed = [] { return new PlaceholderPage(QStringLiteral("Social Feed"), false); };
    d.makerSpace = [] { return new PlaceholderPage(QStringLiteral("MakerSpace Store"), true); };
    d.cart = [] { return new PlaceholderPage(QStringLiteral("Cart"), true); };
    // Each click pushes a new Cart placeholder onto the Navigator found from the button, and does
    // nothing when none is found. It builds the page itself rather than calling d.cart, so
    // replacing cart does not change what this icon opens.
    d.cartIcon = []() -> QWidget* {
        auto* button = new QToolButton;
        button->setObjectName(QStringLiteral("appBarAction"));
        button->setIcon(ui::materialIcon(QStringLiteral("shopping_cart")));
        button->setToolTip(QStringLiteral("Cart"));
        QObject::connect(button, &QToolButton::clicked, button, [button] {
            if (auto* nav = ui::Navigator::of(button)) nav->push(new PlaceholderPage(QStringLiteral("Cart"), true));
        });
        return button;
    };
    d.createProject = [] { return new PlaceholderPage(QStringLiteral("Create New Project"), true); };
    d.projectDetails = [](const ProjectModel& project) -> QWidget* {
        auto* page = new PlaceholderPage(QStringLiteral("Project Details"), true);
        // Only the project's id is kept on the placeholder.
        page->setProperty("projectId", project.id);
        return page;
    };
    d.hrPayrollLanding = [] { return new PlaceholderPage(QStringLiteral("HR & Payroll"), false); };
    d.donorManagement = [] { return new PlaceholderPage(QStringLiteral("Donor Management"), false); };
    d.monitoringAndEvaluation = [] { return new PlaceholderPage(QStringLiteral("Monitoring & Evaluation"), false); };
    d.inventory = [] { return new PlaceholderPage(QStringLiteral("Inventory Page"), false); };
    d.profile = [] { return new PlaceholderPage(QStringLiteral("Profile"), false); };
    d.monetizationDashboard = [] { return new PlaceholderPage(QStringLiteral("Monetization"), true); };
    d.courseDetail = [](const CourseModel&) -> QWidget* { return new PlaceholderPage(QStringLiteral("Course Details"), true); };
    d.addCourse = [] { return new PlaceholderPage(QStringLiteral("Add Course"), true); };
    d.editCourse = [](const CourseModel&) -> QWidget* { return new PlaceholderPage(QStringLiteral("Edit Course"), true); };
    return d;
}

} // namespace

ScreenDirectory& ScreenDirectory::instance() {
    // The directory is built once, on first call, and returned by reference, so assignments to its
    // builders last for the whole process.
    static ScreenDirectory directory = defaults();
    return directory;
}

// Every builder is replaced, including any that the composition root installed.
void ScreenDirectory::resetForTests() { instance() = defaults(); }

QString edTechScreenTitle(EdTechScreen screen) {
    switch (screen) {
    case EdTechScreen::courses: return QStringLiteral("Courses");
    case EdTechScreen::socialForum: return QStringLiteral("Social Forum");
    case EdTechScreen::leaderboard: return QStringLiteral("Leaderboard");
    }
    // Reached only for a value outside the three enumerators, such as a cast int, which gives
    // empty text.
    return {};
}

QString toString(EdTechScreen screen) {
    switch (screen) {
    case EdTechScreen::courses: return QStringLiteral("EdTechScreen.courses");
    case EdTechScreen::socialForum: return QStringLiteral("EdTechScreen.socialForum");
    case EdTechScreen::leaderboard: return QStringLiteral("EdTechScreen.leaderboard");
    }
    return {};
}
