// The dashboard's data against the local backend (PostgreSQL behind our
// stand-in server): statistics, the global search, the public projects, the
// active-projects dialog, the recommendations and the profile header.
#include "backend/fixture/local_backend.h"
#include "core/api/supabase_manager.h"
#include "core/screens/dashboard/dashboard_screen.h"
#include "core/widgets/home/app_drawer.h"
#include "core/widgets/home/global_search_widget.h"
#include "core/widgets/home/home_cards.h"
#include "core/widgets/home/main_content.h"
#include "core/widgets/home/modern_stat_card.h"
#include "core/widgets/home/personalized_student_section.h"
#include "core/widgets/home/stats_grid.h"
#include "core/widgets/projects/project_service.h"
#include "core/widgets/screen_directory.h"
#include "core/widgets/widget_test_helpers.h"
#include "platform/base/console.h"
#include "platform/supabase/supabase_client.h"
#include "platform/ui/carousel.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/elided_label.h"
#include "platform/ui/fonts.h"
#include "platform/ui/message_bar.h"
#include "platform/ui/navigator.h"
#include "support/layout_check.h"
#include "support/run_task.h"
#include "support/screenshot.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <QDir>
#include <QScrollArea>
#include <QTextDocument>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QUuid>

#include <ctime>
#include <functional>

using namespace testing_support;

namespace {

// Wraps text as a PostgreSQL dollar-quoted literal, so quotes, backslashes and commas in test data
// reach the table as written, without escaping. For example, q("it's") yields $v$it's$v$.
QString q(const QString& text) { return QStringLiteral("$v$") + text + QStringLiteral("$v$"); }

// Fixture shared by every test here. One student account is created per suite and stays signed up,
// while each test starts from empty project, donor, search, student-profile and profile tables.
class DashboardBackend : public ::testing::Test {
protected:
    // Runs once before the suite. It enables the flavour features the dashboard uses, clears the
    // backend, points the manager at the local backend and signs up a new student. The sign-up
    // metadata name "Meta Name" later supplies the fallback greeting and the initials "MN".
    static void SetUpTestSuite() {
        installFlavour({Feature::socialFeed, Feature::virtualLabs, Feature::personalProfile});
        auto& backend = LocalBackend::instance();
        backend.resetData();
        SupabaseManager::resetForTests();
        runTask(SupabaseManager::instance().initializeForTests(backend.url(), backend.anonKey()));
        // The address carries the first ten hex digits of a fresh UUID, so each suite run signs up
        // a distinct user.
        const QString email = QStringLiteral("dash-%1@example.org").arg(QUuid::createUuid().toString(QUuid::Id128).left(10));
        const auto answer = runTask(SupabaseManager::instance().client().auth().signUp(
            email, QStringLiteral("Dashboard-pass 1!"), QJsonObject{{"full_name", "Meta Name"}, {"role", "student"}}));
        // Every per-user insert below writes this session's user id, so the suite cannot go on
        // without a session.
        ASSERT_TRUE(answer.session.has_value());
        userId = answer.session->user.id;
        userEmail = email;
    }
    // Runs once after the suite: it ends the shared session and then resets the manager.
    static void TearDownTestSuite() {
        runTask(SupabaseManager::instance().client().auth().signOut());
        SupabaseManager::resetForTests();
    }
    // Runs before each test. The auth user survives, so userId stays valid; only the app tables
    // are emptied, with donor rows cleared before the projects they name.
    void SetUp() override {
        ScreenDirectory::resetForTests();
        sql("delete from public.project_donors");
        sql("delete from public.projects");
        sql("delete from public.searchable_content");
        sql("delete from public.student_profiles");
        sql("delete from public.profiles");
    }

    // Returns the statement's result as text, which is how addProject gets the new id from its
    // returning clause.
    static QString sql(const QString& statement) { return LocalBackend::instance().sql(statement); }

    // Inserts a project; `age` days old. Returns its id.
    static QString addProject(const QString& name, const QString& category, const QString& difficulty,
                              const QString& status, bool isPublic, int ageDays, const QString& extra = {},
                              const QString& extraValues = {}) {
        // extra is a comma-separated list of further columns and extraValues holds their raw SQL
        // values, inserted unquoted, so callers pass literals such as "500, 900" or "'{sensors}'".
        // created_at is now() minus ageDays days, which sets the newest-first order: a project 1
        // day old sorts ahead of one 5 days old.
        return sql(QStringLiteral("insert into public.projects (project_name, project_description, project_category, "
                                  "difficulty_level, project_status, is_public, created_at%1) values (%2, 'About it', %3, %4, "
                                  "%5, %6, now() - interval '%7 days'%8) returning id")
                       .arg(extra.isEmpty() ? QString() : ", " + extra, q(name), q(category), q(difficulty), q(status),
                            isPublic ? "true" : "false", QString::number(ageDays),
                            extraValues.isEmpty() ? QString() : ", " + extraValues));
    }

