// The project page and its donation dialog as a member uses them: figures,
// badges and rows as shown, the amount rules, the `project_donors` row a
// donation writes, and what the dialog keeps between openings.
#include "core/widgets/projects/project_details_screen.h"
#include "core/widgets/projects/project_form_kit.h"
#include "project_screens_fixture.h"

#include <QCheckBox>
#include <QImage>
#include <QProgressBar>
#include <QScrollArea>

using namespace project_testing;
using testing_support::showsText;

namespace {

// The same id is used by project() and by the projects row that SetUp inserts, so a donation made
// from a page built by project() refers to a row that exists;
// AFailedWriteKeepsTheDialogOpenForARetry swaps in another id to lose that row.
const QString kProjectId = QStringLiteral("22222222-0000-0000-0000-0000000000aa");

// Sets only the required fields, leaving duration, location, learning outcomes and skills at their
// defaults; donorCount 3 and viewsCount 41 are the values the detail-row test expects to read back
// as "Donors=3" and "Views=41".
ProjectModel project(double funding, double goal) {
    ProjectModel p;
    p.id = kProjectId;
    p.createdAt = p.updatedAt = QDateTime::currentDateTimeUtc();
    p.projectName = QStringLiteral("Solar Phone Charger");
    p.projectDescription = QStringLiteral("Charging station for a village kiosk");
    p.projectCategory = QStringLiteral("Renewable Energy");
    p.difficultyLevel = QStringLiteral("Intermediate");
    p.currentFunding = funding;
    p.fundingGoal = goal;
    p.projectStatus = QStringLiteral("active");
    p.donorCount = 3;
    p.viewsCount = 41;
    return p;
}

// Whether `widget` draws a pixel close to `colour`.
// Clicks the box of a check box.
void tick(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(10, box->height() / 2)); }

// Grabs the widget into an image and scans every pixel, accepting the first whose summed red,
// green and blue distance from `colour` is under 30 (alpha is ignored); this checks a badge's
// painted colour, which the label does not expose otherwise.
bool draws(QWidget* widget, const QColor& colour) {
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) < 30)
                return true;
        }
    }
    return false;
}

// Adds one projects row on top of the base fixture's fresh data and signed-in member, so donations
// written from the page have a project to point at.
class ProjectDetailsTest : public ProjectScreensTest {
protected:
    void SetUp() override {
        ProjectScreensTest::SetUp();
        // The row the donations point at.
        backend().sql(QStringLiteral("insert into public.projects (id, project_name, project_description, project_category,"
                                     " difficulty_level, current_funding, funding_goal) values ('%1', 'Solar Phone Charger',"
                                     " 'Charging station', 'Renewable Energy', 'Intermediate', 250, 500)")
                          .arg(kProjectId));
    }

    // Each call opens a fresh window through openWindow, which replaces the previous one, so a
    // test can loop over cases and open a new page per case; the page is pushed onto the route
    // stack as the dashboard does.
    ProjectDetailsScreen* open(const ProjectModel& p, int width = 900, int height = 1000) {
        openWindow(width, height);
        screen = new ProjectDetailsScreen(p);
        push(screen);
        return screen;
    }
    QString label(const QString& name) const {
        auto* l = screen->findChild<QLabel*>(name);
        return l ? l->text() : QStringLiteral("<none>");
    }
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a void function; it can
    // therefore return null, and each caller asserts on the result.
    QDialog* openDialog() {
        press(screen, "Support This Project");
        EXPECT_TRUE(waitUntil([&] { return screen->donationDialog() != nullptr; }));
        return screen->donationDialog();
    }
    // The write runs asynchronously, so this waits for isProcessing() to drop and then settles the
    // event loop so the message bar and the dialog's closing have been processed before the test
    // looks.
    void donate(QDialog* dialog) {
        press(dialog, "Donate Now");
        ASSERT_TRUE(waitUntil([&] { return !screen->isProcessing(); }));
        testing_support::settle();
    }
    QString dialogText(QDialog* dialog, const QString& label) const {
        QWidget* w = testing_support::byAccessibleName<QWidget>(dialog, label);
        if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text();
        if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) return edit->toPlainText();
        return QStringLiteral("<none>");
    }
    // The newest project_donors row as JSON, taken by created_at so the second donation in a test
    // is the one read back.
    static QJsonObject donation() {
        return row("select row_to_json(d)::text from public.project_donors d order by created_at desc limit 1");
    }

    // A QPointer, so it turns null rather than dangling once the page widget is deleted.
    QPointer<ProjectDetailsScreen> screen;
};

} // namespace

