// The project form as a member uses it: validation, what reaches the
// backend's `projects` row, the list dialogs and chips, and how the screen
// closes.
#include "core/widgets/home/main_content.h"
#include "core/widgets/projects/create_project_screen.h"
#include "core/widgets/projects/project_form_kit.h"
#include "project_screens_fixture.h"

#include <QComboBox>
#include <QJsonArray>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>

using namespace project_testing;
using testing_support::showsText;

namespace {

// Fixture that pushes a fresh CreateProjectScreen on the shared navigator. It reads the newest
// stored row and drives the list dialogs.
class CreateProjectTest : public ProjectScreensTest {
protected:
    // push() returns the shared record that is filled when the screen is popped. Tests read
    // result->done and result->value from it.
    CreateProjectScreen* open(int width = 900, int height = 1000) {
        openWindow(width, height);
        screen = new CreateProjectScreen;
        result = push(screen);
        return screen;
    }
    // Presses Create Project and waits until submitting ends, or until the screen is gone after a
    // successful create.
    void submit() {
        press(screen, QStringLiteral("Create Project"));
        // `screen` is a QPointer, so it reads null once a successful create has closed and deleted
        // the screen.
        ASSERT_TRUE(waitUntil([&] { return !screen || !screen->isSubmitting(); }));
        testing_support::settle();
    }
    // The two fields the form requires; defaults let tests that don't care about them pass
    // validation.
    void fillRequired(const QString& name = QStringLiteral("Solar Lamp"),
                      const QString& description = QStringLiteral("A lamp for evening study")) {
        type(screen, QStringLiteral("Project Name"), name);
        type(screen, QStringLiteral("Project Description"), description);
    }
    // Postgres row_to_json gives the newest row keyed by column name, so assertions use column
    // names and see nulls as JSON null.
    static QJsonObject stored() {
        return row(QStringLiteral("select row_to_json(p)::text from public.projects p order by created_at desc limit 1"));
    }
    // Texts of the chips on the form, in order.
    QStringList chips() const {
        QStringList out;
        for (auto* label : screen->findChildren<QLabel*>(QStringLiteral("chipLabel")))
            if (label->isVisibleTo(screen)) out.append(label->text());
        return out;
    }
    // Opens a list dialog with the button `opener` and returns it.
    QDialog* openDialog(const QString& opener) {
        press(screen, opener);
        // EXPECT rather than ASSERT, since the helper returns a value; a null is returned when no
        // modal opened, and callers assert on it.
        EXPECT_TRUE(waitUntil([] { return ui::activeModal() != nullptr; }));
        return ui::activeModal();
    }
    // Waiting for the modal to close makes a refused entry fail here, so a passing addTool means
    // the tool was accepted.
    void addTool(const QString& text) {
        QDialog* dialog = openDialog(QStringLiteral("Add Tool"));
        ASSERT_NE(dialog, nullptr);
        type(dialog, QStringLiteral("Tool"), text);
        press(dialog, QStringLiteral("Add"));
        ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));
    }

    // Nulls itself when the screen is deleted after a successful create.
    QPointer<CreateProjectScreen> screen;
    std::shared_ptr<PopResult> result;
};

} // namespace

// No error text shows before the first submit. The second submit shows the name error cleared once
// a name is typed, while the description error stays.
TEST_F(CreateProjectTest, EmptyNameAndDescriptionShowTheirMessagesAndSendNothing) {
    open();
    EXPECT_FALSE(showsText(screen, "Please enter a project name"));
    submit();
    EXPECT_TRUE(showsText(screen, "Please enter a project name"));
    EXPECT_TRUE(showsText(screen, "Please enter a description"));
    type(screen, "Project Name", "Robot Arm");
    submit();
    EXPECT_FALSE(showsText(screen, "Please enter a project name"));
    EXPECT_TRUE(showsText(screen, "Please enter a description"));
    // Failed validation sends nothing, shows no bar and does not pop the screen.
    EXPECT_EQ(count("projects"), 0);
    EXPECT_EQ(bars()->currentText(), QString());
    EXPECT_FALSE(result->done);
}