    // Every donation is 10 and comes from the suite's user. A row that is not from this month is
    // dated 70 days back, which always lies before the current calendar month.
    static void addDonation(const QString& projectId, bool thisMonth) {
        sql(QStringLiteral("insert into public.project_donors (project_id, donor_id, donation_amount, created_at) "
                           "values ('%1', '%2', 10, %3)")
                .arg(projectId, userId, thisMonth ? "now()" : "now() - interval '70 days'"));
    }

    // Only type, title and description vary between rows; category and navigation URL are the same
    // for every row.
    static void addSearchable(const QString& type, const QString& title, const QString& description = QStringLiteral("plain")) {
        sql(QStringLiteral("insert into public.searchable_content (content_type, title, description, category, "
                           "navigation_url) values (%1, %2, %3, 'General', '/x')")
                .arg(q(type), q(title), q(description)));
    }

    // Static because they are set once in SetUpTestSuite. The email lets later tests sign in again
    // after a logout test has ended the session.
    static QString userId;
    static QString userEmail;
};

QString DashboardBackend::userId;
QString DashboardBackend::userEmail;

// Sorted so that comparisons ignore the order in which the backend returns results.
QStringList titles(const QList<SearchResult>& results) {
    QStringList out;
    for (const SearchResult& r : results) out.append(r.title);
    out.sort();
    return out;
}

// Unlike titles, keeps the service's order so tests can check sorting.
QStringList names(const QList<ProjectModel>& projects) {
    QStringList out;
    for (const ProjectModel& p : projects) out.append(p.projectName);
    return out;
}

} // namespace

// With nothing stored, the counts are zero and the change reads "+0%". Then four projects in four
// statuses and seven donations are added.
TEST_F(DashboardBackend, StatisticsCountActiveProjectsAndDonations) {
    ProjectService service;
    const DashboardStats none = runTask(service.getDashboardStats());
    EXPECT_EQ(none.activeProjects, 0);
    EXPECT_EQ(none.totalDonors, 0);
    EXPECT_EQ(none.donorChangePercentage, "+0%");

    const QString p = addProject("Kite", "Aero", "Beginner", "active", true, 1);
    addProject("Hidden", "Aero", "Beginner", "planning", false, 2);  // counted although not public
    addProject("Paused", "Aero", "Beginner", "on-hold", true, 3);
    addProject("Done", "Aero", "Beginner", "completed", true, 4);
    // Donations i = 0, 1 and 2 are this month; the other four are 70 days old.
    for (int i = 0; i < 7; ++i) addDonation(p, i < 3);

    const DashboardStats stats = runTask(service.getDashboardStats());
    // Only the active and planning projects count, giving 2; the on-hold and completed ones do
    // not.
    EXPECT_EQ(stats.activeProjects, 2);
    EXPECT_EQ(stats.totalDonors, 7);
    EXPECT_EQ(stats.newDonorsMonth, 3);
    // The change is new donors over all donors: 3 of 7 is 42.9%, rounded to +43%.
    EXPECT_EQ(stats.donorChangePercentage, "+43%");
}

// Each hostile text holds characters with special meaning in a LIKE pattern or a filter
// expression, and the search must return exactly the row titled with that text.
TEST_F(DashboardBackend, SearchMatchesLiteralTextOnly) {
    const QStringList hostile = {"a,b", "a)b (c)", "say \"hi\"", "back\\slash", "100% sure", "under_score",
                                 "x.eq.1),or(id.neq.0", "ünï ✓"};
    for (const QString& text : hostile) addSearchable("project", "Title " + text);
    // Rows an unescaped pattern or a broken filter would also match.
    for (const char* decoy : {"1000 apples sure", "underXscore", "backslash", "say hi", "ab"}) addSearchable("report", QString::fromUtf8(decoy));

    // The decoys pair with the hostile texts. For example, "1000 apples sure" would match "100%
    // sure" if % acted as a wildcard, "underXscore" would match "under_score" if _ did, and
    // "backslash" would match "back\slash" if the backslash were dropped as an escape.
    ProjectService service;
    for (const QString& text : hostile) {
        const QList<SearchResult> results = runTask(service.globalSearch(text));
        // The searched text is streamed on failure to name the failing input.
        EXPECT_EQ(titles(results), QStringList{"Title " + text}) << text.toStdString();
    }
    // Case-insensitive, in the description too, and sent as typed.
    addSearchable("donor", "Acme", "Supports ROBOTICS clubs");
    // "robotics" finds "ROBOTICS" in the description, so matching ignores case and covers
    // descriptions.
    EXPECT_EQ(titles(runTask(service.globalSearch("robotics"))), QStringList{"Acme"});
    EXPECT_EQ(titles(runTask(service.globalSearch("clubs"))), QStringList{"Acme"});
    // The trailing space is kept, and "Supports ROBOTICS clubs" contains no "clubs ", so nothing
    // matches.
    EXPECT_TRUE(runTask(service.globalSearch("clubs ")).isEmpty());
}

