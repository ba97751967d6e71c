// The project form, the project page and the donation dialog on a real X
// display with the application theme, at a wide and a narrow width. Set
// TALLOWYN_SCREENSHOT_DIR to keep the pictures.
#include "core/widgets/projects/create_project_screen.h"
#include "core/widgets/projects/project_details_screen.h"
#include "flavour/flavor_config.h"
#include "platform/ui/fonts.h"
#include "project_screens_fixture.h"
#include "support/screenshot.h"

#include <QDir>
#include <QImage>
#include <QPointer>
#include <QScrollArea>

using namespace project_testing;
using testing_support::saveScreenshot;

namespace {

// Loads the bundled fonts and applies the theme to the whole application after the base setup, so
// the pictures look like the running application rather than plain Qt widgets.
class ProjectScreenshots : public ProjectScreensTest {
protected:
    void SetUp() override {
        ProjectScreensTest::SetUp();
        ui::loadBundledFonts();
        FlavorConfig::instance().theme->applyTo(*qApp);
    }
};

// Every optional field is filled, so all sections, skill badges and detail rows, Location
// included, appear in the picture; the status is on-hold, which the badge test paints orange.
ProjectModel demoProject() {
    ProjectModel p;
    p.id = QStringLiteral("22222222-0000-0000-0000-000000000001");
    p.createdAt = p.updatedAt = QDateTime::currentDateTimeUtc();
    p.projectName = QStringLiteral("Solar Phone Charger");
    p.projectDescription = QStringLiteral(
        "A solar charging station for a village kiosk, built by students from recycled panels and a small "
        "charge controller. It keeps ten phones charged through the evening.");
    p.projectCategory = QStringLiteral("Renewable Energy");
    p.difficultyLevel = QStringLiteral("Intermediate");
    p.estimatedDurationWeeks = 8;
    p.currentFunding = 250;
    p.fundingGoal = 500;
    p.projectStatus = QStringLiteral("on-hold");
    p.learningOutcomes = QStringList{"Size a solar panel for a load", "Solder a charge controller"};
    p.skillsRequired = QStringList{"Soldering", "Basic electronics", "Measuring with a multimeter"};
    p.donorCount = 12;
    p.viewsCount = 340;
    p.location = QStringLiteral("Nakuru, Kenya");
    return p;
}

} // namespace

// At each width, fills the form, adds two components and three tools through their dialogs, and
// captures the full form; it then enters numbers that are out of bounds and captures the form
// again with its errors.
TEST_F(ProjectScreenshots, CreateProjectForm) {
    for (int width : {1400, 480}) {
        openWindow(width, 1000);
        auto* screen = new CreateProjectScreen;
        push(screen);
        type(screen, "Project Name", "Gesture Controlled Robot Car");
        type(screen, "Project Description", "A robot car steered by hand gestures read from an accelerometer.");
        // The dialog that `button` opens, once it is on screen and has the
        // keyboard: its window is mapped and activated by the X server after
        // show() returns, and typing or clicking before that races the focus
        // moving into it.
        const auto openDialog = [&](const char* button) -> QPointer<QDialog> {
            press(screen, button);
            QDialog* dialog = nullptr;
            // The active modal is the dialog the button opened; an empty pointer makes the
            // caller's ASSERT fail.
            if (!waitUntil([&] { return (dialog = ui::activeModal()) != nullptr; })) return nullptr;
            if (!QTest::qWaitForWindowActive(dialog)) return nullptr;
            return dialog;
        };
        // "Add" closes `dialog` and leaves no other open.
        const auto add = [&](QPointer<QDialog> dialog) {
            press(dialog, "Add");
            return waitUntil([&] { return !dialog || !dialog->isVisible(); }) && ui::activeModal() == nullptr;
        };
        // Each tuple gives a component's name, quantity and cost as the text typed into its
        // fields.
        for (const auto& [name, quantity, cost] : {std::tuple{"Servo", "4", "12.5"}, std::tuple{"Arduino Uno", "1", "24"}}) {
            QPointer<QDialog> dialog = openDialog("Add Component");
            ASSERT_TRUE(dialog);
            type(dialog, "Component Name", name);
            type(dialog, "Quantity", quantity);
            type(dialog, "Estimated Cost ($)", cost);
            // Only the narrow width's second component dialog is captured, filled in and before
            // Add.
            if (width == 480 && QString(name) == "Arduino Uno") saveScreenshot(dialog, "create-project-component-480.png");
            ASSERT_TRUE(add(dialog)) << name;
        }
        for (const char* tool : {"Soldering iron", "Multimeter", "3D printer"}) {
            QPointer<QDialog> dialog = openDialog("Add Tool");
            ASSERT_TRUE(dialog);
            type(dialog, "Tool", tool);
            // Confirms every keystroke reached the Tool field before Add is pressed.
            ASSERT_EQ(testing_support::byAccessibleName<QLineEdit>(dialog, "Tool")->text(), tool);
            ASSERT_TRUE(add(dialog)) << tool;
        }
        auto* scroll = screen->findChild<QScrollArea*>("createProjectScroll");
        // Grows the window to the scroll content's preferred height plus a margin, so the whole
        // form fits in one picture without scrolling.
        window->resize(width, scroll->widget()->sizeHint().height() + 80);
        testing_support::settle();
        saveScreenshot(window.get(), QStringLiteral("create-project-%1.png").arg(width));
        // Numbers out of bounds: each field says so.
        type(screen, "Duration (weeks)", "abc");
        type(screen, "Required Budget ($)", "-5");
        type(screen, "Funding Goal ($)", "0");
        press(screen, "Create Project");
        testing_support::settle();
        // Measuring again because the error texts make the form taller.
        window->resize(width, scroll->widget()->sizeHint().height() + 80);
        testing_support::settle();
        saveScreenshot(window.get(), QStringLiteral("create-project-errors-%1.png").arg(width));
        // Clears the bars so nothing carries over to the next width.
        bars()->clear();
    }
}

// Captures the whole project page at each width, then opens the donation dialog at a height of
// 1000, picks the $25 preset, types a message and captures the dialog.
TEST_F(ProjectScreenshots, ProjectPageAndDonationDialog) {
    for (int width : {1400, 480}) {
        openWindow(width, 1000);
        auto* screen = new ProjectDetailsScreen(demoProject());
        push(screen);
        auto* scroll = screen->findChild<QScrollArea*>("projectDetailsScroll");
        window->resize(width, scroll->widget()->sizeHint().height() + 80);
        testing_support::settle();
        saveScreenshot(window.get(), QStringLiteral("project-details-%1.png").arg(width));
        // Back to the normal height so the dialog opens in a window of ordinary size.
        window->resize(width, 1000);
        press(screen, "Support This Project");
        ASSERT_TRUE(waitUntil([&] { return screen->donationDialog() != nullptr; }));
        QDialog* dialog = screen->donationDialog();
        press(dialog, "$25");
        type(dialog, "Message (Optional)", "Good luck with the build!");
        testing_support::settle();
        saveScreenshot(dialog, QStringLiteral("donation-dialog-%1.png").arg(width));
        // Cancel closes the dialog before the next width's window replaces this one.
        press(dialog, "Cancel");
    }
}