TEST_F(CreateProjectTest, NumbersAreEmptyOrSane) {
    // Empty amounts are 0 and an empty duration is none; anything typed must
    // be a number within bounds, or its field says so and nothing is sent.
    // Text fields are trimmed and blank ones are sent as null.
    const QString budgetError = "Please enter a budget from $0 to $1,000,000,000";
    // Budget accepts 0 to 1e9, and goal above 0 up to 1e9. Duration takes whole weeks from 1 to
    // 520.
    const QString goalError = "Please enter a goal above $0, up to $1,000,000,000";
    const QString weeksError = "Please enter a duration of 1 to 520 weeks";
    // Refused cases include non-numbers, nan and inf, overflow ("1e999"), a thousands comma, a
    // fraction of a week and values just past each bound. Accepted cases show trimming: " 250.75 "
    // becomes 250.75, " Nakuru " becomes "Nakuru", and blank amounts are stored as 0.
    const struct {
        const char* name;
        const char* budget;
        const char* goal;
        const char* duration;
        const char* location;
        QStringList errors;  // empty: stored as below
        QJsonValue budgetSent, goalSent, durationSent, nameSent, locationSent;
    } cases[] = {
        {"Water Pump", "abc", "nan", "8.5", "  ", {budgetError, goalError, weeksError}},
        {"Rover", "1e999", "0", "0", "", {budgetError, goalError, weeksError}},
        {"Rover", "-5", "-1e999", "twelve", "", {budgetError, goalError, weeksError}},
        {"Rover", "1000000000.01", "99999999999999999999999", "521", "", {budgetError, goalError, weeksError}},
        {"Rover", "1,500", "inf", "-2", "", {budgetError, goalError, weeksError}},
        {"  Rover  ", "", "", "", " Nakuru ", {}, 0, 0, QJsonValue(), "Rover", "Nakuru"},
        {"Drone", "1500", " 250.75 ", " 8 ", "Kisumu", {}, 1500, 250.75, 8, "Drone", "Kisumu"},
        {"Kite", "0", "1000000000", "520", "", {}, 0, 1000000000, 520, "Kite", QJsonValue()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.budget) + " | " + c.goal + " | " + c.duration);
        // The table is emptied per case, so count() and stored() see only this case's row.
        backend().sql("delete from public.projects");
        open();
        fillRequired(c.name);
        type(screen, "Required Budget ($)", c.budget);
        type(screen, "Funding Goal ($)", c.goal);
        type(screen, "Duration (weeks)", c.duration);
        type(screen, "Location", c.location);
        submit();
        if (!c.errors.isEmpty()) {
            for (const QString& error : c.errors) EXPECT_TRUE(showsText(screen, error)) << error.toStdString();
            EXPECT_EQ(count("projects"), 0);
            EXPECT_FALSE(result->done);
            continue;
        }
        // A valid submit closes the screen. Waiting for the result ensures the row is stored
        // before it is read.
        ASSERT_TRUE(waitUntil([&] { return result->done; }));
        const QJsonObject p = stored();
        EXPECT_EQ(p.value("project_name"), c.nameSent);
        // Amounts are compared as doubles, so integral and fractional JSON numbers compare on
        // value.
        EXPECT_EQ(p.value("required_budget").toDouble(), c.budgetSent.toDouble());
        EXPECT_EQ(p.value("funding_goal").toDouble(), c.goalSent.toDouble());
        // The duration is compared as a JSON value, so a null duration must really be stored as
        // null.
        EXPECT_EQ(p.value("estimated_duration_weeks"), c.durationSent);
        EXPECT_EQ(p.value("location"), c.locationSent);
        // Takes this case's success bar before the next case opens a new screen.
        takeBar();
    }
}