// Drives the search dialog through its text controller. The query "(v2), \"" matches the first
// title only, so "Rover log" must not appear.
TEST_F(DashboardBackend, SearchDialogListsMatchingRows) {
    addSearchable("project", "Rover (v2), \"mini\"", "Wheels");
    addSearchable("report", "Rover log");
    QWidget window;
    window.resize(1200, 800);
    window.show();
    auto* dialog = new GlobalSearchWidget(&window);
    dialog->show();
    dialog->searchController()->setText("(v2), \"");
    ASSERT_TRUE(waitUntil([&] { return !dialog->isSearching(); }));
    settle();
    QStringList shown;
    // Only labels visible within the dialog count, so hidden result rows do not enter the list.
    for (QLabel* l : dialog->findChildren<QLabel*>("resultTitle")) {
        if (l->isVisibleTo(dialog)) shown.append(l->text());
    }
    EXPECT_EQ(shown, QStringList{"Rover (v2), \"mini\""});
    dialog->searchController()->setText("nothing like this");
    ASSERT_TRUE(waitUntil([&] { return !dialog->isSearching(); }));
    settle();
    // A query with no match replaces the list with the empty-state text.
    EXPECT_TRUE(showsText(dialog, "No results found"));
    // The dialog is deleted here, while its parent window is still alive.
    delete dialog;
}

// All 25 rows match "bulk" regardless of case, and the service returns only 20 of them.
TEST_F(DashboardBackend, SearchReturnsAtMostTwentyRows) {
    for (int i = 0; i < 25; ++i) addSearchable("project", QStringLiteral("Bulk %1").arg(i));
    EXPECT_EQ(runTask(ProjectService().globalSearch("bulk")).size(), 20);
}

// Private is the newest row but is excluded. New (2 days) precedes Old (30 days), and the
// completed status shows that statuses are not filtered.
TEST_F(DashboardBackend, AllProjectsArePublicNewestFirst) {
    addProject("Old", "Robotics", "Beginner", "active", true, 30);
    addProject("Private", "Robotics", "Beginner", "active", false, 1);
    addProject("New", "Robotics", "Beginner", "completed", true, 2);
    const QList<ProjectModel> projects = runTask(ProjectService().getAllProjects());
    EXPECT_EQ(names(projects), (QStringList{"New", "Old"}));
    EXPECT_EQ(projects.first().projectStatus, "completed");
}