// Worked cases: a zero goal gives 0.0% rather than a division; 900 of 500 is 180% but is capped at
// 100.0% and a full bar of 1000; 1234.5 of 10000 is 12.345%, shown as "12.3%" with bar 123, while
// the raised amount rounds to whole dollars as "$1235"; negative funding is shown as "$-20" yet
// floors the percent and bar at zero.
TEST_F(ProjectDetailsTest, FundingFigures) {
    const struct {
        double funding, goal;
        const char *percent, *raised, *goalText;
        int bar;  // per mille
    } cases[] = {{120, 0, "0.0%", "$120", "$0", 0},
                 {900, 500, "100.0%", "$900", "$500", 1000},
                 {250, 500, "50.0%", "$250", "$500", 500},
                 {1234.5, 10000, "12.3%", "$1235", "$10000", 123},
                 {-20, 500, "0.0%", "$-20", "$500", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        open(project(c.funding, c.goal));
        EXPECT_EQ(label("fundingPercent"), c.percent);
        EXPECT_EQ(label("raisedAmount"), c.raised);
        EXPECT_EQ(label("goalAmount"), c.goalText);
        auto* bar = screen->findChild<QProgressBar*>("fundingBar");
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->value(), c.bar);
        // The dialog's progress box shows the same figures.
        QDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        // The dialog's labels reuse the page's strings, adding " raised" and a "Goal: " prefix.
        EXPECT_EQ(dialog->findChild<QLabel*>("dialogPercent")->text(), c.percent);
        EXPECT_EQ(dialog->findChild<QLabel*>("dialogRaised")->text(), QString(c.raised) + " raised");
        EXPECT_EQ(dialog->findChild<QLabel*>("dialogGoal")->text(), QString("Goal: ") + c.goalText);
        // Closing the dialog before the next case, which opens a new page.
        press(dialog, "Cancel");
    }
}