// Each update is checked against the table's own constraints. backend().sql throws
// std::runtime_error when Postgres refuses the change.
TEST_F(CreateProjectTest, TheProjectsTableHoldsTheSameBounds) {
    const QList<QPair<QString, bool>> values = {
        {"funding_goal = 1000000000.01", false}, {"funding_goal = -1", false}, {"required_budget = -0.01", false},
        {"required_budget = 1000000001", false}, {"estimated_duration_weeks = 0", false},
        {"estimated_duration_weeks = 521", false}, {"funding_goal = 1000000000", true},
        {"estimated_duration_weeks = null", true}, {"estimated_duration_weeks = 520", true},
    };
    // A minimal row that satisfies the table, owned by the fixture's user; its id is the target of
    // every update.
    const QString id = backend().sql(QStringLiteral("insert into public.projects (project_name, project_description, project_category, "
                                                    "difficulty_level, creator_id) values ('Kite', 'A kite', 'Robotics', "
                                                    "'Beginner', '%1') returning id")
                                         .arg(userId));
    // In this loop `stored` is the pair's flag, which hides the fixture's stored().
    for (const auto& [change, stored] : values) {
        const QString update = QStringLiteral("update public.projects set %1 where id = '%2'").arg(change, id);
        if (stored) EXPECT_NO_THROW(backend().sql(update)) << change.toStdString();
        else EXPECT_THROW(backend().sql(update), std::runtime_error) << change.toStdString();
    }
}

TEST_F(CreateProjectTest, AFullProjectIsStoredAndTheScreenClosesWithTrue) {
    open();
    // Name and description are trimmed on both sides before they are stored.
    fillRequired(QStringLiteral("  Gesture Car "), QStringLiteral(" Hand-steered robot car  "));
    auto* category = testing_support::byAccessibleName<QComboBox>(screen, "Category");
    ASSERT_NE(category, nullptr);
    // The category box offers exactly the screen's category list.
    EXPECT_EQ(category->count(), CreateProjectScreen::categories.size());
    category->setCurrentText("IoT");
    testing_support::byAccessibleName<QComboBox>(screen, "Difficulty")->setCurrentText("Advanced");
    testing_support::byAccessibleName<QComboBox>(screen, "Target Audience")->setCurrentText("Hobbyists");
    testing_support::byAccessibleName<QComboBox>(screen, "Impact Area")->setCurrentText("Community");
    // The repository URL is trimmed, and the whitespace-only documentation URL is stored as null.
    type(screen, "GitHub Repository URL", " https://example.org/car ");
    type(screen, "Documentation URL", "   ");

    QDialog* dialog = openDialog("Add Component");
    type(dialog, "Component Name", "Servo");
    type(dialog, "Quantity", "4");
    type(dialog, "Estimated Cost ($)", " 12.5 ");
    press(dialog, "Add");
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));
    addTool("Soldering iron");
    // A whitespace-only tool is accepted and stored untrimmed, as "   " in tools_required.
    addTool("   ");  // blank entries are added as typed
    dialog = openDialog("Add Learning Outcome");
    type(dialog, "Learning Outcome", "Wiring sensors");
    press(dialog, "Add");
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));

    submit();
    ASSERT_TRUE(waitUntil([&] { return result->done; }));
    // The screen pops with true, which the dashboard uses to confirm.
    EXPECT_EQ(result->value, QVariant(true));
    EXPECT_EQ(bars()->currentText(), "Project created successfully!");
    EXPECT_TRUE(barIs(ui::Colors::green()));

    const QJsonObject p = stored();
    EXPECT_EQ(p.value("project_name"), "Gesture Car");
    EXPECT_EQ(p.value("project_description"), "Hand-steered robot car");
    EXPECT_EQ(p.value("project_category"), "IoT");
    EXPECT_EQ(p.value("difficulty_level"), "Advanced");
    EXPECT_EQ(p.value("target_audience"), "Hobbyists");
    EXPECT_EQ(p.value("impact_area"), "Community");
    // Status, creator and public flag are set by the form itself, not typed.
    EXPECT_EQ(p.value("project_status"), "planning");
    EXPECT_EQ(p.value("creator_id"), userId);
    EXPECT_EQ(p.value("github_repo_url"), "https://example.org/car");
    // A blank URL is stored as null, not as an empty string.
    EXPECT_TRUE(p.value("documentation_url").isNull());
    EXPECT_EQ(p.value("is_public"), true);
    const QJsonArray components = p.value("components_needed").toArray();
    ASSERT_EQ(components.size(), 1);
    const QJsonObject servo = components[0].toObject();
    EXPECT_EQ(servo.value("name"), "Servo");
    EXPECT_EQ(servo.value("quantity"), 4);
    EXPECT_EQ(servo.value("estimated_cost"), 12.5);
    EXPECT_TRUE(servo.value("description").isNull());
    EXPECT_TRUE(servo.value("purchase_url").isNull());
    // Tools keep their order and their untrimmed text.
    EXPECT_EQ(p.value("tools_required"), QJsonValue(QJsonArray{"Soldering iron", "   "}));
    // Lists with no entries are stored as null rather than as empty arrays.
    EXPECT_TRUE(p.value("skills_required").isNull());
    EXPECT_EQ(p.value("learning_outcomes"), QJsonValue(QJsonArray{"Wiring sensors"}));
    for (const char* key : {"sdg_goals", "tags", "team_members"}) EXPECT_TRUE(p.value(key).isNull()) << key;
}