// Kite has a goal of 500 and funding of 900, and Boat a goal of 0 and funding of 50. Kite has one
// donation this month and one from 70 days ago.
TEST_F(DashboardBackend, StatsGridAndActiveProjectsDialog) {
    const QString kite = addProject("Kite", "Aero", "Beginner", "active", true, 1, "funding_goal, current_funding", "500, 900");
    addProject("Boat", "Marine", "Beginner", "planning", true, 5, "funding_goal, current_funding", "0, 50");
    addProject("Hidden", "Aero", "Beginner", "planning", false, 2);
    addProject("Done", "Aero", "Beginner", "completed", true, 3);
    addDonation(kite, true);
    addDonation(kite, false);

    ui::Navigator nav;
    nav.resize(1280, 900);
    auto* grid = new StatsGrid;
    // The navigator's root page is the grid built above, so the test keeps its own pointer to it.
    nav.setRootBuilder([grid] { return grid; });
    nav.show();
    // Checked right after show, before the loading task finishes, both cards show the placeholder.
    EXPECT_EQ(grid->cards()[0]->value(), "...");
    EXPECT_EQ(grid->cards()[1]->value(), "...");
    ASSERT_TRUE(waitUntil([&] { return !grid->isLoading(); }));
    // One of two donations is from this month, so the first card reads 1 and its change is 1 of 2,
    // or +50%.
    EXPECT_EQ(grid->cards()[0]->value(), "1");
    EXPECT_EQ(grid->cards()[0]->change(), "+50%");
    // Kite, Boat and Hidden are active or planning, while Done is not, so the count is 3.
    EXPECT_EQ(grid->cards()[1]->value(), "3");  // public or not

    QDialog* dialog = nullptr;
    // The grid announces the dialog it opens through this signal, which is how the test reaches
    // it.
    QObject::connect(grid, &StatsGrid::activeProjectsDialogShown, [&](QDialog* d) { dialog = d; });
    // Captures console output from here on so the dialog's log line can be checked.
    base::ConsoleCapture console;
    click(grid->cards()[1]);
    ASSERT_TRUE(waitUntil([&] { return dialog != nullptr; }));
    // The dialog lists only the two public projects, so it reports 2 while the card counted 3.
    EXPECT_TRUE(console.text().contains("🔍 Active projects found: 2"));
    EXPECT_TRUE(showsText(dialog, "Active Projects (2)"));
    QStringList rows;
    for (QLabel* l : dialog->findChildren<QLabel*>("projectName")) rows.append(l->text());
    // Kite, 1 day old, comes before Boat, 5 days old.
    EXPECT_EQ(rows, (QStringList{"Kite", "Boat"}));
    QStringList chips, percents;
    for (QLabel* l : dialog->findChildren<QLabel*>("statusChip")) chips.append(l->text());
    for (QLabel* l : dialog->findChildren<QLabel*>("fundingPercent")) percents.append(l->text());
    EXPECT_EQ(chips, (QStringList{"ACTIVE", "PLANNING"}));
    // Kite's 900 of 500 would be 180% but shows 100%, and Boat's goal of 0 shows 0% rather than a
    // division by zero.
    EXPECT_EQ(percents, (QStringList{"100%", "0%"}));

    // Clicking a row pushes the project's details page onto the navigator, taking its depth from 1
    // to 2, with that project's id as a property.
    click(dialog->findChildren<QWidget*>("projectRow").first());
    ASSERT_TRUE(waitUntil([&] { return nav.depth() == 2; }));
    EXPECT_EQ(nav.currentPage()->property("projectId").toString(), kite);
    EXPECT_TRUE(showsText(nav.currentPage(), "Project Details"));
}

// The dialog opens even with an empty table and shows the count 0 with the empty-state text. The
// test does not wait for the grid to finish loading first.
TEST_F(DashboardBackend, ActiveProjectsDialogWithoutProjects) {
    QWidget window;
    window.resize(1200, 800);
    auto* grid = new StatsGrid(&window);
    window.show();
    QDialog* dialog = nullptr;
    QObject::connect(grid, &StatsGrid::activeProjectsDialogShown, [&](QDialog* d) { dialog = d; });
    click(grid->cards()[1]);
    ASSERT_TRUE(waitUntil([&] { return dialog != nullptr; }));
    EXPECT_TRUE(showsText(dialog, "Active Projects (0)"));
    EXPECT_TRUE(showsText(dialog, "No active projects yet"));
    ui::closeDialog(dialog);
}