// Status text is shown upper-cased and its colour is chosen without regard to case ("Active" is
// green), while the difficulty text is shown exactly as given, and "beginner" is still matched to
// green; purple is written out as RGB for the completed badge.
TEST_F(ProjectDetailsTest, StatusAndDifficultyBadges) {
    const QColor purple(0x9C, 0x27, 0xB0);
    const struct {
        const char *status, *shown;
        QColor statusColour;
        const char* difficulty;
        QColor difficultyColour;
    } cases[] = {{"on-hold", "ON-HOLD", ui::Colors::orange(), "Advanced", ui::Colors::red()},
                 {"Active", "ACTIVE", ui::Colors::green(), "beginner", ui::Colors::green()},
                 {"planning", "PLANNING", ui::Colors::blue(), "Intermediate", ui::Colors::orange()},
                 {"completed", "COMPLETED", purple, "expert", ui::Colors::grey()},
                 {"archived", "ARCHIVED", ui::Colors::grey(), "Advanced", ui::Colors::red()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Funding and goal are zero because only the badges matter here.
        ProjectModel p = project(0, 0);
        p.projectStatus = c.status;
        p.difficultyLevel = c.difficulty;
        open(p);
        auto* status = screen->findChild<QLabel*>("statusBadge");
        auto* difficulty = screen->findChild<QLabel*>("difficultyBadge");
        ASSERT_TRUE(status && difficulty);
        EXPECT_EQ(status->text(), c.shown);
        EXPECT_TRUE(draws(status, c.statusColour));
        EXPECT_EQ(difficulty->text(), c.difficulty);
        EXPECT_TRUE(draws(difficulty, c.difficultyColour));
        EXPECT_EQ(label("categoryBadge"), "Renewable Energy");
    }
}

// Without optional data the learning and skills sections are absent and the detail rows are
// Duration, Donors and Views, with the default duration shown as "0 weeks"; Location is only
// appended once a location is set, after Views.
TEST_F(ProjectDetailsTest, OptionalSectionsAndDetailRows) {
    ProjectModel bare = project(0, 0);
    open(bare);
    EXPECT_FALSE(showsText(screen, "What You'll Learn"));
    EXPECT_FALSE(showsText(screen, "Skills Needed"));
    QStringList rows;
    // Each row is found by the object name "detailRow", carries its caption as accessible name and
    // its value in a child label named "detailValue".
    for (QWidget* row : screen->findChildren<QWidget*>("detailRow"))
        rows.append(row->accessibleName() + "=" + row->findChild<QLabel*>("detailValue")->text());
    EXPECT_EQ(rows, (QStringList{"Duration=0 weeks", "Donors=3", "Views=41"}));

    ProjectModel full = project(0, 0);
    full.estimatedDurationWeeks = 6;
    full.location = QStringLiteral("Nakuru, Kenya");
    full.learningOutcomes = QStringList{"Solder a circuit", "Size a solar panel"};
    full.skillsRequired = QStringList{"Soldering", "Basic electronics"};
    open(full);
    EXPECT_TRUE(showsText(screen, "What You'll Learn"));
    EXPECT_TRUE(showsText(screen, "Solder a circuit"));
    EXPECT_TRUE(showsText(screen, "Size a solar panel"));
    EXPECT_TRUE(showsText(screen, "Skills Needed"));
    QStringList skills;
    for (auto* chip : screen->findChildren<QLabel*>("skillBadge")) skills.append(chip->text());
    EXPECT_EQ(skills, (QStringList{"Soldering", "Basic electronics"}));
    rows.clear();
    for (QWidget* row : screen->findChildren<QWidget*>("detailRow"))
        rows.append(row->accessibleName() + "=" + row->findChild<QLabel*>("detailValue")->text());
    EXPECT_EQ(rows, (QStringList{"Duration=6 weeks", "Donors=3", "Views=41", "Location=Nakuru, Kenya"}));
}

// Every field carries markup, which must appear as its literal source text; any label whose text
// contains '<' must use Qt::PlainText so Qt does not render it as rich text. The 480-pixel width
// and the 2000-word description check that the text wraps instead of widening the page.
TEST_F(ProjectDetailsTest, MarkupAndLongTextShowAsPlainText) {
    ProjectModel p = project(0, 0);
    p.projectName = QStringLiteral("<b>Robot</b> <img src=\"x.png\">");
    p.projectDescription = QStringLiteral("<i>not italic</i> ") + QString("word ").repeated(2000);
    p.projectCategory = QStringLiteral("<u>IoT</u>");
    p.location = QStringLiteral("<a href=\"https://example.org\">link</a>");
    p.learningOutcomes = QStringList{QStringLiteral("<h1>big</h1>")};
    open(p, 480, 900);
    const QStringList shown = testing_support::visibleTexts(screen);
    for (const QString& text : {p.projectName, p.projectCategory, *p.location, p.learningOutcomes->first()})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    for (QLabel* label : screen->findChildren<QLabel*>()) {
        if (label->text().contains('<')) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
    // The long description wraps inside the page.
    auto* scroll = screen->findChild<QScrollArea*>("projectDetailsScroll");
    // Content no wider than the viewport means the page never needs horizontal scrolling.
    EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
    auto* description = screen->findChild<QLabel*>("projectDescription");
    EXPECT_LE(description->width(), scroll->viewport()->width());
}

TEST_F(ProjectDetailsTest, UnusableAmountsAreRefusedBeforeAnythingIsSent) {
    open(project(250, 500));
    QDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Zero, negatives, blanks, words, nan, inf, an overflowing 1e999 and a comma decimal must all
    // be refused.
    for (const char* amount : {"0", "-5", "", "   ", "abc", "nan", "inf", "1e999", "0.0", "12,5"}) {
        type(dialog, "Donation Amount ($)", amount);
        press(dialog, "Donate Now");
        // takeBar also clears the bar, so each amount is judged by its own message.
        EXPECT_EQ(takeBar(), "Please enter a valid donation amount") << amount;
        EXPECT_TRUE(dialog->isVisible());
    }
    // No row means the refusal happened before any write was attempted.
    EXPECT_EQ(count("project_donors"), 0);
}

TEST_F(ProjectDetailsTest, ADonationIsWrittenAndTheDialogKeepsItsValues) {
    open(project(250, 500));
    QDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // The $50 preset fills the amount field with "50".
    press(dialog, "$50");
    EXPECT_EQ(dialogText(dialog, "Donation Amount ($)"), "50");
    // A message of spaces only is stored as null, as the check on donation_message below shows.
    type(dialog, "Message (Optional)", "   ");
    auto* anonymous = dialog->findChild<QCheckBox*>("anonymousBox");
    ASSERT_NE(anonymous, nullptr);
    EXPECT_EQ(anonymous->text(), "Make this donation anonymous");
    // tick clicks near the left edge, where the check box draws its indicator.
    tick(anonymous);
    EXPECT_TRUE(screen->isAnonymous());
    donate(dialog);
    // The amount is formatted with two decimals, and a successful donation closes the dialog.
    EXPECT_EQ(bars()->currentText(), "Thank you for your $50.00 donation!");
    EXPECT_TRUE(barIs(ui::Colors::green()));
    EXPECT_EQ(screen->donationDialog(), nullptr);
    QJsonObject d = donation();
    EXPECT_EQ(d.value("project_id"), kProjectId);
    EXPECT_EQ(d.value("donor_id"), userId);
    EXPECT_EQ(d.value("donation_amount").toDouble(), 50.0);
    EXPECT_EQ(d.value("donation_status"), "completed");
    EXPECT_TRUE(d.value("donation_message").isNull());
    EXPECT_EQ(d.value("is_anonymous"), true);
    // The page keeps the figures it was given.
    EXPECT_EQ(label("raisedAmount"), "$250");
    EXPECT_EQ(label("fundingPercent"), "50.0%");
    // Clearing the thank-you bar so later bars are read alone.
    takeBar();

    // Reopened: the amount, the message and the choice are still there.
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialogText(dialog, "Donation Amount ($)"), "50");
    EXPECT_EQ(dialogText(dialog, "Message (Optional)"), "   ");
    EXPECT_TRUE(dialog->findChild<QCheckBox*>("anonymousBox")->isChecked());
    // Spaces around the amount are accepted: " 12.5 " is kept as typed in the field, written as
    // 12.5 and thanked as "$12.50"; the message is trimmed to "Go team!", and the second tick
    // turns anonymity off.
    type(dialog, "Donation Amount ($)", " 12.5 ");
    type(dialog, "Message (Optional)", "  Go team!  ");
    tick(dialog->findChild<QCheckBox*>("anonymousBox"));
    press(dialog, "Cancel");
    // Cancel closes the dialog but, as the reopening shows, keeps every value typed.
    EXPECT_EQ(screen->donationDialog(), nullptr);
    dialog = openDialog();
    EXPECT_EQ(dialogText(dialog, "Donation Amount ($)"), " 12.5 ");
    donate(dialog);
    EXPECT_EQ(bars()->currentText(), "Thank you for your $12.50 donation!");
    d = donation();
    EXPECT_EQ(d.value("donation_amount").toDouble(), 12.5);
    EXPECT_EQ(d.value("donation_message"), "Go team!");
    EXPECT_EQ(d.value("is_anonymous"), false);
    // Two rows: the anonymous $50 and the named $12.50.
    EXPECT_EQ(count("project_donors"), 2);
}

// Signed out, pressing Donate Now only shows an orange login bar: no processing starts, the dialog
// stays open and nothing is written.
TEST_F(ProjectDetailsTest, SignedOutIsAskedToLogIn) {
    signOut();
    open(project(250, 500));
    QDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    type(dialog, "Donation Amount ($)", "25");
    press(dialog, "Donate Now");
    EXPECT_EQ(bars()->currentText(), "Please log in to make a donation");
    EXPECT_TRUE(barIs(ui::Colors::orange()));
    EXPECT_FALSE(screen->isProcessing());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(count("project_donors"), 0);
}

// With no projects row for this id the test expects the write to fail; the dialog must stay open
// with the amount and message intact and Donate Now enabled again, so the member can retry.
TEST_F(ProjectDetailsTest, AFailedWriteKeepsTheDialogOpenForARetry) {
    ProjectModel gone = project(250, 500);
    gone.id = QStringLiteral("22222222-0000-0000-0000-0000000000ff");  // no such project
    open(gone);
    QDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    type(dialog, "Donation Amount ($)", "25");
    type(dialog, "Message (Optional)", "Keep going");
    donate(dialog);
    EXPECT_EQ(bars()->currentText(), "Failed to process donation. Please try again.");
    EXPECT_TRUE(barIs(ui::Colors::red()));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialogText(dialog, "Donation Amount ($)"), "25");
    EXPECT_EQ(dialogText(dialog, "Message (Optional)"), "Keep going");
    EXPECT_TRUE(button(dialog, "Donate Now")->isEnabled());
    EXPECT_EQ(count("project_donors"), 0);
}