// With only the required fields filled, the combo boxes send their defaults, and blank text and
// empty lists are null.
TEST_F(CreateProjectTest, EmptyListsAreSentAsNull) {
    open();
    fillRequired();
    submit();
    ASSERT_TRUE(waitUntil([&] { return result->done; }));
    const QJsonObject p = stored();
    for (const char* key : {"components_needed", "tools_required", "skills_required", "learning_outcomes", "sdg_goals",
                            "tags", "team_members", "github_repo_url", "documentation_url", "location"}) {
        EXPECT_TRUE(p.value(key).isNull()) << key;
    }
    EXPECT_EQ(p.value("project_category"), "Robotics");
    EXPECT_EQ(p.value("difficulty_level"), "Beginner");
    EXPECT_EQ(p.value("target_audience"), "Students");
    EXPECT_EQ(p.value("impact_area"), "Education");
}

TEST_F(CreateProjectTest, ComponentDialogKeepsUnreadableNumbersOpen) {
    open();
    const struct {
        const char* name;
        const char* quantity;
        const char* cost;
    } refused[] = {{"Servo", "four", "12.5"}, {"Servo", "4", "nan"},  {"Servo", "4", "inf"},
                   {"Servo", "4.5", "3"},     {"Servo", "4", "1e999"}, {"", "4", "3"},
                   {"Servo", "", "3"},        {"Servo", "4", ""}};
    // A refused entry keeps the dialog open, so one dialog serves every refused case.
    QDialog* dialog = openDialog("Add Component");
    ASSERT_NE(dialog, nullptr);
    // Refused entries include non-numeric or fractional quantities, nan, inf and overflowing
    // costs, and any empty field.
    for (const auto& c : refused) {
        type(dialog, "Component Name", c.name);
        type(dialog, "Quantity", c.quantity);
        type(dialog, "Estimated Cost ($)", c.cost);
        press(dialog, "Add");
        EXPECT_TRUE(dialog->isVisible()) << c.quantity << " " << c.cost;
        EXPECT_TRUE(screen->components().isEmpty());
    }
    // Whole costs keep one decimal place.
    type(dialog, "Component Name", "Servo");
    // Quantity is trimmed before it is read as a whole number.
    type(dialog, "Quantity", " 4 ");
    type(dialog, "Estimated Cost ($)", "12.5");
    press(dialog, "Add");
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));
    dialog = openDialog("Add Component");
    type(dialog, "Component Name", "Arduino Uno");
    type(dialog, "Quantity", "1");
    type(dialog, "Estimated Cost ($)", "12");
    // Cancel adds nothing, so only the Servo chip is shown.
    press(dialog, "Cancel");
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));
    EXPECT_EQ(chips(), QStringList{"Servo (4x) - $12.5"});
    dialog = openDialog("Add Component");
    type(dialog, "Component Name", "Arduino Uno");
    type(dialog, "Quantity", "1");
    type(dialog, "Estimated Cost ($)", "12");
    press(dialog, "Add");
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));
    // Chips read "name (Nx) - $cost", and a whole cost such as 12 is shown as 12.0.
    EXPECT_EQ(chips(), (QStringList{"Servo (4x) - $12.5", "Arduino Uno (1x) - $12.0"}));
}