// Six projects are stored. Secret Robot is private and must never be recommended, and Greenhouse's
// lower-case "beginner" tests that difficulty texts are compared exactly.
TEST_F(DashboardBackend, RecommendationsFollowTheStudentProfile) {
    addProject("Line Follower", "Robotics", "Beginner", "active", true, 50, "estimated_duration_weeks", "4");
    addProject("Weather Station", "IoT", "Intermediate", "active", true, 40, "tags", "'{sensors}'");
    addProject("Art Bot", "Art", "Advanced", "active", true, 30, "tags", "'{Mini ROBOTICS}'");
    addProject("Greenhouse", "Agriculture", "beginner", "active", true, 20);
    addProject("Rocket", "Aerospace", "Advanced", "active", true, 10);
    addProject("Secret Robot", "Robotics", "Beginner", "active", false, 5);

    // Each case gives the student's interests and skill level, the expected visible cards in
    // order, the subtitle and the number of visible match badges.
    const struct {
        const char* what;
        const char* interests;  // SQL array literal, or null for no row
        const char* skill;
        QStringList cards;
        QString subtitle;
        int matchBadges;
    } cases[] = {
        {"interest by category and tag", "'{Robotics}'", "Beginner", {"Art Bot", "Line Follower"},
         "Based on your interests: Robotics", 2},
        {"whole interest text only", "'{IoT & Hardware, Music, Dance, Art, Cooking}'", "Expert",
         {"Art Bot"}, "Based on your interests: IoT & Hardware, Music, Dance", 1},
        {"nothing matches", "'{Music}'", "Expert", {"Rocket", "Greenhouse", "Art Bot", "Weather Station"},
         "No matches yet - Showing all available projects", 0},
        {"skill level only, exact texts", "'{}'", "Intermediate", {"Weather Station", "Line Follower"},
         "Based on your interests: ", 0},
    };
    // In the first case, Line Follower matches by category and Art Bot by its "Mini ROBOTICS" tag,
    // newer first. In the second, only Art Bot's category equals a whole interest: "IoT &
    // Hardware" does not match category IoT, and the subtitle names only the first three
    // interests. In the third, nothing matches, so the four newest public projects appear and Line
    // Follower is left out.
    for (const auto& c : cases) {
        // The table holds one row for the user, replaced on each case.
        sql("delete from public.student_profiles");
        sql(QStringLiteral("insert into public.student_profiles (user_id, interests, skill_level) values ('%1', %2, %3)")
                .arg(userId, QString::fromUtf8(c.interests), q(c.skill)));
        // A new window and section are built per case, so each loads from scratch; both are
        // destroyed at the end of the iteration.
        QWidget window;
        window.resize(1300, 900);
        auto* section = new PersonalizedStudentSection(&window);
        section->setGeometry(0, 0, 1300, 900);
        window.show();
        // In the fourth case, with no interests, Weather Station's Intermediate and Line
        // Follower's Beginner are shown, while Greenhouse's "beginner" is not.
        ASSERT_TRUE(waitUntil([&] { return !section->isLoading(); })) << c.what;
        settle();
        QStringList shown;
        for (QLabel* l : section->findChildren<QLabel*>("projectName")) {
            if (l->isVisibleTo(section)) shown.append(l->text());
        }
        EXPECT_EQ(shown, c.cards) << c.what;
        EXPECT_TRUE(showsText(section, c.subtitle)) << c.what;
        int badges = 0;
        for (QWidget* w : section->findChildren<QWidget*>("matchBadge")) badges += w->isVisibleTo(section) ? 1 : 0;
        // Badges follow interest matches only, so the skill-only case shows none.
        EXPECT_EQ(badges, c.matchBadges) << c.what;
    }

    // The details dialog of a project without a duration.
    QWidget window;
    // The last case's profile is still stored, so the first card is Weather Station, which has no
    // estimated_duration_weeks and shows 0 weeks.
    window.resize(1300, 900);
    auto* section = new PersonalizedStudentSection(&window);
    section->setGeometry(0, 0, 1300, 900);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return !section->isLoading(); }));
    settle();
    click(section->findChildren<QWidget*>("projectCard").first());
    settle();
    // The details dialog is found as the active modal dialog rather than among the section's
    // children.
    QDialog* details = ui::activeModal();
    ASSERT_NE(details, nullptr);
    EXPECT_TRUE(showsText(details, "Duration: 0 weeks"));
    // The button is found by its text; clicking it only posts a message to the window's message
    // bar.
    for (QPushButton* b : details->findChildren<QPushButton*>()) {
        if (b->text() == "Enroll Now") {
            b->click();
            break;
        }
    }
    ASSERT_TRUE(waitUntil([&] { return ui::MessageBarHost::of(&window)->currentText() == "Project enrollment feature coming soon!"; }));
}

// SetUp removed every student profile, so after loading, the section hides itself; before that, it
// shows its loading card.
TEST_F(DashboardBackend, NoStudentProfileHidesThePanel) {
    QWidget window;
    window.resize(1200, 800);
    auto* section = new PersonalizedStudentSection(&window);
    window.show();
    EXPECT_TRUE(section->isVisibleTo(&window));  // the loading card first
    ASSERT_TRUE(waitUntil([&] { return !section->isLoading(); }));
    EXPECT_FALSE(section->isVisibleTo(&window));
}

// With a profiles row, the welcome uses its first word as stored, and the initials are the first
// letters of the first two words in upper case: "green river lake" gives GR.
TEST_F(DashboardBackend, ProfileHeaderNamesTheUserAndSignsOut) {
    const struct {
        const char* what;
        const char* profileName;  // null: no profiles row
        const char* welcome;
        const char* initials;
    } cases[] = {
        {"profiles row", "green river lake", "Welcome, green", "GR"},
        {"no profiles row: the metadata's name", nullptr, "Welcome, Meta", "MN"},
    };
    for (const auto& c : cases) {
        sql("delete from public.profiles");
        // Without a row, the header falls back to the full_name given at sign-up.
        if (c.profileName) {
            sql(QStringLiteral("insert into public.profiles (id, full_name, profile_avatar_url) values ('%1', %2, '')")
                    .arg(userId, q(c.profileName)));
        }
        ui::Navigator nav;
        nav.resize(1280, 900);
        nav.setRootBuilder([] { return new DashboardScreen; });
        nav.show();
        auto* screen = qobject_cast<DashboardScreen*>(nav.currentPage());
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoadingProfile(); })) << c.what;
        settle();
        EXPECT_TRUE(showsText(screen->profileSection(), c.welcome)) << c.what;
        auto* avatar = screen->profileSection()->findChild<QLabel*>("avatar");
        ASSERT_NE(avatar, nullptr);
        EXPECT_EQ(avatar->property("initials").toString(), c.initials) << c.what;
    }

    // "Logout" at the foot of the rail ends the session.
    ui::Navigator nav;
    nav.resize(1280, 900);
    nav.setRootBuilder([] { return new DashboardScreen; });
    nav.show();
    auto* screen = qobject_cast<DashboardScreen*>(nav.currentPage());
    // After this, the suite's user is signed out; later tests that need a session sign in again.
    click(screen->rail()->entry("Logout"));
    ASSERT_TRUE(waitUntil([] { return !SupabaseManager::instance().client().auth().currentSession(); }));
}

// Signs in again, since a logout earlier in the suite may have ended the session.
TEST_F(DashboardBackend, ProfileMenuLogoutEndsTheSession) {
    runTask(SupabaseManager::instance().client().auth().signInWithPassword(userEmail, QStringLiteral("Dashboard-pass 1!")));
    ui::Navigator nav;
    nav.resize(1280, 900);
    nav.setRootBuilder([] { return new DashboardScreen; });
    nav.show();
    auto* screen = qobject_cast<DashboardScreen*>(nav.currentPage());
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoadingProfile(); }));
    QStringList entries;
    QAction* logout = nullptr;
    // Separators are recorded as "-" so the expected list shows where they sit. The logout action
    // is picked by its data, not its label.
    for (QAction* a : screen->profileMenu()->actions()) {
        if (a->isSeparator()) entries.append("-");
        else entries.append(a->text());
        if (a->data().toString() == "logout") logout = a;
    }
    EXPECT_EQ(entries, (QStringList{"View Profile", "Settings", "-", "Logout"}));
    ASSERT_NE(logout, nullptr);
    logout->trigger();
    ASSERT_TRUE(waitUntil([] { return !SupabaseManager::instance().client().auth().currentSession(); }));
}

namespace {

// What another member may write anywhere: markup that would enlarge the text
// and load a picture from the viewer's own disk if it were rendered.
const QString kHostile = QStringLiteral(R"(<img src="file:///etc/hostile.png"><span style="font-size:48px">Big</span>)");

// Every label inside `root` that holds the hostile text shows it literally,
// and no tool tip holds it as markup. Returns how many labels held it.
int expectShownLiterally(const QWidget* root, const char* where) {
    // A label counts when its text contains the picture's file name. It fails if it would render
    // as rich text, either because it is set to rich text or because automatic detection sees
    // markup. Every tool tip in the tree is checked as well. The returned count lets callers
    // require a minimum, so hiding the text altogether cannot pass.
    int holding = 0;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->text().contains(QStringLiteral("hostile.png"))) continue;
        ++holding;
        const bool markup = label->textFormat() == Qt::RichText ||
                            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        EXPECT_FALSE(markup) << where << ": " << label->objectName().toStdString() << " renders "
                             << label->text().toStdString();
    }
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const QString tip = w->toolTip();
        EXPECT_FALSE(Qt::mightBeRichText(tip) && tip.contains(QStringLiteral("<img")))
            << where << ": a tool tip renders " << tip.toStdString();
    }
    return holding;
}

} // namespace