TEST_F(CreateProjectTest, ChipsAddAndDeleteSingleEntries) {
    open();
    QDialog* dialog = openDialog("Add Tool");
    // An empty Add is refused, and the dialog stays open until Cancel.
    press(dialog, "Add");  // nothing typed: nothing added, the dialog stays
    EXPECT_TRUE(dialog->isVisible());
    press(dialog, "Cancel");
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));
    addTool("Multimeter");
    // Duplicate tools are kept as separate entries.
    addTool("Multimeter");
    addTool("<b>Glue gun</b>");
    EXPECT_EQ(screen->tools(), (QStringList{"Multimeter", "Multimeter", "<b>Glue gun</b>"}));

    // Deleting one of two equal chips leaves the other.
    QToolButton* first = nullptr;
    for (QToolButton* b : screen->findChildren<QToolButton*>("chipDelete"))
        if (b->isVisibleTo(screen) && !first) first = b;
    // The first visible delete button belongs to the first Multimeter chip.
    ASSERT_NE(first, nullptr);
    testing_support::click(first);
    testing_support::settle();
    // Deletion is by position, so only one of the equal entries goes.
    EXPECT_EQ(screen->tools(), (QStringList{"Multimeter", "<b>Glue gun</b>"}));
    EXPECT_EQ(chips(), (QStringList{"Multimeter", "<b>Glue gun</b>"}));
    // Markup is shown as the text it is.
    for (auto* label : screen->findChildren<QLabel*>("chipLabel")) {
        if (!label->isVisibleTo(screen)) continue;
        // Plain text format keeps markup such as <b> from being rendered.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
}

TEST_F(CreateProjectTest, VeryLongEntriesStayInsideTheForm) {
    open(480, 900);
    // 60 copies of a 20-character phrase: 1200 characters with no line break.
    const QString longText = QString("Very long tool name ").repeated(60);
    addTool(longText);
    QDialog* dialog = openDialog("Add Learning Outcome");
    type(dialog, "Learning Outcome", longText);
    press(dialog, "Add");
    ASSERT_TRUE(waitUntil([] { return ui::activeModal() == nullptr; }));
    testing_support::settle();
    auto* scroll = screen->findChild<QScrollArea*>("createProjectScroll");
    ASSERT_NE(scroll, nullptr);
    // The form must not grow wider than the scroll viewport, which would need sideways scrolling.
    const int viewport = scroll->viewport()->width();
    EXPECT_LE(scroll->widget()->width(), viewport);
    for (auto* label : screen->findChildren<QLabel*>("chipLabel")) {
        if (!label->isVisibleTo(screen)) continue;
        EXPECT_EQ(label->text(), longText);
        EXPECT_EQ(label->toolTip(), longText);
        // Each chip keeps the full text and tooltip, and its right edge, mapped into the scrolled
        // content, stays within the viewport.
        EXPECT_LE(label->mapTo(scroll->widget(), QPoint(label->width(), 0)).x(), viewport);
    }
}