// The same markup goes into each member-written field the dashboard shows, and then each surface
// is checked for literal display.
TEST_F(DashboardBackend, MembersTextIsShownLiterallyEverywhere) {
    // A logout test may have ended the session, and the profile header needs one.
    if (!SupabaseManager::instance().client().auth().currentSession())
        runTask(SupabaseManager::instance().client().auth().signInWithPassword(userEmail, QStringLiteral("Dashboard-pass 1!")));
    // The name, the category and the three array columns get the markup. The description follows
    // by an update, which touches every project, here only this one.
    addProject(kHostile, kHostile, "Beginner", "active", true, 1, "skills_required, learning_outcomes, tags",
               "array[" + q(kHostile) + "], array[" + q(kHostile) + "], array[" + q(kHostile) + "]");
    sql(QStringLiteral("update public.projects set project_description = %1").arg(q(kHostile)));
    addSearchable("project", kHostile, kHostile);
    // Both the interests and the skill level hold the markup, and the interest equals the
    // project's category.
    sql(QStringLiteral("insert into public.student_profiles (user_id, interests, skill_level) values ('%1', array[%2], %2)")
            .arg(userId, q(kHostile)));
    sql(QStringLiteral("insert into public.profiles (id, full_name, profile_avatar_url) values ('%1', %2, '')")
            .arg(userId, q(kHostile)));

    // Recommendation cards and a project's details dialog.
    {
        QWidget window;
        window.resize(1300, 900);
        auto* section = new PersonalizedStudentSection(&window);
        section->setGeometry(0, 0, 1300, 900);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return !section->isLoading(); }));
        settle();
        // Each surface must show the markup in at least the given number of labels.
        EXPECT_GE(expectShownLiterally(section, "recommendations"), 3);
        click(section->findChildren<QWidget*>("projectCard").first());
        settle();
        QDialog* details = ui::activeModal();
        ASSERT_NE(details, nullptr);
        EXPECT_GE(expectShownLiterally(details, "project details"), 4);
        ui::closeDialog(details);
    }
    // The active-projects dialog.
    {
        QWidget window;
        window.resize(1200, 800);
        auto* grid = new StatsGrid(&window);
        window.show();
        QDialog* dialog = nullptr;
        QObject::connect(grid, &StatsGrid::activeProjectsDialogShown, [&](QDialog* d) { dialog = d; });
        click(grid->cards()[1]);
        ASSERT_TRUE(waitUntil([&] { return dialog != nullptr; }));
        settle();
        EXPECT_GE(expectShownLiterally(dialog, "active projects"), 2);
        ui::closeDialog(dialog);
    }
    // Search results.
    {
        QWidget window;
        window.resize(1200, 800);
        window.show();
        auto* dialog = new GlobalSearchWidget(&window);
        dialog->show();
        // "hostile" occurs in both the title and the description through the file name.
        dialog->searchController()->setText("hostile");
        ASSERT_TRUE(waitUntil([&] { return !dialog->isSearching(); }));
        settle();
        EXPECT_GE(expectShownLiterally(dialog, "search"), 2);
        delete dialog;
    }
    // The profile header of the main screen.
    {
        ui::Navigator nav;
        nav.resize(1280, 900);
        nav.setRootBuilder([] { return new DashboardScreen; });
        nav.show();
        auto* screen = qobject_cast<DashboardScreen*>(nav.currentPage());
        ASSERT_TRUE(waitUntil([&] { return !screen->isLoadingProfile(); }));
        settle();
        // The count is ignored here: any label holding the text must show it literally, but none
        // is required.
        expectShownLiterally(screen, "main screen");
    }
}

namespace {

// The main screen on its home page in a window of the given width, once
// everything on it has loaded.
struct HomeAt {
    // Builds the dashboard as the navigator's root page at the given width and a height of 900.
    explicit HomeAt(int width) {
        nav.resize(width, 900);
        nav.setRootBuilder([] { return new DashboardScreen; });
        nav.show();
        screen = qobject_cast<DashboardScreen*>(nav.currentPage());
    }
    // The section and the grid are looked up by type and may not exist yet, so each is
    // null-checked before its loading flag is read.
    bool loaded() const {
        auto* section = screen->findChild<PersonalizedStudentSection*>();
        auto* grid = screen->findChild<StatsGrid*>();
        return !screen->isLoadingProfile() && section && !section->isLoading() && grid && !grid->isLoading();
    }
    ui::Navigator nav;
    // Points at the navigator's current page, so it is used only while nav lives.
    DashboardScreen* screen = nullptr;
};

} // namespace

// Five widths are checked with the bundled fonts and the app theme applied, so text is measured as
// the application draws it.
TEST_F(DashboardBackend, HomePageFitsEveryWindowWidth) {
    if (!SupabaseManager::instance().client().auth().currentSession())
        runTask(SupabaseManager::instance().client().auth().signInWithPassword(userEmail, QStringLiteral("Dashboard-pass 1!")));
    ui::loadBundledFonts();
    FlavorConfig::instance().theme->applyTo(*qApp);
    const QString longName = QStringLiteral("Solar powered irrigation controller with soil moisture sensing and "
                                            "a community dashboard for small farms");
    addProject(longName, "Robotics", "Beginner", "active", true, 1, "estimated_duration_weeks", "6");
    addProject("Line Follower", "Robotics", "Beginner", "active", true, 2);
    addProject("Weather Station", "IoT", "Intermediate", "active", true, 3);
    addProject("Greenhouse Monitor", "Agriculture", "Beginner", "planning", true, 4);
    sql(QStringLiteral("insert into public.student_profiles (user_id, interests, skill_level) values ('%1', "
                       "'{Robotics, IoT}', 'Intermediate')").arg(userId));
    sql(QStringLiteral("insert into public.profiles (id, full_name, profile_avatar_url) values ('%1', "
                       "'Amani Wanjiru Njeri', '')").arg(userId));

    for (int width : {480, 600, 1024, 1280, 1400}) {
        SCOPED_TRACE(width);
        HomeAt home(width);
        ASSERT_TRUE(waitUntil([&] { return home.loaded(); }));
        settle();
        // Gives the event loop a further 50 ms before the screenshot is taken.
        QTest::qWait(50);
        testing_support::saveScreenshot(&home.nav, QStringLiteral("home-%1.png").arg(width));

        // Nothing runs off the page sideways, and no text is cut.
        auto* inner = home.screen->findChild<QWidget*>("pageInner");
        auto* scroll = home.screen->findChild<QScrollArea*>("pageScroll");
        ASSERT_TRUE(inner && scroll);
        // The inner page must not be wider than the scroll area's viewport, which would mean
        // scrolling sideways.
        EXPECT_LE(inner->width(), scroll->viewport()->width());
        const QStringList cut = cutOffTexts(&home.nav);
        EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();

        // The recommendation grid counts its columns on the page's width.
        auto* section = home.screen->findChild<PersonalizedStudentSection*>();
        auto* page = home.screen->findChild<MainContent*>();
        ASSERT_TRUE(section && page);
        // The column count follows the width of the main content page rather than that of the
        // window.
        EXPECT_EQ(section->gridColumns(), PersonalizedStudentSection::columnsForWidth(page->width()))
            << "page " << page->width();
        // A long name ends in an ellipsis on its card.
        bool found = false;
        for (auto* name : section->findChildren<ui::ElidedLabel*>("projectName")) {
            if (!name->text().startsWith("Solar")) continue;
            found = true;
            // A copy with the full text and the same font tells how tall the name would be
            // unelided at the card's width. The card must elide exactly when that height exceeds
            // two lines, and its own height never exceeds two lines.
            ui::ElidedLabel whole(name->text(), 100);
            whole.setFont(name->font());
            const int twoLines = 2 * name->fontMetrics().lineSpacing();
            EXPECT_EQ(name->isElided(), whole.heightForWidth(name->width()) > twoLines);
            EXPECT_LE(name->height(), twoLines);
        }
        // The long name must appear on some card at every width.
        EXPECT_TRUE(found);
    }
}

namespace {
// Returns process CPU time from CLOCK_PROCESS_CPUTIME_ID, covering all of the process's threads,
// in microseconds: 2 s and 500000 ns give 2000500.
qint64 cpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}
} // namespace

TEST_F(DashboardBackend, HomePageIdlesOnAFractionOfACore) {
    if (!SupabaseManager::instance().client().auth().currentSession())
        runTask(SupabaseManager::instance().client().auth().signInWithPassword(userEmail, QStringLiteral("Dashboard-pass 1!")));
    ui::loadBundledFonts();
    FlavorConfig::instance().theme->applyTo(*qApp);
    addProject("Line Follower", "Robotics", "Beginner", "active", true, 2);
    sql(QStringLiteral("insert into public.student_profiles (user_id, interests, skill_level) values ('%1', "
                       "'{Robotics}', 'Beginner')").arg(userId));
    HomeAt home(1280);
    ASSERT_TRUE(waitUntil([&] { return home.loaded(); }));
    auto* banner = home.screen->findChild<ModernWelcomeBanner*>();
    ASSERT_NE(banner, nullptr);
    QTest::qWait(300);

    // One carousel cycle is a slide of 800 ms and 4.2 s of standing still.
    const auto cpuDuring = [](int ms, const std::function<void()>& start) {
        // Measures the CPU time spent while start runs and the event loop then waits for ms
        // milliseconds.
        const qint64 before = cpuMicroseconds();
        start();
        // Block in the event loop as the application does (QTest::qWait polls).
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        return cpuMicroseconds() - before;
    };
    // The cheaper of two measurements: other processes of a busy machine
    // only ever add to what one costs.
    const qint64 slide = std::min(cpuDuring(900, [&] { banner->carousel()->tick(); }),
                                  cpuDuring(900, [&] { banner->carousel()->tick(); }));
    // tick() starts a slide, and the 900 ms window covers its 800 ms plus 100 ms of standing
    // still. The still measurement lasts 1 s.
    const qint64 still = std::min(cpuDuring(1000, [] {}), cpuDuring(1000, [] {}));
    // The remaining 4.1 s of stillness is scaled from the 1 s sample, and the whole cycle is 5 s,
    // or 5e6 µs. For example, a slide of 20000 µs and a still of 10000 µs give (20000 + 41000) /
    // 5e6 = 1.22%.
    const double share = (double(slide) + double(still) * 4.1) / 5e6;
    std::printf("slide %lld us, 1 s idle %lld us: %.2f %% of a core\n", (long long)slide, (long long)still, share * 100);
    // The home page must average under 2% of one core over a carousel cycle.
    EXPECT_LT(share, 0.02);
}