// Signed out, a submit shows the login message and leaves the button usable. No row is stored and
// the screen stays open.
TEST_F(CreateProjectTest, SignedOutShowsTheLoginMessageAndSendsNothing) {
    signOut();
    open();
    fillRequired();
    submit();
    EXPECT_EQ(bars()->currentText(), "You must be logged in to create a project");
    EXPECT_FALSE(screen->isSubmitting());
    EXPECT_TRUE(button(screen, "Create Project")->isEnabled());
    EXPECT_EQ(count("projects"), 0);
    EXPECT_FALSE(result->done);
}

TEST_F(CreateProjectTest, FailedCreateKeepsTheFormFilled) {
    // A test-only check constraint makes the insert of a row named 'Refused' fail on the backend.
    backend().sql("alter table public.projects add constraint test_refused_name check (project_name <> 'Refused')");
    open();
    fillRequired("Refused");
    type(screen, "Required Budget ($)", "40");
    submit();
    // The constraint is dropped straight after the failed submit, before any assertion, so the
    // retry below can succeed.
    backend().sql("alter table public.projects drop constraint test_refused_name");
    EXPECT_EQ(bars()->currentText(), "Failed to create project. Please try again.");
    EXPECT_TRUE(barIs(ui::Colors::red()));
    EXPECT_FALSE(result->done);
    // The failed create leaves the typed values in place.
    EXPECT_EQ(testing_support::byAccessibleName<QLineEdit>(screen, "Project Name")->text(), "Refused");
    EXPECT_EQ(testing_support::byAccessibleName<QLineEdit>(screen, "Required Budget ($)")->text(), "40");
    // A retry goes through.
    takeBar();
    type(screen, "Project Name", "Accepted");
    submit();
    ASSERT_TRUE(waitUntil([&] { return result->done; }));
    EXPECT_EQ(result->value, QVariant(true));
}

TEST_F(CreateProjectTest, TheDashboardConfirmsOnlyAfterASuccessfulCreate) {
    // The dashboard's New Project opens a real CreateProjectScreen through ScreenDirectory.
    ScreenDirectory::instance().createProject = [] { return new CreateProjectScreen; };
    QuickActionsRow* actions = nullptr;
    // A root page holding only the quick actions row, so the test can click New Project there.
    openWindow(1000, 900, [&actions]() -> QWidget* {
        auto* home = new QWidget;
        auto* layout = new QVBoxLayout(home);
        actions = new QuickActionsRow(home);
        layout->addWidget(actions);
        layout->addStretch(1);
        return home;
    });
    ASSERT_NE(actions, nullptr);
    // Records every bar shown, so the close-button case can prove none appeared.
    QSignalSpy shown(bars(), &ui::MessageBarHost::barShown);
    auto openForm = [&] {
        testing_support::click(testing_support::byAccessibleName<QWidget>(actions, "New Project"));
        testing_support::settle();
        // The fixture's `screen` is pointed at this form, so fillRequired and submit act on it.
        screen = qobject_cast<CreateProjectScreen*>(nav->currentPage());
        ASSERT_NE(screen, nullptr);
    };

    // Closed with the close button: no result, no confirmation.
    openForm();
    // The Close button pops the screen with no result, so the dashboard shows no bar at all.
    testing_support::click(testing_support::byAccessibleName<QWidget>(screen, "Close"));
    ASSERT_TRUE(waitUntil([&] { return nav->depth() == 1; }));
    testing_support::settle();
    EXPECT_TRUE(shown.isEmpty());

    openForm();
    fillRequired();
    submit();
    ASSERT_TRUE(waitUntil([&] { return nav->depth() == 1; }));
    EXPECT_EQ(bars()->currentText(), "Project created successfully!");
    bars()->hideCurrent();
    // The screen's success bar comes first. The dashboard's confirmation shows once that bar is
    // hidden, so the two appear one after the other.
    ASSERT_TRUE(waitUntil([&] { return bars()->currentText() == "Project created! Refreshing..."; }));
}
